#pragma once
// Transfer orders (windows qm_ykd and qm_ykd_sh) and the derived stock card
// rule that transfers and processing acceptance share: a card made from
// another takes the source's first 15 characters and the next letter of that
// family.
#include "db/outcome.h"
#include "db/queryrows.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace inventory {

// The number of the next card derived from `source`: the first 15 characters
// of the trimmed number and the character after the highest one the family
// has handed out (A when none), looked for among the cards and the numbers
// that confirmed transfers and accepted processing orders recorded, so a
// removed card's number is never given again. Past Z the characters go on
// ([, \, ...).
QString next_derived_card_no(db::Connection &conn, const QString &source);

enum class DerivedKind { Transfer, Processing }; // 进货方式 移库, 开平

// The processed product of an acceptance; a transfer keeps the source's.
struct ProductDescription {
    QString name, code, spec, grade, colour, quality; // 产品名称 产品编码 规格 材质 颜色 等级
};

struct DerivedCard {
    QString source; // 进货号 of the source card
    QString number; // the derived number
    DerivedKind kind = DerivedKind::Transfer;
    QString organisation; // 分公司 of the new card
    double quantity = 0;  // stored rounded to four decimals; the source grows by it unrounded
    double pieces = 0;
    ProductDescription product = {}; // used for Processing only
    QString user;               // 进货员
    QDate day;                  // 输入日期
};

// Inserts the derived card (no receipt, no stock, no price limit) and raises
// the source's 移库数 or 开平数 by the quantity. A step of the caller's
// transaction: throws when the source card is missing or the number is taken.
void create_derived_card(db::Connection &conn, const DerivedCard &card);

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
