/*
 * Works out what stock costs while it lies in the warehouse: interest on its value and a storage
 * charge per day. A run for open stock or for one month's sales checks the typed rate, then
 * replaces its rows in a work table within one transaction, and the matching rows function reads
 * them back for display. assign_storage() is a later step on the same tables: it needs the days a
 * run has stored, and a new run replaces the rows it filled. Dates that give no day count abort
 * the run by an exception.
 */
#include "inventory/holdingcosts.h"

#include "inventory/closing.h"
#include "inventory/texts.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "purchasing/costassignment.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

#include <optional>
#include <stdexcept>

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Shared by both interest runs and the storage step, so a failure in one of them shows the same
// message.
shell::WriteFailure holding_failure()
{
    return {.text = u(kInterestFailed), .title = u(kTitleSystem), .icon = platform::Icon::Information};
}

// The typed rate, or nothing for an empty box (refused) or one out of range.
std::optional<db::Outcome> rate_refusal(const QString &typed, double &rate)
{
    // Checked on the trimmed text before conversion, so that a box of blanks is refused and not
    // charged at some converted number.
    if (typed.trimmed().isEmpty())
        return db::Outcome::refused(u(kRateMissing), u(kTitleSystem));
    rate = common::leading_number(typed.trimmed());
    // rate is already set at this point; callers must use it only when nothing is returned.
    if (const QString tooBig = common::out_of_range_text({{QStringLiteral("利率"), rate}}); !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    return std::nullopt;
}

// A receipt or confirmation date that is no date gives no day count; the run
// stops rather than show rows without interest.
void require_days(db::Connection &conn, const QString &table, const QString &where = {}, const QVariantList &params = {})
{
    // The extra condition is appended after an existing where, so it has to begin with " and ". It
    // limits the check to the rows of the current run.
    if (conn.scalar(QStringLiteral("select count(*) from %1 where ts is null").arg(table) + where, params).toInt() > 0)
        throw std::runtime_error("a receipt or confirmation date is not a date");
}

QString table_of(HoldingTable t)
{
    // The table name is put into the SQL text, which is why it comes from this fixed pair.
    return t == HoldingTable::Stock ? QStringLiteral("qm_kclx_fx") : QStringLiteral("qm_kcxslx_fx");
}

} // namespace

db::Outcome run_stock_interest(db::Connection &conn, const QDate &asOf, const QString &rateTyped)
{
    double rate = 0;
    if (auto refused = rate_refusal(rateTyped, rate))
        return *refused;
    const QString day = common::iso_date(asOf);
    return shell::run_write(conn, holding_failure(), [&] {
        // Locked before the delete, so that the whole replacement happens under the lock.
        db::dialect::lock_work_table(conn, QStringLiteral("qm_kclx_fx"));
        conn.execute(QStringLiteral("delete from qm_kclx_fx"));
        // The rate multiplies a double, so the server reads its parameter as one.
        const QString days = db::dialect::days_between(conn.backend(), QStringLiteral("入库日期"), QStringLiteral("?"));
        // The day expression contains a placeholder of its own and is inserted twice, so the
        // parameters follow the text: end date, date for the days, rate shown, rate for the
        // interest, date again. An amount of 10000 held 30 days at 0.0002 costs 10000 * 0.0002 *
        // 30 = 60.
        const int rows = conn.execute(
            QStringLiteral("insert into qm_kclx_fx (jhh, ck, cd, cpmc, gg, ys, rkrq, dqrq, ts, lv, kc, kcje, lxcb, bm) "
                           "select trim(进货号), trim(仓库), trim(产地), trim(产品名称), trim(规格), trim(颜色), 入库日期, ?, "
                           "%1, ?, coalesce(当前库存, 0), coalesce(估计进价, 0) * coalesce(当前库存, 0), "
                           "coalesce(估计进价, 0) * coalesce(当前库存, 0) * ? * %1, trim(分公司) "
                           // In card order, so that the ids (the list's tie-breaker) do not follow the plan.
                           "from c_jh where 标记 = 0 and 入库日期 is not null and 入库日期 <> '' order by 进货号")
                .arg(days),
            {day, day, rate, rate, day});
        // Comes after the insert because the server's own day calculation is the test; the
        // exception then undoes the delete as well.
        require_days(conn, QStringLiteral("qm_kclx_fx"));
        return db::Outcome::done().with(rows);
    });
}

// Shortest held first. The storage columns show what assign_storage() last wrote since the run.
db::QueryRows stock_interest_rows(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select jhh as 进货号, ck as 仓库, cd as 产地, cpmc as 产品名称, gg as 规格, ys as 颜色, "
                                               "ts as 天数, lv as 利率, kc as 库存, kcje as 库存金额, lxcb as 利息成本, bm as 部门, "
                                               "ccf as 仓储费率, ccfy as 仓储金额 from qm_kclx_fx order by ts, id"));
}

db::Outcome run_sold_interest(db::Connection &conn, int year, int month, const QString &rateTyped)
{
    double rate = 0;
    if (auto refused = rate_refusal(rateTyped, rate))
        return *refused;
    const MonthRange m = month_range(year, month);
    const QDate first(year, month, 1);
    return shell::run_write(conn, holding_failure(), [&] {
        db::dialect::lock_work_table(conn, QStringLiteral("qm_kcxslx_fx"));
        // Removes this month only, unlike the stock run, which empties its table. The insert below
        // uses the same date range, so repeating a month does not double its rows.
        conn.execute(QStringLiteral("delete from qm_kcxslx_fx where bbrq >= ? and bbrq < ?"), {m.first, m.next});
        // The lines about to be charged carry the cost of their card now.
        purchasing::cbcl_period(conn, purchasing::CostDate::Confirmation, {{first, first.addMonths(1).addDays(-1)}});
        // The + 1 counts both end days: received on the 3rd and confirmed on the 5th is 2 + 1 = 3
        // days. The inner join drops lines whose card does not exist.
        const int rows = conn.execute(
            QStringLiteral("insert into qm_kcxslx_fx (xsdh, jhh, ck, cd, cpmc, gg, ys, rkrq, bbrq, ts, lv, kc, kcje, bm) "
                           "select trim(c_xs.销售调单), trim(c_jh.进货号), trim(c_jh.仓库), trim(c_jh.产地), trim(c_jh.产品名称), "
                           "trim(c_jh.规格), trim(c_jh.颜色), c_jh.入库日期, c_xs.报表日期, "
                           "%1 + 1, ?, coalesce(c_xs.实发数量, 0), coalesce(c_xs.成本金额, 0), trim(c_xs.销售部门) "
                           "from c_xs join c_jh on c_jh.进货号 = c_xs.进货单号 "
                           "where c_xs.报表日期 >= ? and c_xs.报表日期 < ? "
                           // In line order, so that the ids (the list's tie-breaker) do not follow the join's plan.
                           "order by c_xs.报表日期, c_xs.流水号")
                .arg(db::dialect::days_between(conn.backend(), QStringLiteral("c_jh.入库日期"), QStringLiteral("c_xs.报表日期"))),
            {rate, m.first, m.next});
        require_days(conn, QStringLiteral("qm_kcxslx_fx"), QStringLiteral(" and bbrq >= ? and bbrq < ?"), {m.first, m.next});
        // Uses the days and cost just stored, so the interest agrees with the columns beside it:
        // 0.0002 * 3 days * 5000 = 3.
        conn.execute(QStringLiteral("update qm_kcxslx_fx set lxcb = lv * ts * kcje where bbrq >= ? and bbrq < ?"),
                     {m.first, m.next});
        return db::Outcome::done().with(rows);
    });
}

db::QueryRows sold_interest_rows(db::Connection &conn, int year, int month)
{
    // Month 0 runs from 1 January to before 1 January of the next year; both cases give a
    // half-open range.
    const MonthRange m = month == 0 ? MonthRange{common::iso_date(QDate(year, 1, 1)), common::iso_date(QDate(year + 1, 1, 1))}
                                    : month_range(year, month);
    return db::query_rows(conn,
                          QStringLiteral("select xsdh as 调拨单号, jhh as 进货号, ck as 仓库, cd as 产地, cpmc as 产品名称, gg as 规格, "
                                         "ys as 颜色, ts as 天数, lv as 利率, kc as 销售, kcje as 销售成本金额, lxcb as 利息成本, "
                                         "bm as 部门, ccf as 仓储费率, ccfy as 仓储费用 from qm_kcxslx_fx "
                                         "where bbrq >= ? and bbrq < ? order by ts, id"),
                          {m.first, m.next});
}

db::Outcome assign_storage(db::Connection &conn, HoldingTable which, bool assignRates)
{
    const QString table = table_of(which);
    return shell::run_write(conn, holding_failure(), [&] {
        db::dialect::lock_work_table(conn, table);
        // A warehouse without an entry in pc_fk keeps the rate its rows already have; the exists
        // condition prevents it from being overwritten with null.
        if (assignRates)
            conn.execute(QStringLiteral("update %1 set ccf = (select coalesce(f.ccf, 0) from pc_fk f where f.分库名称 = %1.ck "
                                        "order by f.id desc limit 1) "
                                        "where exists (select 1 from pc_fk f where f.分库名称 = %1.ck)")
                             .arg(table));
        // Runs after the rates are set and covers the whole table, for sold goods every month in
        // it. 30 days at 0.5 give 15; a row without a rate gets no charge, as null times days is
        // null.
        conn.execute(QStringLiteral("update %1 set ccfy = ts * ccf").arg(table));
        return db::Outcome::done();
    });
}

} // namespace inventory
