// Purchase and sales reports at 3,000 customers, 300 suppliers, 200,000
// stock cards and 1,000,000 sales lines: the month builds, the yearly
// product totals and one day of the daily report, each through the engine
// the window calls, next to the same rows written by bare statements, and
// the literal row-by-row loop (one query per counterparty or
// product, one append per row), timed in the same run on a stated subset
// of the counterparties or products and extrapolated to all of them.
// Run with --benchmark_filter=Report.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "reports/monthlists.h"
#include "reports/products.h"
#include "reports/salesreports.h"

#include <QSqlError>
#include <QSqlQuery>

#include <chrono>

namespace {

using namespace reports;

// Handed to reports_account_set by report_set, so every benchmark here asks for a set of the same
// size.
constexpr int kSalesLines = 1000000;
// Only the month and year matter to the literal loops; the engine and the bare statements get
// their limits from month_of or year_of.
const QDate kMonth(2021, 6, 1);  // 30,000 lines billed, as many confirmed
const QDate kDay(2021, 6, 15);   // 1,000 lines billed

db::Connection &report_set()
{
    return bench::reports_account_set(kSalesLines);
}

// Prepares, binds by position in the order of the question marks, and runs; a failure at either
// step throws with the driver's words, so a broken statement cannot pass for a fast one. The
// returned query stands before its first row, so callers must call next() before value(). Outside
// an explicit begin, each writing call is its own commit.
QSqlQuery exec(db::Connection &conn, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(conn.database());
    if (!q.prepare(sql))
        throw db::Error(QStringLiteral("bare reports"), q.lastError().text());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw db::Error(QStringLiteral("bare reports"), q.lastError().text());
    return q;
}

// Goes through the connection's scalar rather than the bare exec, and serves to give the engine's
// and the bare side a comparable row count.
qsizetype count(db::Connection &conn, const QString &sql, const QVariantList &values = {})
{
    return conn.scalar(sql, values).toLongLong();
}

// The steady clock never runs backwards, so a change of the system time during a long run does not
// distort the result.
double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The literal loop: every counterparty of the kind, its lines of the
// month by datepart of the trimmed date, one append (its own commit) per
// line. Timed on the first `subset` counterparties; returns the seconds
// extrapolated to all of them.
double literal_month_build(benchmark::State &state, db::Connection &conn, Side side, bool statement, int subset)
{
    const bool purchase = side == Side::Purchase;
    // The kind of counterparty in t_yhda: 上 for the purchase side, 外 for the sales side. The bare
    // insert in month_build filters on the same two values.
    const QString kind = purchase ? QStringLiteral("上") : QStringLiteral("外");
    QSqlQuery names = exec(conn, QStringLiteral("select 用户名称 from t_yhda where trim(性质)=?"), {kind});
    QStringList all;
    while (names.next())
        all << names.value(0).toString().trimmed();
    // Side and statement together pick the target: a sales list goes to qm_month_xs, a sales
    // statement to qm_month_xs_. The date column below is picked by the same two flags, and
    // month_build repeats both choices, so a change here has to be made there too or the timings
    // compare different work.
    const QString table = purchase ? (statement ? QStringLiteral("qm_month_jh_") : QStringLiteral("qm_month_jh"))
                                   : (statement ? QStringLiteral("qm_month_xs_") : QStringLiteral("qm_month_xs"));
    const QString date = purchase ? (statement ? QStringLiteral("入库日期") : QStringLiteral("输入日期"))
                                  : (statement ? QStringLiteral("报表日期") : QStringLiteral("开单日期"));
    // One arg call fills every %1, so the selected date is also the one filtered on. The aliases
    // zzje, xzje and yzje give both sides the same names for two quantities and the amount. Trim
    // and datepart around the columns mean the conditions are worked out from each row's value,
    // not compared as a plain date range.
    const QString lines =
        purchase ? QStringLiteral("select 进货号,进货方式,供应商,%1,产品名称,规格,材质,分公司,数量 as zzje,入库数量 as xzje,"
                                  "入库金额 as yzje,估计进价 from c_jh where trim(供应商)=? and datepart('m',trim(%1))=? "
                                  "and datepart('yyyy',trim(%1))=?")
                       .arg(date)
                 : QStringLiteral("select 销售调拨单号,购货单位,%1,产品名称,规格,材质,销售部门,调拨数量 as zzje,实发数量 as xzje,"
                                  "总金额 as yzje,销售价格 from c_xs where trim(购货单位)=? and datepart('m',trim(%1))=? "
                                  "and datepart('yyyy',trim(%1))=?")
                       .arg(date);
    const QString append = QStringLiteral("insert into %1 (%2, rq, cpmc, sl, %3, je, bm) values (?, ?, ?, ?, ?, ?, ?)")
                               .arg(table, purchase ? QStringLiteral("gys") : QStringLiteral("yh"),
                                    purchase ? QStringLiteral("sssl") : QStringLiteral("sfsl"));
    // The names were read and the texts built before this point; the clock covers the delete and
    // the loop over the subset.
    const auto t0 = std::chrono::steady_clock::now();
    // Clears the month for all counterparties, although only the subset is written again. The bare
    // run later clears the same month by date range before it fills it.
    exec(conn, QStringLiteral("delete from %1 where datepart('m',trim(rq))=? and datepart('yyyy',trim(rq))=?").arg(table),
         {kMonth.month(), kMonth.year()});
    const int n = std::min<int>(subset, int(all.size()));
    for (int k = 0; k < n; ++k) {
        QSqlQuery q = exec(conn, lines, {all.at(k), kMonth.month(), kMonth.year()});
        while (q.next())
            exec(conn, append,
                 {q.value(1), q.value(2), QVariant(q.value(0).toString() + QLatin1Char('/') + q.value(3).toString()), q.value(QStringLiteral("zzje")),
                  q.value(QStringLiteral("xzje")), q.value(QStringLiteral("yzje")), q.value(purchase ? 7 : 6)});
    }
    const double s = seconds_since(t0);
    state.counters["literal_subset"] = n;
    // Scales by the share of counterparties done: 15 of 3,000 in 2 s give 2 * 3000 / 15 = 400 s.
    // An empty list returns 0, since n would then be 0 as well.
    return all.isEmpty() ? 0 : s * double(all.size()) / double(n);
}

// Expects engine_s to hold the seconds summed over all iterations and replaces them with the mean,
// so it must be called once, after the measured loop and after that counter is set. A sum of 1.5 s
// over 3 iterations becomes 0.5 s, and a literal time of 400 s then gives a ratio of 800. Without
// iterations or engine time the ratio is 0 rather than a division by zero.
void report_counters(benchmark::State &state, double literalSeconds)
{
    state.counters["literal_s"] = literalSeconds;
    const double engine = state.iterations() > 0 ? state.counters["engine_s"].value / double(state.iterations()) : 0;
    state.counters["engine_s"] = engine;
    state.counters["literal_ratio"] = engine > 0 ? literalSeconds / engine : 0;
}

// The engine's build and a bare INSERT … SELECT of the same rows.
void month_build(benchmark::State &state, Side side, bool statement, int literalSubset)
{
    db::Connection &conn = report_set();
    const bool purchase = side == Side::Purchase;
    // Runs ahead of the measured part and writes to the same table as the engine and the bare
    // insert, so its time does not enter theirs.
    const double literal = literal_month_build(state, conn, side, statement, literalSubset);
    // Every statement here takes r.from in and leaves r.to out, so a date column is compared as it
    // stands, without datepart.
    const DateRange r = month_of(kMonth);
    const QString table = purchase ? (statement ? QStringLiteral("qm_month_jh_") : QStringLiteral("qm_month_jh"))
                                   : (statement ? QStringLiteral("qm_month_xs_") : QStringLiteral("qm_month_xs"));
    const QString date = purchase ? (statement ? QStringLiteral("入库日期") : QStringLiteral("输入日期"))
                                  : (statement ? QStringLiteral("报表日期") : QStringLiteral("开单日期"));
    // The text already holds its where, so whatever follows it must start with "and". The join
    // keeps only lines whose counterparty exists under exactly that name and is of the right kind;
    // names are not trimmed here, unlike in the literal loop.
    const QString source = purchase ? QStringLiteral("c_jh x join t_yhda y on y.用户名称=x.供应商 where y.性质='上'")
                                    : QStringLiteral("c_xs x join t_yhda y on y.用户名称=x.购货单位 where y.性质='外'");
    const QString bareInsert =
        purchase ? QStringLiteral("insert into %1 (gys, rq, cpmc, sl, sssl, je, bm) select x.供应商, x.%2, x.进货号, x.数量, "
                                  "coalesce(x.入库数量, 0), x.入库金额, x.分公司 from %3 and x.%2>=? and x.%2<?%4")
                       .arg(table, date, source,
                            statement ? QStringLiteral(" and x.进货方式<>'移库' and x.进货方式<>'开平'") : QString())
                 : QStringLiteral("insert into %1 (yh, rq, cpmc, sl, sfsl, je, bm) select x.购货单位, x.%2, x.销售调拨单号, "
                                  "x.调拨数量, coalesce(x.实发数量, 0), x.总金额, x.销售部门 from %3 and x.%2>=? and x.%2<?")
                       .arg(table, date, source);
    // Kept outside the lambda so that it adds up over the iterations; report_counters turns the
    // sum into a mean.
    double engineSeconds = 0;
    bench::versus_bare(
        state,
        [&] {
            const auto t0 = std::chrono::steady_clock::now();
            const db::Outcome o = statement ? rebuild_month_statement(conn, side, kMonth) : rebuild_month_list(conn, side, kMonth);
            // Taken before the outcome is checked and the rows are counted, so engine_s holds the
            // rebuild alone.
            engineSeconds += seconds_since(t0);
            if (!o.ok())
                throw db::Error(o.text, o.dbWords);
            return count(conn, QStringLiteral("select count(*) as n from %1 where rq>=? and rq<?").arg(table), {r.from, r.to});
        },
        [&] {
            // One transaction holds the delete and the insert, so there is a single commit where
            // the literal loop pays for one per line. The row count is taken from the insert, so
            // deleted rows are not in it.
            exec(conn, QStringLiteral("begin"));
            exec(conn, QStringLiteral("delete from %1 where rq>=? and rq<?").arg(table), {r.from, r.to});
            const qsizetype rows = exec(conn, bareInsert, {r.from, r.to}).numRowsAffected();
            exec(conn, QStringLiteral("commit"));
            return rows;
        });
    state.counters["engine_s"] = engineSeconds;
    report_counters(state, literal);
}

// The subset of 15 is a different share on each side: of 3,000 customers it scales by 200, of 300
// suppliers by 20, so the sales figure rests more heavily on its sample.
void BM_ReportSalesMonthBuild(benchmark::State &state)
{
    month_build(state, Side::Sales, false, 15);
}

void BM_ReportPurchaseMonthBuild(benchmark::State &state)
{
    month_build(state, Side::Purchase, false, 15);
}

void BM_ReportSalesStatementBuild(benchmark::State &state)
{
    month_build(state, Side::Sales, true, 15);
}

void BM_ReportYearlyProductTotals(benchmark::State &state)
{
    db::Connection &conn = report_set();
    const DateRange y = year_of(kMonth);
    // The literal loop: one sum per pc_cp row over the trimmed names and the
    // year's datepart, each row written back at once; on the first rows.
    QStringList names, codes;
    // The product list is read to its end before the first update, so no read of pc_cp is still
    // open while its rows are being changed. Names and codes stay paired by index.
    for (QSqlQuery q = exec(conn, QStringLiteral("select 名称, 编码 from pc_cp")); q.next();) {
        names << q.value(0).toString();
        codes << q.value(1).toString();
    }
    const int subset = 4;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < subset && k < names.size(); ++k) {
        QSqlQuery sum = exec(conn, QStringLiteral("select sum(调拨数量) as xkc from c_xs where trim(产品名称)=? and "
                                                  "datepart('yyyy',开单日期)=?"),
                             {names.at(k).trimmed(), kMonth.year()});
        sum.next();
        exec(conn, QStringLiteral("update pc_cp set 销售数=? where 编码=?"), {sum.value(0).toDouble(), codes.at(k)});
    }
    // Four products in 2 s with 1,000 in the table give 2 * 1000 / 4 = 500 s.
    const double literal = seconds_since(t0) * double(names.size()) / subset;
    state.counters["literal_subset"] = subset;
    double engineSeconds = 0;
    // Both sides return the number of products with a positive total, which makes their results
    // comparable although they write the totals in different ways.
    const QString sold = QStringLiteral("select count(*) as n from pc_cp where 销售数>0");
    bench::versus_bare(
        state,
        [&] {
            const auto t1 = std::chrono::steady_clock::now();
            const db::Outcome o = refresh_product_totals(conn, kMonth);
            engineSeconds += seconds_since(t1);
            if (!o.ok())
                throw db::Error(o.text, o.dbWords);
            return count(conn, sold);
        },
        [&] {
            exec(conn, QStringLiteral("begin"));
            // The next update reaches only products that have sales in the year, so without this
            // reset a product with none would keep an earlier total.
            exec(conn, QStringLiteral("update pc_cp set 销售数=0"));
            // Sums the year's sales once per name and joins the result to pc_cp, where the literal
            // loop goes through the sales again for each product.
            exec(conn, QStringLiteral("update pc_cp set 销售数=s.q from (select 产品名称 as p, sum(调拨数量) as q from c_xs "
                                      "where 开单日期>=? and 开单日期<? group by 产品名称) s where s.p=pc_cp.名称"),
                 {y.from, y.to});
            exec(conn, QStringLiteral("commit"));
            return count(conn, sold);
        });
    state.counters["engine_s"] = engineSeconds;
    report_counters(state, literal);
}

void BM_ReportDailySales(benchmark::State &state)
{
    db::Connection &conn = report_set();
    const QString d = kDay.toString(Qt::ISODate);
    // The same day as first and last; the bare statements use it as a range that takes in r.from
    // and leaves out r.to.
    const DateRange r = days(kDay, kDay);
    // The literal generation, whole: the day's lines by the trimmed date,
    // one append (its own commit) each, then the grouped subtotals and the total.
    const auto t0 = std::chrono::steady_clock::now();
    exec(conn, QStringLiteral("delete from rep_rbb where trim(kdrq)=?"), {d});
    // Each line is written to rep_rbb as it is read from c_xs, and since no transaction is open
    // every insert commits by itself.
    for (QSqlQuery q = exec(conn, QStringLiteral("select * from c_xs where trim(开单日期)=?"), {d}); q.next();)
        exec(conn, QStringLiteral("insert into rep_rbb (dbdh, cpmc, gg, cz, xsbm, zxfgs, dbsl, xsjg, zje, fkfs, gouhdw, cd, "
                                  "kdrq) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {q.value(QStringLiteral("销售调拨单号")), q.value(QStringLiteral("产品名称")), q.value(QStringLiteral("规格")), q.value(QStringLiteral("材质")), q.value(QStringLiteral("销售部门")),
              q.value(QStringLiteral("执行部门")), q.value(QStringLiteral("调拨数量")), q.value(QStringLiteral("销售价格")), q.value(QStringLiteral("总金额")), q.value(QStringLiteral("付款方式")),
              q.value(QStringLiteral("购货单位")), q.value(QStringLiteral("产地")), q.value(QStringLiteral("开单日期"))});
    // Subtotal rows go into the same table as the lines and are told apart only by the label in
    // cpmc. They carry the day in kdrq, so the delete at the start of the next run removes them
    // together with the lines.
    for (QSqlQuery q = exec(conn, QStringLiteral("select xsbm, sum(dbsl), sum(zje) from rep_rbb where trim(kdrq)=? group by xsbm"),
                            {d});
         q.next();)
        exec(conn, QStringLiteral("insert into rep_rbb (cpmc, xsbm, dbsl, zje, kdrq) values ('分公司小计：', ?, ?, ?, ?)"),
             {q.value(0), q.value(1), q.value(2), d});
    // The label has to be excluded or every amount would count twice: branches of 100 and 50 with
    // their subtotals would add up to 300 instead of 150.
    exec(conn, QStringLiteral("select sum(dbsl), sum(zje) from rep_rbb where trim(cpmc)<>'分公司小计：' and trim(kdrq)=?"), {d});
    // The whole day was generated, so this time is used as it is, with no scaling and no
    // literal_subset counter.
    const double literal = seconds_since(t0);
    double engineSeconds = 0;
    bench::versus_bare(
        state,
        [&] {
            const auto t1 = std::chrono::steady_clock::now();
            const db::Outcome o = generate_daily_report(conn, kDay);
            engineSeconds += seconds_since(t1);
            if (!o.ok())
                throw db::Error(o.text, o.dbWords);
            return qsizetype(o.value.toInt());
        },
        [&] {
            exec(conn, QStringLiteral("begin"));
            exec(conn, QStringLiteral("delete from rep_rbb where kdrq>=? and kdrq<?"), {r.from, r.to});
            // The count returned is that of the day's lines; the subtotals inserted next are not
            // in it.
            const qsizetype rows =
                exec(conn, QStringLiteral("insert into rep_rbb (dbdh, cpmc, gg, cz, xsbm, zxfgs, dbsl, xsjg, zje, fkfs, gouhdw, "
                                          "cd, kdrq) select 销售调拨单号, 产品名称, 规格, 材质, 销售部门, 执行部门, 调拨数量, "
                                          "销售价格, 总金额, 付款方式, 购货单位, 产地, 开单日期 from c_xs where 开单日期>=? "
                                          "and 开单日期<?"),
                     {r.from, r.to})
                    .numRowsAffected();
            // Reads back the lines just inserted, so it must come after them. The delete has
            // already removed earlier subtotals, which would otherwise be summed as if they were
            // lines.
            exec(conn, QStringLiteral("insert into rep_rbb (cpmc, xsbm, dbsl, zje, kdrq) select '分公司小计：', xsbm, sum(dbsl), "
                                      "sum(zje), ? from rep_rbb where kdrq>=? and kdrq<? group by xsbm"),
                 {d, r.from, r.to});
            exec(conn, QStringLiteral("commit"));
            return rows;
        });
    state.counters["engine_s"] = engineSeconds;
    report_counters(state, literal);
}

// A page of the lines to settle (four in five lines are on no card) as
// the detail list reads it when it opens (position 0) and far down the list
// (after the row at that position); the count and totals it reads once when
// it opens are timed as totals_ms.
void BM_ReportLinesToSettlePage(benchmark::State &state)
{
    db::Connection &conn = report_set();
    const DetailRequest request = detail_request(4, {}, {});
    // Shared by the search for the start position and by the bare page, so both read the same
    // unsettled lines with the same index hint for the backend in use.
    const QString from = QStringLiteral(" from c_xs") + db::dialect::indexed_by(conn.backend(), QStringLiteral("c_xs_未结算"))
                         + QStringLiteral(" where 销售结算 is null");
    // The position is the row's keys in the list's order; the bare read goes on after its first two.
    db::ListPosition after;
    // Fetches the last row before the page: a position of 400000 reads one row at offset 399999,
    // and the page goes on after it. Position 0 leaves after empty, as does an offset beyond the
    // end, and the bare side then reads the first page. The search itself lies outside both
    // measurements.
    if (const int offset = int(state.range(0)); offset > 0) {
        const db::QueryRows at = db::query_rows(
            conn,
            QStringLiteral("select coalesce(购货单位, ''), coalesce(销售调单, ''), coalesce(销售调拨单号, ''), coalesce(分录id, 0), 流水号")
                + from
                + QStringLiteral(" order by coalesce(购货单位, ''), coalesce(销售调单, ''), coalesce(销售调拨单号, ''), "
                                 "coalesce(分录id, 0), 流水号 limit 1 offset ?"),
            {offset - 1});
        after = at.rows.value(0);
    }
    // Timed on its own and once, because the totals do not depend on the page being read.
    const auto t0 = std::chrono::steady_clock::now();
    const db::QueryRows totals = detail_totals(conn, request);
    state.counters["totals_ms"] = seconds_since(t0) * 1000;
    // The first column of the totals row is taken as the number of lines; an empty result gives 0.
    state.counters["list_rows"] = totals.rows.value(0).value(0).toDouble();
    const QString columns = QStringLiteral("select 销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 销售类别, 开单日期, "
                                           "开单人员, 业务员, 进货单号, 产品名称, 产品编码, 规格, 材质, 调拨数量, 实发数量, "
                                           "计重单位, 销售价格, 总金额");
    // Both sides read at most 500 lines. The bare one continues by comparing the pair of keys as a
    // whole: after (B, 2) come (B, 3) and (C, 1), but not (A, 9). That lets it start from the
    // position without counting off the rows before it, as an offset would.
    bench::versus_bare(
        state,
        [&] { return db::list_page(conn, detail_list(request, conn.backend()), after, 500).rows.rows.size(); },
        [&] {
            if (after.isEmpty())
                return bench::bare_rows(conn, columns + from + QStringLiteral(" order by 购货单位, 销售调单 limit 500"));
            return bench::bare_rows(conn,
                                    columns + from
                                        + QStringLiteral(" and (购货单位, 销售调单) > (?, ?) order by 购货单位, 销售调单 limit 500"),
                                    after.mid(0, 2));
        });
}

void timing(benchmark::internal::Benchmark *b)
{
    // Three iterations are fixed because the library would otherwise repeat these long builds to
    // find a count of its own; the reported time is the one handed to the state.
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

} // namespace

// The names all contain Report, which is what the filter named at the top selects by; a benchmark
// added here without it would be left out of such a run.
BENCHMARK(BM_ReportSalesMonthBuild)->Apply(timing);
BENCHMARK(BM_ReportPurchaseMonthBuild)->Apply(timing);
BENCHMARK(BM_ReportSalesStatementBuild)->Apply(timing);
BENCHMARK(BM_ReportYearlyProductTotals)->Apply(timing);
BENCHMARK(BM_ReportDailySales)->Apply(timing);
// The argument is the list position. With four in five of 1,000,000 lines unsettled, 400000 lies
// about halfway down a list of some 800,000, so the pair shows whether a page costs more far from
// the top.
BENCHMARK(BM_ReportLinesToSettlePage)->Arg(0)->Arg(400000)->Apply(timing);
