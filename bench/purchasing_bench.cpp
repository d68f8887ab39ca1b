#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "purchasing/purchaseorder.h"
#include "shell/appstate.h"

#include <QSqlError>
#include <QVariant>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLots = 200000;

// A ten-line purchase order (ten saves, each taking its number, inserting
// its stock card and writing its audit record in one transaction) next to
// the same rows written bare; also the statements SQLite compiles per line.
void BM_SaveTenLinePurchaseOrder(benchmark::State &state)
{
    db::Connection &conn = bench::cards_account_set({kLots});
    std::vector<purchasing::OrderEntry> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(bench::order_line(i));
    bench::BareOrderLine bare(conn);
    long long prepares = 0;
    bench::versus_bare(
        state,
        [&] {
            const long long before = bench::sqlite_prepares();
            for (const auto &line : lines) {
                const db::Outcome r = purchasing::save_order(conn, line);
                if (!r.ok())
                    throw db::Error(r.text);
            }
            prepares += bench::sqlite_prepares() - before;
            return qsizetype(lines.size());
        },
        [&] {
            for (int i = 0; i < 10; ++i)
                bare.save(i);
            return qsizetype(10);
        });
    state.counters["prepares_per_line"] = state.iterations() ? double(prepares) / double(state.iterations() * 10) : 0;
}
BENCHMARK(BM_SaveTenLinePurchaseOrder)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

// One order handed over with "T" + number.
void BM_HandedOverOrder(benchmark::State &state)
{
    db::Connection &conn = bench::cards_account_set({kLots});
    for (auto _ : state)
        benchmark::DoNotOptimize(purchasing::order_list(conn, QStringLiteral("TK0001000123456-0")).rows.size());
}
BENCHMARK(BM_HandedOverOrder)->Unit(benchmark::kMicrosecond);

} // namespace
