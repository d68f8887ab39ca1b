#include "printing/jobs.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace printing::ipp {

namespace {

constexpr const char *kJobAttributes[] = {"job-name",
                                          "job-state",
                                          "job-state-reasons",
                                          "job-printer-state-reasons",
                                          "job-printer-state-message",
                                          "time-at-processing",
                                          "number-of-documents"};
constexpr const char *kPrinterStateAttributes[] = {"printer-state", "printer-state-message", "printer-state-reasons"};
constexpr const char *kJobListAttributes[] = {"job-id", "job-name", "job-state"};

QByteArray resource_of(const QString &queue)
{
    return "/printers/" + QUrl::toPercentEncoding(queue);
}

// A job's state with its reasons and, for a job not yet started, those of
// its printer, which the job does not tell: the printer is asked once,
// where `printerAsked` is still false. A job of that number the server no
// longer knows, or that bears another name, is gone. nullopt when the
// server did not answer.
std::optional<JobState> job_state(Server &server, const QString &queue, int jobId, const QString &name,
                                  bool &printerAsked)
{
    ipp_t *request = Server::question(IPP_OP_GET_JOB_ATTRIBUTES, queue, kJobAttributes);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t *answer = server.ask(request);
    JobState s;
    if (!answer) {
        if (server.status() != IPP_STATUS_ERROR_NOT_FOUND || server.broken() || server.notPrintService()
            || server.watch().noAnswer || server.watch().stopped)
            return std::nullopt;
        s.gone = true;
        return s;
    }
    // The server tells a job that has just completed without its name for a
    // while: a name told that is not this print's is another's job.
    if (ipp_attribute_t *a = ippFindAttribute(answer, "job-name", IPP_TAG_ZERO); a && !name.isEmpty())
        s.gone = text_of(ippGetString(a, 0, nullptr)) != name;
    if (ipp_attribute_t *a = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM))
        s.state = ippGetInteger(a, 0);
    s.reasons = keywords_of(ippFindAttribute(answer, "job-state-reasons", IPP_TAG_KEYWORD))
                + keywords_of(ippFindAttribute(answer, "job-printer-state-reasons", IPP_TAG_KEYWORD));
    if (ipp_attribute_t *a = ippFindAttribute(answer, "job-printer-state-message", IPP_TAG_TEXT))
        s.message = text_of(ippGetString(a, 0, nullptr)).trimmed();
    if (ipp_attribute_t *a = ippFindAttribute(answer, "time-at-processing", IPP_TAG_INTEGER))
        s.tried = ippGetInteger(a, 0) > 0;
    if (ipp_attribute_t *a = ippFindAttribute(answer, "number-of-documents", IPP_TAG_INTEGER))
        s.documents = ippGetInteger(a, 0);
    ippDelete(answer);
    if (s.gone || s.state != IPP_JSTATE_PENDING || printerAsked)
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

// The number and state of this user's job of that name not yet completed;
// 0: none, -1: the server did not say.
int job_named(Server &server, const QString &queue, const QString &name, JobState &state)
{
    ipp_t *request = Server::question(IPP_OP_GET_JOBS, queue, kJobListAttributes);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ipp_t *answer = server.ask(request);
    if (!answer)
        return server.status() == IPP_STATUS_ERROR_NOT_FOUND && !server.broken() && !server.notPrintService()
                       && !server.watch().noAnswer && !server.watch().stopped
                   ? 0 // none at all
                   : -1;
    int found = 0;
    int id = 0;
    int jobState = 0;
    QString named;
    const auto take = [&] {
        if (id > 0 && named == name) {
            found = id;
            state.state = jobState;
        }
        id = jobState = 0;
        named.clear();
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
            named = text_of(ippGetString(a, 0, nullptr));
        else if (!strcmp(attr, "job-state"))
            jobState = ippGetInteger(a, 0);
    }
    take();
    ippDelete(answer);
    return found;
}

// The job's number in r.jobId: its own, else the one found by its name (0:
// none); false, with the reason in r, where the server did not say.
bool found(Server &server, const JobRef &job, Reply &r)
{
    r.queue.name = job.queue;
    r.jobId = job.id > 0 ? job.id : job_named(server, job.queue, job.name, r.job);
    if (r.jobId < 0) {
        r.jobId = 0;
        refused(server, r);
        return false;
    }
    r.kind = Reply::Ok;
    return true;
}

} // namespace

QString unique_mark()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
}

QString job_name(const QString &document, const QString &mark)
{
    const QString own = QStringLiteral(" #") + mark.left(kShownMark);
    // Within the name a server keeps whole (255 bytes), cut between characters.
    QString shown = document.simplified();
    while (!shown.isEmpty() && (shown + own).toUtf8().size() > 255)
        shown.chop(shown.back().isLowSurrogate() && shown.size() > 1 ? 2 : 1);
    return shown + own;
}

JobEnd end_of(const JobState &s)
{
    if (s.gone)
        return JobEnd::Gone;
    // Made and never given a document whole: it waits for one, and holds
    // nothing to print.
    if (s.documents == 0 && (s.state == IPP_JSTATE_PENDING || s.state == IPP_JSTATE_HELD))
        return JobEnd::NoDocument;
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

void follow(Server &server, Reply &r, int followMs, const QString &name)
{
    Watch &watch = server.watch();
    const qint64 until = watch.clock.elapsed() + followMs;
    bool printerAsked = false;
    for (;;) {
        // Looks start 300 ms apart: a server slow to answer is asked again
        // as soon as it has, not a further pause later.
        const qint64 asked = watch.clock.elapsed();
        const std::optional<JobState> s = job_state(server, r.queue.name, r.jobId, name, printerAsked);
        if (!s) {
            refused(server, r);
            return;
        }
        r.kind = Reply::Ok;
        r.job = *s;
        switch (end_of(*s)) {
        case JobEnd::Printed:
            return;
        case JobEnd::Gone:
            r.kind = Reply::Uncertain;
            return;
        case JobEnd::Failed:
            r.kind = Reply::JobFailed;
            return;
        case JobEnd::Waiting:
            r.kind = Reply::Waiting;
            return;
        case JobEnd::NoDocument:
            r.kind = Reply::NoDocument;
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

Reply hand_over(const JobRef &job, const QString &file, const QString &media, int followMs, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        r.queue.name = job.queue;
        QFile pdf(file);
        if (!pdf.open(QIODevice::ReadOnly)) {
            r.kind = Reply::Failed;
            r.status = IPP_STATUS_ERROR_DOCUMENT_ACCESS;
            return;
        }
        const QByteArray resource = resource_of(job.queue);
        ipp_t *request = Server::question(IPP_OP_CREATE_JOB, job.queue);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job.name.toUtf8().constData());
        if (!media.isEmpty()) {
            cups_option_t *options = nullptr;
            const int count = cupsAddOption("media", media.toUtf8().constData(), 0, &options);
            cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
            cupsFreeOptions(count, options);
        }
        // From here the server may make the job; until its document has
        // gone whole it holds none and cannot print.
        watch.jobAsked = true;
        ipp_t *answer = server.ask(request, resource.constData());
        if (!answer)
            return refused(server, r);
        if (ipp_attribute_t *a = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER))
            r.jobId = ippGetInteger(a, 0);
        ippDelete(answer);
        if (r.jobId <= 0) {
            r.kind = Reply::Failed;
            r.status = IPP_STATUS_ERROR_INTERNAL;
            return;
        }
        // Its number written down before anything more is asked of it.
        if (!watch.beforeStep(r.jobId, false)) {
            watch.stopped = true;
            return;
        }
        ipp_t *send = Server::question(IPP_OP_SEND_DOCUMENT, job.queue);
        ippAddInteger(send, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", r.jobId);
        ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
        ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
        answer = server.askWithDocument(send, resource.constData(), pdf);
        if (!answer)
            return refused(server, r);
        ippDelete(answer);
        r.accepted = true;
        follow(server, r, followMs, job.name);
    });
}

Reply look_at(const JobRef &job, int followMs, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        if (found(server, job, r) && r.jobId > 0)
            follow(server, r, followMs, job.name);
    });
}

Reply cancel(const JobRef &job, Watch &watch)
{
    return converse(watch, [&](Server &server, Reply &r) {
        if (!found(server, job, r) || r.jobId == 0)
            return;
        ipp_t *request = Server::question(IPP_OP_CANCEL_JOB, job.queue);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", r.jobId);
        if (ipp_t *answer = server.ask(request, "/jobs/")) {
            ippDelete(answer);
            r.cancelled = true;
        } else if (server.status() != IPP_STATUS_ERROR_NOT_POSSIBLE && server.status() != IPP_STATUS_ERROR_NOT_FOUND) {
            // Not ended meanwhile: the cancel went unanswered or was refused.
            return refused(server, r);
        }
        // What became of it: cancelled before or after its first page, or
        // ended meanwhile.
        bool printerAsked = true;
        if (const std::optional<JobState> s = job_state(server, job.queue, r.jobId, job.name, printerAsked)) {
            r.job = *s;
        } else if (r.cancelled) {
            // Cancelled, whether before its first page is not told.
            r.job.state = IPP_JSTATE_CANCELED;
            r.job.tried = job.documentSent;
        } else {
            refused(server, r);
        }
    });
}

} // namespace printing::ipp
