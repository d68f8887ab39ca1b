/*
 * Writes cost prices and cost amounts into the sales lines of c_xs from the price on the stock
 * card in c_jh. One function walks the chosen lines in an updatable recordset and looks up each
 * card by itself; the other checks a whole date range with one query and then writes it with one
 * update. Both hand back a CostRun and throw db::Error on a missing price or quantity. Neither
 * opens a transaction here, so undoing lines already written is up to the caller.
 */
#include "purchasing/costassignment.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"

namespace purchasing {

CostRun cbcl(db::Connection &conn, const QString &condition, const QVariantList &params,
             const CostProgress &progress)
{
    CostRun run;
    db::Recordset lines;
    lines.open(QStringLiteral("select  进货单号,调拨数量,实发数量,成本价,成本金额 from c_xs where ") + condition, conn,
               db::Recordset::Lock::Optimistic, params);
    run.lines = lines.recordCount();
    // i starts at 1, so with 3 lines the progress calls are (1, 3), (2, 3) and (3, 3).
    for (int i = 1; !lines.eof(); ++i, lines.moveNext()) {
        const QString lot = lines.text(QStringLiteral("进货单号")).trimmed();
        db::Recordset card;
        card.open(QStringLiteral("select 估计进价 from c_jh where 进货号=?"), conn, db::Recordset::Lock::ReadOnly,
                  {lot});
        // Only a count of exactly 1 is costed; no card and two cards both leave the line
        // unwritten. The list gets one entry per line, so a number used on two such lines appears
        // twice.
        if (card.recordCount() == 1) {
            const QVariant price = card.value(QStringLiteral("估计进价"));
            QVariant quantity = lines.value(QStringLiteral("实发数量"));
            // Only a null delivered quantity falls back to the note quantity; a delivered 0 counts
            // and costs 0. With price 3.5, nothing delivered and 20 on the note, the amount is 70.
            if (quantity.isNull())
                quantity = lines.value(QStringLiteral("调拨数量"));
            if (price.isNull() || quantity.isNull())
                throw db::Error(QStringLiteral("进货号 %1 的进价或销售数量为空，无法计算成本").arg(lot));
            lines.setValue(QStringLiteral("成本价"), price.toDouble());
            lines.setValue(QStringLiteral("成本金额"), price.toDouble() * quantity.toDouble());
            lines.update();
            ++run.assigned;
        } else {
            run.notUnique << lot;
        }
        card.close();
        if (progress)
            progress(i, run.lines);
    }
    lines.close();
    return run;
}

CostRun cbcl_period(db::Connection &conn, CostDate column, const QList<CostPeriod> &periods)
{
    CostRun run;
    // Without a range the condition below would be an empty pair of parentheses, which is not
    // valid SQL.
    if (periods.isEmpty())
        return run;
    const QString date = column == CostDate::Billing ? QStringLiteral("c_xs.开单日期") : QStringLiteral("c_xs.报表日期");
    // A stored date may carry a time, so the end is "before the next day".
    QStringList ranges;
    QVariantList params;
    for (const CostPeriod &p : periods) {
        ranges << QStringLiteral("(%1 >= ? and %1 < ?)").arg(date);
        // Two values per range, in the order of its two placeholders. All three statements below
        // reuse this list, so none of them may add a placeholder of its own.
        params << p.from.toString(Qt::ISODate) << p.to.addDays(1).toString(Qt::ISODate);
    }
    // The outer parentheses keep the ranges together: the later statements append " and ...",
    // which would otherwise bind to the last range alone.
    const QString where = QStringLiteral(" where (") + ranges.join(QStringLiteral(" or ")) + QLatin1Char(')');

    run.lines = conn.scalar(QStringLiteral("select count(*) from c_xs") + where, params).toInt();
    if (run.lines == 0)
        return run;
    // One pass finds the lines the rule cannot cost: a card that is not there (listed), or a card without a
    // price or a line without any quantity (refused).
    const db::QueryRows odd = db::query_rows(
        conn,
        QStringLiteral("select c_xs.进货单号 as 进货单号, case when c_jh.进货号 is null then 1 else 0 end as 无卡 "
                       "from c_xs left join c_jh on c_jh.进货号 = c_xs.进货单号")
            + where
            + QStringLiteral(" and (c_jh.进货号 is null or c_jh.估计进价 is null"
                             " or (c_xs.实发数量 is null and c_xs.调拨数量 is null)) order by c_xs.销售调单"),
        params);
    const int lotAt = int(odd.columns.indexOf(QStringLiteral("进货单号")));
    const int missingAt = int(odd.columns.indexOf(QStringLiteral("无卡")));
    // This loop must finish before the update: a row that has a card but lacks a value throws
    // while c_xs is still untouched.
    for (const QVariantList &row : odd.rows) {
        if (row.at(missingAt).toInt() == 0)
            throw db::Error(QStringLiteral("进货号 %1 的进价或销售数量为空，无法计算成本").arg(row.at(lotAt).toString()));
        run.notUnique << row.at(lotAt).toString();
    }
    const QString price = QStringLiteral("(select c_jh.估计进价 from c_jh where c_jh.进货号 = c_xs.进货单号)");
    // The exists test keeps lines without a card out of the update; without it their subquery
    // would yield null and wipe the cost they should keep.
    run.assigned = conn.execute(QStringLiteral("update c_xs set 成本价 = ") + price + QStringLiteral(", 成本金额 = ") + price
                                    + QStringLiteral(" * coalesce(c_xs.实发数量, c_xs.调拨数量)") + where
                                    + QStringLiteral(" and exists (select 1 from c_jh where c_jh.进货号 = c_xs.进货单号)"),
                                params);
    return run;
}

} // namespace purchasing
