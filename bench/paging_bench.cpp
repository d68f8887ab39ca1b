// Lists read a page at a time as their windows read them. Company stock at
// 200,000 and 1,000,000 open cards: the first page with its totals, every
// page to the end (with the second and the last page's time), and the longest
// pause of the window's thread while the grid reads the rest of the list for
// an export. A stored statement month and a built monthly sales list: every
// page to the end. Each next to the bare database, a plain view or one read
// of the whole list, in the same run.
#include "datagen.h"
#include "measure.h"
#include "plainview.h"

#include "db/connection.h"
#include "db/listquery.h"
#include "db/statistics.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/stockcards.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "statements/views.h"
#include "reports/monthlists.h"
#include "db/error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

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
        QElapsedTimer since;
        double longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
            since.restart();
        });
        QApplication::processEvents();
        tick.start();
        since.start();
        const auto t0 = Clock::now();
        grid->fetchAll();
        QApplication::processEvents();
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        restMs = ms_since(t0);
        tick.stop();
        gapMs = longest;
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
void BM_StatementMonthPaged(benchmark::State &state)
{
    const int rowsPerMonth = int(state.range(0));
    bench::BenchAccountSet set;
    db::Connection &conn = shell::app().mainConnection();
    const QDate month(2021, 6, 1);
    bench::fill_statement_months(conn, month.addMonths(1), 2, rowsPerMonth);
    db::gather_missing_statistics(conn);
    const db::ListQuery list = statements::statement_month_query(statements::Table::Current, month);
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

void timing(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

} // namespace

BENCHMARK(BM_CompanyStockPaged)->Apply(timing)->Arg(200000)->Arg(1000000);
BENCHMARK(BM_CompanyStockRestGap)->Apply(timing)->Arg(200000)->Arg(1000000);
BENCHMARK(BM_StatementMonthPaged)->Apply(timing)->Arg(115000);
BENCHMARK(BM_MonthListPaged)->Apply(timing)->Arg(1000000);
