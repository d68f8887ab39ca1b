// The profit analyses at 200,000 sales lines over two years, 2,000 customers
// and 800 suppliers: a year's customer and supplier ranking, a month's
// department assessment, a month's re-cost and the margin tool's cost run,
// each next to the same work done bare (written here, never copied from the
// engine). The rankings also time the literal per-counterparty fill (one summing SELECT per counterparty over trimmed names and the
// year of each date) on the first 20 counterparties and report its estimate
// for all of them, literal_s.
#include "datagen.h"
#include "measure.h"

#include "analysis/profit.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "purchasing/costassignment.h"
#include "shell/appstate.h"

#include <QDate>
#include <QSqlQuery>
#include <chrono>
#include <memory>

namespace {

// Row count of the sales table. sales_lines() spreads the row numbers 0 to 199,999 over 730 days,
// so raising it makes the days fuller and not the span longer.
constexpr int kLines = 200000;
constexpr int kCustomers = 2000;
constexpr int kSuppliers = 800;
constexpr int kCards = 20000;
// Must not exceed the number of counterparties, since the sample asks for the names numbered 0 to
// 19 and is then scaled up.
constexpr int kLiteralSample = 20;
// A day inside the year being ranked. The bare side writes the same day as a literal,
// '2003-06-15', so the two have to change together.
const QDate kPicked(2003, 6, 15);

// An account set of the sales lines, made for each benchmark.
std::unique_ptr<bench::BenchAccountSet> sales_lines()
{
    // The set comes first because its constructor opens the main connection used below. The caller
    // has to hold the returned pointer for the whole benchmark: the destructor resets the
    // application, and with it that connection.
    auto set = std::make_unique<bench::BenchAccountSet>();
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    // Counts i from 0 up to the bound limit less one. Its mark is the first in each statement
    // built on it, so each parameter list below starts with the number of rows.
    const QString numbers = QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) ");
    conn.execute(numbers + QStringLiteral("insert into t_yhda (用户名称, 用户编码, 性质) select '客户' || i, printf('0001%06d', i), '外' from n"),
                 {kCustomers});
    conn.execute(numbers + QStringLiteral("insert into t_yhda (用户名称, 用户编码, 性质) select '供应商' || i, printf('0002%06d', i), '上' from n"),
                 {kSuppliers});
    conn.execute(numbers + QStringLiteral("insert into t_jgsz (机构编码, 机构名称) select printf('00%02d', i), '部门' || i from n"), {10});
    conn.execute(numbers + QStringLiteral("insert into t_rybm (人员名称, login) select '业务员' || i, 'y' || i from n"), {20});
    // Card K7 comes from 供应商7 at price 2007. Both price and supplier follow from the card number,
    // which makes a re-costed line easy to check by hand.
    conn.execute(numbers + QStringLiteral("insert into c_jh (进货号, 供应商, 估计进价) select 'K' || i, '供应商' || (i % ?), 2000 + i % 1000 from n"),
                 {kCards, kSuppliers});
    // 274 lines a day over 2002 and 2003; one in ten unconfirmed, one in 500 to a walk-in customer, one in
    // 1000 on a card that is not there.
    conn.execute(numbers + QStringLiteral(
                     "insert into c_xs (销售调单, 销售调拨单号, 分录id, 购货单位, 进货单号, 销售部门, 业务员, 开单日期, 报表日期, "
                     "产品名称, 规格, 材质, 调拨数量, 实发数量, 总金额, 运费, 吊费) "
                     "select 'X' || i, printf('X0001%09d', i / 4), i % 4, "
                     "case when i % 500 = 0 then '散户' else '客户' || (i % ?) end, "
                     "case when i % 1000 = 7 then 'KX' else 'K' || (i * 7 % ?) end, '部门' || (i % 10), '业务员' || (i % 20), "
                     "date('2002-01-01', '+' || (i * 730 / ?) || ' days'), "
                     "case when i % 10 = 0 then null else date('2002-01-02', '+' || (i * 730 / ?) || ' days') end, "
                     "'螺纹钢', '20', 'HRB335', 1 + i % 20, case when i % 10 = 0 then null else 1 + i % 20 end, "
                     "(1 + i % 20) * 3100, i % 50, i % 7 from n"),
                 {kLines, kCustomers, kCards, kLines, kLines});
    // All rows go in under one commit, so no benchmark starts on half a fixture.
    tx.commit();
    return set;
}

// Runs a statement through the driver alone; the rows it changed.
qsizetype run_bare(QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    q.prepare(sql);
    // Binding is by position: the list has to follow the order of the question marks in the text.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    q.exec();
    return q.numRowsAffected();
}

// A half-open range: the end day itself is left out. The dates are ISO text, so comparing the
// strings compares the days.
const QString kYearFrom = QStringLiteral("2003-01-01"), kYearEnd = QStringLiteral("2004-01-01");

// The lines a condition selects re-costed in one statement, bare; the rows changed.
qsizetype bare_recost(QSqlDatabase &db, const QString &where, const QVariantList &params = {})
{
    return run_bare(db,
                    QStringLiteral("update c_xs set 成本价 = (select 估计进价 from c_jh where 进货号 = c_xs.进货单号), "
                                   "成本金额 = (select 估计进价 from c_jh where 进货号 = c_xs.进货单号) * coalesce(实发数量, 调拨数量) "
                                   "where (")
                        + where + QStringLiteral(") and exists (select 1 from c_jh where 进货号 = c_xs.进货单号)"),
                    params);
}

// The literal per-counterparty fill, on the first counterparties: seconds per counterparty.
double literal_seconds_each(db::Connection &conn, const QString &partnerColumn, const QString &prefix)
{
    // The clock covers the whole sample and the division gives the mean for one counterparty. The
    // names are the prefix plus 0 to 19, as sales_lines() writes them.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kLiteralSample; ++i)
        conn.scalar(QStringLiteral("select sum(总金额) as xzje,sum(成本金额+运费+吊费) as yzje from v_xs_cbfx where  trim(%1)=? "
                                   "and datepart('yyyy',开单日期)=?")
                        .arg(partnerColumn),
                    {QVariant(prefix + QString::number(i)), QVariant(2003)});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kLiteralSample;
}

void ranking(benchmark::State &state, analysis::Key partner)
{
    // Held in a named variable although it is not read again: dropping it would close the set
    // under conn and db.
    const auto set = sales_lines();
    db::Connection &conn = shell::app().mainConnection();
    // A handle on the same connection, so the bare statements work on the very rows the engine has
    // just handled.
    QSqlDatabase db = conn.database();
    const bool customers = partner == analysis::Key::Customer;
    const QString table = customers ? QStringLiteral("qm_xsfx") : QStringLiteral("qm_xsfx_gys");
    const QString column = customers ? QStringLiteral("购货单位") : QStringLiteral("供应商");
    bench::versus_bare(
        state,
        [&] {
            // The engine's side reports a failed build as a skipped benchmark, so a refused run
            // cannot pass for a fast one.
            const analysis::BuildResult r = analysis::build_ranking(conn, partner, kPicked, analysis::LineDate::Billing);
            if (!r.outcome.ok())
                state.SkipWithError(r.outcome.dbWords.toStdString().c_str());
            return qsizetype(r.rows);
        },
        [&] {
            db.transaction();
            // The year's rows are cleared first, so each round inserts into the same state and
            // repeated rounds do not pile up rows.
            run_bare(db, QStringLiteral("delete from %1 where rq >= ? and rq < ?").arg(table), {kYearFrom, kYearEnd});
            // Costs are refreshed before the summing below, since the ranking adds up the 成本金额
            // this statement writes.
            bare_recost(db, QStringLiteral("开单日期 >= ? and 开单日期 < ?"), {kYearFrom, kYearEnd});
            // The partner list is filtered by kind, 外 for customers and 上 for suppliers, just as
            // sales_lines() files them. Walk-in lines drop out here because 散户 is not in t_yhda.
            // The returned figure is the number of ranking rows, not of sales lines.
            const qsizetype rows = run_bare(
                db,
                QStringLiteral("insert into %1 (yh, rq, xsje, xscb, ml, mll) "
                               "select %2, '2003-06-15', sum(总金额), sum(coalesce(成本金额, 0) + 运费 + 吊费), "
                               "sum(总金额) - sum(coalesce(成本金额, 0) + 运费 + 吊费), null from v_xs_cbfx "
                               "where 开单日期 >= ? and 开单日期 < ? and %2 in (select 用户名称 from t_yhda where 性质 = ?) "
                               "group by %2 having count(总金额) > 0")
                    .arg(table, column),
                {kYearFrom, kYearEnd, customers ? QStringLiteral("外") : QStringLiteral("上")});
            db.commit();
            return rows;
        });
    // Runs after the comparison and outside its timing. It goes one counterparty at a time, so the
    // total is an estimate: at 0.01 s each, 2,000 customers would make 20 s.
    const double each = literal_seconds_each(conn, column, customers ? QStringLiteral("客户") : QStringLiteral("供应商"));
    state.counters["literal_s"] = each * (customers ? kCustomers : kSuppliers);
}

void BM_RankingCustomersYear(benchmark::State &state)
{
    ranking(state, analysis::Key::Customer);
}

void BM_RankingSuppliersYear(benchmark::State &state)
{
    ranking(state, analysis::Key::Supplier);
}

// A month's department assessment by billing date.
void BM_DepartmentAssessmentMonth(benchmark::State &state)
{
    const auto set = sales_lines();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    // The engine gets the month's first and last day, while the bare side writes the same month as
    // from 06-01 up to but not including 07-01.
    const analysis::Period june{QDate(2003, 6, 1), QDate(2003, 6, 30)};
    bench::versus_bare(
        state,
        [&] {
            const analysis::BuildResult r =
                analysis::build_assessment(conn, analysis::Key::Department, june, analysis::LineDate::Billing);
            if (!r.outcome.ok())
                state.SkipWithError(r.outcome.dbWords.toStdString().c_str());
            return qsizetype(r.rows);
        },
        [&] {
            db.transaction();
            // The whole table is emptied and not one month of it, as the rows inserted below carry
            // no date to tell months apart.
            run_bare(db, QStringLiteral("delete from qm_xskh_bm"), {});
            bare_recost(db, QStringLiteral("开单日期 >= '2003-06-01' and 开单日期 < '2003-07-01'"));
            const qsizetype rows = run_bare(
                db,
                QStringLiteral("insert into qm_xskh_bm (bm, xsje, xscb, ml, mll) "
                               "select 销售部门, sum(总金额), sum(coalesce(成本金额, 0) + 运费 + 吊费), 0, null from v_xs_cbfx "
                               "where 开单日期 >= ? and 开单日期 < ? and 销售部门 in (select 机构名称 from t_jgsz) "
                               "group by 销售部门"),
                {QStringLiteral("2003-06-01"), QStringLiteral("2003-07-01")});
            db.commit();
            return rows;
        });
    const double each = literal_seconds_each(conn, QStringLiteral("销售部门"), QStringLiteral("部门"));
    // Ten is the number of departments sales_lines() files in t_jgsz; the two must change
    // together.
    state.counters["literal_s"] = each * 10;
}

// A month's lines re-costed as the yearly statistics re-cost them.
void BM_MonthReCost(benchmark::State &state)
{
    const auto set = sales_lines();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    bench::versus_bare(
        state,
        [&] {
            // The transaction is opened and committed here, around the cost run, and the commit is
            // part of the timed work, as it is on the bare side.
            db::Transaction tx(conn);
            const purchasing::CostRun r = purchasing::cbcl_period(conn, purchasing::CostDate::Confirmation,
                                                                  {{QDate(2003, 6, 1), QDate(2003, 6, 30)}});
            tx.commit();
            return qsizetype(r.assigned);
        },
        [&] {
            db.transaction();
            // Picks by confirmation date. A line not yet confirmed has a null there, which meets
            // neither comparison, so it is left alone.
            const qsizetype rows = bare_recost(db, QStringLiteral("报表日期 >= '2003-06-01' and 报表日期 < '2003-07-01'"));
            db.commit();
            return rows;
        });
}

// The margin tool's cost run: June of both years, line by line with its progress.
void BM_MarginToolCostRun(benchmark::State &state)
{
    const auto set = sales_lines();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    bench::versus_bare(
        state,
        [&] {
            // The month is given without a year, hence the two Junes on the bare side. The
            // progress callback does nothing, so the time is that of the run and not of a display.
            const analysis::BuildResult r = analysis::recost_billing_month(conn, 6, [](int, int) {});
            return qsizetype(r.rows);
        },
        [&] {
            db.transaction();
            const qsizetype rows = bare_recost(db, QStringLiteral("(开单日期 >= '2002-06-01' and 开单日期 < '2002-07-01') "
                                                                  "or (开单日期 >= '2003-06-01' and 开单日期 < '2003-07-01')"));
            db.commit();
            return rows;
        });
}

void timing(benchmark::internal::Benchmark *b)
{
    // With manual time the library counts what a benchmark reports for each iteration, so building
    // the fixture does not use up the half second.
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
}

BENCHMARK(BM_RankingCustomersYear)->Apply(timing);
BENCHMARK(BM_RankingSuppliersYear)->Apply(timing);
BENCHMARK(BM_DepartmentAssessmentMonth)->Apply(timing);
BENCHMARK(BM_MonthReCost)->Apply(timing);
BENCHMARK(BM_MarginToolCostRun)->Apply(timing);

} // namespace
