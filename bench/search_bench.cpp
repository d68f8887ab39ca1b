/*
 * Times a price verification search by product code over a generated account set, once through the
 * purchasing module and once as a bare SQL query, so the gap shows what the module adds. Each
 * benchmark builds its own set and fills it before the timed loop, so setup stays out of the
 * figures. The set must exist before the cards are filled in and the connection is taken.
 */
#include "datagen.h"

#include "db/connection.h"
#include "db/like.h"
#include "purchasing/priceverification.h"
#include "shell/appstate.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLots = 200000;
// One product code in fifty: 4,000 stock cards.
const QString kCode = QStringLiteral("1.01.007");

// The price verification search as its window runs it.
void BM_PriceSearch(benchmark::State &state)
{
    bench::BenchAccountSet set;
    bench::fill_stock_cards(kLots);
    db::Connection &conn = shell::app().mainConnection();
    for (auto _ : state)
        benchmark::DoNotOptimize(purchasing::price_search(conn, kCode, {}, {}).rows.size());
}
BENCHMARK(BM_PriceSearch)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// The same statement and rows read bare, forward only, every column.
void BM_PriceSearchBare(benchmark::State &state)
{
    bench::BenchAccountSet set;
    bench::fill_stock_cards(kLots);
    QSqlDatabase db = shell::app().mainConnection().database();
    const QString like = QStringLiteral(" like ?") + QLatin1String(db::kLikeEscape);
    const QString sql = QStringLiteral(
        "select 进货号,输入日期,进货方式,供应商,原进货合同,产品名称,产品编码,规格,材质,颜色,数量,单位,进货员,入库数量,"
        "仓库,入库日期,当前库存,估计进价,销售限价,入库员,产地,库位编号,标记 from c_jh "
        "where 产品编码") + like + QStringLiteral(" and 产地") + like + QStringLiteral(" order by 进货号");
    // Preparing and binding are inside the loop, so their cost is timed too.
    for (auto _ : state) {
        QSqlQuery q(db);
        // Set before the query runs, so Qt need not cache rows already passed.
        q.setForwardOnly(true);
        q.prepare(sql);
        q.addBindValue(db::like_prefix(kCode));
        q.addBindValue(db::like_prefix({}));
        q.exec();
        const int columns = q.record().count();
        // Counts cells, not rows: 4,000 rows of 23 columns give 92,000.
        qsizetype n = 0;
        while (q.next())
            for (int c = 0; c < columns; ++c, ++n)
                benchmark::DoNotOptimize(q.value(c));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PriceSearchBare)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

} // namespace
