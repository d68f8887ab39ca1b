/*
 * Builds the list queries over c_xs and gives the later writes their two shared steps. A write
 * first calls lock_lines() to read its lines under a lock, then passes a quantity, such as the
 * line's taken(), to move_card() to correct the stock card.
 */
#include "sales/saleslines.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/recordset.h"
#include "purchasing/lineorder.h"
#include "purchasing/stockmoves.h"
#include "purchasing/texts.h"

namespace sales {

db::ListQuery note_list(const QString &condition, const QVariantList &params)
{
    // The condition is appended as it stands, so it must be SQL written in code, with its values
    // in params.
    return {.select = QStringLiteral("select ") + QString::fromUtf8(purchasing::kSalesLineColumns)
                      + QStringLiteral(" from c_xs where ") + condition,
            .order = purchasing::sales_line_order(),
            .params = params};
}

db::QueryRows note_lines(db::Connection &conn, const QString &condition, const QVariantList &params)
{
    return db::list_rows(conn, note_list(condition, params));
}

common::Money StoredLine::taken() const
{
    // A note quantity of 10 counts as 10 while delivered is null, as 8 once 8 is confirmed, and as
    // 0 if 0 is confirmed.
    return common::Money::fromDouble(delivered.isNull() ? quantity.toDouble() : delivered.toDouble());
}

QVector<StoredLine> lock_lines(db::Connection &conn, const QString &condition, const QVariantList &params)
{
    db::Recordset rs;
    // The locking clause depends on the database in use and has to follow the condition.
    rs.open(QStringLiteral("select 销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量, 实发数量, 实发件数, 销售价格, 打印, "
                           "作废标记, 销售结算, 发票号, 发票金额 from c_xs where ")
                + condition + db::dialect::lock_rows(conn.backend()),
            conn, db::Recordset::Lock::ReadOnly, params);
    QVector<StoredLine> lines;
    for (; !rs.eof(); rs.moveNext()) {
        StoredLine l;
        l.note = rs.text(QStringLiteral("销售调拨单号"));
        l.lineNo = rs.value(QStringLiteral("分录id")).toInt();
        l.key = rs.text(QStringLiteral("销售调单"));
        l.card = purchasing::trim_spaces(rs.text(QStringLiteral("进货单号")));
        l.quantity = rs.value(QStringLiteral("调拨数量"));
        l.delivered = rs.value(QStringLiteral("实发数量"));
        l.pieces = rs.value(QStringLiteral("实发件数"));
        l.price = rs.value(QStringLiteral("销售价格"));
        l.printed = rs.number(QStringLiteral("打印")) != 0;
        // Only 1 counts as voided, which agrees with the condition of maintenance_list().
        l.voided = rs.number(QStringLiteral("作废标记")) == 1;
        l.settled = !purchasing::trim_spaces(rs.text(QStringLiteral("销售结算"))).isEmpty();
        l.invoiced = !purchasing::trim_spaces(rs.text(QStringLiteral("发票号"))).isEmpty()
                     || rs.number(QStringLiteral("发票金额")) != 0;
        lines.append(l);
    }
    rs.close();
    return lines;
}

bool move_card(db::Connection &conn, const QString &card, common::Money sold, std::optional<common::Money> pieces,
               bool resetExchangeFlag)
{
    // One figure moves both balance and sold quantity: -4.5 raises the balance by 4.5 and lowers
    // the sold quantity by 4.5.
    return purchasing::move_stock(conn, card, {.taken = sold, .sold = sold, .pieces = pieces, .changed = resetExchangeFlag});
}

} // namespace sales
