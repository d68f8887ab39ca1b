#include "platform/gui/ippconversation.h"

#include "platform/endrequest.h"
#include "platform/settings.h"

#include <QByteArray>
#include <QFile>
#include <QUrl>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <utility>

namespace platform::ipp {

int answer_ms()
{
    return config_number(QStringLiteral("print/answer_ms"), 100, 5000);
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
    if (end_requested() || watch->givenUp.load()) {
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

bool Watch::pause(int ms)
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

Server::Server(Watch &watch) : m_watch(watch)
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
    while (left > 0) {
        const QByteArray chunk = file.read(std::min<qint64>(left, 1 << 16));
        if (chunk.isEmpty()) {
            m_status = IPP_STATUS_ERROR_DOCUMENT_ACCESS;
            return nullptr;
        }
        left -= chunk.size();
        // Told before the last of the document goes, and checked after: a
        // caller that gives up either hears of the job or stops it here.
        if (left == 0)
            m_watch.jobAsked = true;
        if (end_requested() || m_watch.givenUp) {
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
    m_watch.jobAsked = true;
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
    if (response) {
        m_status = ippGetStatusCode(response);
        if (m_status <= IPP_STATUS_OK_EVENTS_COMPLETE)
            return response;
        ippDelete(response);
        return nullptr;
    }
    m_status = cupsLastError();
    m_notPrintService = !m_watch.noAnswer && !m_watch.stopped && no_print_service(httpGetStatus(m_http));
    return nullptr;
}

void refused(const Server &server, Reply &r)
{
    r.status = server.status();
    r.kind = server.notPrintService()                              ? Reply::NotPrintService
             : r.status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS     ? Reply::NotAccepting
             : r.status == IPP_STATUS_ERROR_NOT_FOUND              ? Reply::Missing
                                                                   : Reply::Failed;
}

Reply ask_bounded(const std::function<Reply(Watch &)> &talk, qint64 totalMs, int answerMs)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Reply> result;
        Watch watch;
    };
    auto shared = std::make_shared<Shared>();
    shared->watch.answerMs = answerMs;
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
            // Read after giving up: a document's last part goes only while
            // this is unset (Server::askWithDocument).
            r.jobAsked = shared->watch.jobAsked;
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

} // namespace platform::ipp
