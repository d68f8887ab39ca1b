/*
 * Adds a document's move to a card's stored running figures, and works out the balance a receipt
 * leaves.
 */
#include "purchasing/stockmoves.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/lists/queryrows.h"

namespace purchasing {

bool move_stock(db::Connection &conn, const QString &card, const StockMove &m)
{
    const db::QueryRows row = db::query_rows(
        conn,
        QStringLiteral("select 当前库存, 已销数量, 当前件数, 移库数, 开平数 from c_jh where 进货号=?")
            + db::dialect::lock_rows(conn.backend()),
        {card});
    if (row.rows.size() != 1)
        return false;
    const auto stored = [&](const char *column) {
        return common::Money::fromValue(row.rows.first().at(int(row.columns.indexOf(QString::fromUtf8(column)))));
    };
    QStringList sets;
    QVariantList values;
    const auto set = [&](const char *column, common::Money value) {
        sets << QString::fromUtf8(column) + QStringLiteral("=?");
        values << value.toDouble();
    };
    // A zero figure stays out of the update, so its column keeps what it holds, even a null.
    if (!m.taken.isZero())
        set("当前库存", stored("当前库存") - m.taken);
    if (!m.sold.isZero())
        set("已销数量", stored("已销数量") + m.sold);
    // Tested for presence, not for zero: a given 0 still rewrites the column.
    if (m.pieces)
        set("当前件数", stored("当前件数") - *m.pieces);
    if (!m.transferred.isZero())
        set("移库数", stored("移库数") + m.transferred);
    if (!m.processed.isZero())
        set("开平数", stored("开平数") + m.processed);
    if (m.changed)
        sets << QStringLiteral("传送标记=0");
    // An empty move succeeds without an update, but only after the card was found.
    if (sets.isEmpty())
        return true;
    // The card number fills the last placeholder, so it must follow the column values.
    values << card;
    return conn.execute(QStringLiteral("update c_jh set ") + sets.join(QStringLiteral(", "))
                            + QStringLiteral(" where 进货号=?"),
                        values)
           == 1;
}

common::Money left_after_receipt(common::Money received, const QVariant &storedReceived, const QVariant &storedBalance)
{
    // Before a first receipt with 2 already drawn the balance is -2; receiving 5 leaves 5 - (0 -
    // (-2)) = 3.
    return received - (common::Money::fromValue(storedReceived) - common::Money::fromValue(storedBalance));
}

} // namespace purchasing
