#include "printing/conversation.h"

#include "platform/endrequest.h"
#include "platform/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace printing::ipp {

namespace {

// Never destroyed: it outlives every thread it counts.
struct Owned {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    bool registered = false;
};
Owned &owned()
{
    static Owned *o = new Owned;
    return *o;
}
std::atomic<bool> g_leaving{false};

void leave()
{
    g_leaving = true;
    Owned &o = owned();
    std::unique_lock<std::mutex> lock(o.mutex);
    o.ended.wait_for(lock, std::chrono::seconds(1), [&o] { return o.running == 0; });
}

} // namespace

void run_owned(std::function<void()> work)
{
    Owned &o = owned();
    {
        const std::lock_guard<std::mutex> lock(o.mutex);
        // Before the application goes, and so before anything these
        // threads use goes.
        if (!o.registered && QCoreApplication::instance()) {
            o.registered = true;
            qAddPostRoutine(leave);
        }
        ++o.running;
    }
    std::thread([work = std::move(work)] {
        work();
        Owned &owner = owned();
        const std::lock_guard<std::mutex> lock(owner.mutex);
        --owner.running;
        owner.ended.notify_all();
    }).detach();
}

int answer_ms()
{
    return platform::config_number(QStringLiteral("print/answer_ms"), 100, 5000);
}

QString server_name()
{
    QString name = text_of(cupsServer());
    // A server on a port of its own is named with it.
    if (!name.startsWith(QLatin1Char('/')) && ippPort() != 631)
        name += QStringLiteral(":%1").arg(ippPort());
    return name;
}

namespace {

constexpr int kTickMs = 250; // libcups's look at a silent server

// libcups asks this whenever the server has kept silent for a quarter of a
// second; 0 ends the wait. The silence of an answer runs from its question
// or from the server's last word (libcups notes each line read and each
// write), whichever came last: from the question itself, not from the first
// look, since libcups first waits a second for a "continue" without asking.
int keep_waiting(http_t *http, void *data)
{
    auto *watch = static_cast<Watch *>(data);
    if (watch->toStop()) {
        watch->stopped = true;
        return 0;
    }
    // A conversation given up once waits for nothing more.
    if (watch->noAnswer)
        return 0;
    const qint64 now = watch->clock.elapsed();
    const time_t activity = httpGetActivity(http);
    if (watch->fresh) {
        watch->fresh = false;
        watch->activity = activity;
        watch->silentSince = watch->askedAt;
    } else if (activity != watch->activity) {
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

// The first bytes what listens at host:port answers `greeting` with,
// within `ms` (fewer where it closes first; none where it cannot be reached).
QByteArray first_answer(const char *host, int port, const QByteArray &greeting, int ms, const Watch &watch)
{
    http_addrlist_t *list = httpAddrGetList(host, AF_UNSPEC, QByteArray::number(port).constData());
    int fd = -1;
    if (!list || !httpAddrConnect2(list, &fd, ms, nullptr) || fd < 0) {
        httpAddrFreeList(list);
        return {};
    }
    QByteArray answer;
    if (::send(fd, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL) == ssize_t(greeting.size())) {
        char bytes[8];
        for (int waited = 0; answer.size() < 5 && waited < ms && !watch.toStop(); waited += 100) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
            if (n <= 0)
                break;
            answer.append(bytes, qsizetype(n));
        }
    }
    httpAddrClose(nullptr, fd);
    httpAddrFreeList(list);
    return answer;
}

// Whether what listens at host:port speaks TLS only: a plain question gets
// no HTTP answer, and a greeting of TLS (a ClientHello offering two common
// suites) a TLS record, a handshake or an alert. A print server that also
// takes TLS on its port answers the plain question.
bool speaks_only_tls(const char *host, int port, int ms, const Watch &watch)
{
    static const unsigned char hello[] = {
        0x16, 0x03, 0x01, 0x00, 0x2f, // record: handshake, 47 bytes
        0x01, 0x00, 0x00, 0x2b, 0x03, 0x03, // ClientHello, 43 bytes, TLS 1.2
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // random
        0x00, // no session
        0x00, 0x04, 0xc0, 0x2f, 0x00, 0x9c, // two suites
        0x01, 0x00, // no compression
    };
    if (first_answer(host, port, "OPTIONS * HTTP/1.1\r\nHost: print\r\nConnection: close\r\n\r\n", ms, watch)
            .startsWith("HTTP/"))
        return false;
    const QByteArray answer =
        first_answer(host, port, QByteArray(reinterpret_cast<const char *>(hello), sizeof hello), ms, watch);
    return answer.size() >= 2 && (answer.at(0) == 0x15 || answer.at(0) == 0x16) && answer.at(1) == 0x03;
}

// An HTTP answer that no print server gives to an IPP question: a web page,
// a refused method, a redirection, or a body that does not read as IPP.
// Those a print server does give (a login wanted, a request too large, a
// server busy for a while) are told by their status.
bool no_print_service(http_status_t status)
{
    switch (status) {
    case HTTP_STATUS_UNAUTHORIZED:
    case HTTP_STATUS_FORBIDDEN:
    case HTTP_STATUS_REQUEST_TOO_LARGE:
    case HTTP_STATUS_UPGRADE_REQUIRED:
        return false;
    default:
        return (status >= HTTP_STATUS_OK && status < HTTP_STATUS_SERVER_ERROR)
               || status == HTTP_STATUS_NOT_IMPLEMENTED;
    }
}

} // namespace

void Watch::setServer(const QString &name)
{
    const std::lock_guard<std::mutex> lock(m_serverMutex);
    m_server = name;
}

QString Watch::serverName()
{
    const std::lock_guard<std::mutex> lock(m_serverMutex);
    return m_server;
}

bool Watch::toStop() const
{
    return givenUp.load() || (!atEnd && (platform::end_requested() || g_leaving.load()));
}

void Watch::noteStepsWith(std::function<void(int, bool)> note)
{
    const std::lock_guard<std::mutex> lock(m_stepMutex);
    m_note = std::move(note);
}

bool Watch::beforeStep(int id, bool documentGoes)
{
    const std::lock_guard<std::mutex> lock(m_stepMutex);
    if (m_stepsClosed)
        return false;
    if (m_note)
        m_note(id, documentGoes || documentSent);
    jobId = id;
    if (documentGoes)
        documentSent = true;
    return true;
}

void Watch::closeSteps()
{
    const std::lock_guard<std::mutex> lock(m_stepMutex);
    m_stepsClosed = true;
}

bool Watch::pause(int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (toStop()) {
            stopped = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

Server::Server(Watch &watch) : m_watch(watch)
{
    cupsSetPasswordCB2(no_password, nullptr);
    // The thread's own: libcups keeps its server per thread.
    if (!watch.server.isEmpty())
        cupsSetServer(watch.server.toUtf8().constData());
    m_name = server_name();
    watch.setServer(m_name);
    watch.asked();
    m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, watch.answerMs, nullptr);
    if (m_http)
        httpSetTimeout(m_http, kTickMs / 1000.0, keep_waiting, &m_watch);
    else if (!watch.givenUp)
        m_connectError = connect_error(cupsServer(), ippPort(), watch.answerMs);
}

Server::~Server()
{
    if (m_http)
        httpClose(m_http);
}

ipp_t *Server::question(ipp_op_t op, const QString &printer, std::span<const char *const> wanted)
{
    const QByteArray uri = "ipp://localhost/" + (printer.isEmpty() ? QByteArray() : "printers/" + QUrl::toPercentEncoding(printer));
    ipp_t *request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    // The server tells a job's name and time to its owner only.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!wanted.empty())
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                      wanted.data());
    return request;
}

ipp_t *Server::ask(ipp_t *request, const char *resource)
{
    m_watch.asked();
    return answered(cupsDoRequest(m_http, request, resource));
}

ipp_t *Server::askWithDocument(ipp_t *request, const char *resource, QFile &file)
{
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> owned(request, &ippDelete);
    m_watch.asked();
    m_status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    qint64 left = file.size();
    httpClearFields(m_http);
    httpSetField(m_http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(m_http, size_t(ippLength(request)) + size_t(left));
    // The document follows its question at once, without waiting for a
    // "continue" the server may be slow to say.
    if (httpPost(m_http, resource) != 0)
        return nullptr;
    ippSetState(request, IPP_STATE_IDLE);
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;)
        if ((state = ippWrite(m_http, request)) == IPP_STATE_ERROR)
            return answered(nullptr);
    if (left == 0 && !m_watch.beforeStep(m_watch.jobId, true)) {
        m_watch.stopped = true;
        return nullptr;
    }
    while (left > 0) {
        const QByteArray chunk = file.read(std::min<qint64>(left, 1 << 16));
        if (chunk.isEmpty()) {
            m_status = IPP_STATUS_ERROR_DOCUMENT_ACCESS;
            return nullptr;
        }
        left -= chunk.size();
        // Written down before the last of the document goes, and checked
        // after: a caller that gives up either hears of the job or stops it
        // here.
        if (left == 0 && !m_watch.beforeStep(m_watch.jobId, true)) {
            m_watch.stopped = true;
            return nullptr;
        }
        if (m_watch.toStop()) {
            m_watch.stopped = true;
            return nullptr;
        }
        // The answer's head may come with the last part, as fast as the
        // server is: it is read below.
        const http_status_t sent = cupsWriteRequestData(m_http, chunk.constData(), size_t(chunk.size()));
        if (sent == HTTP_STATUS_OK)
            break;
        if (sent != HTTP_STATUS_CONTINUE)
            return answered(nullptr);
    }
    m_watch.asked();
    return answered(cupsGetResponse(m_http, resource));
}

ipp_t *Server::answered(ipp_t *response)
{
    const time_t now = time(nullptr);
    if (const char *date = httpGetField(m_http, HTTP_FIELD_DATE); date && *date)
        if (const time_t said = httpGetDateTime(date); said > 0)
            m_clockAhead = qint64(said) - qint64(now);
    m_notPrintService = false;
    m_broken = false;
    if (response) {
        m_status = ippGetStatusCode(response);
        if (m_status <= IPP_STATUS_OK_EVENTS_COMPLETE)
            return response;
        ippDelete(response);
        return nullptr;
    }
    m_status = cupsLastError();
    if (m_watch.noAnswer || m_watch.stopped)
        return nullptr;
    const http_status_t status = httpGetStatus(m_http);
    m_notPrintService = no_print_service(status);
    // No HTTP answer at all: the connection broke off, or what listens
    // there speaks something else (TLS only, asked of it itself).
    if (status == HTTP_STATUS_ERROR) {
        m_broken = true;
        m_brokenError = httpError(m_http);
        if (!m_name.startsWith(QLatin1Char('/')) && speaks_only_tls(cupsServer(), ippPort(), m_watch.answerMs, m_watch))
            m_brokenError = EPROTO;
    }
    return nullptr;
}

void refused(const Server &server, Reply &r)
{
    r.status = server.status();
    r.connectError = server.broken() ? server.brokenError() : 0;
    r.kind = server.broken()                                       ? Reply::Broken
             : server.notPrintService()                            ? Reply::NotPrintService
             : r.status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS     ? Reply::NotAccepting
             : r.status == IPP_STATUS_ERROR_NOT_FOUND              ? Reply::Missing
                                                                   : Reply::Failed;
}

Reply ask_bounded(const std::function<Reply(Watch &)> &talk, qint64 totalMs, int answerMs, bool atEnd,
                  const QString &server)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Reply> result;
        Watch watch;
    };
    auto shared = std::make_shared<Shared>();
    shared->watch.answerMs = answerMs;
    shared->watch.atEnd = atEnd;
    shared->watch.server = server;
    shared->watch.clock.start();
    run_owned([shared, talk] {
        Reply result = talk(shared->watch);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    });
    const auto cap = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->result) {
        const bool ending = !atEnd && platform::end_requested();
        if (ending || shared->watch.noAnswer.load() || std::chrono::steady_clock::now() >= cap) {
            shared->watch.givenUp = true;
            shared->watch.closeSteps();
            Reply r;
            r.kind = ending ? Reply::Stopped : Reply::NoAnswer;
            r.server = shared->watch.serverName();
            // Read once the steps are closed: a document's last part goes
            // only while they are open (Server::askWithDocument).
            r.jobAsked = shared->watch.jobAsked;
            r.documentSent = shared->watch.documentSent;
            r.jobId = shared->watch.jobId;
            return r;
        }
        shared->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    return std::move(*shared->result);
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

namespace {

// media-col's margins are in hundredths of a millimetre.
QMarginsF margins_of(ipp_t *col)
{
    const auto margin = [col](const char *name) {
        ipp_attribute_t *a = col ? ippFindAttribute(col, name, IPP_TAG_INTEGER) : nullptr;
        return a ? ippGetInteger(a, 0) / 100.0 / 25.4 * 72.0 : 0.0;
    };
    return {margin("media-left-margin"), margin("media-top-margin"), margin("media-right-margin"),
            margin("media-bottom-margin")};
}

} // namespace

std::vector<Queue> queues_of(ipp_t *answer)
{
    std::vector<Queue> queues;
    bool open = false;
    for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        const char *name = ippGetName(a);
        if (!name || ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            open = false;
            continue;
        }
        if (!open)
            queues.emplace_back();
        open = true;
        Queue &q = queues.back();
        if (!strcmp(name, "printer-name"))
            q.name = text_of(ippGetString(a, 0, nullptr));
        else if (!strcmp(name, "printer-state"))
            q.state = ippGetInteger(a, 0);
        else if (!strcmp(name, "printer-is-accepting-jobs"))
            q.accepting = ippGetBoolean(a, 0);
        else if (!strcmp(name, "printer-state-message"))
            q.message = text_of(ippGetString(a, 0, nullptr)).trimmed();
        else if (!strcmp(name, "printer-state-reasons"))
            q.reasons = keywords_of(a);
        else if (!strcmp(name, "media-col-default"))
            q.marginsPt = margins_of(ippGetCollection(a, 0));
        else if (!strcmp(name, "printer-type"))
            q.serverDefault = (ippGetInteger(a, 0) & CUPS_PRINTER_DEFAULT) != 0;
    }
    return queues;
}

} // namespace printing::ipp
