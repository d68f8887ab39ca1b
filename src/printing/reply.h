#pragma once
// The print server's answers as a print reads them: a printer, a job, and
// what a conversation with the server came to. Shared by the print's way
// to the server (printer.cpp) and the words it is told in (words.h).
#include <QMarginsF>
#include <QString>
#include <QStringList>

#include <cups/ipp.h>

#include <optional>

namespace printing {

// A printer as the print server tells it.
struct Queue {
    QString name;
    int state = IPP_PSTATE_IDLE;
    bool accepting = true;
    QString message;
    QStringList reasons; // printer-state-reasons
    QMarginsF marginsPt; // what the printer cannot print on
    bool serverDefault = false; // the server's default printer
};

// A job as the print server tells it.
struct JobState {
    int state = 0;
    QStringList reasons; // the job's and its printer's
    QString message;     // its printer's
    bool tried = false;  // it has been sent to the printer once
    int documents = -1;  // the documents it holds, where the server tells
    // The server no longer knows it (its history purged), or a job of that
    // number is another's (the server numbered afresh): what became of it
    // cannot be read.
    bool gone = false;
};

// What the print server said to a look-up, a job or a cancel.
struct Reply {
    enum Kind {
        Ok,           // a printer found; a job printed or under way; a cancel answered
        NoPrinters,   // the server has none
        Missing,      // no printer of that name
        NotAccepting, // the queue refuses jobs
        Paused,       // the queue is stopped (a look-up)
        JobFailed,    // the job ended without being printed
        Waiting,      // the job waits at the printer
        NoDocument,   // the job holds no document: it never got it whole, or it is still on its way
        Failed,       // anything else the server refused
        NoAnswer,     // given up on
        Uncertain,    // given up on once the job had its document, and no look at it answered
        Stopped,      // the program is ending
        Unreachable,
        NotPrintService, // what answers at the server's address is no print server
        Broken,       // the server cannot be talked to: the connection reset, or no plain HTTP there
    } kind = Failed;
    QString server;
    Queue queue;
    QStringList names;
    int status = 0;       // the IPP status of a refusal
    int connectError = 0; // why no connection was made, or why it broke (Broken)
    bool jobAsked = false;     // a job of this print may exist
    bool documentSent = false; // and may hold its document
    bool accepted = false;     // the server took the document
    int jobId = 0;
    JobState job;
    bool underWay = false; // the clerk moves on while the job goes on
    bool cancelled = false; // its job cancelled at the server
    bool followGoesOn = false; // given up on, and the job is followed behind the clerk's back
    // How far the server's clock was ahead of this computer's at the least
    // (seconds), where it told.
    std::optional<qint64> clockAhead;
};

} // namespace printing
