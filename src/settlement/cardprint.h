#pragma once
// Card printing (window hsk_dy): the lists of cards not yet printed, the
// search by number, the printed mark, the print program's key for a card,
// and the lines of a sales card that its list window (hsk_hz_qd) shows.
#include "settlement/cards.h"

namespace settlement {

enum class PrintList {
    PurchaseUnprinted, // the user's organisation's purchase cards without the mark
    SalesUnprinted,    // every organisation's sales cards without the mark
    PurchaseAll,       // the user's organisation's purchase cards
    SalesAll,          // the user's organisation's sales cards
};

// A card with a null mark counts as not printed but is listed by no list of
// unprinted cards (作废标记<>5 is not true for null).
db::QueryRows print_list(db::Connection &conn, PrintList list, const QString &orgName);

// The card of the user's organisation with that number, printed or not.
db::QueryRows find_card(db::Connection &conn, CardKind kind, const QString &orgName, const QString &number);

// Gives the card the printed mark (作废标记 5) and the exchange flag 0.
// NotFound when no card of the kind has the number.
db::Outcome mark_printed(db::Connection &conn, CardKind kind, const QString &number);

// The print program's key for the card: JHHSKH or XSHSKH.
QString print_document_key(CardKind kind);

// 销售调拨单号, 产品名称, 材质, 规格, 颜色, 实发数量, 销售价格, 总金额, 销售调单
// of the lines settled on the sales card.
db::QueryRows sales_card_lines(db::Connection &conn, const QString &number);

} // namespace settlement
