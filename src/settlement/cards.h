#pragma once
// Settlement cards: a purchase card (cw_hsk_jh) gathers received purchase
// lines of one supplier, a sales card (cw_hsk_xs) delivered sales lines of
// one customer. The lines are not copied: each carries its card's number in
// its stamp column. The builder windows (hsk_jh_new, hsk_xs_new) offer a
// partner's lines that are on no card, create a card from the ticked ones
// and delete cards; both kinds run through the same functions.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
}

namespace settlement {

enum class CardKind { Purchase, Sales };

// What differs between the two kinds, as column and table names.
struct CardTables {
    const char *card;          // cw_hsk_jh
    const char *number;        // 进货核算卡号
    const char *quantity;      // 核算数量
    const char *amount;        // 核算金额
    const char *view;          // v_hsk_jh
    const char *line;          // c_jh
    const char *lineKey;       // 进货号
    const char *stamp;         // 进货结算
    const char *partner;       // 供应商
    const char *lineQuantity;  // 入库数量
    const char *lineAmount;    // 入库金额
    const char *invoices;      // qm_cgfp
    const char *invoiceCard;   // hsk_jh
    const char *partnerKind;   // 性质 of the partner: 上 suppliers, 外 customers
    const char *prefix;        // J, XH
};
const CardTables &tables(CardKind kind);

// Partners of the kind whose search code begins with the typed text, by name.
QStringList partner_names(db::Connection &conn, CardKind kind, const QString &typed);

// The partner's remark when exactly one partner of the kind has the name.
std::optional<QString> partner_remark(db::Connection &conn, CardKind kind, const QString &name);

// The partner's lines that may go on a new card. Purchase: received
// (入库数量 other than 0), on no card, no derived stock card of a transfer or
// processing, by receipt date. Sales: delivered (实发数量 other than 0) and on
// no card, in line-number order.
db::QueryRows candidate_lines(db::Connection &conn, CardKind kind, const QString &partner);

struct CardRequest {
    QString partner;  // 用户名称 of the card
    QString orgCode;  // the user's organisation code: the number's middle part
    QString orgName;  // 机构名称 of the card
    QDate date;       // 申请时间
    QStringList lines; // keys of the ticked lines
};

// Creates the card in one transaction: takes its number, stamps each line,
// which must still be one of the partner's candidate lines, and writes the
// card with the totals of the stamped lines. Refused with nothing written
// when no line is given, a field is empty, or a line is no longer offered.
// Done carries the saved message and the number as its value.
db::Outcome create_card(db::Connection &conn, CardKind kind, const CardRequest &request);

// Deletes the card in one transaction: its lines are unstamped and its row
// (and a sales card's detail rows) removed. Refused for a card that has
// invoice rows or a finance audit; NotFound when no card has the number.
db::Outcome delete_card(db::Connection &conn, CardKind kind, const QString &number);

// Every card number of the kind, in number order.
QStringList card_numbers(db::Connection &conn, CardKind kind);

// The card with its lines, from its view.
db::QueryRows card_rows(db::Connection &conn, CardKind kind, const QString &number);

} // namespace settlement
