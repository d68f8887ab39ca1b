#include "platform/gui/printer.h"

#include "platform/endrequest.h"
#include "platform/gui/ippconversation.h"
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
#include <QTextStream>
#include <QUrl>

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

using ipp::Server;
using ipp::Watch;
using ipp::answer_ms;
using ipp::ask_bounded;
using ipp::converse;
using ipp::keywords_of;
using ipp::refused;
using ipp::text_of;

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kPrinterKey = QStringLiteral("Printer");

// How long the clerk waits for a job's end after the hand-over; how long a
// job still under way then is followed behind the clerk's back.
int follow_ms()
{
    return config_number(QStringLiteral("print/follow_ms"), 0, 10000);
}
int late_follow_ms()
{
    return config_number(QStringLiteral("print/late_follow_ms"), 0, 1800000);
}

// An answer awaited behind the clerk's back, where nobody waits for it, may
// take this long.
constexpr int kLateAnswerMs = 60000;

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

// Everything a print reads of its printer, in the one question that finds it.
constexpr const char *kPrinterAttributes[] = {"printer-name",          "printer-state",
                                              "printer-state-message", "printer-state-reasons",
                                              "printer-is-accepting-jobs", "media-col-default"};
constexpr const char *kPrinterStateAttributes[] = {"printer-state", "printer-state-message", "printer-state-reasons"};
constexpr const char *kJobAttributes[] = {"job-state", "job-state-reasons", "job-printer-state-reasons",
                                          "job-printer-state-message", "time-at-processing"};
constexpr const char *kJobListAttributes[] = {"job-id", "job-name", "time-at-creation", "job-state"};
constexpr const char *kNameAttributes[] = {"printer-name"};
constexpr const char *kListAttributes[] = {"printer-name", "printer-type"};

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

// The printers an answer tells, in its order.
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

// The default printer this user named for himself, as every program of the
// desk reads it: LPDEST, PRINTER, else the last "Default" of the system's
// lpoptions and then the user's own; empty: the server's default.
QString user_default_printer()
{
    for (const char *variable : {"LPDEST", "PRINTER"}) {
        const QString name = qEnvironmentVariable(variable).section(QLatin1Char('/'), 0, 0).trimmed();
        if (!name.isEmpty() && !(name == QLatin1String("lp") && !strcmp(variable, "PRINTER")))
            return name;
    }
    const QString serverRoot = qEnvironmentVariable("CUPS_SERVERROOT", QStringLiteral("/etc/cups"));
    QString found;
    const QStringList files{serverRoot + QStringLiteral("/lpoptions"), QDir::homePath() + QStringLiteral("/.cups/lpoptions")};
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList words = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() >= 2 && words.first().compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
                found = words.at(1).section(QLatin1Char('/'), 0, 0);
        }
    }
    return found;
}

// The names of the server's printers; empty when it has none or did not say.
QStringList printer_names(Server &server)
{
    QStringList names;
    if (ipp_t *answer = server.ask(Server::question(IPP_OP_CUPS_GET_PRINTERS, {}, kNameAttributes))) {
        for (const Queue &q : queues_of(answer))
            names << q.name;
        ippDelete(answer);
    }
    return names;
}

Reply look_up(const QString &wanted, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        r.queue.name = wanted;
        QString name = wanted.isEmpty() ? user_default_printer() : wanted;
        const auto notFound = [&] {
            return server.status() == IPP_STATUS_ERROR_NOT_FOUND && !server.notPrintService() && !watch.noAnswer
                   && !watch.stopped;
        };
        ipp_t *answer = nullptr;
        if (!name.isEmpty()) {
            answer = server.ask(Server::question(IPP_OP_GET_PRINTER_ATTRIBUTES, name, kPrinterAttributes));
            // A default of the user's own that the server no longer has
            // gives way to the server's.
            if (!answer && wanted.isEmpty() && notFound())
                name.clear();
        }
        if (!answer && name.isEmpty()) {
            answer = server.ask(Server::question(IPP_OP_CUPS_GET_DEFAULT, {}, kPrinterAttributes));
            // No default: the first printer.
            if (!answer && notFound()) {
                ipp_t *first = Server::question(IPP_OP_CUPS_GET_PRINTERS, {}, kPrinterAttributes);
                ippAddInteger(first, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", 1);
                answer = server.ask(first);
            }
        }
        r.clockAhead = server.clockAhead();
        if (!answer) {
            if (!notFound())
                return refused(server, r);
            if (name.isEmpty()) {
                r.kind = Reply::NoPrinters;
                return;
            }
            r.kind = Reply::Missing;
            r.queue.name = name;
            r.names = printer_names(server);
            return;
        }
        const std::vector<Queue> queues = queues_of(answer);
        ippDelete(answer);
        if (queues.empty()) {
            r.kind = name.isEmpty() ? Reply::NoPrinters : Reply::Missing;
            return;
        }
        r.queue = queues.front();
        if (r.queue.name.isEmpty())
            r.queue.name = name;
        r.kind = !r.queue.accepting                    ? Reply::NotAccepting
                 : r.queue.state == IPP_PSTATE_STOPPED ? Reply::Paused
                                                       : Reply::Ok;
    });
}

// A job's state with its reasons and, for a job not yet started, those of
// its printer, which the job does not tell: the printer is asked once,
// where `printerAsked` is still false. nullopt when the server did not
// answer.
std::optional<JobState> job_state(Server &server, const QString &queue, int jobId, bool &printerAsked)
{
    ipp_t *request = Server::question(IPP_OP_GET_JOB_ATTRIBUTES, queue, kJobAttributes);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t *answer = server.ask(request);
    if (!answer)
        return std::nullopt;
    JobState s;
    if (ipp_attribute_t *a = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM))
        s.state = ippGetInteger(a, 0);
    s.reasons = keywords_of(ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD))
                + keywords_of(ippFindAttribute(answer, "job-printer-state-reasons", IPP_TAG_KEYWORD));
    if (ipp_attribute_t *a = ippFindAttribute(answer, "job-printer-state-message", IPP_TAG_TEXT))
        s.message = text_of(ippGetString(a, 0, nullptr)).trimmed();
    if (ipp_attribute_t *a = ippFindAttribute(answer, "time-at-processing", IPP_TAG_INTEGER))
        s.tried = ippGetInteger(a, 0) > 0;
    ippDelete(answer);
    if (s.state != IPP_JSTATE_PENDING || printerAsked)
        return s;
    printerAsked = true;
    ipp_t *printer = server.ask(Server::question(IPP_OP_GET_PRINTER_ATTRIBUTES, queue, kPrinterStateAttributes));
    if (!printer)
        return std::nullopt;
    const std::vector<Queue> queues = queues_of(printer);
    ippDelete(printer);
    if (!queues.empty()) {
        const Queue &q = queues.front();
        if (q.state == IPP_PSTATE_STOPPED)
            s.reasons << QStringLiteral("printer-stopped");
        s.reasons << q.reasons;
        if (s.message.isEmpty())
            s.message = q.message;
    }
    return s;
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

// Looks at a handed-over job, one question a look, until it has ended,
// waits at the printer, or `followMs` has passed with it still under way.
// A job its printer is printing is not printed yet: a printer that fails a
// job may take its time to say so.
void follow(Server &server, Reply &r, int followMs)
{
    Watch &watch = server.watch();
    const qint64 until = watch.clock.elapsed() + followMs;
    bool printerAsked = false;
    for (;;) {
        // Looks start 300 ms apart: a server slow to answer is asked again
        // as soon as it has, not a further pause later.
        const qint64 asked = watch.clock.elapsed();
        const std::optional<JobState> s = job_state(server, r.queue.name, r.jobId, printerAsked);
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
        if (watch.clock.elapsed() >= until || !watch.pause(int(std::max<qint64>(0, asked + 300 - watch.clock.elapsed())))) {
            r.underWay = true;
            return;
        }
    }
}

// The pages to the printer in one question, the document after it (no job
// exists at the server before the whole document has arrived), then the
// job followed.
Reply hand_over(const QString &queue, const QString &file, const QString &title, const QString &media, int followMs,
                Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        r.queue.name = queue;
        QFile pdf(file);
        if (!pdf.open(QIODevice::ReadOnly)) {
            r.kind = Reply::Failed;
            r.status = IPP_STATUS_ERROR_DOCUMENT_ACCESS;
            return;
        }
        ipp_t *request = Server::question(IPP_OP_PRINT_JOB, queue);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.toUtf8().constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
        if (!media.isEmpty()) {
            cups_option_t *options = nullptr;
            const int count = cupsAddOption("media", media.toUtf8().constData(), 0, &options);
            cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
            cupsFreeOptions(count, options);
        }
        const QByteArray resource = "/printers/" + QUrl::toPercentEncoding(queue);
        ipp_t *answer = server.askWithDocument(request, resource.constData(), pdf);
        if (!answer)
            return refused(server, r);
        if (ipp_attribute_t *a = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER))
            r.jobId = ippGetInteger(a, 0);
        ippDelete(answer);
        watch.jobId = r.jobId;
        follow(server, r, followMs);
    });
}

// The newest job of this user and title made at `since` (the server's
// clock) or later, with its state; 0: none, -1: the server did not say.
int newest_job(Server &server, const QString &queue, const QString &title, qint64 since, JobState &state)
{
    ipp_t *request = Server::question(IPP_OP_GET_JOBS, queue, kJobListAttributes);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ipp_t *answer = server.ask(request);
    if (!answer)
        return -1;
    int found = 0;
    int id = 0;
    int jobState = 0;
    QString name;
    qint64 created = 0;
    const auto take = [&] {
        if (id > found && name == title && created >= since) {
            found = id;
            state.state = jobState;
        }
        id = jobState = 0;
        name.clear();
        created = 0;
    };
    for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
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
        else if (!strcmp(attr, "job-state"))
            jobState = ippGetInteger(a, 0);
    }
    take();
    ippDelete(answer);
    return found;
}

// The job a print given up on may have left at the server, cancelled on a
// connection of its own, and what became of it: the one it numbered, else
// the newest of its title this user made since the hand-over began. Ok with
// jobId 0: the server holds none.
Reply cancel(const QString &queue, const QString &title, int jobId, qint64 since, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        r.queue.name = queue;
        r.kind = Reply::Ok;
        r.jobId = jobId > 0 ? jobId : newest_job(server, queue, title, since, r.job);
        if (r.jobId < 0)
            return refused(server, r);
        // None, or one that has ended already.
        if (r.jobId == 0 || r.job.state >= IPP_JSTATE_CANCELED)
            return;
        ipp_t *request = Server::question(IPP_OP_CANCEL_JOB, queue);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", r.jobId);
        if (ipp_t *answer = server.ask(request, "/jobs/")) {
            ippDelete(answer);
            r.job.state = IPP_JSTATE_CANCELED;
            r.cancelled = true;
            return;
        }
        // Ended meanwhile: how.
        bool printerAsked = true;
        if (server.status() != IPP_STATUS_ERROR_NOT_POSSIBLE)
            return refused(server, r);
        if (const std::optional<JobState> s = job_state(server, queue, r.jobId, printerAsked))
            r.job = *s;
        else
            refused(server, r);
    });
}

// Whether a print server is meant to be there: a printer was chosen, a
// server named, or the local server's socket is in place. Otherwise a
// server nobody reaches means the desk has no printing at all.
bool server_expected(const QString &chosen, const QString &server)
{
    return !chosen.isEmpty() || qEnvironmentVariableIsSet("CUPS_SERVER") || server != QLatin1String("localhost");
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
void tell_later(const QString &jobName, const QString &text)
{
    LateWords &words = late_words();
    const std::lock_guard<std::mutex> lock(words.mutex);
    words.texts << QStringLiteral("刚才的打印“%1”：\n%2").arg(jobName, text);
}

// A conversation behind the clerk's back, on a thread of its own, held
// again every second until `done` takes its reply, the program ends or
// `late_follow_ms` has passed. Nobody waits for its answers, so each may
// take long.
void behind_the_clerk(const std::function<Reply(Watch &)> &talk, const std::function<bool(const Reply &)> &done)
{
    const int totalMs = late_follow_ms();
    if (totalMs <= 0)
        return;
    std::thread([talk, done, totalMs] {
        QElapsedTimer since;
        since.start();
        while (!end_requested() && since.elapsed() < totalMs) {
            Watch watch;
            watch.answerMs = kLateAnswerMs;
            watch.clock.start();
            const Reply r = talk(watch);
            if (r.kind == Reply::Stopped || done(r) || !watch.pause(1000))
                return;
        }
    }).detach();
}

// Follows a job still under way when the clerk moved on; a job that ends
// without being printed, or comes to wait at the printer, is told once.
void follow_later(const QString &queue, int jobId, const QString &jobName)
{
    if (jobId <= 0)
        return;
    behind_the_clerk(
        [queue, jobId](Watch &watch) {
            return converse(watch, [&](Server &server, Reply &reply) {
                reply.queue.name = queue;
                reply.jobId = jobId;
                bool printerAsked = false;
                if (const std::optional<JobState> s = job_state(server, queue, jobId, printerAsked)) {
                    reply.kind = Reply::Ok;
                    reply.job = *s;
                }
            });
        },
        [jobName](const Reply &r) {
            if (r.kind != Reply::Ok)
                return false;
            const JobEnd end = end_of(r.job);
            if (end == JobEnd::UnderWay)
                return false;
            if (end != JobEnd::Printed) {
                Reply told = r;
                told.kind = end == JobEnd::Failed ? Reply::JobFailed : Reply::Waiting;
                tell_later(jobName, printwords::job_told(told));
            }
            return true;
        });
}

// A cancel the server did not answer in time goes on behind the clerk's
// back until it is answered; what it came to is told once.
void cancel_later(const QString &queue, const QString &title, int jobId, qint64 since)
{
    behind_the_clerk([=](Watch &watch) { return cancel(queue, title, jobId, since, watch); },
                     [title](const Reply &r) {
                         if (r.kind != Reply::Ok)
                             return false;
                         tell_later(title, printwords::cancel_told(r));
                         return true;
                     });
}

// A print given up on: what became of it once its job is cancelled.
Reply settle_given_up(Reply given, const QString &title, qint64 since)
{
    if (!given.jobAsked || given.kind != Reply::NoAnswer)
        return given;
    const QString queue = given.queue.name;
    const int jobId = given.jobId;
    // A question for the job, the cancel, and a look at a job that ended meanwhile.
    const Reply c =
        ask_bounded([=](Watch &watch) { return cancel(queue, title, jobId, since, watch); }, qint64(answer_ms()) * 3);
    given.jobId = c.jobId;
    given.job = c.job;
    given.cancelled = c.cancelled;
    if (c.kind == Reply::Stopped) {
        given.kind = Reply::Stopped;
    } else if (c.kind != Reply::Ok) {
        given.kind = Reply::Uncertain;
        given.cancelGoesOn = late_follow_ms() > 0;
        cancel_later(queue, title, jobId, since);
    } else if (c.jobId <= 0 || c.job.state == IPP_JSTATE_CANCELED) {
        given.kind = Reply::NoAnswer;
    } else if (c.job.state == IPP_JSTATE_COMPLETED) {
        given.kind = Reply::Ok;
    } else if (c.job.state == IPP_JSTATE_ABORTED) {
        given.kind = Reply::JobFailed;
    } else {
        given.kind = Reply::Uncertain;
    }
    return given;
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
// A look-up asks one question, three where the user's default is gone and
// the server has none of its own; the caller waits no longer than this many.
constexpr int kLookUpAnswers = 4;
} // namespace

PrinterList list_printers()
{
    const Reply r = ask_bounded(
        [](Watch &watch) {
            return converse(watch, [&](Server &server, Reply &reply) {
                ipp_t *answer =
                    server.ask(Server::question(IPP_OP_CUPS_GET_PRINTERS, {}, kListAttributes));
                if (!answer) {
                    // A server without printers answers "not found".
                    if (server.status() == IPP_STATUS_ERROR_NOT_FOUND && !server.notPrintService())
                        reply.kind = Reply::NoPrinters;
                    else
                        refused(server, reply);
                    return;
                }
                reply.kind = Reply::Ok;
                const QString own = user_default_printer();
                for (const Queue &q : queues_of(answer)) {
                    reply.names << q.name;
                    if (q.serverDefault && reply.queue.name.isEmpty())
                        reply.queue.name = q.name;
                }
                ippDelete(answer);
                for (const QString &n : std::as_const(reply.names))
                    if (n.compare(own, Qt::CaseInsensitive) == 0)
                        reply.queue.name = n;
            });
        },
        qint64(answer_ms()) * kLookUpAnswers);
    PrinterList list;
    list.names = r.names;
    std::sort(list.names.begin(), list.names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (!list.names.isEmpty())
        list.defaultName = r.queue.name.isEmpty() ? list.names.first() : r.queue.name;
    const bool noPrinting = r.kind == Reply::Unreachable && !server_expected({}, r.server);
    if (r.kind != Reply::Ok && r.kind != Reply::NoPrinters && !noPrinting)
        list.why = printwords::told(r);
    return list;
}

struct PrintRun::State {
    QString jobName;
    QString wanted;
    QString queue;
    QString file;
    std::unique_ptr<QPdfWriter> writer;
    std::optional<qint64> clockAhead; // the server's, as the look-up found it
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
    Reply found =
        ask_bounded([wanted](Watch &watch) { return look_up(wanted, watch); }, qint64(answer_ms()) * kLookUpAnswers);
    // The printer chosen is named whatever kept it from being found.
    if (found.queue.name.isEmpty())
        found.queue.name = wanted;
    s.clockAhead = found.clockAhead;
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
    // The earliest the server's clock can say the job was made: its clock
    // as the look-up found it, a second either side of each reading.
    const qint64 since = qint64(time(nullptr)) + s.clockAhead.value_or(-60) - 2;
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
    if (handed.kind == Reply::Ok && handed.underWay)
        end(Fate::Printing, printwords::still_printing(queue));
    else
        end(fate == fates.end() ? Fate::Refused : fate->second, printwords::told(handed));
    m_followedLater = (handed.kind == Reply::Ok && handed.underWay) || handed.cancelGoesOn;
    return m_fate == Fate::Printed;
}

} // namespace platform
