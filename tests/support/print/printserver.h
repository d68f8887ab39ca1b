#pragma once
// A print server of the test's own: cupsd with its own configuration in a
// temporary folder, listening only on a socket there, with cups-pdf queues.
// While it lives the process prints to it (CUPS_SERVER). cupsd runs as root
// only: elsewhere, or without cupsd and cups-pdf, the test is skipped; under
// CI=true a root run that cannot start it fails (tests/README.md).
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class PrintServer {
public:
    PrintServer();
    ~PrintServer();
    PrintServer(const PrintServer &) = delete;
    PrintServer &operator=(const PrintServer &) = delete;

    // Empty when the server runs, else why it does not (the skip's reason).
    QString unavailable() const { return m_unavailable; }
    QString socket() const;

    // Where the server also listens on loopback: "127.0.0.1:port".
    QString address() const;
    int port() const { return m_port; }

    // A cups-pdf queue that takes jobs; the first one added is the default.
    bool addQueue(const QString &name);
    // A queue that does not print what it takes: its printer cannot be
    // reached and the server aborts the job (FailingAbort) or holds it to
    // try again later (FailingRetry), or it holds every job until an
    // administrator releases it (Holding), or its printer takes the job
    // and never says it is done, so the job stays processing (NeverDone),
    // or takes slowPrinterMs() over each job before it is done (Slow).
    enum class Trouble { FailingAbort, FailingRetry, Holding, NeverDone, Slow };
    bool addQueue(const QString &name, Trouble trouble);
    // It refuses new jobs, or is stopped (jobs wait), for the reason an
    // administrator gives.
    bool reject(const QString &name, const QString &reason = QStringLiteral("maintenance"));
    // The queues a print that marks what it printed is tried on: "Office"
    // prints, "Held" holds every job, "Closed" refuses jobs, "Busy" never
    // ends one (NeverDone).
    bool addQueuesOfEachEnd();
    bool disable(const QString &name, const QString &reason = QStringLiteral("paper jam"));
    bool enable(const QString &name);
    bool remove(const QString &name);
    // The server stops answering (SIGSTOP) and goes on (SIGCONT).
    void freeze();
    void thaw();
    // The server ends; the socket goes with it.
    void stop();

    // How long the Slow queues' printer takes over a job (15 s unless set
    // before the first Slow queue is added).
    void setSlowPrinterMs(int ms) { m_slowMs = ms; }
    // An administrator releases a held job.
    bool release(int jobId);
    // Another print of this user: a one-page job titled `title`, held in
    // the queue; its number, or 0.
    int holdJob(const QString &queue, const QString &title);
    // A job made by Create-Job alone, titled `title`: it waits for a
    // document that never comes (held, job-incoming); its number, or 0.
    int createJob(const QString &queue, const QString &title);
    // An administrator cancels a job.
    bool cancel(int jobId);
    // A job's state as the server tells it by its number ("" where it
    // does not know it).
    QString stateOf(int jobId) const;

    // The jobs the queue holds or held, oldest first: "id state title" as
    // the server tells them (state: pending, held, processing, stopped,
    // canceled, aborted, completed).
    struct Job {
        int id = 0;
        QString state;
        QString title;
    };
    QList<Job> jobs(const QString &queue) const;
    // Waits until every job of the queue has ended; false when one has not
    // within a generous minute.
    bool allEnded(const QString &queue) const;
    // Every question the server was asked, oldest first, by its operation
    // ("Get-Printer-Attributes", "Print-Job", ...), this fixture's own
    // included (lpadmin's, jobs()).
    QStringList questions() const;
    // The file cups-pdf wrote for a job, or "" (removed by the destructor).
    QString output(int jobId) const;

private:
    bool tool(const QString &program, const QStringList &args) const;
    // Waits until the log holds more questions than `before`.
    void waitLogged(qsizetype before) const;
    // cups-pdf's files of the pattern written since this server started.
    QStringList written_since(const QString &pattern) const;
    static qint64 job_of(const QString &file);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_cupsd;
    QString m_unavailable;
    int m_port = 0;
    QByteArray m_oldServer;
    bool m_hadServer = false;
    bool m_hasDefault = false;
    int m_silentPrinter = -1; // the NeverDone queues' printer: a port that takes a connection and never reads
    // The Slow queues' printer: a port that reads a job and closes its
    // connection only once m_slowMs have passed since it came.
    int m_slowPrinter = -1;
    int m_slowMs = 15000;
    std::atomic<bool> m_stopPrinters{false};
    std::thread m_slowAcceptor;
    std::mutex m_printersMutex;
    std::vector<std::thread> m_printers;
    QDateTime m_started;
    qint64 m_firstJob = 0;
};

// A print setting ("answer_ms": how long one answer may take before a print
// gives up on the server; "follow_ms": how long a print follows its job),
// the user's own, in the test's home.
void set_print_setting(const char *key, int ms);
inline void set_print_answer_ms(int ms)
{
    set_print_setting("answer_ms", ms);
}
// The follow of a job that is to print: it ends with the job, however long a
// busy machine's print server takes over one page; the bound only ends a
// test whose job never ends. A job that is not to print keeps the shipped
// follow (kShippedFollowMs), whose end the program tells.
constexpr int kFollowedToItsEndMs = 120000;
constexpr int kShippedFollowMs = 10000;
inline void follow_to_its_end(bool toPrint)
{
    set_print_setting("follow_ms", toPrint ? kFollowedToItsEndMs : kShippedFollowMs);
}

} // namespace testsupport

// Skips the test unless the server runs.
#define REQUIRE_PRINT_SERVER(server)                                                                                   \
    do {                                                                                                               \
        if (!(server).unavailable().isEmpty())                                                                         \
            GTEST_SKIP() << (server).unavailable().toStdString();                                                      \
    } while (false)
