#pragma once
// What transfer orders (qm_ykd) and processing orders (qm_jg) share. Saving
// either takes its quantity off an open priced card at once; confirming a
// pending order makes a card derived from that card; deleting a pending
// order gives the quantity back. A derived card takes the source's first
// 15 characters and the next letter of that family.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <functional>

namespace db {
class Connection;
}

namespace inventory {

// The number of the next card derived from `source`: the first 15 characters
// of the trimmed number and the character after the highest one the family
// has handed out (A when none), looked for among the cards and the numbers
// that confirmed transfers and accepted processing orders recorded, so a
// removed card's number is never given again. Past Z the characters go on
// ([, \, ... ~); once ~ is handed out the family is full and the answer is
// empty: no control character, no number two cards could share.
QString next_derived_card_no(db::Connection &conn, const QString &source);

enum class DerivedKind { Transfer, Processing }; // 进货方式 移库, 开平

// The processed product of an acceptance; a transfer keeps the source's.
struct ProductDescription {
    // 产品名称 产品编码 规格 材质 颜色 等级
    QString name = {}, code = {}, spec = {}, grade = {}, colour = {}, quality = {};
};

struct DerivedCard {
    QString source = {}; // 进货号 of the source card
    QString number = {}; // the derived number
    DerivedKind kind = DerivedKind::Transfer;
    QString organisation = {}; // 分公司 of the new card
    double quantity = 0;       // stored rounded to four decimals; the source grows by it unrounded
    double pieces = 0;
    ProductDescription product = {}; // used for Processing only
    QString user = {};               // 进货员
    QDate day = {};                  // 输入日期
};

// Inserts the derived card (no receipt, no stock, no price limit) and raises
// the source's 移库数 or 开平数 by the quantity. A step of the caller's
// transaction: throws when the source card is missing or the number is taken.
void create_derived_card(db::Connection &conn, const DerivedCard &card);

// One kind of pending order: its table and key, the card it derives, and
// what a failed or refused write says.
struct PendingKind {
    const char *table; // qm_ykd, qm_jg
    const char *key;   // ykdh, jgdh
    DerivedKind derived;
    const char *gone;    // the order is not there (deleted meanwhile)
    const char *failure; // a step failed and everything was rolled back
};

// A pending order as stored.
struct PendingOrder {
    QString number, source, organisation; // key, jhh, jsfgs
    double quantity = 0;                  // sl
    double pieces = 0;                    // js
};

// The card list of both order windows: open cards with a sales price limit
// above 0, of every organisation, received or not; the product and 规格 are
// typed prefixes in which % and _ are text (a product box of "%" alone is
// every product). `columns` and `order` are the window's own, never input;
// 进货号 breaks ties last.
db::QueryRows priced_cards(db::Connection &conn, const QString &columns, const QString &order,
                           const QString &productTyped, const QString &specTyped);

// Saves a new order on a card in one transaction: the card read locked
// (NotFound "无此入库单！" when it is not there), then `insert` numbers and
// writes the order (its outcome is the save's), then the card is lowered by
// the quantity.
db::Outcome save_pending_order(db::Connection &conn, const PendingKind &kind, const QString &card, double quantity,
                               const std::function<db::Outcome()> &insert);

// Runs `step` on an order that is still pending and on its source card, both
// read locked, in one transaction. An order that is not there is refused
// with the kind's `gone`, one that is no longer pending with `notPending`;
// a missing source card is NotFound "无此入库单！". Nothing typed does nothing.
db::Outcome on_pending_order(db::Connection &conn, const PendingKind &kind, const QString &typedOrder,
                             const QString &notPending, const std::function<db::Outcome(const PendingOrder &)> &step);

// A step of on_pending_order: numbers the order's derived card now, makes it
// (source, number, kind, organisation and quantity from the order; pieces,
// product, user and day from `card`) and records its number on the order.
// Returns the number; empty, with nothing written, when the source's family
// is full (kDerivedNumbersUsedUp).
QString derive_card(db::Connection &conn, const PendingKind &kind, const PendingOrder &order, DerivedCard card);

// A step of on_pending_order: deletes the order and gives its quantity back
// to its card.
void delete_pending(db::Connection &conn, const PendingKind &kind, const PendingOrder &order);

} // namespace inventory
