#include "printing/later.h"

#include "platform/endrequest.h"
#include "printing/jobs.h"
#include "printing/words.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/workthread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace printing::later {

using ipp::Watch;
using records::Record;
using records::Told;

namespace {

// A look behind the clerk's back is given up on after twice the bound of an
// answer the clerk waits for, and asked again on a connection of its own: a
// server slow to answer is still heard, and a look sent into a silence (a
// network that lost what it carried, a server stopped) never keeps the next
// from being answered within seconds of the server answering again. The
// follow's whole bound stays its total.
int look_ms()
{
    return 2 * ipp::answer_ms();
}
// A print the program ends under is settled within this, all told.
constexpr int kEndMs = 2000;
// The prints of programs that have ended are looked for this often.
constexpr int kTakeOverMs = 3000;

int late_follow_ms()
{
    return platform::config_number(QStringLiteral("print/late_follow_ms"), 0, 1800000);
}

struct Late {
    QString text;
    MarkLater mark;
    bool printed = false; // good news: shown as information
};
struct LateWords {
    std::mutex mutex;
    std::vector<Late> words;
};
LateWords &late_words()
{
    static auto *words = new LateWords; // threads left running at the end may still reach it
    return *words;
}

void tell(const Record &r, bool earlier, const QString &text, MarkLater mark = {}, bool printed = false)
{
    const QString head = earlier ? QStringLiteral("之前的打印“%1”：\n%2") : QStringLiteral("刚才的打印“%1”：\n%2");
    LateWords &due = late_words();
    const std::lock_guard<std::mutex> lock(due.mutex);
    due.words.push_back({head.arg(r.document, text), std::move(mark), printed});
}

ipp::JobRef ref_of(const Record &r)
{
    return {r.queue, r.name, r.id, true, r.documentSent};
}

// What became of a job the program cancelled as it ended, in its record's
// word (words::ended_told).
QString ended_of(const Reply &c, const Record &r)
{
    if (c.jobId <= 0)
        return r.documentSent ? QStringLiteral("gone") : QStringLiteral("nodocument");
    if (c.job.gone)
        return QStringLiteral("gone");
    switch (c.job.state) {
    case IPP_JSTATE_COMPLETED:
        return QStringLiteral("printed");
    case IPP_JSTATE_CANCELED:
        // This program's cancel, answered now or sent as it ended.
        if (c.cancelled || r.cancel)
            return c.job.tried ? QStringLiteral("cancelledstarted") : QStringLiteral("cancelled");
        return QStringLiteral("failed");
    default:
        return QStringLiteral("failed");
    }
}

// The clerk hears every end of a print he waited for or was told was not
// printed yet; of one he was told nothing of, only a bad end.
bool tells_every_end(const Record &r)
{
    return r.told == Told::Waiting || r.told == Told::Unsure;
}

// A job that never had its document, cancelled: settled once the cancel is
// answered, and told as not printed unless the clerk was told so already.
// A job that completed meanwhile all the same is told as printed.
bool cancelled_without_document(const Record &r, bool earlier, Watch &watch)
{
    const Reply c = ipp::cancel(ref_of(r), watch);
    if (c.kind != Reply::Ok)
        return false;
    const bool printed = c.jobId > 0 && !c.job.gone && c.job.state == IPP_JSTATE_COMPLETED;
    if (r.told == Told::NotPrinted && !printed)
        return true;
    tell(r, earlier, words::ended_told(printed ? QStringLiteral("printed") : QStringLiteral("nodocument"), r.queue, r.notMarked), {},
         printed);
    return true;
}

// One look behind the clerk's back; true once what became of the print is
// known (and told, where it is to be).
bool settled(Record &r, bool &waitingTold, const MarkLater &markLater, bool earlier, Watch &watch)
{
    // Its record proves the document never went: nothing of it can print.
    if (!r.documentSent)
        return cancelled_without_document(r, earlier, watch);
    // The document may have gone: the job is only looked at, never
    // cancelled while it may print.
    const Reply look = ipp::look_at(ref_of(r), 0, watch);
    switch (look.kind) {
    case Reply::Ok:
        if (look.underWay)
            return false;
        if (look.jobId == 0) {
            // No job of its name waits at the server, and the server gave it no number.
            tell(r, earlier, words::gone_told(r.queue));
            return true;
        }
        if (tells_every_end(r))
            tell(r, earlier,
                 words::printed_later(r.queue)
                     + (markLater || r.notMarked.isEmpty() ? QString() : QString(QLatin1Char('\n') + r.notMarked)),
                 markLater, true);
        return true;
    case Reply::NoDocument:
        // A program that has ended sends nothing more: the job will never
        // have its document. This program's own may still be on its way.
        return earlier && cancelled_without_document(r, earlier, watch);
    case Reply::JobFailed:
        // Cancelled by this program as it ended, or by another hand.
        tell(r, earlier, r.cancel ? words::ended_told(ended_of(look, r), r.queue, r.notMarked) : words::job_told(look));
        return true;
    case Reply::Waiting:
        // Told once that it waits; what then becomes of it is told too.
        if (!waitingTold) {
            tell(r, earlier, words::job_told(look));
            waitingTold = true;
            r.told = Told::Unsure;
            records::keep(r);
        }
        return false;
    case Reply::Uncertain:
        tell(r, earlier, words::gone_told(r.queue));
        return true;
    default:
        return false;
    }
}

} // namespace

bool follows()
{
    return late_follow_ms() > 0;
}

void take_over_earlier()
{
    for (Record &r : records::take_over()) {
        if (!r.ended.isEmpty()) {
            tell(r, true, words::ended_told(r.ended, r.queue, r.notMarked), {}, r.ended == QLatin1String("printed"));
            records::forget(r.key);
            continue;
        }
        follow(r, {}, false, true);
    }
}

void follow(Record record, MarkLater markLater, bool waitingTold, bool earlier)
{
    const int totalMs = late_follow_ms();
    if (totalMs <= 0)
        return;
    ipp::run_owned([record, markLater, waitingTold, earlier, totalMs]() mutable {
        QElapsedTimer since;
        since.start();
        while (!platform::end_requested() && since.elapsed() < totalMs) {
            Watch watch;
            watch.answerMs = look_ms();
            watch.server = record.server; // the job's own, whatever the program reaches now
            watch.clock.start();
            if (settled(record, waitingTold, markLater, earlier, watch)) {
                records::forget(record.key);
                return;
            }
            if (!watch.pause(1000))
                return;
        }
    });
}

void settle_at_end(Record record)
{
    // Kept first: the program may be killed while the cancel waits.
    record.cancel = true;
    records::keep(record);
    const ipp::JobRef job = ref_of(record);
    const Reply c = ipp::ask_bounded([job](Watch &watch) { return ipp::cancel(job, watch); }, kEndMs,
                                     std::min(ipp::answer_ms(), kEndMs), true, record.server);
    if (record.documentSent && c.kind != Reply::Ok)
        return; // the next program looks at it and tells what became of it
    record.ended = record.documentSent ? ended_of(c, record) : QStringLiteral("nodocument");
    record.cancel = false;
    records::keep(record);
}

namespace {

// The words due, each with the mark that goes with it made first; a mark
// that cannot be made at this moment keeps its words for the next look.
std::vector<Late> due_words()
{
    LateWords &list = late_words();
    std::vector<Late> due;
    {
        const std::lock_guard<std::mutex> lock(list.mutex);
        due = std::exchange(list.words, {});
    }
    std::vector<Late> told, notYet;
    for (Late &late : due) {
        if (late.mark) {
            const std::optional<QString> marked = late.mark();
            if (!marked) {
                notYet.push_back(std::move(late));
                continue;
            }
            if (!marked->isEmpty())
                late.text += QLatin1Char('\n') + *marked;
        }
        told.push_back(std::move(late));
    }
    if (!notYet.empty()) {
        const std::lock_guard<std::mutex> lock(list.mutex);
        list.words.insert(list.words.begin(), std::make_move_iterator(notYet.begin()),
                           std::make_move_iterator(notYet.end()));
    }
    return told;
}

} // namespace

QStringList take_words()
{
    QStringList texts;
    for (const Late &late : due_words())
        texts << late.text;
    return texts;
}

void start_telling(bool earlierToo)
{
    static QPointer<QTimer> timer;
    static bool takingOver = false;
    takingOver = takingOver || earlierToo;
    if (timer || !qApp)
        return;
    timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        static QElapsedTimer lastTakeOver;
        if (takingOver && (!lastTakeOver.isValid() || lastTakeOver.elapsed() >= kTakeOverMs)) {
            lastTakeOver.start();
            take_over_earlier();
        }
        if (QApplication::activeModalWidget() || platform::work_on_thread() || platform::end_requested())
            return;
        for (const Late &late : due_words())
            platform::msgbox(late.text, {}, late.printed ? platform::Icon::Information : platform::Icon::Warning);
    });
    timer->start(500);
    if (earlierToo)
        QTimer::singleShot(0, timer, [] { take_over_earlier(); });
}

} // namespace printing::later
