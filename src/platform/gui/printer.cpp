#include "platform/gui/printer.h"

#include "platform/endrequest.h"
#include "platform/gui/printreply.h"
#include "platform/gui/printwords.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QUrl>

#include <cups/cups.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace platform {

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kPrinterKey = QStringLiteral("Printer");

// How long one answer of the print server may take before a print gives up
// on it; how long the clerk waits for a job's end after the hand-over; how
// long a job still under way then is followed behind the clerk's back.
int answer_ms()
{
    return config_number(QStringLiteral("print/answer_ms"), 100, 5000);
}
int follow_ms()
{
    return config_number(QStringLiteral("print/follow_ms"), 0, 10000);
}
int late_follow_ms()
{
    return config_number(QStringLiteral("print/late_follow_ms"), 0, 1800000);
}

// The job name becomes a file name: keep it inside tmp/.
QString safe_file_name(const QString &jobName)
{
    QString name = jobName.trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("print");
    return name;
}

QString tmp_folder()
{
    const QString dir = program_folder() + QStringLiteral("/tmp");
    QDir().mkpath(dir);
    return dir;
}

constexpr int kTickMs = 250; // libcups's look at a silent server

// One conversation with the print server, on a thread of its own: how long
// the answer now awaited has kept silent, and whether the caller has given
// up on it. Each answer has the whole bound of its own: a silence ends when
// the server says anything or the next question is asked.
struct Watch {
    int answerMs = 5000;
    std::atomic<bool> givenUp{false};
    std::atomic<bool> noAnswer{false}; // an answer silent for answerMs
    // The server may hold a job of this print: Create-Job was sent; its
    // number once answered.
    std::atomic<bool> jobAsked{false};
    std::atomic<int> jobId{0};
    // The server talked to, for the caller that gives up on it (libcups
    // keeps the server it names per thread).
    std::mutex serverMutex;
    QString server;
    void setServer(const QString &name)
    {
        const std::lock_guard<std::mutex> lock(serverMutex);
        server = name;
    }
    QString serverName()
    {
        const std::lock_guard<std::mutex> lock(serverMutex);
        return server;
    }
    // The conversation's thread only, libcups's callback included.
    bool stopped = false; // the program is ending, or the caller gave up
    bool fresh = true;    // a question was just asked
    time_t activity = 0;  // the connection's last read or write, as last seen
    qint64 silentSince = 0;
    QElapsedTimer clock;
    void asked() { fresh = true; }
    // Waits between two looks at a job; false once the wait is to end.
    bool pause(int ms)
    {
        for (int waited = 0; waited < ms; waited += 50) {
            if (end_requested() || givenUp.load()) {
                stopped = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
};

// libcups asks this whenever the server has kept silent for a quarter of a
// second; 0 ends the wait. The silence of an answer runs from its question
// or from the server's last word (libcups notes each line read and each
// write), whichever came last.
int keep_waiting(http_t *http, void *data)
{
    auto *watch = static_cast<Watch *>(data);
    if (end_requested() || watch->givenUp.load()) {
        watch->stopped = true;
        return 0;
    }
    // A conversation given up once waits for nothing more.
    if (watch->noAnswer)
        return 0;
    const qint64 now = watch->clock.elapsed();
    const time_t activity = httpGetActivity(http);
    if (watch->fresh || activity != watch->activity) {
        watch->fresh = false;
        watch->activity = activity;
        watch->silentSince = now - kTickMs;
    }
    if (now - watch->silentSince >= watch->answerMs) {
        watch->noAnswer = true;
        return 0;
    }
    return 1;
}

// A password the server asks for is never typed at a terminal: the print
// server of a desk takes jobs without one.
const char *no_password(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

QString text_of(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QStringList keywords_of(ipp_attribute_t *a)
{
    QStringList words;
    for (int i = 0; a && i < ippGetCount(a); ++i)
        words << text_of(ippGetString(a, i, nullptr));
    return words;
}

// Where a job stands for the clerk.
enum class JobEnd { Printed, Failed, Waiting, UnderWay };
JobEnd end_of(const JobState &s)
{
    switch (s.state) {
    case IPP_JSTATE_COMPLETED:
        return JobEnd::Printed;
    case IPP_JSTATE_ABORTED:
    case IPP_JSTATE_CANCELED:
        return JobEnd::Failed;
    case IPP_JSTATE_HELD:
    case IPP_JSTATE_STOPPED:
        return JobEnd::Waiting;
    default:
        break;
    }
    for (const char *waits : {"printer-stopped", "job-hold-until-specified", "paused"})
        if (s.reasons.contains(QLatin1String(waits)))
            return JobEnd::Waiting;
    return JobEnd::UnderWay;
}

// Why no connection to the server can be made, asked of the system itself:
// libcups keeps "Host is down" for every kind.
int connect_error(const char *host, int port, int ms)
{
    http_addrlist_t *list = httpAddrGetList(host, AF_UNSPEC, QByteArray::number(port).constData());
    if (!list)
        return EADDRNOTAVAIL;
    int error = 0;
    for (http_addrlist_t *a = list; a; a = a->next) {
        const int fd = ::socket(a->addr.addr.sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        error = 0;
        if (::connect(fd, &a->addr.addr, socklen_t(httpAddrLength(&a->addr))) != 0) {
            error = errno;
            pollfd p{fd, POLLOUT, 0};
            socklen_t size = sizeof error;
            if (error == EINPROGRESS)
                error = ::poll(&p, 1, ms) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : ETIMEDOUT;
        }
        ::close(fd);
        if (error != ETIMEDOUT)
            break;
    }
    httpAddrFreeList(list);
    return error;
}

// An open conversation with the print server.
class Server {
public:
    explicit Server(Watch &watch) : m_watch(watch)
    {
        cupsSetPasswordCB2(no_password, nullptr);
        m_name = text_of(cupsServer());
        // A server on a port of its own is named with it.
        if (!m_name.startsWith(QLatin1Char('/')) && ippPort() != 631)
            m_name += QStringLiteral(":%1").arg(ippPort());
        watch.setServer(m_name);
        watch.asked();
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, watch.answerMs, nullptr);
        if (m_http)
            httpSetTimeout(m_http, kTickMs / 1000.0, keep_waiting, &m_watch);
        else if (!watch.givenUp)
            m_connectError = connect_error(cupsServer(), ippPort(), watch.answerMs);
    }
    ~Server()
    {
        if (m_http)
            httpClose(m_http);
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool connected() const { return m_http != nullptr; }
    http_t *http() const { return m_http; }
    QString name() const { return m_name; }
    int connectError() const { return m_connectError; }
    Watch &watch() { return m_watch; }

    // The printer's state, its reasons, its message and its margins; nullopt
    // when the server does not know it or did not answer.
    std::optional<Queue> queue(const QString &name)
    {
        ipp_t *request = printer_request(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
        static const char *const wanted[] = {"printer-state", "printer-state-message", "printer-state-reasons",
                                             "printer-is-accepting-jobs", "media-col-default"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                      nullptr, wanted);
        ipp_t *response = answer_to(request);
        std::optional<Queue> q;
        if (response) {
            q.emplace();
            q->name = name;
            if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
                q->state = ippGetInteger(a, 0);
            if (ipp_attribute_t *a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
                q->accepting = ippGetBoolean(a, 0);
            if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
                q->message = text_of(ippGetString(a, 0, nullptr)).trimmed();
            q->reasons = keywords_of(ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD));
            if (ipp_attribute_t *a = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION))
                q->marginsPt = margins_of(ippGetCollection(a, 0));
            ippDelete(response);
        }
        return q;
    }

    // A job's state with its reasons and those of its printer; nullopt when
    // the server did not answer.
    std::optional<JobState> job(const QString &queueName, int jobId)
    {
        ipp_t *request = printer_request(IPP_OP_GET_JOB_ATTRIBUTES, queueName);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        static const char *const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-reasons",
                                             "job-printer-state-message", "time-at-processing"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                      nullptr, wanted);
        ipp_t *response = answer_to(request);
        std::optional<JobState> s;
        if (response) {
            s.emplace();
            if (ipp_attribute_t *a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
                s->state = ippGetInteger(a, 0);
            s->reasons = keywords_of(ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
                         + keywords_of(ippFindAttribute(response, "job-printer-state-reasons", IPP_TAG_KEYWORD));
            if (ipp_attribute_t *a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
                s->message = text_of(ippGetString(a, 0, nullptr)).trimmed();
            if (ipp_attribute_t *a = ippFindAttribute(response, "time-at-processing", IPP_TAG_INTEGER))
                s->tried = ippGetInteger(a, 0) > 0;
            ippDelete(response);
        }
        // A job not yet ended waits on its printer's state, which the job
        // does not tell.
        if (s && (s->state == IPP_JSTATE_PENDING || s->state == IPP_JSTATE_PROCESSING)) {
            const std::optional<Queue> q = queue(queueName);
            if (!q)
                return std::nullopt;
            if (q->state == IPP_PSTATE_STOPPED)
                s->reasons << QStringLiteral("printer-stopped");
            s->reasons << q->reasons;
            if (s->message.isEmpty())
                s->message = q->message;
        }
        return s;
    }

    // The newest job not yet ended made under `title` since `since` (the
    // server's clock, give or take a minute); 0: none. The server may know
    // the desk's user by another name.
    int newest_job(const QString &queueName, const QString &title, time_t since)
    {
        ipp_t *request = printer_request(IPP_OP_GET_JOBS, queueName);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
        static const char *const wanted[] = {"job-id", "job-name", "time-at-creation"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                      nullptr, wanted);
        ipp_t *response = answer_to(request);
        int found = 0;
        int id = 0;
        QString name;
        time_t created = 0;
        const auto take = [&] {
            if (id > found && name == title && created + 60 >= since)
                found = id;
            id = 0;
            name.clear();
            created = 0;
        };
        for (ipp_attribute_t *a = response ? ippFirstAttribute(response) : nullptr; a; a = ippNextAttribute(response)) {
            const char *attr = ippGetName(a);
            if (!attr) {
                take();
                continue;
            }
            if (!strcmp(attr, "job-id"))
                id = ippGetInteger(a, 0);
            else if (!strcmp(attr, "job-name"))
                name = text_of(ippGetString(a, 0, nullptr));
            else if (!strcmp(attr, "time-at-creation"))
                created = ippGetInteger(a, 0);
        }
        take();
        if (response)
            ippDelete(response);
        return found;
    }

    // The answer when the server took the request, else null (its status in
    // cupsLastError).
    ipp_t *answer_to(ipp_t *request)
    {
        m_watch.asked();
        ipp_t *response = cupsDoRequest(m_http, request, "/");
        if (response && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            ippDelete(response);
            return nullptr;
        }
        return response;
    }

private:
    static ipp_t *printer_request(ipp_op_t op, const QString &name)
    {
        const QByteArray uri = "ipp://localhost/printers/" + QUrl::toPercentEncoding(name);
        ipp_t *request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
        return request;
    }
    // media-col's margins are in hundredths of a millimetre.
    static QMarginsF margins_of(ipp_t *col)
    {
        const auto margin = [col](const char *name) {
            ipp_attribute_t *a = col ? ippFindAttribute(col, name, IPP_TAG_INTEGER) : nullptr;
            return a ? ippGetInteger(a, 0) / 100.0 / 25.4 * 72.0 : 0.0;
        };
        return {margin("media-left-margin"), margin("media-top-margin"), margin("media-right-margin"),
                margin("media-bottom-margin")};
    }

    Watch &m_watch;
    http_t *m_http = nullptr;
    QString m_name;
    int m_connectError = 0;
};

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
    r.jobId = std::max(r.jobId, watch.jobId.load());
    if (watch.stopped)
        r.kind = Reply::Stopped;
    else if (watch.noAnswer)
        r.kind = Reply::NoAnswer;
    return r;
}

// Runs a conversation on a thread of its own and waits for it, but never
// past the program's end request, an answer the server keeps back longer
// than the answer bound, nor past `totalMs` whatever libcups does inside (a
// name look-up, a reconnection): then the thread is left to end by itself,
// with everything it touches its own, and the reply says it was given up
// (or stopped), with the job the server may hold.
Reply ask_bounded(const std::function<Reply(Watch &)> &talk, qint64 totalMs)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Reply> result;
        Watch watch;
    };
    auto shared = std::make_shared<Shared>();
    shared->watch.answerMs = answer_ms();
    shared->watch.clock.start();
    std::thread([shared, talk] {
        Reply result = talk(shared->watch);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();
    const auto cap = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->result) {
        if (end_requested() || shared->watch.noAnswer.load() || std::chrono::steady_clock::now() >= cap) {
            shared->watch.givenUp = true;
            Reply r;
            r.kind = end_requested() ? Reply::Stopped : Reply::NoAnswer;
            r.server = shared->watch.serverName();
            r.jobAsked = shared->watch.jobAsked;
            r.jobId = shared->watch.jobId;
            return r;
        }
        shared->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    return std::move(*shared->result);
}

// What the server's last refusal means.
Reply::Kind refusal(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS ? Reply::NotAccepting
           : status == IPP_STATUS_ERROR_NOT_FOUND        ? Reply::Missing
                                                         : Reply::Failed;
}

void refused(Reply &r)
{
    r.status = cupsLastError();
    r.kind = refusal(ipp_status_t(r.status));
}

Reply look_up(const QString &wanted, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        cups_dest_t *dests = nullptr;
        const int count = cupsGetDests2(server.http(), &dests);
        QString defaultName;
        for (int i = 0; i < count; ++i) {
            if (dests[i].instance)
                continue;
            r.names << text_of(dests[i].name);
            if (dests[i].is_default)
                defaultName = r.names.last();
        }
        cupsFreeDests(count, dests);
        // A server without printers answers "not found".
        if (r.names.isEmpty()) {
            const ipp_status_t status = cupsLastError();
            r.kind = status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND ? Reply::NoPrinters
                                                                                                        : Reply::Failed;
            r.status = status;
            return;
        }
        r.queue.name = wanted.isEmpty() ? (defaultName.isEmpty() ? r.names.first() : defaultName) : wanted;
        for (const QString &n : std::as_const(r.names))
            if (!wanted.isEmpty() && n.compare(wanted, Qt::CaseInsensitive) == 0)
                r.queue.name = n;
        if (!r.names.contains(r.queue.name)) {
            r.kind = Reply::Missing;
            return;
        }
        const std::optional<Queue> queue = server.queue(r.queue.name);
        if (!queue)
            return refused(r);
        r.queue = *queue;
        r.kind = !queue->accepting                    ? Reply::NotAccepting
                 : queue->state == IPP_PSTATE_STOPPED ? Reply::Paused
                                                      : Reply::Ok;
    });
}

// A job its printer has been working on this long goes on behind the
// clerk's back: a long job takes as long as its pages, and one that fails
// does so as it starts.
constexpr int kPrintingMs = 2000;

// Looks at a handed-over job until it has ended, waits at the printer, or
// `followMs` has passed with it still under way, or its printer has been
// working on it for a while.
void follow(Server &server, Reply &r, int followMs)
{
    Watch &watch = server.watch();
    const qint64 until = watch.clock.elapsed() + followMs;
    qint64 printingSince = -1;
    for (;;) {
        const std::optional<JobState> s = server.job(r.queue.name, r.jobId);
        r.kind = Reply::Ok;
        if (!s) {
            r.underWay = true; // the server's now, whatever it tells later
            return;
        }
        r.job = *s;
        switch (end_of(*s)) {
        case JobEnd::Printed:
            return;
        case JobEnd::Failed:
            r.kind = Reply::JobFailed;
            return;
        case JobEnd::Waiting:
            r.kind = Reply::Waiting;
            return;
        case JobEnd::UnderWay:
            break;
        }
        const qint64 now = watch.clock.elapsed();
        if (s->state == IPP_JSTATE_PROCESSING && printingSince < 0)
            printingSince = now;
        const bool printingLong = printingSince >= 0 && now - printingSince >= kPrintingMs;
        if (now >= until || printingLong || !watch.pause(300)) {
            r.underWay = true;
            return;
        }
    }
}

Reply hand_over(const QString &queue, const QString &file, const QString &title, const QString &media, int followMs,
                Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        r.queue.name = queue;
        const QByteArray name = queue.toUtf8();
        const QByteArray jobTitle = title.toUtf8();
        // A job the server refused half-way is not left in its queue.
        const auto refusedJob = [&] {
            refused(r);
            if (!watch.noAnswer && !watch.stopped)
                cupsCancelJob2(server.http(), name.constData(), r.jobId, 0);
        };
        cups_option_t *options = nullptr;
        int optionCount = 0;
        if (!media.isEmpty())
            optionCount = cupsAddOption("media", media.toUtf8().constData(), optionCount, &options);
        watch.jobAsked = true;
        watch.asked();
        r.jobId = cupsCreateJob(server.http(), name.constData(), jobTitle.constData(), optionCount, options);
        cupsFreeOptions(optionCount, options);
        if (r.jobId <= 0)
            return refused(r);
        watch.jobId = r.jobId;
        QFile pdf(file);
        if (!pdf.open(QIODevice::ReadOnly)) {
            r.kind = Reply::Failed;
            r.status = IPP_STATUS_ERROR_DOCUMENT_ACCESS;
            cupsCancelJob2(server.http(), name.constData(), r.jobId, 0);
            return;
        }
        watch.asked();
        if (cupsStartDocument(server.http(), name.constData(), r.jobId, jobTitle.constData(), CUPS_FORMAT_PDF, 1)
            != HTTP_STATUS_CONTINUE)
            return refusedJob();
        while (!pdf.atEnd()) {
            const QByteArray chunk = pdf.read(1 << 16);
            if (chunk.isEmpty()
                || cupsWriteRequestData(server.http(), chunk.constData(), size_t(chunk.size())) != HTTP_STATUS_CONTINUE) {
                cupsFinishDocument(server.http(), name.constData());
                return refusedJob();
            }
        }
        watch.asked();
        if (cupsFinishDocument(server.http(), name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            return refusedJob();
        follow(server, r, followMs);
    });
}

// The job a print given up on may have left at the server: cancelled, then
// looked at. The one it numbered, else the newest of its title this user
// made since the print began. Ok with jobId 0: the server holds none.
Reply cancel(const QString &queue, const QString &title, int jobId, time_t since, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        r.queue.name = queue;
        r.kind = Reply::Ok;
        r.jobId = jobId > 0 ? jobId : server.newest_job(queue, title, since);
        if (r.jobId <= 0) {
            if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
                refused(r);
            return;
        }
        watch.asked();
        cupsCancelJob2(server.http(), queue.toUtf8().constData(), r.jobId, 0);
        if (const std::optional<JobState> s = server.job(queue, r.jobId))
            r.job = *s;
        else
            refused(r);
    });
}

// Whether a print server is meant to be there: a printer was chosen, a
// server named, or the local server's socket is in place. Otherwise a
// server nobody reaches means the desk has no printing at all.
bool server_expected(const QString &chosen, const QString &server)
{
    return !chosen.isEmpty() || qEnvironmentVariableIsSet("CUPS_SERVER") || server != QLatin1String("localhost");
}

// A print given up on: what became of it once its job is cancelled.
Reply settle_given_up(Reply given, const QString &title, time_t since)
{
    if (!given.jobAsked || given.kind != Reply::NoAnswer)
        return given;
    const QString queue = given.queue.name;
    const int jobId = given.jobId;
    const Reply c = ask_bounded([=](Watch &watch) { return cancel(queue, title, jobId, since, watch); },
                                qint64(answer_ms()) * 4);
    given.jobId = c.jobId;
    given.job = c.job;
    if (c.kind == Reply::Stopped)
        given.kind = Reply::Stopped;
    else if (c.kind != Reply::Ok)
        given.kind = Reply::Uncertain;
    else if (c.jobId <= 0 || c.job.state == IPP_JSTATE_CANCELED)
        given.kind = Reply::NoAnswer;
    else if (c.job.state == IPP_JSTATE_COMPLETED)
        given.kind = Reply::Ok;
    else if (c.job.state == IPP_JSTATE_ABORTED)
        given.kind = Reply::JobFailed;
    else
        given.kind = Reply::Uncertain;
    return given;
}

// What became of prints the clerk moved on from, to be told once.
struct LateWords {
    std::mutex mutex;
    QStringList texts;
};
LateWords &late_words()
{
    static auto *words = new LateWords; // threads left running at the end may still reach it
    return *words;
}

// Follows a job still under way when the clerk moved on, on a thread of
// its own, until it ends or `late_follow_ms` has passed; a job that ends
// without being printed, or comes to wait at the printer, is told once.
void follow_later(const QString &queue, int jobId, const QString &jobName)
{
    const int totalMs = late_follow_ms();
    const int answerMs = answer_ms();
    if (totalMs <= 0 || jobId <= 0)
        return;
    std::thread([queue, jobId, jobName, totalMs, answerMs] {
        QElapsedTimer since;
        since.start();
        while (!end_requested() && since.elapsed() < totalMs) {
            Watch watch;
            watch.answerMs = answerMs;
            watch.clock.start();
            Reply r = converse(watch, [&](Server &server, Reply &reply) {
                reply.queue.name = queue;
                reply.jobId = jobId;
                if (const std::optional<JobState> s = server.job(queue, jobId)) {
                    reply.kind = Reply::Ok;
                    reply.job = *s;
                }
            });
            if (r.kind == Reply::Ok) {
                const JobEnd end = end_of(r.job);
                if (end == JobEnd::Printed)
                    return;
                if (end != JobEnd::UnderWay) {
                    r.kind = end == JobEnd::Failed ? Reply::JobFailed : Reply::Waiting;
                    LateWords &words = late_words();
                    const std::lock_guard<std::mutex> lock(words.mutex);
                    words.texts << QStringLiteral("刚才的打印“%1”：\n%2").arg(jobName, printwords::job_told(r));
                    return;
                }
            }
            watch.givenUp = false;
            if (!watch.pause(1000))
                return;
        }
    }).detach();
}

} // namespace

QString chosen_printer()
{
    return get_setting(kSettingsSection, kPrinterKey);
}

void set_chosen_printer(const QString &name)
{
    save_setting(kSettingsSection, kPrinterKey, name);
}

QStringList late_print_words()
{
    LateWords &words = late_words();
    const std::lock_guard<std::mutex> lock(words.mutex);
    return std::exchange(words.texts, {});
}

QPageLayout sheet_layout(const QMarginsF &least)
{
    const QMarginsF margins(std::max(10.0, least.left()), std::max(10.0, least.top()), std::max(10.0, least.right()),
                            std::max(10.0, least.bottom()));
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins, QPageLayout::Point, least);
}

QString stand_in_file(const QString &jobName)
{
    return tmp_folder() + QLatin1Char('/') + safe_file_name(jobName) + QStringLiteral(".pdf");
}

namespace {
// A look-up asks at most a handful of questions.
constexpr int kLookUpAnswers = 4;
} // namespace

PrinterList list_printers()
{
    const Reply r = ask_bounded([](Watch &watch) { return look_up({}, watch); }, qint64(answer_ms()) * kLookUpAnswers);
    PrinterList list;
    list.names = r.names;
    if (!r.names.isEmpty())
        list.defaultName = r.queue.name;
    const bool noPrinting = r.kind == Reply::Unreachable && !server_expected({}, r.server);
    if (r.kind != Reply::Missing && r.kind != Reply::NotAccepting && r.kind != Reply::Paused && !noPrinting)
        list.why = printwords::told(r);
    return list;
}

struct PrintRun::State {
    QString jobName;
    QString wanted;
    QString queue;
    QString file;
    std::unique_ptr<QPdfWriter> writer;
};

PrintRun::PrintRun(const QString &jobName, const QString &printer) : m_state(std::make_unique<State>())
{
    m_state->jobName = jobName;
    m_state->wanted = printer.trimmed();
}

PrintRun::~PrintRun()
{
    if (m_state->writer)
        drop();
}

QString PrintRun::printerName() const
{
    return m_state->queue;
}

QString PrintRun::standInFile() const
{
    return m_fate == Fate::StandIn ? m_state->file : QString();
}

void PrintRun::end(Fate fate, const QString &message)
{
    m_fate = fate;
    m_message = message;
    m_step.store(Step::Ended, std::memory_order_release);
}

bool PrintRun::begin()
{
    State &s = *m_state;
    const QString wanted = s.wanted;
    const Reply found =
        ask_bounded([wanted](Watch &watch) { return look_up(wanted, watch); }, qint64(answer_ms()) * kLookUpAnswers);
    const bool standIn = found.kind == Reply::NoPrinters
                         || (found.kind == Reply::Unreachable && !server_expected(s.wanted, found.server));
    if (found.kind == Reply::Stopped) {
        end(Fate::Stopped, {});
        return false;
    }
    if (found.kind != Reply::Ok && !standIn) {
        s.queue = found.queue.name;
        end(Fate::Refused, printwords::told(found));
        return false;
    }
    if (standIn) {
        s.file = stand_in_file(s.jobName);
    } else {
        s.queue = found.queue.name;
        // A file of its own beside the others, handed over and removed.
        QTemporaryFile spool(tmp_folder() + QStringLiteral("/print-XXXXXX.pdf"));
        spool.setAutoRemove(false);
        if (!spool.open()) {
            end(Fate::Refused, QStringLiteral("无法写打印文件，%1").arg(printwords::nothing_printed()));
            return false;
        }
        s.file = spool.fileName();
    }
    s.writer = std::make_unique<QPdfWriter>(s.file);
    s.writer->setTitle(s.jobName);
    s.writer->setCreator(QStringLiteral("trevanta"));
    s.writer->setPageLayout(sheet_layout(found.queue.marginsPt));
    m_fate = standIn ? Fate::StandIn : Fate::Refused;
    m_step.store(Step::Drawing, std::memory_order_release);
    return true;
}

QPdfWriter &PrintRun::pages()
{
    return *m_state->writer;
}

void PrintRun::drop()
{
    State &s = *m_state;
    s.writer.reset();
    if (!s.file.isEmpty())
        QFile::remove(s.file);
    if (m_step.load() != Step::Ended)
        end(end_requested() ? Fate::Stopped : Fate::Refused, m_message);
}

bool PrintRun::finish()
{
    State &s = *m_state;
    const QString media = s.writer ? s.writer->pageLayout().pageSize().key() : QString();
    s.writer.reset();
    if (m_fate == Fate::StandIn) {
        end(Fate::StandIn, QStringLiteral("没有安装打印机，打印内容已保存到：\n") + s.file);
        return true;
    }
    m_step.store(Step::Sending, std::memory_order_release);
    const QString queue = s.queue, file = s.file, title = s.jobName;
    const int followMs = follow_ms();
    // Each answer within its bound, the pages' way to the server at a
    // megabyte a second at the least, and the job followed.
    const qint64 totalMs = qint64(answer_ms()) * 4 + QFileInfo(file).size() / 1000 + followMs;
    const time_t since = time(nullptr);
    Reply handed = ask_bounded(
        [queue, file, title, media, followMs](Watch &watch) { return hand_over(queue, file, title, media, followMs, watch); },
        totalMs);
    handed.queue.name = queue;
    // A job given up on is cancelled before anything is told.
    handed = settle_given_up(handed, title, since);
    // The server has the pages now, or will never get them.
    QFile::remove(s.file);
    if (handed.kind == Reply::Ok && handed.underWay)
        follow_later(queue, handed.jobId, title);
    static const std::map<Reply::Kind, Fate> fates = {
        {Reply::Ok, Fate::Printed},         {Reply::Waiting, Fate::Waiting},    {Reply::JobFailed, Fate::Failed},
        {Reply::Uncertain, Fate::Uncertain}, {Reply::Stopped, Fate::Stopped},
    };
    const auto fate = fates.find(handed.kind);
    end(fate == fates.end() ? Fate::Refused : fate->second, printwords::told(handed));
    m_followedLater = handed.kind == Reply::Ok && handed.underWay;
    return m_fate == Fate::Printed || m_fate == Fate::Waiting;
}

} // namespace platform
