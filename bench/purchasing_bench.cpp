#include "datagen.h"

#include "db/recordset.h"
#include "purchasing/purchaseorder.h"
#include "shell/appstate.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kLots = 200000;

purchasing::OrderEntry order_line(int i)
{
    using namespace purchasing;
    OrderEntry e = new_entry(QDate(2026, 3, 5));
    const std::pair<int, QString> boxes[] = {
        {SupplierBox, QStringLiteral("华东钢厂")}, {ProductNameBox, QStringLiteral("螺纹钢")},
        {ProductCodeBox, QStringLiteral("1.01.001.0001")}, {CertificateBox, QStringLiteral("ZB-7")},
        {SpecBox, QStringLiteral("Φ%1").arg(10 + i)}, {GradeBox, QStringLiteral("HRB400")},
        {ContractBox, QStringLiteral("HT2026-1")}, {ColourBox, QStringLiteral("黑")},
        {ClassBox, QStringLiteral("一级")}, {QuantityBox, QStringLiteral("25.125")},
        {PiecesBox, QStringLiteral("12")}, {PriceBox, QStringLiteral("3800")},
    };
    for (const auto &[box, value] : boxes)
        e.text[box] = value;
    e.combo[KindCombo] = QStringLiteral("买断");
    return e;
}

// Runs the body once per iteration on an account set of kLots stock cards.
template <typename Body>
void on_lots(benchmark::State &state, Body body)
{
    bench::BenchAccountSet set;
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
        lines.push_back(order_line(i));
    on_lots(state, [&](db::Connection &conn, benchmark::State &s) {
        for (const auto &line : lines) {
            const db::Outcome r = purchasing::save_order(conn, line);
            if (!r.ok())
                s.SkipWithError(r.text.toStdString().c_str());
        }
    });
}
BENCHMARK(BM_SaveTenLinePurchaseOrder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The order window's list of pending (unprinted) orders.
void BM_PendingOrderList(benchmark::State &state)
{
    on_lots(state, [](db::Connection &conn, benchmark::State &) {
        benchmark::DoNotOptimize(purchasing::order_list(conn, QString()).rows.size());
    });
}
BENCHMARK(BM_PendingOrderList)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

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
