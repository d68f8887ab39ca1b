#include "platform/gui/printer.h"

#include "platform/endrequest.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QUrl>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kPrinterKey = QStringLiteral("Printer");

// How long the print server may keep silent before a print gives up on it.
int answer_ms()
{
    bool ok = false;
    const int ms = config_value(QStringLiteral("print/answer_ms")).trimmed().toInt(&ok);
    return ok && ms >= 100 ? ms : 5000;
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

// One conversation with the print server, on a thread of its own: how long
// it has kept silent, and whether the caller has given up on it.
struct Watch {
    int answerMs = 5000;
    std::atomic<bool> givenUp{false};
    std::atomic<bool> noAnswer{false}; // silent for answerMs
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
    bool stopped = false;  // the program is ending, or the caller gave up
    qint64 silentSince = -1;
    qint64 lastCall = -1;
    QElapsedTimer clock;
};

// libcups asks this whenever the server has kept silent for a quarter of a
// second; 0 ends the wait. Calls in a row are one silence; a gap between
// them means the server said something.
int keep_waiting(http_t *, void *data)
{
    auto *watch = static_cast<Watch *>(data);
    if (end_requested() || watch->givenUp.load()) {
        watch->stopped = true;
        return 0;
    }
    // A server found silent once is not waited for again in this conversation.
    if (watch->noAnswer)
        return 0;
    const qint64 now = watch->clock.elapsed();
    if (watch->lastCall < 0 || now - watch->lastCall > 600)
        watch->silentSince = now - 250;
    watch->lastCall = now;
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

QString last_error_text()
{
    return text_of(cupsLastErrorString());
}

// A printer as the print server tells it.
struct Queue {
    QString name;
    int state = IPP_PSTATE_IDLE;
    bool accepting = true;
    QString message;
    QMarginsF marginsPt; // what the printer cannot print on
};

// An open conversation with the print server.
class Server {
public:
    explicit Server(Watch &watch) : m_watch(watch)
    {
        cupsSetPasswordCB2(no_password, nullptr);
        m_name = text_of(cupsServer());
        watch.setServer(m_name);
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, watch.answerMs, nullptr);
        if (m_http)
            httpSetTimeout(m_http, 0.25, keep_waiting, &m_watch);
        else
            m_refusal = last_error_text();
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
    QString refusal() const { return m_refusal; }

    // The printer's state, its message and its margins; nullopt when the
    // server does not know it or did not answer.
    std::optional<Queue> queue(const QString &name)
    {
        ipp_t *request = printer_request(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
        static const char *const wanted[] = {"printer-state", "printer-state-message", "printer-is-accepting-jobs",
                                             "media-col-default"};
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
            if (ipp_attribute_t *a = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION))
                q->marginsPt = margins_of(ippGetCollection(a, 0));
            ippDelete(response);
        }
        return q;
    }

    // The state of a job and of its printer once it was handed over.
    struct JobState {
        int job = 0;
        int printer = IPP_PSTATE_IDLE;
        QString message;
    };
    std::optional<JobState> job_state(const QString &queueName, int jobId)
    {
        ipp_t *request = printer_request(IPP_OP_GET_JOB_ATTRIBUTES, queueName);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ipp_t *response = answer_to(request);
        std::optional<JobState> s;
        if (response) {
            s.emplace();
            if (ipp_attribute_t *a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
                s->job = ippGetInteger(a, 0);
            if (ipp_attribute_t *a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
                s->message = text_of(ippGetString(a, 0, nullptr)).trimmed();
            ippDelete(response);
        }
        if (s)
            if (const std::optional<Queue> q = queue(queueName)) {
                s->printer = q->state;
                if (s->message.isEmpty())
                    s->message = q->message;
            }
        return s;
    }

private:
    static ipp_t *printer_request(ipp_op_t op, const QString &name)
    {
        const QByteArray uri = "ipp://localhost/printers/" + QUrl::toPercentEncoding(name);
        ipp_t *request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
        return request;
    }
    // The answer when the server took the request, else null (the server's
    // words in cupsLastError).
    ipp_t *answer_to(ipp_t *request)
    {
        ipp_t *response = cupsDoRequest(m_http, request, "/");
        if (response && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            ippDelete(response);
            return nullptr;
        }
        return response;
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
    QString m_refusal;
};

// Runs `ask` on a thread of its own and waits for it, but never past the
// program's end request nor much past the answer bound, whatever libcups
// does inside (a name look-up, a reconnection): then the thread is left to
// end by itself, with everything it touches its own. nullopt: given up.
// Runs `ask` on a thread of its own and waits for it, but never past the
// program's end request, a silence of the server, nor much past the answer
// bound whatever libcups does inside (a name look-up, a reconnection): then
// the thread is left to end by itself, with everything it touches its own.
// nullopt: given up; `server` names the server given up on.
template <typename R>
std::optional<R> bounded(const std::function<R(Watch &)> &ask, bool &stopped, QString &server)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<R> result;
        Watch watch;
    };
    auto shared = std::make_shared<Shared>();
    shared->watch.answerMs = answer_ms();
    shared->watch.clock.start();
    std::thread([shared, ask] {
        R result = ask(shared->watch);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();
    // libcups may reconnect once within 30 s of its own.
    const auto cap = std::chrono::steady_clock::now() + std::chrono::milliseconds(shared->watch.answerMs + 30000);
    std::unique_lock<std::mutex> lock(shared->mutex);
    while (!shared->result) {
        // A server found silent is not waited for through libcups's next
        // requests of the same conversation.
        if (end_requested() || shared->watch.noAnswer.load() || std::chrono::steady_clock::now() >= cap) {
            stopped = end_requested();
            shared->watch.givenUp = true;
            server = shared->watch.serverName();
            return std::nullopt;
        }
        shared->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    return std::move(shared->result);
}

// What the print server said to a look-up or a job.
struct Reply {
    enum Kind {
        Ok,           // a printer found; a job taken
        NoPrinters,   // the server has none
        Missing,      // no printer of that name
        NotAccepting, // the queue refuses jobs
        Paused,       // the queue is stopped: a look-up; a job taken waits in it
        Ended,        // the job was ended at once
        Failed,       // anything else the server refused
        NoAnswer,
        Stopped,      // the program is ending
        Unreachable,
    } kind = Failed;
    QString server;
    Queue queue;
    QStringList names;
    int jobId = 0;
    QString detail;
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
        r.detail = server.refusal();
        return r;
    }
    talk(server, r);
    if (watch.stopped)
        r.kind = Reply::Stopped;
    else if (watch.noAnswer)
        r.kind = Reply::NoAnswer;
    return r;
}

// What the server's last refusal means.
Reply::Kind refusal(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS ? Reply::NotAccepting
           : status == IPP_STATUS_ERROR_NOT_FOUND        ? Reply::Missing
                                                         : Reply::Failed;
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
            r.detail = last_error_text();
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
        if (!queue) {
            r.kind = refusal(cupsLastError());
            r.detail = last_error_text();
            return;
        }
        r.queue = *queue;
        r.kind = !queue->accepting                    ? Reply::NotAccepting
                 : queue->state == IPP_PSTATE_STOPPED ? Reply::Paused
                                                      : Reply::Ok;
        r.detail = queue->message;
    });
}

Reply hand_over(const QString &queue, const QString &file, const QString &title, const QString &media, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        r.queue.name = queue;
        const QByteArray name = queue.toUtf8();
        const QByteArray jobTitle = title.toUtf8();
        const auto refused = [&] {
            r.kind = refusal(cupsLastError());
            r.detail = last_error_text();
        };
        cups_option_t *options = nullptr;
        int optionCount = 0;
        if (!media.isEmpty())
            optionCount = cupsAddOption("media", media.toUtf8().constData(), optionCount, &options);
        r.jobId = cupsCreateJob(server.http(), name.constData(), jobTitle.constData(), optionCount, options);
        cupsFreeOptions(optionCount, options);
        if (r.jobId <= 0)
            return refused();
        QFile pdf(file);
        if (!pdf.open(QIODevice::ReadOnly)) {
            r.detail = pdf.errorString();
            cupsCancelJob2(server.http(), name.constData(), r.jobId, 0);
            return;
        }
        if (cupsStartDocument(server.http(), name.constData(), r.jobId, jobTitle.constData(), CUPS_FORMAT_PDF, 1)
            != HTTP_STATUS_CONTINUE)
            return refused();
        while (!pdf.atEnd()) {
            const QByteArray chunk = pdf.read(1 << 16);
            if (chunk.isEmpty()
                || cupsWriteRequestData(server.http(), chunk.constData(), size_t(chunk.size())) != HTTP_STATUS_CONTINUE) {
                cupsFinishDocument(server.http(), name.constData());
                return refused();
            }
        }
        if (cupsFinishDocument(server.http(), name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            return refused();
        r.kind = Reply::Ok;
        // A job the queue ends at once, or holds in a stopped queue, is told.
        if (const auto state = server.job_state(queue, r.jobId)) {
            r.detail = state->message;
            if (state->job == IPP_JSTATE_ABORTED || state->job == IPP_JSTATE_CANCELED)
                r.kind = Reply::Ended;
            else if (state->job != IPP_JSTATE_COMPLETED && state->printer == IPP_PSTATE_STOPPED)
                r.kind = Reply::Paused;
        }
    });
}

// Whether a print server is meant to be there: a printer was chosen, a
// server named, or the local server's socket is in place. Otherwise a
// server nobody reaches means the desk has no printing at all.
bool server_expected(const QString &chosen, const QString &server)
{
    return !chosen.isEmpty() || qEnvironmentVariableIsSet("CUPS_SERVER") || server != QLatin1String("localhost");
}

// Runs a conversation on a thread of its own (bounded); a conversation
// given up is one without an answer, or a stopped one.
Reply ask_bounded(const std::function<Reply(Watch &)> &talk)
{
    bool stopped = false;
    QString server;
    if (std::optional<Reply> reply = bounded<Reply>(talk, stopped, server))
        return *reply;
    Reply r;
    r.kind = stopped ? Reply::Stopped : Reply::NoAnswer;
    r.server = server;
    return r;
}

// The texts the clerk reads: what happened, the printer and its state (the
// server's own words in brackets), what to do.
QString said(const QString &detail)
{
    return detail.isEmpty() ? QString() : QStringLiteral("（打印服务：%1）").arg(detail);
}

// The print server's address, in brackets, where it is known.
QString where(const QString &server)
{
    return server.isEmpty() ? QString() : QStringLiteral("（%1）").arg(server);
}

const QString kNothingPrinted = QStringLiteral("这次没有打印。");
const QString kChooseAnother = QStringLiteral("或在“打印机设置”中另选一台打印机");

QString text_of(const Reply &r, bool job)
{
    const QString &queue = r.queue.name;
    switch (r.kind) {
    case Reply::Ok:
    case Reply::Stopped:
    case Reply::NoPrinters:
        return {};
    case Reply::NoAnswer:
        return QStringLiteral("打印服务%1没有回答，%2\n请让管理员检查打印服务后再打印。").arg(where(r.server), kNothingPrinted);
    case Reply::Unreachable:
        return QStringLiteral("连接不上打印服务%1%2，%3\n请让管理员启动打印服务后再打印。")
            .arg(where(r.server), said(r.detail), kNothingPrinted);
    case Reply::NotAccepting:
        return QStringLiteral("打印机“%1”现在拒绝接受打印任务%2，%3\n请让管理员让它重新接受任务，%4。")
            .arg(queue, said(r.detail), kNothingPrinted, kChooseAnother);
    case Reply::Paused:
        if (job)
            return QStringLiteral("打印任务已送到打印机“%1”，但这台打印机已停止%2，任务在队列中等待。\n"
                                  "请让管理员恢复这台打印机。")
                .arg(queue, said(r.detail));
        return QStringLiteral("打印机“%1”已停止%2，%3\n请让管理员恢复这台打印机后再打印，%4。")
            .arg(queue, said(r.detail), kNothingPrinted, kChooseAnother);
    case Reply::Missing: {
        QString text = QStringLiteral("打印机“%1”已不存在，%2\n请在“打印机设置”中另选一台打印机").arg(queue, kNothingPrinted);
        if (!r.names.isEmpty())
            text += QStringLiteral("（现有：%1）").arg(r.names.join(QStringLiteral("、")));
        return text + QStringLiteral("。");
    }
    case Reply::Ended:
        return QStringLiteral("打印机“%1”没有完成这次打印（任务%2）%3。\n请让管理员检查这台打印机。")
            .arg(queue)
            .arg(r.jobId)
            .arg(said(r.detail));
    case Reply::Failed:
        break;
    }
    if (queue.isEmpty())
        return QStringLiteral("打印服务%1出错%2，%3").arg(where(r.server), said(r.detail), kNothingPrinted);
    return QStringLiteral("打印机“%1”没有接受这次打印%2，%3").arg(queue, said(r.detail), kNothingPrinted);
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

PrinterList list_printers()
{
    const Reply r = ask_bounded([](Watch &watch) { return look_up({}, watch); });
    PrinterList list;
    list.names = r.names;
    if (!r.names.isEmpty())
        list.defaultName = r.queue.name;
    const bool noPrinting = r.kind == Reply::Unreachable && !server_expected({}, r.server);
    if (r.kind != Reply::Missing && r.kind != Reply::NotAccepting && r.kind != Reply::Paused && !noPrinting)
        list.why = text_of(r, false);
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
    const Reply found = ask_bounded([wanted](Watch &watch) { return look_up(wanted, watch); });
    const bool standIn = found.kind == Reply::NoPrinters
                         || (found.kind == Reply::Unreachable && !server_expected(s.wanted, found.server));
    if (found.kind == Reply::Stopped) {
        end(Fate::Stopped, {});
        return false;
    }
    if (found.kind != Reply::Ok && !standIn) {
        s.queue = found.queue.name;
        end(Fate::Refused, text_of(found, false));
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
            end(Fate::Refused, QStringLiteral("无法写打印文件：%1，%2").arg(spool.errorString(), kNothingPrinted));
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
    const Reply handed = ask_bounded(
        [queue, file, title, media](Watch &watch) { return hand_over(queue, file, title, media, watch); });
    // The server has the pages now, or will never get them.
    QFile::remove(s.file);
    const bool taken = handed.kind == Reply::Ok || handed.kind == Reply::Paused;
    end(taken ? Fate::Printed : handed.kind == Reply::Stopped ? Fate::Stopped : Fate::Refused, text_of(handed, true));
    return taken;
}

} // namespace platform
