#pragma once
// Transfer orders (windows qm_ykd and qm_ykd_sh): an open priced card's
// quantity moved to another organisation as a derived card (进货方式 移库).
#include "inventory/pendingorders.h"

namespace inventory {

// The transfer picker: open cards with a sales price limit above 0, of every
// organisation, received or not; the product and 规格 are typed
// prefixes (a product box holding only "%" is every product). By 规格, 材质,
// 入库日期, 进货号.
db::QueryRows transfer_cards(db::Connection &conn, const QString &productTyped, const QString &specTyped);
// Every order of one card, pending and confirmed, by number.
db::QueryRows orders_of_card(db::Connection &conn, const QString &card);
// The pending orders of every organisation, by number.
db::QueryRows pending_transfers(db::Connection &conn);

struct TransferOrder {
    QString card, product, spec, grade, colour; // the picked card's boxes
    QString quantity;                            // as typed (leading-number rule)
    QString organisation;                        // receiving organisation's name
    QString orgCode;                             // of the ordering user, for the number
};

// Numbers and saves the order and lowers the card's 当前库存, in one
// transaction; produces the order number.
db::Outcome save_transfer(db::Connection &conn, const TransferOrder &order);
// Confirms a pending order: the derived card of the order's organisation and
// quantity, the source's 移库数, the order's newjhh, in one transaction;
// produces the derived number.
db::Outcome confirm_transfer(db::Connection &conn, const QString &orderNo, const QString &piecesTyped,
                             const QString &user, const QDate &day);
// Deletes a pending order and gives its quantity back to the card, in one
// transaction.
db::Outcome delete_transfer(db::Connection &conn, const QString &orderNo);

} // namespace inventory
