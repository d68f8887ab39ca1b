/*
 * Rebuilds the shared table rep_kcrbb from the open stock cards and reads it back as a report.
 * Generation empties the table and fills it in three layers marked by hz: 0 for detail rows, 1 for
 * a subtotal per name, 2 for the grand total. The later layers are summed from the stored detail
 * rows, so the order of the inserts matters. Reading filters on the stored date and sorts by hz
 * and id to put the layers back in reading order.
 */
#include "inventory/dailystock.h"

#include "inventory/stockvalue.h"
#include "inventory/texts.h"

#include "common/dates.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "shell/writes.h"

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// An exact sum of REAL quantities of at most four decimals; 0 for none.
QString exact_sum(const QString &expr)
{
    // The sum is taken in ten-thousandths and divided once at the end, so fractions do not pile up
    // rounding errors: 0.1 and 0.2 add as 1000 + 2000 = 3000, giving 0.3. Dividing by 10000.0
    // rather than 10000 avoids integer division.
    return QStringLiteral("coalesce(sum(%1), 0) / 10000.0").arg(units_sql(expr));
}

QString net_sum(const QString &expr, const QString &less)
{
    // Each sum has its own coalesce, since a null on either side would make the whole difference
    // null. 10.5 less 2.25 is 105000 - 22500 = 82500, giving 8.25.
    return QStringLiteral("(coalesce(sum(%1), 0) - coalesce(sum(%2), 0)) / 10000.0").arg(units_sql(expr), units_sql(less));
}

} // namespace

db::Outcome generate_daily_stock(db::Connection &conn, const QDate &day)
{
    const QString rq = common::iso_date(day);
    return shell::run_write(conn, {.text = u(kDailyFailed), .title = u(kTitlePrompt), .icon = platform::Icon::Information},
                            [&] {
        // Taken before the delete, so that two desks generating at once cannot mix their rows in
        // the one table.
        db::dialect::lock_work_table(conn, QStringLiteral("rep_kcrbb"));
        conn.execute(QStringLiteral("delete from rep_kcrbb"));
        // Grouping uses the raw columns while the stored values are trimmed. Names that differ
        // only in outer spaces therefore give separate detail rows, but they share one rep_mc and
        // so one subtotal.
        const int details = conn.execute(
            QStringLiteral("insert into rep_kcrbb (rep_mc, rep_gg, rep_cz, rep_dj, rep_ys, rep_fgs, rep_kcdd, rep_hydw, rep_cd, "
                           "rep_jh, rep_ss, rep_xs, rep_kc, rq, hz) "
                           "select trim(产品名称), trim(规格), trim(材质), trim(等级), trim(颜色), trim(分公司), trim(仓库), "
                           "trim(供应商), trim(产地), %1, %2, %3, %4, ?, 0 from c_jh "
                           "where 标记 = 0 and 入库日期 is not null and 入库日期 <> '' "
                           "group by 产品名称, 规格, 材质, 等级, 颜色, 分公司, 仓库, 供应商, 产地 "
                           // The ids give a name's rows their order: the groups', not the plan's.
                           "order by 产品名称 nulls first, 规格 nulls first, 材质 nulls first, 等级 nulls first, "
                           "颜色 nulls first, 分公司 nulls first, 仓库 nulls first, 供应商 nulls first, 产地 nulls first")
                .arg(net_sum(QStringLiteral("数量"), QStringLiteral("移库数")),
                     net_sum(QStringLiteral("入库数量"), QStringLiteral("移库数")), exact_sum(QStringLiteral("已销数量")),
                     exact_sum(QStringLiteral("当前库存"))),
            {rq});
        // An aggregate without group by returns a row even when nothing matches, so without this
        // test an empty report would still get a grand total of zeros.
        if (details > 0) {
            const QString sums = QStringLiteral("%1, %2, %3, %4")
                                     .arg(exact_sum(QStringLiteral("rep_jh")), exact_sum(QStringLiteral("rep_ss")),
                                          exact_sum(QStringLiteral("rep_xs")), exact_sum(QStringLiteral("rep_kc")));
            conn.execute(QStringLiteral("insert into rep_kcrbb (rep_mc, rep_gg, rep_jh, rep_ss, rep_xs, rep_kc, rq, hz) "
                                        "select rep_mc, ?, %1, ?, 1 from rep_kcrbb where hz = 0 group by rep_mc")
                             .arg(sums),
                         {u(kSubtotal), rq});
            // The subtotals are already in the table at this point; hz = 0 keeps them out, or each
            // quantity would count twice.
            conn.execute(QStringLiteral("insert into rep_kcrbb (rep_mc, rep_gg, rep_jh, rep_ss, rep_xs, rep_kc, rq, hz) "
                                        "select ?, ?, %1, ?, 2 from rep_kcrbb where hz = 0")
                             .arg(sums),
                         {QStringLiteral(" "), u(kGrandTotal), rq});
        }
        return db::Outcome::done().with(details);
    });
}

db::QueryRows daily_stock_report(db::Connection &conn, const QDate &day)
{
    // The case expression comes first because the total's name is a single space, which would
    // otherwise sort it among the products. Within a name, hz puts the details (0) before the
    // subtotal (1).
    return db::query_rows(
        conn,
        QStringLiteral("select rep_mc as 物资名称, rep_gg as 规格, rep_cz as 材质, rep_dj as 等级, rep_ys as 颜色, rep_fgs as 分公司, "
                       "rep_kcdd as 存放仓库, rep_hydw as 供货单位名称, rep_cd as 产地, rep_jh as 进货, rep_ss as 入库, "
                       "rep_xs as 已销, rep_kc as 库存, rq as 日期 from rep_kcrbb where rq = ? "
                       // A card without a name first, as a file sorts.
                       "order by case when hz = 2 then 1 else 0 end, rep_mc nulls first, hz, id"),
        {common::iso_date(day)});
}

} // namespace inventory
