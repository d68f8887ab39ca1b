#pragma once
// Invoice rows entered against the lines of a settlement card, and the card's
// finance audit. A purchase row (qm_cgfp) names a received purchase line of a
// purchase card, a sales row (qm_xsfp) a sales line of a printed sales card.
// Each line keeps the running total of its rows' tax-inclusive amounts
// (c_jh.发票总金额, c_xs.发票金额): a save raises it and a delete lowers it
// in the same transaction as the row. The audit stamps the card with the
// auditor, the sums of its rows and its invoice-number list.
#include "common/money.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace invoices {

enum class Side { Purchase, Sales };

// What differs between the two sides, as table and column names.
struct SideTables {
    const char *table;       // qm_cgfp
    const char *serial;      // cgfpsqh
    const char *card;        // hsk_jh
    const char *line;        // rkh
    const char *partner;     // gys
    const char *tax;         // jse
    const char *lineTable;   // c_jh
    const char *lineKey;     // 进货号
    const char *lineStamp;   // 进货结算
    const char *lineTotal;   // 发票总金额
    const char *linePartner; // 供应商
    const char *cardTable;   // cw_hsk_jh
    const char *cardNumber;  // 进货核算卡号
    const char *cardNumbers; // 进货发票号
    const char *prefix;      // FJ
    const char *logSaved, *logDeleted, *logAudit;
};
const SideTables &tables(Side side);

// Pick lists: suppliers (上) or customers (外) whose search code holds the
// typed text, as 用户名称.用户编码; the name of an entry.
QStringList partner_entries(db::Connection &conn, Side side, const QString &typed);
QString partner_from_entry(const QString &entry);

// ---- the purchase window (hsk_jh_t)

// The supplier's cards of the organisation, audited or waiting for invoices.
db::QueryRows purchase_cards(db::Connection &conn, const QString &orgName, const QString &supplier, bool audited);
// The card's received lines that are no derived stock cards.
db::QueryRows purchase_card_lines(db::Connection &conn, const QString &card);
// The card's invoice rows whose line exists, by date.
db::QueryRows purchase_card_invoices(db::Connection &conn, const QString &card);

struct PurchaseInvoice {
    QString card;     // 进货核算卡号
    QString line;     // 进货号 of the chosen line
    QString number;   // 发票号
    QString price;    // 单价 without VAT, as typed
    QString quantity; // 数量, as typed
    QString clerk;    // 开票人
    QString remark;   // 备注
    QDate date;       // 发票日期
};
// Adds the row, raises the line's 发票总金额 by the total and sets its
// 发票价格; the serial "FJ" + organisation code + counter is the value.
// Refused without a line (silently), without 发票号, 单价 or 开票人, and for
// a line that is not on the card.
db::Outcome save_purchase_invoice(db::Connection &conn, const PurchaseInvoice &invoice);

// ---- the sales window (hsk_xs_fp)

// Printed cards of the organisation, audited or waiting for invoices; of one
// customer when one is given.
QStringList sales_card_numbers(db::Connection &conn, const QString &orgName, const QString &customer, bool audited);
db::QueryRows sales_card_header(db::Connection &conn, const QString &card);
// The card's invoice rows whose line exists, by date.
db::QueryRows sales_card_invoices(db::Connection &conn, const QString &card);
db::QueryRows sales_card_lines(db::Connection &conn, const QString &card);

struct SalesInvoice {
    QString card;     // 结算号
    QString line;     // 调拨单号 (销售调单)
    QString number;   // 发票号
    QString price;    // 发票价格 without VAT, as typed
    QString quantity; // 发票数量, as typed
    QString clerk;    // 开票人; may be empty
    QString remark;   // 备注; "-" for none
    QDate date;       // 发票区间
};
// Adds the row for the card's customer and raises the line's 发票金额; the
// serial "FX" + organisation code + counter is the value.
db::Outcome save_sales_invoice(db::Connection &conn, const SalesInvoice &invoice);

// ---- both

// Deletes the row of the serial and lowers its line's running total by its
// amount. Refused for an empty serial, NotFound for one that is gone.
db::Outcome delete_invoice(db::Connection &conn, Side side, const QString &serial);

// Stamps the card with the signed-in user, the quantity and amount of its
// invoice rows (summed inside the transaction) and, when it has rows, its
// invoice-number list; NotFound for a card that does not exist. The
// outcome's value is the list.
db::Outcome audit_card(db::Connection &conn, Side side, const QString &card);

// "," before each distinct invoice number of the card's rows, in order.
QString invoice_number_list(db::Connection &conn, Side side, const QString &card);

// The sum of a column of rows in Money; 0 when the column is missing.
common::Money column_sum(const db::QueryRows &rows, const QString &column);
// Whether two amounts differ once both are at cents.
bool differ_at_cents(common::Money a, common::Money b);

} // namespace invoices
