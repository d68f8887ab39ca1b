#include "output/forms/reportgrid.h"

#include "output/forms/printgrid.h"

#include "common/money.h"
#include "common/numbers.h"
#include "platform/endrequest.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/waitwindows.h"
#include "shell/rights.h"
#include "db/lists/readsnapshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <memory>
#include <stdexcept>
#include <utility>

namespace output {

namespace {

common::Money cell_amount(const QVariant &v)
{
    if (common::is_number(v))
        return common::Money::fromDouble(v.toDouble(), common::Rounding::HalfEven);
    return common::Money::fromText(v.toString(), common::Rounding::HalfEven);
}

double cell_number(const QVariant &v)
{
    return common::is_number(v) ? v.toDouble() : common::leading_number(v.toString());
}

QString written(double v, const QString &format)
{
    return format.isEmpty() ? common::plain_number(v) : common::format_number(v, format);
}

// The cells' amounts as a totals row counts them; nothing beyond the money range.
std::optional<common::Money> cells_amount(qsizetype count, const std::function<QVariant(qsizetype)> &cell)
{
    try {
        common::Money sum;
        for (qsizetype i = 0; i < count; ++i)
            sum += cell_amount(cell(i));
        return sum;
    } catch (const std::overflow_error &) {
        return std::nullopt;
    }
}

// A column whose texts would be cut widens to fit them: those on screen and
// the rows around them, not the whole list (a page of 500 rows measured
// cell by cell cost the window more than reading it).
void widen_columns(ReportGrid &grid)
{
    constexpr int kMeasuredRows = 100;
    if (!grid.spec().widenToFit)
        return;
    int first = 0;
    if (grid.isVisible()) {
        const int top = std::max(grid.rowAt(0), 0);
        const int bottom = grid.rowAt(grid.viewport()->height() - 1);
        const int shown = (bottom < 0 ? grid.rows() : bottom + 1) - top;
        first = std::max(top - std::max(kMeasuredRows - shown, 0) / 2, 0);
    }
    const int end = std::min(first + kMeasuredRows, grid.rows());
    grid.widenToContents(std::max(end - kMeasuredRows, 0), end);
}

// The rest of a list is read and handed on that many rows at a time.
constexpr int kRestSliceRows = 5000;

// The list as the window makes it now; false when that failed (told).
bool made_list(const ReportSpec &spec, db::ListQuery &list)
{
    return shell::kit::guarded([&] { list = spec.pages->list(); }, spec.errors);
}

ColumnTotal money_total(const common::Money &sum, const QString &format)
{
    return {format.isEmpty() ? sum.toPlainText() : common::format_number(sum.toDouble(), format), sum.toDouble()};
}

// Two parts of a column's total; none beyond the money range.
std::optional<common::Money> sum_of(const std::optional<common::Money> &a, const std::optional<common::Money> &b)
{
    if (!a || !b)
        return std::nullopt;
    try {
        return *a + *b;
    } catch (const std::overflow_error &) {
        return std::nullopt;
    }
}

} // namespace

// The rows' amounts added to each summed column's total so far.
void ReportGrid::add_sums(QVector<std::optional<common::Money>> &sums, const QVector<SummedColumn> &summed,
                          const db::QueryRows &rows)
{
    for (qsizetype i = 0; i < summed.size(); ++i) {
        const qsizetype q = rows.columns.indexOf(summed.at(i).name);
        sums[i] = sum_of(sums.at(i), cells_amount(q < 0 ? 0 : rows.rows.size(),
                                                  [&](qsizetype r) { return rows.rows.at(r).value(q); }));
    }
}

QVector<std::optional<common::Money>> ReportGrid::heldAmounts(const QVector<SummedColumn> &summed, int heldRows) const
{
    QVector<std::optional<common::Money>> sums;
    for (const SummedColumn &s : summed)
        sums.append(cells_amount(heldRows, [&](qsizetype r) { return valueMatrix(int(r) + 1, s.column); }));
    return sums;
}

ColumnTotal column_sum(const QVector<QVariant> &cells, const QString &format)
{
    try {
        common::Money sum;
        for (const QVariant &v : cells)
            sum += cell_amount(v);
        return money_total(sum, format);
    } catch (const std::overflow_error &) {
        // Beyond the money range the total can only be approximate.
        double sum = 0;
        for (const QVariant &v : cells)
            sum += cell_number(v);
        return {written(sum, format), sum};
    }
}

QString column_total(const QVector<QVariant> &cells, const QString &format)
{
    return column_sum(cells, format).text;
}

ReportGrid::ReportGrid(QWidget *parent, ReportSpec spec) : platform::FlexGrid(parent), m_spec(std::move(spec))
{
    setObjectName(m_spec.name);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (m_spec.selectRows)
        setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (canFetchMore() && !m_pageFailed
            && value >= verticalScrollBar()->maximum() - verticalScrollBar()->pageStep())
            fetchMore();
    });
}

ReportPages list_pages(db::ListQuery query, int rows)
{
    return {.rows = rows,
            .list = [query] { return query; },
            .totals = [query](db::Connection &c) { return db::list_totals(c, query); }};
}

bool ReportGrid::refresh()
{
    if (m_spec.pages)
        return refreshPages();
    return refresh(m_spec.query);
}

bool ReportGrid::refresh(const ReportPages &pages)
{
    const std::optional<ReportPages> before = std::exchange(m_spec.pages, pages);
    const bool shown = refreshPages();
    // A list kept on screen goes on reading its own pages.
    if (!shown && m_spec.whenEmpty == WhenEmpty::Keep)
        m_spec.pages = before;
    return shown;
}

bool ReportGrid::refreshPages()
{
    return readFirstPage() == FirstPage::Shown;
}

ReportGrid::FirstPage ReportGrid::readFirstPage(bool emptiedUnderIt)
{
    const ReportPages &p = *m_spec.pages;
    db::QueryRows sums;
    db::ListPage first;
    db::ListRun run;
    if (!shell::kit::guarded(
            [&] {
                db::Connection &conn = shell::app().mainConnection();
                const db::ListQuery list = p.list();
                // The totals and the first page of one run: a generation in
                // between reads both again. Should one still come between, the
                // next page read notices it.
                for (int attempt = 0; attempt < 3; ++attempt) {
                    run = db::list_run(conn, list);
                    sums = p.totals(conn);
                    first = db::list_page(conn, list, {}, p.rows);
                    if (db::list_run(conn, list) == run)
                        break;
                }
            },
            m_spec.errors))
        return FirstPage::Failed;
    if (first.rows.empty()) {
        // At its end before the grid is cleared: the bar the clearing moves
        // must not read the list again.
        if (emptiedUnderIt || m_spec.whenEmpty != WhenEmpty::Keep) {
            m_pagedTotal = 0;
            m_atEnd = true;
        }
        if (emptiedUnderIt) {
            // The rows shown belong to a run that is gone: the list shows empty, whatever it keeps otherwise.
            if (m_spec.whenEmpty == WhenEmpty::Headings) {
                showHeadingsOnly();
            } else {
                clearGrid();
                m_dataRows = 0;
            }
        } else {
            showRows(first.rows);
        }
        return FirstPage::Empty;
    }
    m_pagedTotal = sums.empty() ? 0 : sums.rows.first().value(0).toLongLong();
    m_pagedSums = sums;
    m_run = run;
    m_position = first.last;
    m_atEnd = first.rows.rows.size() < p.rows;
    m_pageFailed = false;
    m_scrollPageRows = p.rows;
    if (m_atEnd) {
        // The whole list in one page: its totals are the rows'.
        const QScopedValueRollback<bool> showing(m_showing, true);
        showRows(first.rows);
        m_pagedTotal = m_dataRows;
        return FirstPage::Shown;
    }
    const QScopedValueRollback<bool> showing(m_showing, true);
    // showRows appends the totals of the page; the list's totals replace them.
    const std::optional<ReportTotals> totals = std::exchange(m_spec.totals, std::nullopt);
    showRows(first.rows);
    m_spec.totals = totals;
    appendPagedTotals();
    return FirstPage::Shown;
}

void ReportGrid::appendPagedTotals()
{
    if (!m_spec.totals || cols() < m_spec.totals->minColumns)
        return;
    const ReportTotals &t = *m_spec.totals;
    const int row = m_dataRows + 1;
    setRows(row + 1);
    for (int c = 0; c < cols(); ++c)
        setTextMatrix(row, c, QString());
    setTextMatrix(row, t.labelColumn, t.label);
    for (const ReportColumn &column : std::as_const(m_spec.columns)) {
        const int c = columnOf(column.name);
        const qsizetype s = m_pagedSums.columns.indexOf(column.name);
        if (c < 0 || !column.summed || s < 0 || m_pagedSums.empty())
            continue;
        setTotal(row, c, column_sum({m_pagedSums.rows.first().value(s)}, t.format));
    }
}

void ReportGrid::appendRows(const db::QueryRows &rows)
{
    // The rows go in after the rows read so far, before the list's totals
    // row, which stays as it is until the end is reached: a page costs its
    // own rows, not the grid's.
    const QScopedValueRollback<bool> showing(m_showing, true);
    const int firstRow = m_dataRows + 1;
    const bool totalsShown = this->rows() > firstRow;
    insertBoundRows(firstRow, rows.rows);
    m_dataRows += int(rows.rows.size());
    // The columns' formats and widths hold for the new rows already.
    if (m_spec.listStyle)
        shell::kit::paint_list_look(*this);
    widen_columns(*this);
    if (m_atEnd)
        reachedEnd();
    else if (!totalsShown)
        appendPagedTotals();
    Q_EMIT rowsShown(firstRow);
}

void ReportGrid::reachedEnd()
{
    // Every row is shown: the totals row sums what the grid holds, so a row
    // changed or deleted while the list was read counts as it is shown.
    m_pagedTotal = m_dataRows;
    if (rows() > m_dataRows + 1)
        setRows(m_dataRows + 1);
    appendTotals();
}

bool ReportGrid::fetchMore()
{
    // Rows being shown move the bar: the page they would read is read once they are.
    if (!canFetchMore() || m_showing)
        return false;
    db::ListPage next;
    // A user who scrolls on to the end again and again is going far: each
    // page read so takes twice the last, up to eight first pages, so that a
    // long list comes to its end in fewer reads, each painted once.
    const int limit = std::max(m_scrollPageRows, 1);
    bool otherRun = false;
    if (!shell::kit::guarded(
            [&] {
                db::Connection &conn = shell::app().mainConnection();
                const db::ListQuery list = m_spec.pages->list();
                // A page is of the run the grid holds when the run is the same
                // before and after it is read.
                otherRun = db::list_run(conn, list) != m_run;
                if (otherRun)
                    return;
                next = db::list_page(conn, list, m_position, limit);
                otherRun = db::list_run(conn, list) != m_run;
            },
            m_spec.errors)) {
        m_pageFailed = true;
        return false;
    }
    if (otherRun)
        return readAgain();
    m_atEnd = next.rows.rows.size() < limit;
    if (next.rows.empty()) {
        reachedEnd();
        return false;
    }
    m_position = next.last;
    m_scrollPageRows = std::min(limit * 2, m_spec.pages->rows * 8);
    appendRows(next.rows);
    return true;
}

bool ReportGrid::readAgain()
{
    switch (readFirstPage(true)) {
    case FirstPage::Shown:
        // The new run is read from its first row on: the view goes back to
        // it, so that scrolling down reads the next page again.
        scrollToTop();
        platform::msgbox(QString::fromUtf8(kListReadAgain), {}, platform::Icon::Information);
        return true;
    case FirstPage::Empty:
        platform::msgbox(QString::fromUtf8(kListEmptied), {}, platform::Icon::Information);
        return false;
    case FirstPage::Failed:
        break;
    }
    // Rows of two runs are never left on screen.
    m_atEnd = true;
    clearGrid();
    m_dataRows = 0;
    return false;
}

bool ReportGrid::runChanged()
{
    if (!canFetchMore() || m_run.isEmpty())
        return false;
    bool changed = false;
    shell::kit::guarded(
        [&] {
            db::Connection &conn = shell::app().mainConnection();
            changed = db::list_run(conn, m_spec.pages->list()) != m_run;
        },
        m_spec.errors);
    return changed;
}

bool ReportGrid::fetchAll()
{
    return toTheEnd([this] { return readRest(); });
}

bool ReportGrid::readToEnd()
{
    if (!canFetchMore() || m_pageFailed)
        return true;
    // The keys come back to where they were once the wait window has gone,
    // whatever the window system made of it.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const auto refocus = qScopeGuard([focus] {
        if (focus && focus->isVisible() && QApplication::focusWidget() != focus) {
            QApplication::setActiveWindow(focus->window());
            focus->setFocus(Qt::OtherFocusReason);
        }
    });
    shell::load_ts wait(window());
    wait.setText(QString::fromUtf8(kReadingRest));
    wait.setMaximum(int(std::clamp<qint64>(m_pagedTotal, 1, 1 << 30)));
    wait.setValue(std::min(qint64(m_dataRows), m_pagedTotal));
    wait.show();
    const shell::StopOnEscape stop;
    m_restStop = &stop;
    m_restWait = &wait;
    const auto done = qScopeGuard([this] {
        m_restStop = nullptr;
        m_restWait = nullptr;
    });
    fetchAll();
    return !stop.asked() || !canFetchMore();
}

bool ReportGrid::toTheEnd(const std::function<Rest()> &readRest)
{
    // A generation between the pages read and the rest: the list is read
    // again from the top, and then its rest.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!canFetchMore())
            return true;
        switch (readRest()) {
        case Rest::Read:
            return true;
        case Rest::Failed:
        case Rest::Stopped:
            return false;
        case Rest::OtherRun:
            if (!readAgain())
                return false;
            break;
        }
    }
    if (!canFetchMore())
        return true;
    shell::kit::tell_failure(QString::fromUtf8(kListKeepsChanging), m_spec.errors);
    return false;
}

QVector<ReportGrid::SummedColumn> ReportGrid::summedColumns() const
{
    QVector<SummedColumn> summed;
    for (const ReportColumn &column : std::as_const(m_spec.columns))
        if (const int c = columnOf(column.name); c > 0 && column.summed)
            summed.append({c, column.name});
    return summed;
}

ReportGrid::Rest ReportGrid::readRest()
{
    // The rest in one statement on a connection of its own, handed over in
    // slices as it is read: the window's thread binds each slice while the
    // worker reads on and sums what it read, so the window keeps painting.
    db::ListQuery list;
    if (!made_list(m_spec, list))
        return Rest::Failed;
    // The rest is read from one position: no page is read meanwhile.
    const QScopedValueRollback<bool> showing(m_showing, true);
    const db::ListPosition after = m_position;
    const db::ListRun run = m_run;
    bool otherRun = false;
    const int heldRows = m_dataRows;
    const shell::StopOnEscape *stop = m_restStop;
    bool stopped = false;
    // The rows the list had when it was listed: the grid grows in place to hold them.
    reserveRows(rows() + int(std::clamp<qint64>(m_pagedTotal - m_dataRows, 0, 1 << 24)));
    const QVector<SummedColumn> summed = summedColumns();
    struct Slice {
        db::QueryRows rows;
        db::ListPosition last;
    };
    std::mutex mutex;
    std::condition_variable bound; // the window's thread has bound what waited
    std::deque<Slice> waiting;     // read, not yet bound
    QVector<std::optional<common::Money>> restSums(summed.size(), common::Money());
    // Binds what has been read, for a short while at most unless `all`: a
    // turn, with what the bound rows start (an export handing them on), stays
    // well inside a tick of the window's thread, which a busy machine
    // stretches several times over.
    constexpr int kTurnMs = 8;
    const auto bindWaiting = [&](bool all) {
        QElapsedTimer spent;
        spent.start();
        for (;;) {
            Slice slice;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (waiting.empty())
                    return;
                slice = std::move(waiting.front());
                waiting.pop_front();
                if (waiting.empty())
                    bound.notify_one();
            }
            const int firstRow = m_dataRows + 1;
            insertBoundRows(firstRow, slice.rows.rows);
            m_dataRows += int(slice.rows.rows.size());
            m_position = slice.last;
            Q_EMIT rowsShown(firstRow);
            if (!all && spent.elapsed() >= kTurnMs)
                return;
        }
    };
    const bool read = shell::kit::guarded(
        [&] {
            shell::run_in_background(
                shell::app().mainConnection(),
                [&](db::Connection &c) {
                    // The work ends once the window's thread has bound every
                    // slice read, in its turns: what the reading got ahead by
                    // is never bound in one go.
                    // Told to stop, it ends at once: the window's thread
                    // may never bind again.
                    const bool onItsOwn = QThread::currentThread() != thread();
                    const auto allBound = qScopeGuard([&] {
                        std::unique_lock<std::mutex> lock(mutex);
                        while (onItsOwn && !waiting.empty() && !db::stopping())
                            bound.wait_for(lock, std::chrono::milliseconds(50));
                    });
                    // The rest is of the run the grid holds when the run is
                    // the same before and after it is read.
                    otherRun = db::list_run(c, list) != run;
                    if (otherRun)
                        return;
                    struct Stopped {};
                    try {
                        db::list_rest(c, list, after, kRestSliceRows, [&](db::QueryRows &&rows, const db::ListPosition &last) {
                            add_sums(restSums, summed, rows);
                            {
                                const std::lock_guard<std::mutex> lock(mutex);
                                waiting.push_back({std::move(rows), last});
                            }
                            if (stop && stop->asked()) {
                                c.giveUp(); // nothing waits for the rest of the rows on a server
                                throw Stopped{};
                            }
                        });
                    } catch (const Stopped &) {
                        stopped = true;
                        return;
                    }
                    otherRun = db::list_run(c, list) != run;
                },
                [&] {
                    bindWaiting(false);
                    if (m_restWait) {
                        m_restWait->setMaximum(int(std::clamp<qint64>(m_pagedTotal, 1, 1 << 30)));
                        m_restWait->setValue(std::min(m_dataRows, int(std::clamp<qint64>(m_pagedTotal, 1, 1 << 30))));
                    }
                });
        },
        m_spec.errors);
    // A program that is ending shows nothing more, and what it read is not
    // the whole list.
    if (platform::end_requested())
        return Rest::Failed;
    // What was read before a failure is shown too, and the list goes on from it.
    bindWaiting(true);
    if (!read)
        return Rest::Failed;
    if (stopped) {
        // What was read is shown; the list goes on from it as the user scrolls.
        applyColumns();
        return Rest::Stopped;
    }
    if (otherRun)
        return Rest::OtherRun;
    m_atEnd = true;
    m_pageFailed = false;
    applyColumns();
    // The totals row sums every row shown: those held before, here, and the rest as the worker summed them.
    m_pagedTotal = m_dataRows;
    if (rows() > m_dataRows + 1)
        setRows(m_dataRows + 1);
    if (!m_spec.totals || cols() < m_spec.totals->minColumns)
        return Rest::Read;
    const QVector<std::optional<common::Money>> heldSums = heldAmounts(summed, heldRows);
    QVector<std::pair<int, ColumnTotal>> totals;
    for (qsizetype i = 0; i < summed.size(); ++i) {
        const std::optional<common::Money> whole = sum_of(heldSums.at(i), restSums.at(i));
        if (!whole) {
            appendTotals(); // beyond the money range: the slow, approximate way
            return Rest::Read;
        }
        totals.append({summed.at(i).column, money_total(*whole, m_spec.totals->format)});
    }
    writeTotals(totals);
    return Rest::Read;
}

ReportGrid::Rest ReportGrid::streamRest(ExportFeed &feed)
{
    // The rest in one statement, inside one read snapshot on a connection of
    // its own, straight to the writer: the grid does not grow, and a
    // generation by another desk meanwhile neither waits nor is seen. The
    // run is checked inside the snapshot before anything is handed on, so
    // the rows held and the rows read are of one run.
    db::ListQuery list;
    if (!made_list(m_spec, list))
        return Rest::Failed;
    const db::ListPosition after = m_position;
    const db::ListRun run = m_run;
    const int heldEnd = m_dataRows + 1; // the heading and the rows held
    const int columns = cols();
    const std::optional<ReportTotals> totalsRow =
        m_spec.totals && columns >= m_spec.totals->minColumns ? m_spec.totals : std::nullopt;
    // Sums only for a totals row to write.
    const QVector<SummedColumn> summed = totalsRow ? summedColumns() : QVector<SummedColumn>();
    QVector<std::optional<common::Money>> sums = heldAmounts(summed, m_dataRows);
    QVector<double> approximate; // beyond the money range
    for (const SummedColumn &c : summed) {
        double held = 0;
        for (int r = 1; r <= m_dataRows; ++r)
            held += cell_number(valueMatrix(r, c.column));
        approximate.append(held);
    }
    feed.expect(int(std::clamp<qint64>(std::max<qint64>(m_pagedTotal, m_dataRows), 0, 1 << 24)) + 2);
    struct WriterStopped {};
    std::atomic<bool> confirmed{false};
    bool handed = false;
    bool otherRun = false;
    const bool read = shell::kit::guarded(
        [&] {
            shell::run_in_background(
                shell::app().mainConnection(),
                [&](db::Connection &c) {
                    const db::ReadSnapshot snapshot(c);
                    otherRun = db::list_run(c, list) != run;
                    if (otherRun)
                        return;
                    confirmed.store(true);
                    if (QThread::currentThread() == thread()) {
                        handed = true; // no turn comes while the work runs here
                        feed.handGrid(heldEnd);
                    }
                    int next = heldEnd;
                    const auto follow = [&](std::shared_ptr<const QVector<QVariantList>> rows) {
                        const int first = next;
                        next += int(rows->size());
                        const CellSource cells{next, columns, [rows, first](int r, int col) -> QVariant {
                                                   const QVariantList &row = rows->at(r - first);
                                                   if (col < 1 || col > row.size() || row.at(col - 1).isNull())
                                                       return QString();
                                                   return row.at(col - 1);
                                               }};
                        if (!feed.follow(cells, first)) {
                            c.giveUp(); // nothing waits for the rest of the rows on a server
                            throw WriterStopped{};
                        }
                    };
                    try {
                        db::list_rest(c, list, after, kRestSliceRows, [&](db::QueryRows &&rows, const db::ListPosition &) {
                            add_sums(sums, summed, rows);
                            for (qsizetype i = 0; i < summed.size(); ++i)
                                if (const qsizetype q = rows.columns.indexOf(summed.at(i).name); q >= 0)
                                    for (const QVariantList &row : std::as_const(rows.rows))
                                        approximate[i] += cell_number(row.value(q));
                            follow(std::make_shared<const QVector<QVariantList>>(std::move(rows.rows)));
                        });
                        if (!totalsRow)
                            return;
                        // The totals of the rows written above it, as the grid's totals row sums them.
                        QVariantList totals(columns - 1);
                        if (totalsRow->labelColumn >= 1 && totalsRow->labelColumn < columns)
                            totals[totalsRow->labelColumn - 1] = totalsRow->label;
                        for (qsizetype i = 0; i < summed.size(); ++i)
                            totals[summed.at(i).column - 1] = sums.at(i) ? sums.at(i)->toDouble() : approximate.at(i);
                        follow(std::make_shared<const QVector<QVariantList>>(QVector<QVariantList>{totals}));
                    } catch (const WriterStopped &) {
                        // The writer's own failure is told when the workbook is ended.
                    }
                },
                [&] {
                    if (confirmed.load() && !handed) {
                        handed = true;
                        feed.handGrid(heldEnd);
                    }
                    feed.turn();
                });
        },
        m_spec.errors);
    // A program that is ending writes nothing more.
    if (platform::end_requested() || !read)
        return Rest::Failed;
    return otherRun ? Rest::OtherRun : Rest::Read;
}

bool ReportGrid::refresh(const std::function<db::QueryRows(db::Connection &)> &query)
{
    db::QueryRows rows;
    if (!query || !shell::kit::guarded([&] { rows = query(shell::app().mainConnection()); }, m_spec.errors))
        return false;
    // Every row is shown: nothing left to read, unless an older list stays on screen.
    if (!rows.empty() || m_spec.whenEmpty != WhenEmpty::Keep) {
        m_pagedTotal = 0;
        m_atEnd = true;
    }
    return showRows(rows);
}

bool ReportGrid::showRows(const db::QueryRows &rows)
{
    if (rows.empty()) {
        switch (m_spec.whenEmpty) {
        case WhenEmpty::EmptyGrid:
            clearGrid();
            m_dataRows = 0;
            break;
        case WhenEmpty::Headings:
            showHeadingsOnly();
            break;
        case WhenEmpty::Keep:
            break;
        }
        if (!m_spec.emptyMessage.isEmpty())
            shell::kit::tell_failure(m_spec.emptyMessage, m_spec.errors);
        return false;
    }
    QStringList headings;
    for (const QString &name : rows.columns) {
        const auto declared = std::find_if(m_spec.columns.cbegin(), m_spec.columns.cend(),
                                           [&](const ReportColumn &c) { return c.name == name; });
        headings << (declared != m_spec.columns.cend() && !declared->heading.isEmpty() ? declared->heading : name);
    }
    bindRows(headings, rows.rows);
    shell::kit::fit_columns_to_content(*this);
    m_dataRows = int(rows.rows.size());
    m_names = rows.columns;
    applyColumns();
    appendTotals();
    Q_EMIT rowsShown(1);
    return true;
}

int ReportGrid::lastDataRow() const
{
    // The totals row lies below the data: the keys keep above it.
    const int last = rows() - 1;
    if (m_spec.totals && m_dataRows >= 1 && last == m_dataRows + 1
        && textMatrix(last, m_spec.totals->labelColumn) == m_spec.totals->label)
        return last - 1;
    return last;
}

int ReportGrid::columnOf(const QString &name) const
{
    const qsizetype i = m_names.indexOf(name);
    return i < 0 ? -1 : int(i) + 1;
}

void ReportGrid::applyColumns()
{
    for (const ReportColumn &column : std::as_const(m_spec.columns)) {
        const int c = columnOf(column.name);
        if (c < 0 || column.format.isEmpty())
            continue;
        // The text changes; the bound value stays for export and totals.
        setColumnText(c, [format = column.format](const QVariant &v) {
            return common::is_number(v) ? common::format_number(v.toDouble(), format) : displayText(v);
        });
    }
    if (m_spec.dataTwips > 0)
        for (int c = 1; c < cols(); ++c)
            setColWidthTwips(c, m_spec.dataTwips);
    if (m_spec.fixedTwips >= 0)
        setColWidthTwips(0, m_spec.fixedTwips);
    for (const ReportColumn &column : std::as_const(m_spec.columns))
        if (const int c = columnOf(column.name); c > 0 && column.twips > 0)
            setColWidthTwips(c, column.twips);
    if (m_spec.listStyle)
        shell::kit::paint_list_look(*this);
    widen_columns(*this);
}

void ReportGrid::appendTotals()
{
    if (!m_spec.totals || cols() < m_spec.totals->minColumns)
        return;
    const ReportTotals &t = *m_spec.totals;
    const int row = rows();
    QVector<std::pair<int, ColumnTotal>> sums;
    for (const ReportColumn &column : std::as_const(m_spec.columns)) {
        const int c = columnOf(column.name);
        if (c < 0 || !column.summed)
            continue;
        QVector<QVariant> cells;
        for (int r = 1; r < row; ++r)
            cells << valueMatrix(r, c);
        sums.append({c, column_sum(cells, t.format)});
    }
    writeTotals(sums);
}

void ReportGrid::writeTotals(const QVector<std::pair<int, ColumnTotal>> &sums)
{
    const int row = rows();
    setRows(row + 1);
    setTextMatrix(row, m_spec.totals->labelColumn, m_spec.totals->label);
    for (const auto &[c, total] : sums)
        setTotal(row, c, total);
}

void ReportGrid::setTotal(int row, int col, const ColumnTotal &total)
{
    setNumberMatrix(row, col, total.text, total.value);
}

void ReportGrid::showHeadingsOnly()
{
    clearContents();
    setCols(int(m_spec.columns.size()) + 1);
    setRows(2);
    m_dataRows = 0;
    m_names.clear();
    for (int c = 0; c < m_spec.columns.size(); ++c) {
        const ReportColumn &column = m_spec.columns.at(c);
        m_names << column.name;
        setTextMatrix(0, c + 1, column.heading.isEmpty() ? column.name : column.heading);
    }
    applyColumns();
}

bool ReportGrid::isEmptyGrid() const
{
    return shell::kit::is_empty_grid(*this);
}

bool ReportGrid::exportGrid()
{
    m_export.rightCode = m_spec.rights.exportData;
    m_export.emptyMessage = m_spec.exportEmptyMessage;
    m_export.emptyTest = !m_spec.exportEmptyMessage.isEmpty();
    m_export.forgetFileName = m_spec.forgetExportName;
    // A list generated again since it was shown is read again before a file
    // is asked for: one emptied meanwhile has nothing to export, and says so.
    if (runChanged() && !readAgain() && m_dataRows == 0)
        return false;
    // A paged list read to no rows shows its headings over nothing: nothing to export either.
    if (m_spec.pages && m_dataRows == 0 && m_export.emptyTest) {
        platform::msgbox(m_export.emptyMessage);
        return false;
    }
    // The sequence writes the whole list: a list not read to its end is
    // written as the rows held and then the rest read in one snapshot, of
    // the same run (a new run met there starts the grid again from the top,
    // and the export with it); a grid that holds every row is written as it is.
    const GridCompletion wholeList = [this](ExportFeed &feed) {
        bool streamed = false;
        if (!toTheEnd([&] {
                const Rest rest = streamRest(feed);
                streamed = rest == Rest::Read;
                return rest;
            }))
            return false;
        if (!streamed)
            feed.handGrid(rows());
        return true;
    };
    bool written = false;
    shell::kit::guarded([&] { written = m_export.run(window(), *this, wholeList); }, m_spec.errors);
    return written;
}

bool ReportGrid::printGrid()
{
    if (!m_spec.rights.print.isEmpty() && !shell::check_right(m_spec.rights.print))
        return false;
    bool printed = false;
    // A list not read to its end is printed as the rows held and then the
    // rest read in one snapshot as the pages are drawn, the grid as it is
    // (a list of half a million rows read into the grid first held every
    // one); a new run met there starts the grid again from the top, and the
    // print with it.
    const bool whole = toTheEnd([&] {
        db::ListQuery list;
        if (!made_list(m_spec, list))
            return Rest::Failed;
        // The rest's texts as the grid shows its own, by each column's own way.
        const QVector<ColumnText> columns = columnTexts();
        PrintRest rest;
        rest.heldEnd = m_dataRows + 1;
        rest.rows = std::max<qint64>(m_pagedTotal - m_dataRows, 0);
        rest.read = [list, after = m_position, run = m_run, columns, shown = m_names.size()](
                        db::Connection &c, const std::function<void(const QStringList &)> &each) {
            if (db::list_run(c, list) != run)
                return PrintRest::OtherRun;
            db::list_rest(c, list, after, kRestSliceRows, [&](db::QueryRows &&rows, const db::ListPosition &) {
                for (const QVariantList &row : std::as_const(rows.rows)) {
                    QStringList texts{QString()};
                    for (qsizetype i = 0; i < shown; ++i)
                        texts << boundText(row.value(i), columns.value(i + 1));
                    each(texts);
                }
            });
            return PrintRest::Read;
        };
        PrintOutcome outcome = PrintOutcome::NotPrinted;
        if (!shell::kit::guarded([&] { outcome = print_grid(*this, m_spec.title, &rest); }, m_spec.errors))
            return Rest::Failed;
        printed = outcome == PrintOutcome::Printed;
        return outcome == PrintOutcome::OtherRun ? Rest::OtherRun : Rest::Read;
    });
    if (!whole || printed || canFetchMore())
        return printed;
    // Every row is held: the grid as it is.
    shell::kit::guarded([&] { printed = print_grid(*this, m_spec.title); }, m_spec.errors);
    return printed;
}

bool ReportGrid::drillDown()
{
    const ReportDrillDown &d = m_spec.drillDown;
    const int row = currentRow();
    if (d.form.isEmpty() || isEmptyGrid() || row < 1 || (d.dataRowsOnly && !isDataRow(row)))
        return false;
    if (!d.question.isEmpty()
        && platform::msgbox(d.question + textMatrix(row, std::max(currentColumn(), 0)).trimmed(), d.questionTitle,
                            platform::Icon::Question, platform::Buttons::YesNo)
               != platform::Answer::Yes)
        return false;
    shell::app().currentDocKey = d.keyPrefix + textMatrix(row, d.keyColumn).trimmed();
    shell::FormRegistry::instance().open(d.form, d.mode);
    return true;
}

} // namespace output
