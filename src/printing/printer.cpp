#include "printing/printer.h"

#include "platform/endrequest.h"
#include "printing/conversation.h"
#include "printing/jobs.h"
#include "printing/later.h"
#include "printing/records.h"
#include "printing/reply.h"
#include "printing/words.h"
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

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace printing {

using ipp::Server;
using ipp::Watch;
using ipp::answer_ms;
using ipp::ask_bounded;
using ipp::converse;
using ipp::queues_of;
using ipp::refused;
using ipp::text_of;

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kPrinterKey = QStringLiteral("Printer");

// How long the clerk waits for a job's end after the hand-over.
int follow_ms()
{
    return platform::config_number(QStringLiteral("print/follow_ms"), 0, 10000);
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
    const QString dir = platform::program_folder() + QStringLiteral("/tmp");
    QDir().mkpath(dir);
    return dir;
}

// Everything a print reads of its printer, in the one question that finds it.
constexpr const char *kPrinterAttributes[] = {"printer-name",          "printer-state",
                                              "printer-state-message", "printer-state-reasons",
                                              "printer-is-accepting-jobs", "media-col-default"};
constexpr const char *kNameAttributes[] = {"printer-name"};
constexpr const char *kListAttributes[] = {"printer-name", "printer-type"};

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

// Whether a print server is meant to be there: a printer was chosen, a
// server named, or the local server's socket is in place. Otherwise a
// server nobody reaches means the desk has no printing at all.
bool server_expected(const QString &chosen, const QString &server)
{
    return !chosen.isEmpty() || qEnvironmentVariableIsSet("CUPS_SERVER") || server != QLatin1String("localhost");
}

} // namespace

QString chosen_printer()
{
    return platform::get_setting(kSettingsSection, kPrinterKey);
}

void set_chosen_printer(const QString &name)
{
    platform::save_setting(kSettingsSection, kPrinterKey, name);
}

QStringList late_print_words()
{
    return later::take_words();
}

void follow_earlier_prints()
{
    later::start_telling(true);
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
        list.why = words::told(r);
    return list;
}

struct PrintRun::State {
    QString jobName;
    QString document;
    QString wanted;
    QString queue;
    QString server; // the one the look-up reached: every later question of the print goes there
    QString file;
    QString key = ipp::unique_mark();
    QString notMarked;
    MarkLater markLater;
    std::unique_ptr<QPdfWriter> writer;
};

PrintRun::PrintRun(const QString &jobName, const QString &printer) : m_state(std::make_unique<State>())
{
    m_state->jobName = jobName;
    m_state->document = jobName;
    m_state->wanted = printer.trimmed();
}

PrintRun::~PrintRun()
{
    if (m_state->writer)
        drop();
}

void PrintRun::setDocument(const QString &document)
{
    if (!document.trimmed().isEmpty())
        m_state->document = document.trimmed();
}

void PrintRun::setMark(const QString &notMarked, MarkLater markLater)
{
    m_state->notMarked = notMarked;
    m_state->markLater = std::move(markLater);
}

QString PrintRun::notMarked() const
{
    return m_state->notMarked;
}

QString PrintRun::jobName() const
{
    return ipp::job_name(m_state->document, m_state->key);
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
    s.server = found.server;
    const bool standIn = found.kind == Reply::NoPrinters
                         || (found.kind == Reply::Unreachable && !server_expected(s.wanted, found.server));
    if (found.kind == Reply::Stopped) {
        end(Fate::Stopped, {});
        return false;
    }
    if (found.kind != Reply::Ok && !standIn) {
        s.queue = found.queue.name;
        end(Fate::Refused, words::told(found));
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
            end(Fate::Refused, QStringLiteral("无法写打印文件，%1").arg(words::nothing_printed()));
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
        end(platform::end_requested() ? Fate::Stopped : Fate::Refused, m_message);
}

namespace {

// The job came to an end the clerk is told of, or is under way.
bool known(const Reply &r)
{
    return r.kind == Reply::Ok || r.kind == Reply::Waiting || r.kind == Reply::JobFailed;
}

} // namespace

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
    const int followMs = follow_ms();
    // Each answer within its bound (the job made, its document, looks at
    // it), the pages' way to the server at a megabyte a second at the
    // least, and the job followed.
    const qint64 totalMs = qint64(answer_ms()) * 4 + QFileInfo(s.file).size() / 1000 + followMs;
    ipp::JobRef job{s.queue, ipp::job_name(s.document, s.key)};
    // Written before each step is taken, saying what may have happened by
    // then, so that a program that dies at any moment leaves the next one
    // the truth: the job may exist (before Create-Job goes), its number (as
    // soon as it is told), its document may have gone (before its last part
    // goes), then what the clerk was told.
    records::Record record;
    record.key = s.key;
    record.server = s.server;
    record.queue = s.queue;
    record.name = job.name;
    record.document = s.document;
    record.notMarked = s.notMarked;
    records::keep(record);
    const QString file = s.file, server = s.server;
    Reply handed = ask_bounded(
        [job, file, media, followMs, record](Watch &watch) {
            watch.noteStepsWith([step = record](int id, bool documentSent) mutable {
                step.id = id;
                step.documentSent = documentSent;
                records::keep(step);
            });
            return ipp::hand_over(job, file, media, followMs, watch);
        },
        totalMs, answer_ms(), false, server);
    // The server has the pages now, or will never get them.
    QFile::remove(s.file);
    handed.queue.name = s.queue;
    job.id = record.id = m_jobId = handed.jobId;
    job.asked = handed.jobAsked;
    job.documentSent = record.documentSent = handed.documentSent;

    // The whole document went and its answer did not come, or no look at
    // the job was answered: the job may print, and is looked at again, by
    // its number, on a connection of its own.
    if (handed.kind != Reply::Stopped && !known(handed) && handed.documentSent
        && (handed.accepted || handed.kind == Reply::NoAnswer || handed.kind == Reply::Broken)) {
        Reply look = ask_bounded([job, followMs](Watch &watch) { return ipp::look_at(job, followMs, watch); },
                                 qint64(answer_ms()) * 2 + followMs, answer_ms(), false, server);
        look.queue.name = s.queue;
        look.server = handed.server;
        if (look.kind == Reply::Stopped || known(look)) {
            handed = look;
        } else {
            // It may have printed: nobody can say yet.
            handed.kind = Reply::Uncertain;
            handed.job = look.job;
        }
    }
    if (handed.kind == Reply::Stopped) {
        if (job.asked)
            later::settle_at_end(record);
        else
            records::forget(record.key);
        end(Fate::Stopped, {});
        return false;
    }
    // What the clerk is told now, and whether he is told more later.
    Fate fate = Fate::Refused;
    records::Told told = records::Told::Unsure;
    bool followed = true;
    if (handed.kind == Reply::Ok && handed.underWay) {
        fate = Fate::Printing;
        if (s.notMarked.isEmpty())
            told = records::Told::Nothing;
    } else if (handed.kind == Reply::Ok) {
        fate = Fate::Printed;
        followed = false;
    } else if (handed.kind == Reply::Waiting) {
        fate = Fate::Waiting;
    } else if (handed.kind == Reply::JobFailed) {
        fate = Fate::Failed;
        followed = false;
    } else if (handed.kind == Reply::Uncertain) {
        fate = Fate::Uncertain;
    } else {
        // Not printed: a job made for it never got its document (its last
        // part never went, or the server refused it), and is cancelled
        // behind the clerk's back, in silence.
        told = records::Told::NotPrinted;
        record.documentSent = false;
        followed = handed.jobId > 0 || (job.asked && (handed.kind == Reply::NoAnswer || handed.kind == Reply::Broken));
    }
    if (followed) {
        record.told = told;
        records::keep(record);
        handed.followGoesOn = told != records::Told::NotPrinted && later::follows();
        later::follow(record, s.markLater, fate == Fate::Waiting);
    } else {
        records::forget(record.key);
    }
    end(fate, fate == Fate::Printing ? words::still_printing(s.queue) : words::told(handed));
    m_followedLater = handed.followGoesOn;
    return m_fate == Fate::Printed;
}

} // namespace printing
