#pragma once
// What the program keeps of a print whose job may still be at the print
// server while nobody has been told what became of it: one small file per
// print in printjobs/ of the program folder, so that a print the program
// ended under (a log-out, TERM, HUP, INT, a window closed while the job went
// on) is told by the next program of this user that starts, the main
// program or the print program. Each program holds a lock of its own while
// it lives; the records of a program whose lock is free are taken over.
// Nothing is written through a link: the folder is opened without following
// one and every file in it is made, read and renamed relative to it.
#include <QString>

#include <vector>

namespace printing::records {

struct Record {
    QString key;       // the print's own mark, the file's name
    QString server;    // the print server the job went to, as the program reaches it
    QString queue;
    QString name;      // the job's name at the server
    QString document;  // what the clerk calls the document
    QString notMarked; // what its caller left unmarked while the job was not printed
    int id = 0;
    bool documentSent = false;
    bool toldUnsure = false; // the clerk was told the job is not printed yet, or may have printed
    bool cancel = false;     // the program ended under it: cancel it if it has not ended
    QString ended;           // what became of it, once known where no server is needed to tell it
};

// Writes the record (replacing this program's earlier one of the same key).
// False where the folder cannot take it: the print goes on unrecorded.
bool keep(const Record &record);
// The print has been told what became of it.
void forget(const QString &key);
// The records of programs of this user that have ended, now this one's.
std::vector<Record> take_over();

} // namespace printing::records
