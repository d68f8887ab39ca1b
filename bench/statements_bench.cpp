// The monthly purchase–sales–inventory statement at 200,000 stock cards,
// 1,000,000 sales lines and 36 stored months of 115,000 rows: one month's
// generation through the engine the window calls, next to a bare SELECT of
// the same rows, and the literal steps timed in the same run (the eight
// month selections over the whole table, one of them timed; the row-by-row
// inserts, each its own commit, timed on a subset and extrapolated to the
// rows the steps add). The month views of the statement and supplier
// windows next to their bare SELECT. The …Server benchmarks do the same on
// an account set on the PostgreSQL server. Run with
// --benchmark_filter='BM_(Statement|SupplierStatement)'.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "statements/generation.h"
#include "statements/views.h"

#include <QSqlError>
#include <QSqlQuery>

#include <chrono>

namespace {

using bench::Where;
using statements::Table;

const QDate kMonth(2021, 6, 1);
constexpr int kStoredMonths = 36;
constexpr int kRowsPerMonth = 115000;
constexpr int kLiteralSubset = 2000;

db::Connection &statement_set(Where where)
{
    db::Connection &conn = bench::reports_account_set(1000000, where);
    if (conn.scalar(QStringLiteral("select count(*) from qm_jxc")).toLongLong() < qint64(kStoredMonths) * kRowsPerMonth) {
        std::fprintf(stderr, "generating %d statement months…\n", kStoredMonths);
        bench::fill_statement_months(conn, kMonth, kStoredMonths, kRowsPerMonth);
    }
    return conn;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

qsizetype month_count(db::Connection &conn)
{
    return conn.scalar(QStringLiteral("select count(*) from qm_jxc where 报表日期>='2021-06-01' and 报表日期<'2021-07-01'"))
        .toLongLong();
}

// The same rows, selected bare: the month's groups over receipts, sales,
// adjustments, processing and the carried May rows, with the subtotal and
// total groups.
const char *const kBareMonth =
    "with mv as ("
    "select 产品编码 as c, 产品名称 as n, 规格 as g, 材质 as z, 等级 as d, 颜色 as y, 分公司 as b, substr(供应商,1,4) as s, 入库数量 as q "
    "from c_jh where 入库日期>='2021-06-01' and 入库日期<'2021-07-01' "
    "union all select 产品编码, 产品名称, 规格, 材质, 等级, 颜色, 销售部门, substr(供应商,1,4), -实发数量 from v_jxc_xs "
    "where 报表日期>='2021-06-01' and 报表日期<'2021-07-01' "
    "union all select bm, cp, gg, cz, dj, ys, fgs, substr(gys,1,4), sl from qm_tzd where tzrq>='2021-06-01' and tzrq<'2021-07-01' "
    "union all select bm, cp, gg, cz, dj, ys, jsfgs, substr(gys,1,4), -sl from qm_jg where zdrq>='2021-06-01' and zdrq<'2021-07-01' "
    "union all select 物资代码, 物资名称, 规格, 材质, 等级, 颜色, 分公司, 供货单位名称, 库存数 from qm_jxc "
    "where 报表日期>='2021-05-01' and 报表日期<'2021-06-01' and 行类=0), "
    "m as (select coalesce(c,'') as c, coalesce(n,'') as n, coalesce(g,'') as g, coalesce(z,'') as z, coalesce(d,'') as d, "
    "coalesce(y,'') as y, coalesce(b,'') as b, coalesce(s,'') as s, sum(q) as q from mv group by 1,2,3,4,5,6,7,8) "
    "select c, q from m union all select substr(c,1,9), sum(q) from m group by substr(c,1,9) "
    "union all select substr(c,1,5), sum(q) from m group by substr(c,1,5) union all select '0000', sum(q) from m";

void generation(benchmark::State &state, Where where)
{
    db::Connection &conn = statement_set(where);
    // The literal steps: eight selections of the month by datepart over the
    // trimmed date, each reading the whole table; one is timed, as the eight
    // cost alike …
    const QString monthByParts = QStringLiteral("select count(*) from qm_jxc where datepart('m',trim(报表日期))=? "
                                                "and datepart('yyyy',trim(报表日期))=?");
    const auto s0 = std::chrono::steady_clock::now();
    conn.scalar(monthByParts, {kMonth.month(), kMonth.year()});
    const double scans = 8 * seconds_since(s0);
    // … and one insert per row, each committed on its own.
    QSqlQuery insert(conn.database());
    insert.prepare(QStringLiteral("insert into qm_jxc (物资代码, 物资名称, 规格, 材质, 等级, 颜色, 分公司, 供货单位名称, "
                                  "本期进货数, 累计进货数, 报表日期) values (?, ?, 'Φ20', 'Q235', '一级', '-', '总公司', '供应', ?, ?, '1990-01-31')"));
    const auto i0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kLiteralSubset; ++i) {
        insert.bindValue(0, QStringLiteral("1.01.%1").arg(i));
        insert.bindValue(1, QStringLiteral("产品%1").arg(i));
        insert.bindValue(2, double(i % 9));
        insert.bindValue(3, double(i % 9));
        if (!insert.exec())
            throw db::Error(QStringLiteral("bare statements"), insert.lastError().text());
    }
    const double perRow = seconds_since(i0) / kLiteralSubset;
    conn.execute(QStringLiteral("delete from qm_jxc where 报表日期='1990-01-31'"));

    qsizetype rows = 0;
    bench::versus_bare(
        state,
        [&] {
            // The window asks whether the month is there before it generates.
            statements::month_generated(conn, Table::Current, kMonth);
            const db::Outcome o = statements::generate(conn, Table::Current, kMonth, QDate(2021, 6, 30));
            if (!o.ok())
                throw db::Error(o.text, o.dbWords);
            return rows = month_count(conn);
        },
        [&] { return bench::bare_rows(conn, QString::fromUtf8(kBareMonth)); });
    // Rows the steps add: a movement row per source group, a carried row per
    // May material row, the subtotal rows, then every final row again.
    const qint64 carried = conn.scalar(QStringLiteral("select count(*) from qm_jxc where 报表日期>='2021-05-01' and "
                                                      "报表日期<'2021-06-01' and 行类=0")).toLongLong();
    const qint64 movements = bench::bare_rows(conn, QStringLiteral(
        "select 1 from c_jh where 入库日期>='2021-06-01' and 入库日期<'2021-07-01' group by 产品编码,产品名称,规格,型号,材质,等级,颜色,分公司,供应商 "
        "union all select 1 from v_jxc_xs where 报表日期>='2021-06-01' and 报表日期<'2021-07-01' group by 产品编码,产品名称,规格,材质,等级,颜色,销售部门,供应商"));
    const qint64 subtotals = conn.scalar(QStringLiteral("select count(*) from qm_jxc where 报表日期='2021-06-30' and 行类<>0")).toLongLong();
    const double literal = scans + perRow * double(movements + carried + subtotals + rows);
    state.counters["literal_s"] = literal;
    state.counters["literal_scans_s"] = scans;
    state.counters["literal_rows"] = double(movements + carried + subtotals + rows);
}

void month_view(benchmark::State &state, Where where)
{
    db::Connection &conn = statement_set(where);
    const QDate may(2021, 5, 1);
    bench::versus_bare(
        state, [&] { return statements::statement_month(conn, Table::Current, may).rows.size(); },
        [&] {
            return bench::bare_rows(conn, QStringLiteral("select 物资名称,规格,材质,等级,颜色,分公司,年初数,期初数,本期进货数,"
                                                         "累计进货数,本期销售数,累计销售数,调整数,累计调整数,加工数,累计加工数,"
                                                         "库存数,供货单位名称 from qm_jxc where 报表日期>='2021-05-01' and "
                                                         "报表日期<'2021-06-01' order by 流水号"));
        });
}

// The supplier window's month: every row with a supplier but the total row.
void supplier_view(benchmark::State &state, Where where)
{
    db::Connection &conn = statement_set(where);
    bench::versus_bare(
        state, [&] { return statements::supplier_statement(conn, Table::Current, QDate(2021, 5, 1)).rows.size(); },
        [&] {
            return bench::bare_rows(conn, QStringLiteral("select 供货单位名称,物资名称,规格,材质,等级,颜色,分公司,年初数,期初数,"
                                                         "本期进货数,累计进货数,本期销售数,累计销售数,调整数,累计调整数,加工数,"
                                                         "累计加工数,库存数 from qm_jxc where 报表日期>='2021-05-01' and "
                                                         "报表日期<'2021-06-01' and 供货单位名称<>'' and 行类<>3 "
                                                         "order by 供货单位名称,物资名称,规格,流水号"));
        });
}

void BM_StatementGeneration(benchmark::State &state)
{
    generation(state, Where::File);
}

void BM_StatementMonthView(benchmark::State &state)
{
    month_view(state, Where::File);
}

void BM_SupplierStatementMonth(benchmark::State &state)
{
    supplier_view(state, Where::File);
}

void BM_StatementGenerationServer(benchmark::State &state)
{
    generation(state, Where::Server);
}

void BM_StatementMonthViewServer(benchmark::State &state)
{
    month_view(state, Where::Server);
}

void BM_SupplierStatementMonthServer(benchmark::State &state)
{
    supplier_view(state, Where::Server);
}

void timing(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

BENCHMARK(BM_StatementGeneration)->Apply(timing);
BENCHMARK(BM_StatementMonthView)->Apply(timing);
BENCHMARK(BM_SupplierStatementMonth)->Apply(timing);

// Registered only with a server to run on: without one they are simply absent.
const bool statementsOnServer = [] {
    if (bench::server_url().isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_StatementGenerationServer", BM_StatementGenerationServer)->Apply(timing);
    benchmark::RegisterBenchmark("BM_StatementMonthViewServer", BM_StatementMonthViewServer)->Apply(timing);
    benchmark::RegisterBenchmark("BM_SupplierStatementMonthServer", BM_SupplierStatementMonthServer)->Apply(timing);
    return true;
}();

} // namespace
