/*
 * Runs a print job's steps through the background runner while a tick passes two page counters to
 * the progress window, then closes that window and reports the result. A separate helper builds a
 * deferred callback that marks the printed document later, and four small functions turn the page
 * layout's points into twips.
 */
#include "output/forms/printjob.h"

#include "db/connection.h"
#include "db/outcome.h"
#include "kit/background.h"
#include "shell/appstate.h"

#include <QPageLayout>
#include <QPagedPaintDevice>

namespace output {

ProgramPrint::ProgramPrint(const QString &jobName, int pages)
    : m_run(jobName, printing::chosen_printer()), m_progress(m_run, pages)
{
    pageCount = pages;
}

std::function<void()> ProgramPrint::tick()
{
    // Relaxed loads suffice: the two counters only move the bar, and no other data is read on the
    // strength of them.
    return [this] { m_progress.follow(pagesDone.load(std::memory_order_relaxed), pageCount.load(std::memory_order_relaxed)); };
}

void ProgramPrint::step(const std::function<void()> &work)
{
    shell::run_in_background(work, tick());
}

void ProgramPrint::step(db::Connection &source, const std::function<void(db::Connection &)> &work)
{
    shell::run_in_background(source, work, tick());
}

void ProgramPrint::tell(const QString &notMarked)
{
    m_progress.close();
    printing::tell_print(m_run, notMarked);
}

namespace {

// Which account set a connection reaches, password aside.
QString set_of(const db::Connection &conn)
{
    // A closed connection gives an empty string, which mark_later treats as no match.
    if (!conn.isOpen())
        return {};
    const db::Connection::Place p = conn.place();
    return QStringLiteral("%1|%2|%3|%4|%5").arg(int(p.backend)).arg(p.file, p.host).arg(p.port).arg(p.database);
}

} // namespace

printing::MarkLater mark_later(const db::Connection &conn, std::function<db::Outcome(db::Connection &)> mark,
                               const QString &notMarked)
{
    // The set is worked out here, while conn is at hand; the callback keeps the text, not the
    // connection.
    return [set = set_of(conn), mark = std::move(mark), notMarked]() -> std::optional<QString> {
        db::Connection &main = shell::app().mainConnection();
        if (shell::work_under_way() || main.busy() || main.inTransaction())
            return std::nullopt;
        // Another set is open now: its documents are not the print's.
        if (set.isEmpty() || set_of(main) != set)
            return notMarked;
        const db::Outcome marked = mark(main);
        // Empty text means marked; a failure gives its reason, a newline, then notMarked.
        return marked.ok() ? QString() : marked.text + QLatin1Char('\n') + notMarked;
    };
}

double page_width_twips(const QPagedPaintDevice &device)
{
    // A point is 20 twips: 595 points give 11900.
    return device.pageLayout().fullRect(QPageLayout::Point).width() * 20.0;
}

double page_height_twips(const QPagedPaintDevice &device)
{
    return device.pageLayout().fullRect(QPageLayout::Point).height() * 20.0;
}

double page_printable_width_twips(const QPagedPaintDevice &device)
{
    return device.pageLayout().paintRect(QPageLayout::Point).width() * 20.0;
}

double page_printable_height_twips(const QPagedPaintDevice &device)
{
    return device.pageLayout().paintRect(QPageLayout::Point).height() * 20.0;
}

} // namespace output
