// The query tools at 200,000 stock cards: the ad-hoc query for one supplier
// and the purchase report of 20,000 cards with every column, each as the
// window runs it (registry, grammar, read-only connection opened for the
// query) next to the bare SELECT of the same rows on the main connection.
#include "datagen.h"
#include "measure.h"

#include "querytools/queries.h"
#include "db/connection.h"

#include <chrono>

namespace {

using bench::bare_rows;
using bench::versus_bare;

constexpr int kCards = 200000;

// The part of the difference that is the reader opened for each query.
void count_reader_opening(benchmark::State &state, db::Connection &conn)
{
    constexpr int kOpenings = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kOpenings; ++i) {
        db::Connection reader;
        reader.openReader(conn, 20000);
        reader.limitReadsTo(QStringLiteral("c_jh"));
    }
    state.counters["open_reader_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kOpenings;
}

// Table number 1 (c_jh) with the columns the registry lists for it, one supplier of 300.
void BM_AdhocQueryOneSupplier(benchmark::State &state)
{
    db::Connection &conn = bench::cards_account_set({int(state.range(0))});
    versus_bare(
        state,
        [&] {
            const auto out = querytools::adhoc_query(conn, 1, QStringLiteral("  供应商  =  '供应商7'"));
            if (!out.ok())
                state.SkipWithError(out.dbWords.toUtf8().constData());
            return qsizetype(out.rows.rows.size());
        },
        [&] {
            return bare_rows(conn,
                             QStringLiteral("select 进货号, 供应商, 分公司, 产品名称, 规格, 材质, 入库日期, 入库数量, 估计进价, "
                                            "入库金额, 进货结算, 进货发票号, 发票号, 发票日期, 发票单价, 金额, 税额, 发票总金额 "
                                            "from c_jh where 供应商 = ?"),
                             {QStringLiteral("供应商7")});
        });
    count_reader_opening(state, conn);
}

// The purchase invoice report with no column chosen: every column of 20,000 cards.
void BM_PurchaseReportEveryColumn(benchmark::State &state)
{
    db::Connection &conn = bench::cards_account_set({int(state.range(0))});
    versus_bare(
        state,
        [&] {
            const auto out = querytools::invoice_report(
                conn, querytools::ReportSource::Purchases,
                QStringLiteral("进货号 >= 'K0001000000000-0' and 进货号 < 'K0001000020000-0'"), QString());
            if (!out.ok() || out.cut)
                state.SkipWithError("the report was refused or cut");
            return qsizetype(out.rows.rows.size());
        },
        [&] {
            return bare_rows(conn, QStringLiteral("select * from c_jh where 进货号 >= ? and 进货号 < ?"),
                             {QStringLiteral("K0001000000000-0"), QStringLiteral("K0001000020000-0")});
        });
    count_reader_opening(state, conn);
}

void size(benchmark::internal::Benchmark *b)
{
    b->Arg(kCards)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
}

BENCHMARK(BM_AdhocQueryOneSupplier)->Apply(size);
BENCHMARK(BM_PurchaseReportEveryColumn)->Apply(size);

} // namespace
