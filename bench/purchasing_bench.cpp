#include "datagen.h"

#include "db/recordset.h"
#include "purchasing/purchaseorder.h"
#include "shell/appstate.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLots = 200000;

// Runs the body once per iteration on an account set of kLots stock cards.
template <typename Body>
void on_lots(benchmark::State &state, Body body, bench::Where where = bench::Where::File)
{
    bench::BenchAccountSet set(where);
    bench::fill_stock_cards(kLots);
    db::Connection &conn = shell::app().mainConnection();
    for (auto _ : state)
        body(conn, state);
}

// A ten-line purchase order: ten saves, each taking its number, inserting
// its stock card and writing its audit record in one transaction.
void BM_SaveTenLinePurchaseOrder(benchmark::State &state)
{
    std::vector<purchasing::OrderEntry> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(bench::order_line(i));
    on_lots(state, [&](db::Connection &conn, benchmark::State &s) {
        for (const auto &line : lines) {
            const purchasing::SaveResult r = purchasing::save_order(conn, line);
            if (r.status != purchasing::SaveStatus::Saved)
                s.SkipWithError(r.message().toStdString().c_str());
        }
    });
}
BENCHMARK(BM_SaveTenLinePurchaseOrder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The order window's list of pending (unprinted) orders, against the same
// query read whole by a bare QSqlQuery in the same run.
void pendingOrderList(benchmark::State &state, bench::Where where)
{
    qint64 engineTotal = 0, bareTotal = 0;
    on_lots(
        state,
        [&](db::Connection &conn, benchmark::State &s) {
            QElapsedTimer clock;
            clock.start();
            const auto rows = purchasing::order_list(conn, QString()).rows.size();
            const qint64 engineNs = clock.nsecsElapsed();
            const purchasing::ListQuery q = purchasing::order_list_query(QString());
            clock.restart();
            QSqlQuery bare(conn.database());
            bare.setForwardOnly(true);
            bare.exec(q.sql);
            qsizetype bareRows = 0;
            const int columns = bare.record().count();
            while (bare.next()) {
                for (int i = 0; i < columns; ++i)
                    benchmark::DoNotOptimize(bare.value(i));
                ++bareRows;
            }
            const qint64 bareNs = clock.nsecsElapsed();
            if (bareRows != rows)
                s.SkipWithError("the bare query read other rows");
            s.SetIterationTime(engineNs / 1e9);
            s.counters["rows"] = double(rows);
            engineTotal += engineNs;
            bareTotal += bareNs;
            s.counters["ratio_to_bare"] = double(engineTotal) / double(bareTotal);
        },
        where);
}

void BM_PendingOrderList(benchmark::State &state)
{
    pendingOrderList(state, bench::Where::File);
}
BENCHMARK(BM_PendingOrderList)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly();

void BM_PendingOrderListServer(benchmark::State &state)
{
    pendingOrderList(state, bench::Where::Server);
}
const bool pendingOnServer = [] {
    if (bench::server_url().isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_PendingOrderListServer", BM_PendingOrderListServer)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly();
    return true;
}();

// The orders awaiting receipt, as the lists over v_c_jh_rk select them.
void BM_OrdersAwaitingReceipt(benchmark::State &state)
{
    on_lots(state, [](db::Connection &conn, benchmark::State &) {
        db::Recordset rs;
        rs.open(QStringLiteral("select * from v_c_jh_rk where trim(入库日期) is null order by 进货号"), conn);
        benchmark::DoNotOptimize(rs.recordCount());
        rs.close();
    });
}
BENCHMARK(BM_OrdersAwaitingReceipt)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// One order handed over with "T" + number.
void BM_HandedOverOrder(benchmark::State &state)
{
    on_lots(state, [](db::Connection &conn, benchmark::State &) {
        benchmark::DoNotOptimize(purchasing::order_list(conn, QStringLiteral("TK0001000123456-0")).rows.size());
    });
}
BENCHMARK(BM_HandedOverOrder)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace
