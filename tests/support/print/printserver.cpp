/*
 * Runs a private cupsd from a temporary folder and gives tests queues that print to PDF or fail,
 * hold or stall in a chosen way. The constructor writes the configuration, starts the daemon and
 * points CUPS_SERVER at its socket; where it cannot, it leaves the reason in m_unavailable. Queues
 * and jobs are then changed through the CUPS command line tools, while job states are read back
 * over IPP and the questions asked are read from the server's access log. Slow printers are played
 * by threads that run until the destructor raises their stop flag. The destructor stops the daemon
 * before it cleans up anything else.
 */
#include "support/print/printserver.h"

#include "support/own_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QThread>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The constructor looks for these three files before it makes a folder or starts a process, so a
// machine that lacks one gets a reason in m_unavailable.
const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
// Where cups-pdf (Debian's configuration) puts a root job's file.
const QString kOutputs = QStringLiteral("/root/PDF");

bool write_file(const QString &path, const QByteArray &text)
{
    // WriteOnly empties a file that exists already, and a write that takes fewer bytes than the
    // text has counts as a failure.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Tests compare these words literally: allEnded() and the fates table's lists of job states look
// for the same spelling. A state outside the list gives "unknown", which allEnded() does not count
// as ended.
const char *state_name(ipp_jstate_t state)
{
    switch (state) {
    case IPP_JSTATE_PENDING:
        return "pending";
    case IPP_JSTATE_HELD:
        return "held";
    case IPP_JSTATE_PROCESSING:
        return "processing";
    case IPP_JSTATE_STOPPED:
        return "stopped";
    case IPP_JSTATE_CANCELED:
        return "canceled";
    case IPP_JSTATE_ABORTED:
        return "aborted";
    case IPP_JSTATE_COMPLETED:
        return "completed";
    }
    return "unknown";
}

// A loopback port whose connections the system takes (the backlog) and
// nobody reads.
bool listen_never_read(int &fd)
{
    // Close-on-exec keeps the listener out of the programs the test starts, which could otherwise
    // hold the port open after it is closed here.
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one at bind; bound_port() asks for it
    // afterwards.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 16) == 0)
        return true;
    if (fd >= 0)
        ::close(fd);
    // Back to -1, because addQueue() takes a negative descriptor to mean that no listener has been
    // made yet.
    fd = -1;
    return false;
}

// A printer slow at its work: it reads each job to its end and says it is
// done (closes the connection) only once `ms` have passed since it came.
void print_slowly(int connection, int ms, const std::atomic<bool> &stop)
{
    // The time counts from the start of the connection, not from the job's end. With ms = 3000, a
    // job read in 400 ms is closed at about 3000 ms; one that takes 5000 ms to arrive is closed
    // soon after its last byte.
    const QDeadlineTimer done(ms);
    char buffer[65536];
    bool ended = false;
    while (!stop && !(ended && done.hasExpired())) {
        // Waiting in steps of 50 ms lets the loop notice `stop` while the sender is silent. Once
        // the job has ended, a poll would report the closed end at once each time, so the loop
        // sleeps instead.
        pollfd p{connection, POLLIN, 0};
        if (!ended && ::poll(&p, 1, 50) > 0)
            ended = ::read(connection, buffer, sizeof buffer) <= 0;
        else if (ended)
            QThread::msleep(50);
    }
    ::close(connection);
}

// Gives the port in host byte order, ready to be put in a device URI, or 0 when the socket cannot
// be asked.
int bound_port(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0 ? ntohs(a.sin_port) : 0;
}

} // namespace

// m_unavailable stays empty only when the whole constructor ran. The destructor goes by that to
// know whether CUPS_SERVER was changed and has to be put back.
PrintServer::PrintServer()
{
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("the print server runs as root only");
        return;
    }
    for (const QString &needed : {kCupsd, kBackend, kPpd})
        if (!QFileInfo::exists(needed)) {
            m_unavailable = needed + QStringLiteral(" is not installed (scripts/setup installs it)");
            return;
        }
    // cupsd checks that nobody else may change its files; its filters run as
    // lp and read the spool below this folder.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/printserver-XXXXXX"));
    const QString d = m_dir->path();
    // QTemporaryDir makes a folder that only its owner can enter. Mode 0755 lets lp pass through
    // it while writing stays with root.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                 | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                 | QFileDevice::ExeOther);
    // These names must match the paths written to cups-files.conf below; mkpath makes spool on the
    // way to spool/tmp.
    for (const char *sub : {"etc", "spool/tmp", "cache", "run", "log"})
        QDir(d).mkpath(QString::fromLatin1(sub));
    // Job numbers of their own, so the files cups-pdf writes for parallel
    // tests never share a name; the servers of one process share them, and
    // a file left by an earlier process of the same number is older than
    // this server.
    m_started = QDateTime::currentDateTime();
    // Each process id has a block of 100 numbers: process 4321 starts at 432101 and process 4322
    // at 432201. The destructor removes only files whose number lies in its own block, so a
    // process that makes more than 100 jobs runs into the next one's numbers.
    m_firstJob = qint64(QCoreApplication::applicationPid()) * 100 + 1;
    const QByteArray nextJob = QByteArray::number(m_firstJob);
    const QByteArray dir = d.toUtf8();
    // A second way in beside the socket: run_print_fates() builds its relays on this port, while
    // the fixture's own tools go by the socket.
    m_port = free_port();
    // AccessLogLevel all matters to questions() and waitLogged(): at a lower level mere queries
    // are not logged, and each wait for one would last until its deadline. The job cache has to be
    // in place before cupsd starts, since that is when it reads NextJobId.
    const bool written =
        write_file(d + QStringLiteral("/etc/cups-files.conf"),
                   "ServerRoot " + dir + "/etc\nRequestRoot " + dir + "/spool\nCacheDir " + dir + "/cache\nStateDir " + dir
                       + "/run\nTempDir " + dir + "/spool/tmp\nAccessLog " + dir + "/log/access_log\nErrorLog " + dir
                       + "/log/error_log\nPageLog " + dir + "/log/page_log\n")
        && write_file(d + QStringLiteral("/etc/cupsd.conf"),
                      "Listen " + dir + "/cups.sock\nListen 127.0.0.1:" + QByteArray::number(m_port)
                          + "\nLogLevel info\nAccessLogLevel all\nBrowsing No\nWebInterface No\n"
                                        "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
        && write_file(d + QStringLiteral("/cache/job.cache"), "# Job cache file for CUPS\nNextJobId " + nextJob + "\n");
    if (!written) {
        m_unavailable = QStringLiteral("the print server's configuration could not be written");
        ADD_FAILURE() << m_unavailable.toStdString();
        return;
    }
    m_cupsd = std::make_unique<QProcess>();
    m_cupsd->setProcessChannelMode(QProcess::ForwardedChannels);
    // With -f cupsd stays in the foreground, so the child that QProcess holds is the server
    // itself, and the signals of freeze(), thaw() and stop() reach it.
    m_cupsd->start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/etc/cupsd.conf"),
                            QStringLiteral("-s"), d + QStringLiteral("/etc/cups-files.conf")});
    m_cupsd->waitForStarted();
    const QDeadlineTimer deadline(20000);
    // The socket's appearance is the sign that the server takes connections. A program that could
    // not be started is NotRunning already and does not use up the 20 seconds.
    while (!QFileInfo::exists(socket()) && m_cupsd->state() != QProcess::NotRunning && !deadline.hasExpired())
        QThread::msleep(20);
    if (!QFileInfo::exists(socket())) {
        m_unavailable = QStringLiteral("cupsd did not start; see ") + d + QStringLiteral("/log/error_log");
        // Root with cupsd installed: CI must run these tests.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << m_unavailable.toStdString();
        return;
    }
    // Kept apart from the value, because qgetenv() gives an empty array both for a variable that
    // is unset and for one set to nothing.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_oldServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", socket().toUtf8());
}

PrintServer::~PrintServer()
{
    // The server goes first: a job still printing could otherwise write another PDF after the
    // files are removed below.
    stop();
    if (m_unavailable.isEmpty()) {
        if (m_hadServer)
            qputenv("CUPS_SERVER", m_oldServer);
        else
            qunsetenv("CUPS_SERVER");
    }
    // Every file its jobs left, so that the next server of this process
    // finds its own.
    for (const QString &file : written_since(QStringLiteral("*-job_*.pdf")))
        if (const qint64 id = job_of(file); id >= m_firstJob && id < m_firstJob + 100)
            QFile::remove(file);
    if (m_silentPrinter >= 0)
        ::close(m_silentPrinter);
    // The flag comes before the joins, or the threads would not end. The acceptor is joined before
    // the printers because it is what adds to m_printers; after that the list can be walked
    // without the lock. The listener is closed last, as the acceptor polls it.
    m_stopPrinters = true;
    if (m_slowAcceptor.joinable())
        m_slowAcceptor.join();
    for (std::thread &printer : m_printers)
        printer.join();
    if (m_slowPrinter >= 0)
        ::close(m_slowPrinter);
}

// Empty when the constructor gave up before it made the folder.
QString PrintServer::socket() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/cups.sock") : QString();
}

bool PrintServer::tool(const QString &program, const QStringList &args) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The server is named outright with -h because CUPS_SERVER may point at a relay by now, as it
    // does in run_print_fates(); the fixture's own changes must not be delayed or refused there.
    p.start(program, QStringList{QStringLiteral("-h"), socket()} + args);
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // lpadmin's notice that printer drivers are deprecated is no failure.
    if (!done)
        ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
    return done;
}

bool PrintServer::addQueue(const QString &name)
{
    if (!tool(QStringLiteral("lpadmin"),
              {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
               QStringLiteral("-P"), kPpd}))
        return false;
    // The first queue added this way becomes the default, and later ones leave it so. If setting
    // it fails, this returns false and the next call tries again. Queues added with a trouble are
    // not made the default here.
    if (!m_hasDefault)
        m_hasDefault = tool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
    return m_hasDefault;
}

bool PrintServer::addQueue(const QString &name, Trouble trouble)
{
    // The socket backend waits for its printer to close the connection,
    // which one that never reads it never does.
    if (trouble == Trouble::NeverDone) {
        // One silent listener is made for the first such queue and shared by later ones; it stays
        // open until the destructor.
        if (m_silentPrinter < 0 && !listen_never_read(m_silentPrinter)) {
            ADD_FAILURE() << "no port for a printer that never reads";
            return false;
        }
        return tool(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-P"), kPpd, QStringLiteral("-v"),
                     QStringLiteral("socket://127.0.0.1:%1").arg(bound_port(m_silentPrinter))});
    }
    if (trouble == Trouble::Slow) {
        if (m_slowPrinter < 0) {
            if (!listen_never_read(m_slowPrinter)) {
                ADD_FAILURE() << "no port for a slow printer";
                return false;
            }
            // Read once, when the first slow queue is added: a later change of m_slowMs does not
            // reach the acceptor already running.
            const int ms = m_slowMs;
            m_slowAcceptor = std::thread([this, ms] {
                while (!m_stopPrinters) {
                    pollfd p{m_slowPrinter, POLLIN, 0};
                    // The short timeout brings the loop back to m_stopPrinters, and accept() is
                    // called only when a connection waits, so the destructor's join is not held up
                    // by a blocking accept.
                    if (::poll(&p, 1, 50) <= 0)
                        continue;
                    const int connection = ::accept(m_slowPrinter, nullptr, nullptr);
                    if (connection < 0)
                        continue;
                    const std::lock_guard<std::mutex> lock(m_printersMutex);
                    // Each connection gets a thread of its own, so jobs sent at the same time are
                    // slow side by side rather than one after the other. The thread owns the
                    // connection and closes it. It uses this object's stop flag, which is why the
                    // destructor must join it.
                    m_printers.emplace_back([this, connection, ms] { print_slowly(connection, ms, m_stopPrinters); });
                }
            });
        }
        return tool(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-P"), kPpd, QStringLiteral("-v"),
                     QStringLiteral("socket://127.0.0.1:%1").arg(bound_port(m_slowPrinter))});
    }
    // The serial backend fails a job at once on a port that does not exist.
    const QStringList option =
        trouble == Trouble::Holding
            ? QStringList{QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-o"),
                          QStringLiteral("job-hold-until-default=indefinite")}
            : QStringList{QStringLiteral("-v"), QStringLiteral("serial:/dev/trevanta-no-such-port"), QStringLiteral("-o"),
                          trouble == Trouble::FailingAbort ? QStringLiteral("printer-error-policy=abort-job")
                                                           : QStringLiteral("printer-error-policy=retry-job")};
    // A trouble with no branch of its own above ends up as the failing printer with retry-job, so
    // a new Trouble value needs its own case before this point.
    return tool(QStringLiteral("lpadmin"),
                QStringList{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-P"), kPpd} + option);
}

bool PrintServer::addQueuesOfEachEnd()
{
    // Office comes first and so becomes the default queue. The chain stops at the first step that
    // fails, leaving the queues already added.
    return addQueue(QStringLiteral("Office")) && addQueue(QStringLiteral("Held"), Trouble::Holding)
           && addQueue(QStringLiteral("Closed")) && reject(QStringLiteral("Closed"))
           && addQueue(QStringLiteral("Busy"), Trouble::NeverDone);
}

QString PrintServer::address() const
{
    // Host and port in the form CUPS_SERVER takes.
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

bool PrintServer::reject(const QString &name, const QString &reason)
{
    // A rejecting queue turns new jobs away; a disabled one still takes them but does not print
    // them until enable().
    return tool(QStringLiteral("cupsreject"), {QStringLiteral("-r"), reason, name});
}

bool PrintServer::disable(const QString &name, const QString &reason)
{
    return tool(QStringLiteral("cupsdisable"), {QStringLiteral("-r"), reason, name});
}

bool PrintServer::enable(const QString &name)
{
    return tool(QStringLiteral("cupsenable"), {name});
}

bool PrintServer::remove(const QString &name)
{
    return tool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

void PrintServer::freeze()
{
    // A stopped process keeps its listening sockets, so the system still completes connections to
    // it and a client waits for an answer that does not come until thaw().
    if (m_cupsd && m_cupsd->state() != QProcess::NotRunning)
        ::kill(pid_t(m_cupsd->processId()), SIGSTOP);
}

void PrintServer::thaw()
{
    if (m_cupsd && m_cupsd->state() != QProcess::NotRunning)
        ::kill(pid_t(m_cupsd->processId()), SIGCONT);
}

void PrintServer::stop()
{
    if (!m_cupsd || m_cupsd->state() == QProcess::NotRunning)
        return;
    // SIGTERM stays pending on a process stopped by freeze(). Without the thaw the wait would run
    // its full 10 seconds and end in a kill.
    thaw();
    m_cupsd->terminate();
    if (!m_cupsd->waitForFinished(10000)) {
        m_cupsd->kill();
        m_cupsd->waitForFinished(5000);
    }
}

bool PrintServer::release(int jobId)
{
    // Works for a job from holdJob() as well as for one that a Holding queue keeps back.
    return tool(QStringLiteral("lp"), {QStringLiteral("-i"), QString::number(jobId), QStringLiteral("-H"), QStringLiteral("resume")});
}

int PrintServer::holdJob(const QString &queue, const QString &title)
{
    const QString file = m_dir->path() + QStringLiteral("/held.pdf");
    // The document is made once for each server and used again. The block ends the painter and
    // then the writer, so the PDF is complete on disk before lp reads it.
    if (!QFile::exists(file)) {
        QPdfWriter pdf(file);
        QPainter painter(&pdf);
        painter.drawText(QPointF(300, 300), QStringLiteral("held"));
    }
    // Not run through tool(), because the job's number has to be read from what lp prints. A
    // failure is returned as 0 and not reported to the test here.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("lp"), {QStringLiteral("-h"), socket(), QStringLiteral("-d"), queue, QStringLiteral("-t"), title,
                                   QStringLiteral("-H"), QStringLiteral("hold"), file});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return 0;
    // "request id is Queue-12 (1 file(s))"
    const QString said = QString::fromUtf8(p.readAll());
    // The search starts at the queue's name and takes the first dash from there, so the name
    // itself must hold none. "request id is Held-432101 (1 file(s))" gives "432101 (1 file(s))",
    // which is cut at the space to 432101.
    const qsizetype dash = said.indexOf(QLatin1Char('-'), said.indexOf(queue));
    return dash < 0 ? 0 : said.mid(dash + 1).section(QLatin1Char(' '), 0, 0).toInt();
}

int PrintServer::createJob(const QString &queue, const QString &title)
{
    // Counted before the question is asked; waitLogged() is done when the log holds more than
    // this.
    const qsizetype logged = questions().size();
    http_t *http = httpConnect2(socket().toUtf8().constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                10000, nullptr);
    if (!http)
        return 0;
    // Set up only once connected, since without a connection no question reaches the log. It runs
    // as the function returns, after the connection is closed.
    const auto waited = qScopeGuard([this, logged] { waitLogged(logged); });
    // Create-Job alone makes a job without a document: no Send-Document follows, so the job exists
    // at the server with nothing to print.
    ipp_t *request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 QStringLiteral("ipp://localhost/printers/%1").arg(queue).toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.toUtf8().constData());
    int id = 0;
    // cupsDoRequest() frees the request whether or not it succeeds, so only the answer is deleted
    // here. The number stays 0 when the server refuses the job.
    if (ipp_t *answer = cupsDoRequest(http, request, QStringLiteral("/printers/%1").arg(queue).toUtf8().constData())) {
        if (ipp_attribute_t *a = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER))
            id = ippGetInteger(a, 0);
        ippDelete(answer);
    }
    httpClose(http);
    return id;
}

bool PrintServer::cancel(int jobId)
{
    return tool(QStringLiteral("cancel"), {QString::number(jobId)});
}

QString PrintServer::stateOf(int jobId) const
{
    const qsizetype logged = questions().size();
    http_t *http = httpConnect2(socket().toUtf8().constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                10000, nullptr);
    if (!http)
        return {};
    const auto waited = qScopeGuard([this, logged] { waitLogged(logged); });
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 QStringLiteral("ipp://localhost/jobs/%1").arg(jobId).toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // Stays empty when the answer carries no job-state, as for a number the server does not know;
    // "unknown" is a state that came but has no word.
    QString state;
    if (ipp_t *answer = cupsDoRequest(http, request, "/")) {
        if (ipp_attribute_t *a = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM))
            state = QString::fromLatin1(state_name(ipp_jstate_t(ippGetInteger(a, 0))));
        ippDelete(answer);
    }
    httpClose(http);
    return state;
}

// The server logs a question once it has answered it, a moment later on a
// loaded machine: the fixture's own questions are waited for, so none of
// them is read as the next question the program asked.
void PrintServer::waitLogged(qsizetype before) const
{
    const QDeadlineTimer deadline(10000);
    // With 7 questions logged before, this returns once an eighth is there. It goes by the count
    // alone and does not look at which question was added. After 10 seconds it gives up without
    // reporting a failure.
    while (questions().size() <= before && !deadline.hasExpired())
        QThread::msleep(10);
}

QList<PrintServer::Job> PrintServer::jobs(const QString &queue) const
{
    QList<Job> found;
    const qsizetype logged = questions().size();
    http_t *http = httpConnect2(socket().toUtf8().constData(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                10000, nullptr);
    if (!http)
        return found;
    const auto waited = qScopeGuard([this, logged] { waitLogged(logged); });
    cups_job_t *jobs = nullptr;
    // The 0 asks for every user's jobs, and CUPS_WHICHJOBS_ALL includes those that have ended. On
    // failure the count is -1 and the list stays empty.
    const int n = cupsGetJobs2(http, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i)
        found.append({jobs[i].id, QString::fromLatin1(state_name(jobs[i].state)), QString::fromUtf8(jobs[i].title)});
    cupsFreeJobs(n, jobs);
    httpClose(http);
    // Lowest number first, so that first() is the queue's oldest job.
    std::sort(found.begin(), found.end(), [](const Job &a, const Job &b) { return a.id < b.id; });
    return found;
}

bool PrintServer::allEnded(const QString &queue) const
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // A queue without jobs counts as ended, so a caller that expects a job checks for it
        // separately, as run_print_fates() does. Held and stopped jobs keep the loop waiting. Each
        // round asks the server through jobs() and so adds to what questions() returns.
        bool ended = true;
        for (const Job &job : jobs(queue))
            ended = ended && (job.state == "completed" || job.state == "canceled" || job.state == "aborted");
        if (ended)
            return true;
        QThread::msleep(100);
    }
    return false;
}

QStringList PrintServer::questions() const
{
    // An access_log line ends in the operation and its status:
    // ... "POST /printers/Bills HTTP/1.1" 200 162 Print-Job successful-ok
    QStringList asked;
    QFile log(m_dir ? m_dir->path() + QStringLiteral("/log/access_log") : QString());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return asked;
    while (!log.atEnd()) {
        const QList<QByteArray> words = log.readLine().trimmed().split(' ');
        // The operation is the last word but one: Print-Job in the line above. Requests that carry
        // no IPP operation have "-" there and are left out.
        if (words.size() >= 2 && words.at(words.size() - 2) != "-")
            asked << QString::fromLatin1(words.at(words.size() - 2));
    }
    return asked;
}

QString PrintServer::output(int jobId) const
{
    // The "-job_" before the number keeps job 12 from matching the file of job 112. No file, or
    // more than one, gives an empty path.
    const QStringList files = written_since(QStringLiteral("*-job_%1.pdf").arg(jobId));
    return files.size() == 1 ? files.first() : QString();
}

QStringList PrintServer::written_since(const QString &pattern) const
{
    QStringList files;
    // Not valid when the constructor returned before it set the time; the destructor still comes
    // here then, and must find no files to remove.
    if (!m_started.isValid())
        return files;
    for (const QFileInfo &file : QDir(kOutputs).entryInfoList({pattern}, QDir::Files))
        if (file.lastModified() >= m_started)
            files << file.filePath();
    return files;
}

qint64 PrintServer::job_of(const QString &file)
{
    // Takes what follows the last "-job_", so a title that holds those letters does no harm:
    // "/root/PDF/held-job_432101.pdf" gives 432101. A name without a number gives 0, which is
    // below every m_firstJob.
    return file.section(QStringLiteral("-job_"), -1).section(QLatin1Char('.'), 0, 0).toLongLong();
}

void set_print_setting(const char *key, int ms)
{
    QFile conf(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/trevanta/trevanta.conf"));
    if (!conf.open(QIODevice::Append))
        ADD_FAILURE() << "trevanta.conf cannot be written";
    // Appended under a new [print] heading, so the settings already in the file stay. The leading
    // newline keeps the heading off a last line that has no end of its own.
    conf.write("\n[print]\n" + QByteArray(key) + "=\"" + QByteArray::number(ms) + "\"\n");
}

} // namespace testsupport
