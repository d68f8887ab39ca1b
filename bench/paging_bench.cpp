// Lists read a page at a time as their windows read them. Company stock at
// 200,000 and 1,000,000 open cards: the first page with its totals, every
// page to the end (with the second and the last page's time), and the longest
// pause of the window's thread while the grid reads the rest of the list for
// an export. A stored statement month and a built monthly sales list: every
// page to the end. Each next to the bare database, a plain view or one read
// of the whole list, in the same run. Then the windows themselves: company
// stock's export at 100,000 and 500,000 cards, the statement month scrolled
// to its end, company stock's first page shown at 200,000 cards.
#include "datagen.h"
#include "measure.h"
#include "plainview.h"

#include "db/connection.h"
#include "db/lists/listquery.h"
#include "db/statistics.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/stocklists.h"
#include "reports/forms/monthlist.h"
#include "inventory/stockcards.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "statements/views.h"
#include "reports/monthlists.h"
#include "db/error.h"

#include "platform/prompt.h"
#include "statements/forms/statementwindows.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

const QString kBareFrom = QStringLiteral(" from c_jh where 标记 = 0 and 入库日期 is not null and 产品编码 is not null");
const QString kBareColumns =
    QStringLiteral("select 进货号, 仓库, 产地, 产品名称, 规格, 材质, 颜色, 当前库存, 估计进价 * 当前库存 as 库存金额, 件重");
const QString kBareOrder = QStringLiteral(" order by coalesce(产品名称, ''), coalesce(规格, ''), 进货号");

db::Connection &stock_set(int cards)
{
    db::Connection &conn = bench::cards_account_set({cards});
    db::gather_missing_statistics(conn);
    return conn;
}

// The pages after `page` (a first page of 500) to the end of the list: the
// rows of all of them, the second and the last page's time.
struct PageWalk {
    qsizetype rows = 0;
    double secondPageMs = 0, lastPageMs = 0;
};

PageWalk walk_pages(db::Connection &conn, const db::ListQuery &list, db::ListPage page)
{
    PageWalk walk{page.rows.rows.size()};
    while (page.rows.rows.size() == 500) {
        const auto p0 = Clock::now();
        page = db::list_page(conn, list, page.last, 500);
        walk.lastPageMs = ms_since(p0);
        if (walk.secondPageMs == 0)
            walk.secondPageMs = walk.lastPageMs;
        walk.rows += page.rows.rows.size();
    }
    return walk;
}

void BM_CompanyStockPaged(benchmark::State &state)
{
    const int cards = int(state.range(0));
    db::Connection &conn = stock_set(cards);
    const db::ListQuery list = inventory::stock_list_query(inventory::StockList::Values, {}, {});
    double totalsMs = 0, totalsBareMs = 0, firstMs = 0, firstBareMs = 0, endMs = 0, endBareMs = 0, firstPageMs = 0, lastPageMs = 0;
    qsizetype rows = 0, bareRows = 0;
    for (auto _ : state) {
        // The first page with the list's totals.
        auto t0 = Clock::now();
        inventory::stock_list_totals(conn, inventory::StockList::Values, {}, {});
        totalsMs = ms_since(t0);
        db::ListPage page = db::list_page(conn, list, {}, 500);
        firstMs = ms_since(t0);
        t0 = Clock::now();
        // The same totals summed exactly by the database, as whole ten-thousandths.
        bench::bare_rows(conn, QStringLiteral("select count(*), sum(cast(round(当前库存 * 10000) as bigint)), "
                                              "sum(cast(round(估计进价 * 当前库存 * 10000) as bigint))")
                                   + kBareFrom);
        totalsBareMs = ms_since(t0);
        bench::bare_rows(conn, kBareColumns + kBareFrom + kBareOrder + QStringLiteral(" limit 500"));
        firstBareMs = ms_since(t0);
        // Every page to the end, against one read of every row.
        t0 = Clock::now();
        const PageWalk walk = walk_pages(conn, list, std::move(page));
        endMs = ms_since(t0);
        rows = walk.rows;
        firstPageMs = walk.secondPageMs;
        lastPageMs = walk.lastPageMs;
        t0 = Clock::now();
        bareRows = bench::bare_rows(conn, kBareColumns + kBareFrom + kBareOrder);
        endBareMs = ms_since(t0);
        state.SetIterationTime(endMs / 1000.0);
    }
    if (rows != bareRows)
        state.SkipWithError("the pages and the bare read differ in rows");
    state.counters["rows"] = double(rows);
    state.counters["first_ms"] = firstMs;
    state.counters["first_bare_ms"] = firstBareMs;
    state.counters["first_ratio"] = firstMs / firstBareMs;
    state.counters["totals_ms"] = totalsMs;
    state.counters["totals_bare_ms"] = totalsBareMs;
    state.counters["end_ms"] = endMs;
    state.counters["end_bare_ms"] = endBareMs;
    state.counters["end_ratio"] = endMs / endBareMs;
    state.counters["second_page_ms"] = firstPageMs;
    state.counters["last_page_ms"] = lastPageMs;
}

// The window lists the values as it opens; an export reads the rest first
// (fetchAll) on a connection of its own while a 5 ms timer of the window's
// thread notes its longest gap. The bare read of the same rows is timed after,
// and a plain QTableView over them (read, model, shown and painted).
void BM_CompanyStockRestGap(benchmark::State &state)
{
    const int cards = int(state.range(0));
    db::Connection &conn = stock_set(cards);
    const QString own = shell::app().login.rightsList;
    shell::app().login.rightsList = QStringLiteral("1014G/1014E/1014H/");
    double gapMs = 0, restMs = 0, bareMs = 0, plainMs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        auto w = std::make_unique<inventory::kc_zgs>();
        auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
        QApplication::processEvents();
        const auto t0 = Clock::now();
        gapMs = bench::longest_gap_ms([&] {
            grid->fetchAll();
            QApplication::processEvents();
        });
        restMs = ms_since(t0);
        rows = grid->dataRowCount();
        const auto b0 = Clock::now();
        bench::bare_rows(conn, kBareColumns + kBareFrom + kBareOrder);
        bareMs = ms_since(b0);
        qsizetype plainRows = 0;
        plainMs = bench::plain_ms([&] { return db::query_rows(conn, kBareColumns + kBareFrom + kBareOrder); },
                                  plainRows);
        state.SetIterationTime(restMs / 1000.0);
    }
    shell::app().login.rightsList = own;
    state.counters["rows"] = double(rows);
    state.counters["longest_gap_ms"] = gapMs;
    state.counters["rest_ms"] = restMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["ratio"] = restMs / bareMs;
    state.counters["plain_ms"] = plainMs;
    state.counters["plain_ratio"] = restMs / plainMs;
}

// Every page of 500 of `list` to the end against one read of the whole list:
// the first and the last page's time, the whole time and the ratio.
void read_to_end(benchmark::State &state, db::Connection &conn, const db::ListQuery &list)
{
    double firstMs = 0, endMs = 0, lastPageMs = 0, wholeMs = 0;
    qsizetype rows = 0, wholeRows = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        db::ListPage page = db::list_page(conn, list, {}, 500);
        firstMs = ms_since(t0);
        const PageWalk walk = walk_pages(conn, list, std::move(page));
        endMs = ms_since(t0);
        rows = walk.rows;
        lastPageMs = walk.lastPageMs;
        t0 = Clock::now();
        wholeRows = db::list_rows(conn, list).rows.size();
        wholeMs = ms_since(t0);
        state.SetIterationTime(endMs / 1000.0);
    }
    if (rows != wholeRows)
        state.SkipWithError("the pages and the whole read differ in rows");
    state.counters["rows"] = double(rows);
    state.counters["first_ms"] = firstMs;
    state.counters["last_page_ms"] = lastPageMs;
    state.counters["end_ms"] = endMs;
    state.counters["whole_ms"] = wholeMs;
    state.counters["end_ratio"] = endMs / wholeMs;
}

// A stored statement month, as qm_jxc_ lists it (a list whose order, 流水号,
// no index of the month's filter gives): the first page, every page to the
// end and the last page, against the whole month read once, with an earlier
// month of the same size stored before it.
const QDate kStatementMonth(2021, 6, 1);

// In the open account set: kStatementMonth stored with that many rows, after a
// month of the same size.
db::Connection &stored_statement_months(int rowsPerMonth)
{
    db::Connection &conn = shell::app().mainConnection();
    bench::fill_statement_months(conn, kStatementMonth.addMonths(1), 2, rowsPerMonth);
    db::gather_missing_statistics(conn);
    return conn;
}

void BM_StatementMonthPaged(benchmark::State &state)
{
    bench::BenchAccountSet set;
    db::Connection &conn = stored_statement_months(int(state.range(0)));
    const db::ListQuery list = statements::statement_month_query(statements::Table::Current, kStatementMonth);
    read_to_end(state, conn, list);
}

// The monthly sales list of a month of 30,000 lines (the report benchmarks'
// set of 1,000,000), built once: read along its order's index, by customer,
// date and id.
void BM_MonthListPaged(benchmark::State &state)
{
    db::Connection &conn = bench::reports_account_set(int(state.range(0)));
    const QDate month(2021, 6, 1);
    const db::Outcome built = reports::rebuild_month_list(conn, reports::Side::Sales, month);
    if (!built.ok())
        throw db::Error(built.text, built.dbWords);
    const db::ListQuery list = reports::month_list_query(reports::Side::Sales, month, conn.backend());
    read_to_end(state, conn, list);
}

// ---- the window as a user scrolls, exports and opens it --------------------

// Each run of the window alternated with its baseline: five, or as many as
// TREVANTA_BENCH_RUNS says (fewer on a machine with few processors).
const int kRuns = std::max(1, qEnvironmentVariableIsSet("TREVANTA_BENCH_RUNS")
                                  ? qEnvironmentVariableIntValue("TREVANTA_BENCH_RUNS")
                                  : 5);

// One Ctrl+End in company stock (kc_zgs) as a clerk presses it: the window
// opened and shown with its first page, the key sent to its grid, timed to
// the last data row current, with the longest pause of the window's thread
// meanwhile (`longest_gap_ms`, bound 100 ms); against the bare read of the
// same rows in the same order (`ratio`, bound 1.5), the window first in even
// runs and the bare read first in odd ones. On a file or on the server.
void ctrl_end(benchmark::State &state, bench::Where where)
{
    db::Connection &conn = bench::cards_account_set({.cards = int(state.range(0)), .where = where});
    db::gather_missing_statistics(conn);
    const QString own = shell::app().login.rightsList;
    shell::app().login.rightsList = QStringLiteral("1014G/1014E/1014H/");
    bench::Versus versus;
    bench::Spread gap;
    qsizetype rows = 0, bareRows = 0;
    bool landed = true;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            double keyMs = 0, bareMs = 0;
            const auto pressed = [&] {
                auto w = std::make_unique<inventory::kc_zgs>();
                w->resize(1366, 768);
                w->show();
                auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
                grid->setFocus();
                QApplication::processEvents();
                const auto t0 = Clock::now();
                gap.add(bench::longest_gap_ms([&] {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                    QApplication::sendEvent(grid, &key);
                    QApplication::processEvents();
                }));
                keyMs = ms_since(t0);
                rows = grid->dataRowCount();
                landed = landed && !grid->canFetchMore() && grid->currentRow() == rows;
            };
            const auto bare = [&] {
                const auto t0 = Clock::now();
                bareRows = bench::bare_rows(conn, kBareColumns + kBareFrom + kBareOrder);
                bareMs = ms_since(t0);
            };
            if (run % 2 == 0) {
                pressed();
                bare();
            } else {
                bare();
                pressed();
            }
            versus.add(state, keyMs, bareMs);
        }
    }
    shell::app().login.rightsList = own;
    if (!landed)
        state.SkipWithError("Ctrl+End did not land on the last data row of the whole list");
    versus.report(state, "key_ms", "bare_ms", rows, bareRows);
    gap.report(state, "longest_gap_ms");
}

void BM_CompanyStockCtrlEnd(benchmark::State &state)
{
    ctrl_end(state, bench::Where::File);
}

void BM_CompanyStockCtrlEndServer(benchmark::State &state)
{
    ctrl_end(state, bench::Where::Server);
}

// The answers of a desk that exports: the save dialog gives `file`, every
// message is acknowledged; the last message shown is kept.
class ExportingDesk : public platform::Prompt {
public:
    explicit ExportingDesk(QString file) : m_file(std::move(file)) {}
    QString lastMessage;

    platform::Answer message(const QString &text, const QString &, platform::Icon, platform::Buttons) override
    {
        lastMessage = text;
        return platform::Answer::Yes;
    }
    void mustRead(const QString &text, const QString &, platform::Icon, const std::function<void()> &read) override
    {
        lastMessage = text;
        read();
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> secretInput(const QString &, const QString &) override { return std::nullopt; }
    QString openFile(const platform::FileDialogRequest &) override { return {}; }
    QString saveFile(const platform::FileDialogRequest &) override { return m_file; }
    std::optional<QColor> chooseColor(const QColor &) override { return std::nullopt; }
    std::optional<QString> choosePrinter(const QStringList &, const QString &) override { return std::nullopt; }

private:
    QString m_file;
};

// The processor time of the whole process so far, every thread, in ms: what
// the work cost whatever share of a busy machine it was given.
double cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// What a program without the list base does to export the list: the rows read
// by the driver alone, written as read into libxlsxwriter's constant-memory
// sheet under their column names, numbers as numbers, texts as texts.
qsizetype bare_export(db::Connection &conn, const QString &sql, const QVariantList &params, const QByteArray &file)
{
    QSqlQuery q(conn.database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::Error(QStringLiteral("bare export"), q.lastError().text());
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec())
        throw db::Error(QStringLiteral("bare export"), q.lastError().text());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    const QSqlRecord record = q.record();
    const int columns = record.count();
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), record.fieldName(c).toUtf8().constData(), nullptr);
    lxw_row_t row = 0;
    while (q.next()) {
        ++row;
        for (int c = 0; c < columns; ++c) {
            const QVariant v = q.value(c);
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::Int:
            case QMetaType::LongLong:
                worksheet_write_number(sheet, row, lxw_col_t(c), v.toDouble(), nullptr);
                break;
            default:
                worksheet_write_string(sheet, row, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw db::Error(QStringLiteral("bare export failed"));
    return qsizetype(row);
}

// A window as the export finds it: made ready untimed, its grid.
struct ExportingWindow {
    std::unique_ptr<QWidget> window;
    output::ReportGrid *grid = nullptr;
};

// One export path: `open` makes the window ready to export (untimed);
// `fill`, when given, reads what the grid holds before 导出 (timed, and
// reported apart as `fill_ms`, with `write_ratio`, the export alone against
// the bare export); its 导出 runs timed (the grid's export, which
// the button calls), with the longest pause of the window's thread meanwhile
// (`longest_gap_ms`, bound 100 ms), against the same rows read and written
// bare (`ratio`, bound 1.5), the processor time of both (`cpu_ratio`) and
// the resident memory the export adds at its peak (`added_mb`, the bare
// export's `bare_added_mb`); each the median of kRuns runs with its range.
// The window goes first in even runs, the bare export in odd ones, so
// neither always finds the file's pages warm.
void export_versus_bare(benchmark::State &state, db::Connection &conn, const QString &rights,
                        const std::function<ExportingWindow()> &open, const QString &bareSql,
                        const QVariantList &bareParams = {},
                        const std::function<void(output::ReportGrid &)> &fill = {})
{
    const QString own = shell::app().login.rightsList;
    shell::app().login.rightsList = rights;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("导出.xlsx"));
    const QByteArray bareFile = QFile::encodeName(dir.filePath(QStringLiteral("bare.xlsx")));
    auto desk = std::make_unique<ExportingDesk>(file);
    ExportingDesk *answers = desk.get();
    std::unique_ptr<platform::Prompt> before = platform::setPrompt(std::move(desk));
    bench::Spread gap, cpuRatio, fillMs, writeRatio, addedMb, bareAddedMb;
    bench::Versus versus;
    qsizetype rows = 0, bareRows = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            double bareMs = 0, bareCpu = 0;
            const auto bare = [&] {
                QApplication::processEvents();
                const auto b0 = Clock::now();
                const double cpu0 = cpu_ms();
                bareAddedMb.add(bench::peak_added_mb([&] { bareRows = bare_export(conn, bareSql, bareParams, bareFile); }));
                bareMs = ms_since(b0);
                bareCpu = cpu_ms() - cpu0;
            };
            if (run % 2 == 1)
                bare();
            ExportingWindow w = open();
            w.window->show();
            QApplication::processEvents();
            bool written = false;
            const auto t0 = Clock::now();
            const double cpu0 = cpu_ms();
            double filled = 0;
            addedMb.add(bench::peak_added_mb([&] {
                if (fill) {
                    fill(*w.grid);
                    filled = ms_since(t0);
                    fillMs.add(filled);
                }
                gap.add(bench::longest_gap_ms([&] { written = w.grid->exportGrid(); }));
            }));
            const double exportCpu = cpu_ms() - cpu0;
            const double e = ms_since(t0);
            if (!written || answers->lastMessage != QStringLiteral("数据已成功导出！")) {
                state.SkipWithError("the export failed");
                break;
            }
            rows = w.grid->listRowCount(); // the grid itself holds the rows read before 导出
            w.window.reset();
            QApplication::processEvents();
            if (run % 2 == 0)
                bare();
            versus.add(state, e, bareMs);
            cpuRatio.add(exportCpu / bareCpu);
            writeRatio.add((e - filled) / bareMs);
        }
    }
    platform::setPrompt(std::move(before));
    shell::app().login.rightsList = own;
    gap.report(state, "longest_gap_ms");
    cpuRatio.report(state, "cpu_ratio");
    addedMb.report(state, "added_mb");
    bareAddedMb.report(state, "bare_added_mb");
    if (fill) {
        fillMs.report(state, "fill_ms");
        writeRatio.report(state, "write_ratio");
    }
    versus.report(state, "export_ms", "bare_ms", rows, bareRows);
}

// Company stock's export as 导出 runs it in the window just opened: the
// first page held, the rest of the list read in one snapshot and written as
// it is read.
void BM_CompanyStockExport(benchmark::State &state)
{
    db::Connection &conn = stock_set(int(state.range(0)));
    export_versus_bare(
        state, conn, QStringLiteral("1014G/1014E/1014F/1014H/"),
        [] {
            auto w = std::make_unique<inventory::kc_zgs>();
            auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
            return ExportingWindow{std::move(w), grid};
        },
        kBareColumns + kBareFrom + kBareOrder);
}

// A list that can be generated again: 月销售清单 (处理 generates it) of a
// month of that many lines, 查询 then 导出: the rest read in one snapshot, of
// the run on screen, and written as it is read.
void BM_MonthSalesListExport(benchmark::State &state)
{
    const int lines = int(state.range(0));
    bench::BenchAccountSet set;
    db::Connection &conn = shell::app().mainConnection();
    const QDate month(2021, 6, 1);
    bench::fill_month_sales_list(conn, month, lines);
    db::gather_missing_statistics(conn);
    export_versus_bare(
        state, conn, QStringLiteral("2106/1005G/"),
        [month] {
            auto w = std::make_unique<reports::qm_month_xs>();
            w->findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(month);
            w->toolbarClick(QStringLiteral("查询"));
            auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
            return ExportingWindow{std::move(w), grid};
        },
        QStringLiteral("select yh as 用户, rq as 输入日期, cpmc as 摘要, sl as 数量, sfsl as 实发数量, je as 金额, "
                       "bm as 销售部门 from qm_month_xs where rq >= ? and rq < ? order by coalesce(yh, ''), rq, id"),
        {QStringLiteral("2021-06-01"), QStringLiteral("2021-07-01")});
}

// The grid already whole: 可供资源明细表 (c_rkd_cx) read to its end, then
// 导出; timed from the read that fills the grid (`fill_ms`), so the export's
// time is the read and the write against the bare read and write.
void BM_AvailableStockWholeExport(benchmark::State &state)
{
    db::Connection &conn = stock_set(int(state.range(0)));
    export_versus_bare(
        state, conn, QStringLiteral("1005F/"),
        [] {
            auto w = std::make_unique<inventory::c_rkd_cx>();
            auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
            return ExportingWindow{std::move(w), grid};
        },
        QStringLiteral("select 进货号, 产品名称, 规格, 材质, 颜色, 产地, 仓库, 数量, 当前库存, 件重, 开平数 from c_jh "
                       "where 标记 = 0 and 产品名称 is not null and 规格 is not null order by 产品名称, 规格, "
                       "coalesce(材质, ''), coalesce(颜色, ''), coalesce(产地, ''), 进货号"),
        {},
        [](output::ReportGrid &grid) {
            grid.fetchAll();
            grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
            QApplication::processEvents();
        });
}

// 打印 of company stock (kc_zgs, opened with its first page) beside 导出 of
// the same rows, each timed from the click in a window just opened, with the
// longest pause of the window's thread meanwhile (`longest_gap_ms`,
// `export_gap_ms`; bound 100 ms) and the resident memory each adds at its
// peak (`added_mb`, `export_added_mb`); `ratio` is the print against the
// export. The print goes to the PDF stand-in (no printer installed), so it
// runs headless; the window first prints in even runs and exports first in
// odd ones.
void BM_CompanyStockPrint(benchmark::State &state)
{
    stock_set(int(state.range(0)));
    const QString own = shell::app().login.rightsList;
    shell::app().login.rightsList = QStringLiteral("1014G/1014E/1014F/1014H/");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("导出.xlsx"));
    auto desk = std::make_unique<ExportingDesk>(file);
    std::unique_ptr<platform::Prompt> before = platform::setPrompt(std::move(desk));
    bench::Spread printGap, exportGap, printMb, exportMb;
    bench::Versus versus;
    qsizetype rows = 0;
    const auto opened = [] {
        auto w = std::make_unique<inventory::kc_zgs>();
        w->show();
        QApplication::processEvents();
        return w;
    };
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            double exportMs = 0;
            const auto exported = [&] {
                auto w = opened();
                auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
                const auto t0 = Clock::now();
                exportMb.add(bench::peak_added_mb([&] { exportGap.add(bench::longest_gap_ms([&] { grid->exportGrid(); })); }));
                exportMs = ms_since(t0);
            };
            if (run % 2 == 1)
                exported();
            auto w = opened();
            auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
            bool printed = false;
            const auto t0 = Clock::now();
            printMb.add(bench::peak_added_mb([&] { printGap.add(bench::longest_gap_ms([&] { printed = grid->printGrid(); })); }));
            const double printMs = ms_since(t0);
            rows = grid->listRowCount();
            w.reset();
            QApplication::processEvents();
            if (!printed) {
                state.SkipWithError("the print failed (a printer installed?)");
                break;
            }
            if (run % 2 == 0)
                exported();
            versus.add(state, printMs, exportMs);
        }
    }
    platform::setPrompt(std::move(before));
    shell::app().login.rightsList = own;
    printGap.report(state, "longest_gap_ms");
    exportGap.report(state, "export_gap_ms");
    printMb.report(state, "added_mb");
    exportMb.report(state, "export_added_mb");
    versus.report(state, "print_ms", "export_ms", rows, rows);
}

// The statement month of qm_jxc_: 查询 clicked, then scrolled to its end a
// page at a time as a user drags the bar down (each page painted), against
// a bare SELECT of the same rows by the driver alone into a plain QTableView
// (`ratio`, bound 1.5).
void BM_StatementMonthScrolled(benchmark::State &state)
{
    const int rowsPerMonth = int(state.range(0));
    bench::BenchAccountSet set;
    db::Connection &conn = stored_statement_months(rowsPerMonth);
    const QDate month = kStatementMonth;
    bench::Versus versus;
    qsizetype rows = 0, plainRows = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            double p = 0;
            const auto plain = [&] {
                p = bench::plain_ms(
                    [&] {
                        return bench::bare_query_rows(
                            conn,
                            QStringLiteral("select 物资名称, 规格, 材质, 等级, 颜色, 分公司, 年初数, 期初数, 本期进货数, "
                                           "累计进货数, 本期销售数, 累计销售数, 调整数, 累计调整数, 加工数, 累计加工数, "
                                           "库存数, 供货单位名称 from qm_jxc where 报表日期 >= ? and 报表日期 < ? "
                                           "order by 流水号"),
                            {month.toString(Qt::ISODate), month.addMonths(1).toString(Qt::ISODate)});
                    },
                    plainRows);
                QApplication::processEvents();
            };
            // The window first in even runs, the plain view in odd ones.
            if (run % 2 == 1)
                plain();
            auto w = std::make_unique<statements::qm_jxc_>();
            w->findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(month);
            auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
            w->show();
            QApplication::processEvents();
            const auto t0 = Clock::now();
            w->findChild<QPushButton *>(QStringLiteral("Command3"))->click();
            QApplication::processEvents();
            QScrollBar *bar = grid->verticalScrollBar();
            for (int pages = 0; grid->canFetchMore() && pages <= rowsPerMonth / 500 + 2; ++pages) {
                bar->setValue(bar->maximum());
                QApplication::processEvents();
            }
            const double e = ms_since(t0);
            rows = grid->dataRowCount();
            w.reset();
            QApplication::processEvents();
            if (run % 2 == 0)
                plain();
            versus.add(state, e, p);
        }
    }
    versus.report(state, "window_ms", "plain_ms", rows, plainRows);
}

// Company stock opened (it lists the stock values' first page with the
// list's totals) and painted, against the same totals and page read by the
// same engine calls into a plain QTableView, with the totals as its last row
// (`ratio`, bound 1.3).
void BM_CompanyStockFirstPageShown(benchmark::State &state)
{
    const int cards = int(state.range(0));
    db::Connection &conn = stock_set(cards);
    const QString own = shell::app().login.rightsList;
    shell::app().login.rightsList = QStringLiteral("1014G/1014E/1014H/");
    const db::ListQuery list = inventory::stock_list_query(inventory::StockList::Values, {}, {});
    bench::Versus versus;
    qsizetype rows = 0, shown = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            QApplication::processEvents();
            const auto t0 = Clock::now();
            auto w = std::make_unique<inventory::kc_zgs>();
            w->show();
            w->grab();
            const double e = ms_since(t0);
            rows = w->findChild<output::ReportGrid *>(QStringLiteral("M"))->dataRowCount() + 1;
            w.reset();
            QApplication::processEvents();
            const double p = bench::plain_ms(
                [&] {
                    const db::QueryRows totals = inventory::stock_list_totals(conn, inventory::StockList::Values, {}, {});
                    db::QueryRows page = db::list_page(conn, list, {}, 500).rows;
                    QVariantList last(page.columns.size());
                    for (qsizetype c = 0; c < page.columns.size(); ++c)
                        if (const qsizetype t = totals.columns.indexOf(page.columns.at(c)); t >= 0 && !totals.empty())
                            last[c] = totals.rows.first().value(t);
                    page.rows.append(last);
                    return page;
                },
                shown);
            versus.add(state, e, p);
        }
    }
    shell::app().login.rightsList = own;
    versus.report(state, "window_ms", "plain_ms", rows, shown);
}

void timing(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

} // namespace

BENCHMARK(BM_CompanyStockPaged)->Apply(timing)->Arg(200000)->Arg(1000000);
BENCHMARK(BM_CompanyStockRestGap)->Apply(timing)->Arg(200000)->Arg(1000000);
BENCHMARK(BM_CompanyStockCtrlEnd)->Apply(timing)->Arg(100000)->Arg(500000);
[[maybe_unused]] const bool kServerCtrlEnd = [] {
    if (!bench::server_url().isEmpty())
        benchmark::RegisterBenchmark("BM_CompanyStockCtrlEndServer", BM_CompanyStockCtrlEndServer)
            ->Apply(timing)
            ->Arg(100000)
            ->Arg(500000);
    return true;
}();
BENCHMARK(BM_StatementMonthPaged)->Apply(timing)->Arg(115000);
BENCHMARK(BM_MonthListPaged)->Apply(timing)->Arg(1000000);
BENCHMARK(BM_CompanyStockExport)->Apply(timing)->Arg(100000)->Arg(500000);
BENCHMARK(BM_MonthSalesListExport)->Apply(timing)->Arg(100000)->Arg(500000);
BENCHMARK(BM_AvailableStockWholeExport)->Apply(timing)->Arg(100000)->Arg(500000);
BENCHMARK(BM_CompanyStockPrint)->Apply(timing)->Arg(100000)->Arg(500000);
BENCHMARK(BM_StatementMonthScrolled)->Apply(timing)->Arg(115000);
BENCHMARK(BM_CompanyStockFirstPageShown)->Apply(timing)->Arg(200000);
