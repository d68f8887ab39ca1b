/*
 * Moves a card's stock to another organisation by way of a pending order. save_transfer checks the
 * typed boxes and files a row in qm_ykd; the order then leaves the pending state through
 * confirm_transfer, which derives the new card, or delete_transfer, which removes the row. These
 * writes share kTransfers and the pending-order helpers. The quantity leaves the card's stock at
 * the save, not at the confirmation, and a deletion gives it back.
 */
#include "inventory/transfers.h"

#include "inventory/texts.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "shell/counters.h"
#include "shell/unstorable.h"

#include <stdexcept>

namespace inventory {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The values are positional: order table, number column, derived kind, then the texts. The shared
// helpers learn from this constant which table they work on, so each write here has to pass the
// same one.
const PendingKind kTransfers{"qm_ykd", "ykdh", DerivedKind::Transfer, kTransferNotPending, kTransferFailed};

} // namespace

db::QueryRows transfer_cards(db::Connection &conn, const QString &productTyped, const QString &specTyped)
{
    return priced_cards(conn,
                        QStringLiteral("进货号, 质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, 当前库存, 销售限价, 产地, 库位编号, 入库日期"),
                        QStringLiteral("规格, 材质, 入库日期"), productTyped, specTyped);
}

db::QueryRows orders_of_card(db::Connection &conn, const QString &card)
{
    return db::query_rows(conn,
                          QStringLiteral("select ykdh as 移库单号, jhh as 进货号, jsfgs as 接收分公司, cp as 产品, gg as 规格, "
                                         "cz as 材质, ys as 颜色, dj as 等级, sl as 数量, js as 件数 from qm_ykd "
                                         "where jhh = ? order by ykdh"),
                          {card.trimmed()});
}

db::QueryRows pending_transfers(db::Connection &conn)
{
    // An order counts as pending while newjhh is null; confirming fills it, which takes the order
    // off this list.
    return db::query_rows(conn, QStringLiteral("select ykdh as 移库单号, jhh as 进货号, jsfgs as 部门, cp as 产品, gg as 规格, "
                                               "cz as 材质, dj as 等级, sl as 数量 from qm_ykd where newjhh is null "
                                               "order by ykdh"));
}

db::Outcome save_transfer(db::Connection &conn, const TransferOrder &o)
{
    const QString title = u(kTitleSystem);
    for (const QString *box : {&o.product, &o.spec, &o.grade, &o.card, &o.quantity, &o.colour})
        if (box->trimmed().isEmpty())
            return db::Outcome::refused(u(kEmptyFields), title);
    if (o.organisation.trimmed().isEmpty())
        return db::Outcome::refused({});
    const double quantity = common::typed_quantity(o.quantity.trimmed());
    // The negated comparison refuses NaN as well as zero and negative values; quantity <= 0 would
    // let NaN through.
    if (!(quantity > 0))
        return db::Outcome::refused(u(kQuantityNotPositive), title);
    if (const QString tooBig = common::out_of_range_text({{QStringLiteral("移库数量"), quantity}}); !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    const QString card = o.card.trimmed();
    // The callback numbers and inserts the order inside the helper's transaction. The insert
    // selects from c_jh, so a missing card yields no row, and the count check turns that into an
    // exception. o.grade goes into cz, while dj is read from the card, with null becoming an empty
    // text.
    return save_pending_order(conn, kTransfers, card, quantity, [&] {
        const QString number = QStringLiteral("YK") + o.orgCode.trimmed() + shell::next_transfer_no(o.orgCode.trimmed(), conn).trimmed();
        // The order's 等级 is the card's.
        if (conn.execute(QStringLiteral("insert into qm_ykd (ykdh, jhh, jsfgs, cp, gg, cz, ys, dj, sl) "
                                        "select ?, ?, ?, ?, ?, ?, ?, coalesce(trim(等级), ''), ? from c_jh where 进货号 = ?"),
                         {number, card, o.organisation.trimmed(), o.product.trimmed(), o.spec.trimmed(), o.grade.trimmed(),
                          o.colour.trimmed(), quantity, card})
            != 1)
            throw std::runtime_error("qm_ykd: no row inserted");
        return db::Outcome::done(u(kTransferSaved), title).numbered(number);
    });
}

db::Outcome confirm_transfer(db::Connection &conn, const QString &orderNo, const QString &piecesTyped,
                             const QString &user, const QDate &day)
{
    const double pieces = common::typed_quantity(piecesTyped.trimmed());
    if (const QString tooBig = common::out_of_range_text({{QStringLiteral("件数"), pieces}}); !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    return on_pending_order(conn, kTransfers, orderNo, u(kTransferNotPending), [&](const PendingOrder &o) {
        const QString number =
            derive_card(conn, kTransfers, o, {.pieces = pieces, .user = user, .day = day});
        // An empty result means that no derived number was left for the source card, so the order
        // is refused and the text names that card.
        if (number.isEmpty())
            return db::Outcome::refused(u(kDerivedNumbersUsedUp).arg(o.source), u(kTitleSystem));
        return db::Outcome::done(u(kTransferConfirmed), u(kTitleSystem)).numbered(number);
    });
}

db::Outcome delete_transfer(db::Connection &conn, const QString &orderNo)
{
    return on_pending_order(conn, kTransfers, orderNo, u(kTransferNotPending), [&](const PendingOrder &o) {
        delete_pending(conn, kTransfers, o);
        return db::Outcome::done(u(kTransferDeleted), u(kTitleSystem));
    });
}

} // namespace inventory
