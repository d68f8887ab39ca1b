#pragma once
// What the settlement lists read: the sales settlement statement of one card
// (qm_xs_jsd), the card month lists (qm_jh_jsd_cx, qm_xs_jsd_cx) with the copy
// of the cards' invoice-number lists onto their lines, the receipts on no
// card (hsk_jh_not) and the sales lines without invoice number (fp_wk).
#include "settlement/cards.h"

namespace settlement {

// The statement's lines of one sales card, with 毛利 = 总金额 - 成本金额.
db::QueryRows statement_lines(db::Connection &conn, const QString &number);

// The statement's four boxes; each stays empty unless its row is found once.
struct StatementHeader {
    QString customer;     // the card's 用户名称
    QString organisation; // the card's 机构名称
    QString account;      // the customer's 开户银行 + "/" + 帐号
    QString address;      // the customer's 地址
};
StatementHeader statement_header(db::Connection &conn, const QString &number);

// Every row of the kind's card view, by partner.
db::QueryRows card_view_rows(db::Connection &conn, CardKind kind);
// The rows of the cards dated in the month (of that year) of the given day.
db::QueryRows card_view_month(db::Connection &conn, CardKind kind, const QDate &dayInMonth);

// Copies each card's invoice-number list onto the lines it settles, for
// every card whose list is not empty, in one transaction. A purchase line
// also gets the total (zje) of its own invoice rows on its card as its
// 发票总金额. Done carries the number of lines written as its value.
db::Outcome copy_invoice_numbers(db::Connection &conn, CardKind kind);

// Purchase lines on no card that are no derived stock card (移库, 加工, 开平).
db::QueryRows unsettled_receipts(db::Connection &conn);

enum class Uninvoiced {
    NoInvoiceNumber,   // 未开发票查询
    NotOnCard,         // 未开结算卡查询
    OnCardNotInvoiced, // 已做结算卡未开票查询
};
// Whole sales lines of the selection, by organisation and customer.
db::QueryRows uninvoiced_lines(db::Connection &conn, Uninvoiced selection);

// "总数量是： <quantity>吨  总金额是: <amount> 元" over the rows: the quantity
// is 实发数量 when delivered, else 调拨数量; both summed in Money.
QString uninvoiced_totals(const db::QueryRows &rows, bool delivered);

} // namespace settlement
