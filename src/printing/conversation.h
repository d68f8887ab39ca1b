#pragma once
// One conversation with the print server: a connection of its own, the
// questions asked on it one after the other, and the caller's wait for it.
// The conversation runs on a thread of its own; each answer has the whole
// of its bound, the caller's wait a total of its own, and an end request
// ends both, whatever libcups does inside. Inside the print's way to the
// server only (printer.cpp).
#include "printing/reply.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cups/cups.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class QFile;

namespace printing::ipp {

// How long one answer of the print server may take before a print gives up
// on it (print/answer_ms).
int answer_ms();
// The print server this program reaches, as the clerk is told of it: its
// address (with its port where it is not 631), or its socket's path.
QString server_name();

// One conversation, shared by its thread and the caller: how long the
// answer now awaited has kept silent, and whether the caller has given up.
struct Watch {
    int answerMs = 5000;
    std::atomic<bool> givenUp{false};
    std::atomic<bool> noAnswer{false}; // an answer silent for answerMs
    // The program's end does not stop this conversation: it is the one
    // that settles a print as the program ends, bounded by its total alone.
    bool atEnd = false;
    // The server to talk to (as server_name() gives it); empty: the one the
    // program reaches now. A job's own server is asked after it.
    QString server;
    // The server may hold a job of this print: its request is on its way
    // (jobAsked); its number once answered; the last of its document is on
    // its way (documentSent). A job without its document never prints.
    std::atomic<bool> jobAsked{false};
    std::atomic<int> jobId{0};
    std::atomic<bool> documentSent{false};
    // Whether the conversation is to stop: the caller gave up, or the
    // program is ending (unless atEnd).
    bool toStop() const;
    void setServer(const QString &name);
    QString serverName();
    // The conversation's thread only, libcups's callback included.
    bool stopped = false; // the program is ending, or the caller gave up
    bool fresh = true;    // a question was just asked
    qint64 askedAt = 0;
    time_t activity = 0;  // the connection's last read or write, as last seen
    qint64 silentSince = 0;
    QElapsedTimer clock;
    void asked()
    {
        fresh = true;
        askedAt = clock.isValid() ? clock.elapsed() : 0;
    }
    // Waits between two looks at a job; false once the wait is to end.
    bool pause(int ms);

    // The steps that change what may have happened to the job, its number
    // told and the last of its document about to go, are each written down
    // by `note` (the print's record) before they are taken. The caller that
    // gives up closes them: no step is taken after that, so what it reads of
    // the job then is the last word, and no note comes after its own.
    void noteStepsWith(std::function<void(int jobId, bool documentSent)> note);
    // The conversation's thread, before such a step: false once closed, and
    // the step is not taken.
    bool beforeStep(int id, bool documentGoes);
    void closeSteps();

private:
    std::mutex m_serverMutex;
    QString m_server;
    std::mutex m_stepMutex;
    bool m_stepsClosed = false;
    std::function<void(int, bool)> m_note;
};

// An open connection to the print server and the questions asked on it.
class Server {
public:
    explicit Server(Watch &watch);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool connected() const { return m_http != nullptr; }
    QString name() const { return m_name; }
    int connectError() const { return m_connectError; }
    Watch &watch() { return m_watch; }

    // A question about `printer` (empty: the server as a whole), asked as
    // this desk's user, wanting these attributes.
    static ipp_t *question(ipp_op_t op, const QString &printer, std::span<const char *const> wanted = {});
    // Asks it (the request is freed): the answer when the server took the
    // question, else null, and status() and notPrintService() say why.
    ipp_t *ask(ipp_t *request, const char *resource = "/");
    // The same with a document after it, sent as it is read from `file`;
    // the last of it is sent only once Watch::jobAsked says so, and none of
    // it once the caller has given up.
    ipp_t *askWithDocument(ipp_t *request, const char *resource, QFile &file);
    // The IPP status of the last refusal (the HTTP failures libcups
    // reports as IPP status too).
    int status() const { return m_status; }
    // What answered the last question speaks HTTP but is no print server.
    bool notPrintService() const { return m_notPrintService; }
    // The last question got no HTTP answer at all: the connection was reset
    // or closed, or what answered does not speak plain HTTP (brokenError()
    // says why: an errno value; EPROTO for a port that speaks only TLS).
    bool broken() const { return m_broken; }
    int brokenError() const { return m_brokenError; }
    // How far the server's clock is ahead of this computer's at the least,
    // in seconds, from its last answer; nullopt when it does not tell.
    std::optional<qint64> clockAhead() const { return m_clockAhead; }

private:
    ipp_t *answered(ipp_t *response);

    Watch &m_watch;
    http_t *m_http = nullptr;
    QString m_name;
    int m_connectError = 0;
    int m_status = 0;
    bool m_notPrintService = false;
    bool m_broken = false;
    int m_brokenError = 0;
    std::optional<qint64> m_clockAhead;
};

// The kind of refusal the server's last status means, in the reply.
void refused(const Server &server, Reply &r);

// A conversation: connects, runs `talk` and takes a silence or an end
// request for what it is, whatever `talk` made of it.
template <typename Talk>
Reply converse(Watch &watch, Talk talk)
{
    Reply r;
    Server server(watch);
    r.server = server.name();
    if (!server.connected()) {
        r.kind = Reply::Unreachable;
        r.connectError = server.connectError();
        return r;
    }
    talk(server, r);
    r.jobAsked = watch.jobAsked;
    r.documentSent = watch.documentSent;
    r.jobId = std::max(r.jobId, watch.jobId.load());
    if (watch.stopped)
        r.kind = Reply::Stopped;
    else if (watch.noAnswer)
        r.kind = Reply::NoAnswer;
    return r;
}

// Runs a conversation on a thread of its own and waits for it, but never
// past the program's end request (unless `atEnd`), an answer the server
// keeps back longer than `answerMs`, nor past `totalMs` whatever libcups
// does inside: then the thread is left to end by itself, with everything
// it touches its own, and the reply says it was given up (or stopped), with
// the job the server may hold.
Reply ask_bounded(const std::function<Reply(Watch &)> &talk, qint64 totalMs, int answerMs = answer_ms(),
                  bool atEnd = false, const QString &server = {});

// Runs `work` on a thread of its own that the program's end stops and
// waits for: as the application goes, every conversation not settling the
// end sees it is to stop, and the end waits a second at most for these
// threads, so none is left touching what the program's end takes away.
void run_owned(std::function<void()> work);

QString text_of(const char *s);
QStringList keywords_of(ipp_attribute_t *a);
// The printers an answer tells, in its order.
std::vector<Queue> queues_of(ipp_t *answer);

} // namespace printing::ipp
