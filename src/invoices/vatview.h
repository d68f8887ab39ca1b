#pragma once
// The VAT invoice view (qm_xsfp for a sales invoice, qm_jhfp for a purchase
// invoice): every row of one invoice number joined to its goods line, drawn
// as the lines of a VAT special invoice, with the totals and the amount in
// capitals; the buyer and seller blocks from the counterparties.
#include "common/money.h"
#include "invoices/entry.h"

#include <QString>
#include <QVector>
#include <optional>

namespace invoices {

// One goods line of the invoice, as the grid shows it.
struct VatLine {
    QString product;  // 货物及应收劳务名称
    QString spec;     // 规格型号
    QString unit;     // 单位: always 吨
    QString quantity; // 数量
    QString price;    // 单价: sales (total - tax) / quantity "#0.00000", empty at quantity 0; purchase dj
    QString amount;   // 金额: total - tax
    QString rate;     // 税率: always 0.17
    QString tax;      // 税额
};

struct VatInvoice {
    // From the first row.
    QString partner; // sales: the customer (yh); purchase: the supplier (gys)
    QString clerk;   // 开票人
    QString remark;  // 备注
    QString date;    // the invoice date as stored
    QVector<VatLine> lines;
    // The totals row's cells (purchase: "￥" before amount and tax).
    QString quantitySum, amountSum, taxSum;
    common::Money quantityTotal, amountTotal, taxTotal; // the same as numbers
    QString totalLine; // 价税合计 box; empty without rows
    QString refusal;   // the capitals' refusal, when they were refused
};

VatInvoice vat_invoice(db::Connection &conn, Side side, const QString &number);

// The total line: " " + "  ¤ " + capitals of the total at the even cent +
// "    ( 小写）￥:" + the total "#0.00" (half away from zero).
QString total_line(common::Money total, QString *refusal = nullptr);

// The tax number, address/telephone and bank/account of the one counterparty
// of that name and kind (上, 外 or 内); nothing when none or several match.
struct PartnerBlock {
    QString taxNumber;
    QString address; // 地址/联系电话
    QString bank;    // 开户银行/帐号
};
std::optional<PartnerBlock> partner_block(db::Connection &conn, const QString &name, const QString &kind);

// The counterparty kinds of the blocks: buyer and seller of each side.
QString buyer_kind(Side side);
QString seller_kind(Side side);

} // namespace invoices
