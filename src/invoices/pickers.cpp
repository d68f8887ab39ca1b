/*
 * Lists the settlement cards of one organisation as text lines, cuts the card number back out of a
 * chosen line and reads that card's detail rows. The side decides the tables and the length of the
 * number.
 */
#include "invoices/pickers.h"

#include "db/connection.h"

namespace invoices {

QStringList picker_cards(db::Connection &conn, Side side, const QString &orgName)
{
    // Table and column names are put into the text because a placeholder can bind only a value.
    const SideTables &t = tables(side);
    const db::QueryRows rows = db::query_rows(
        conn,
        QStringLiteral("select %1, %2 from %3 where 机构名称=? order by %1")
            .arg(QString::fromUtf8(t.cardNumber), QString::fromUtf8(t.cardNumbers), QString::fromUtf8(t.cardTable)),
        {orgName.trimmed()});
    QStringList out;
    for (const QVariantList &r : rows.rows)
        out << r.value(0).toString().trimmed() + QStringLiteral("->发票") + r.value(1).toString().trimmed();
    return out;
}

QString card_of_picker_line(Side side, const QString &line)
{
    // The cut goes by length, not by the arrow, so picker_cards must keep the number at the front
    // and at exactly this length.
    return line.trimmed().left(side == Side::Purchase ? 14 : 15);
}

db::QueryRows picker_detail(db::Connection &conn, Side side, const QString &card)
{
    const QString sql = side == Side::Purchase ? QStringLiteral("select * from qm_cgfp where hsk_jh=? order by cgfpsqh")
                                               : QStringLiteral("select ") + db::shown_columns(conn, QStringLiteral("c_xs"))
                                                     + QStringLiteral(" from c_xs where 销售结算=? order by 销售调单");
    return db::query_rows(conn, sql, {card.trimmed()});
}

} // namespace invoices
