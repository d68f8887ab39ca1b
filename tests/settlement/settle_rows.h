/*
 * Builds the rows the settlement tests start from: plain structs whose defaults describe an
 * ordinary line or card, and functions that each insert one row through the caller's connection. A
 * test changes just the fields it is about. The inserts go round the settlement code, so links
 * between rows exist only as matching text: a goods line is on a card when its card field holds
 * the card's number, and an invoice row names both its card and its line. Tests must therefore
 * keep these numbers consistent themselves.
 */
#pragma once
// Purchase lines, sales lines, counterparties, cards and invoice rows written
// straight into an account set for the settlement tests.
#include "db/connection.h"

#include <QString>
#include <QVariant>

namespace settletest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// A received purchase line on no card. The number has no default and must stay the first field,
// because tests write Receipt{number}.
struct Receipt {
    QString number;
    QString supplier = QStringLiteral("华东钢厂");
    QVariant received = 10.0;     // 入库数量
    QVariant amount = 38000.0;    // 入库金额
    QVariant kind = QStringLiteral("买断"); // 进货方式
    QVariant card{};              // 进货结算
    QVariant quantity = 10.0;     // 数量
    // Stored only when something was received; see addReceipt.
    QString receiptDate = QStringLiteral("2024-03-10");
};

inline void addReceipt(db::Connection &conn, const Receipt &r)
{
    // A null received quantity also makes 入库日期 null, so setting that one field describes goods
    // ordered but not yet received. The amount is not cleared with it.
    conn.execute(QStringLiteral("insert into c_jh (进货号, 供应商, 输入日期, 原进货合同, 产品名称, 产品编码, 规格, 材质, 数量, "
                                "件数, 单位, 进货员, 入库日期, 入库数量, 入库件数, 入库金额, 仓库, 库位编号, 产地, 入库员, "
                                "进货方式, 进货结算, 传送标记) values (?, ?, '2024-03-05', 'HT-1', '螺纹钢', '01.02.003.0004', "
                                "'Φ20', 'HRB400', ?, 5, '吨', '李四', ?, ?, 5, ?, '一号库', 'A-01', '鞍山', '王五', ?, ?, 2)"),
                 {r.number, r.supplier, r.quantity, r.received.isNull() ? QVariant() : QVariant(r.receiptDate),
                  r.received, r.amount, r.kind, r.card});
}

// A delivered sales line on no card and without an invoice number. Several lines in one test need
// different line values, since the note number is the same by default.
struct Sale {
    QString note = QStringLiteral("X0001000000001");
    int line = 1;
    QString customer = QStringLiteral("客户甲");
    QVariant noted = 5.0;       // 调拨数量
    QVariant delivered = 5.0;   // 实发数量
    QVariant amount = 20000.0;  // 总金额
    QVariant cost = 18000.0;    // 成本金额
    QVariant card{};            // 销售结算
    QVariant invoiceNumbers{};  // 发票号
    QString organisation = QStringLiteral("总公司"); // 销售部门
    int voided = 0;
    // Note number, hyphen, line number, for example X0001000000001-2. It is stored as 销售调单 and is
    // what card requests and invoice rows name a line by.
    QString key() const { return note + QLatin1Char('-') + QString::number(line); }
};

inline void addSale(db::Connection &conn, const Sale &s)
{
    // The 报表日期 follows the delivered quantity: null when that is null, otherwise a fixed day.
    conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 销售类别, 业务员, 进货单号, "
                                "产品名称, 规格, 型号, 材质, 产地, 调拨数量, 实发数量, 销售价格, 总金额, 成本金额, 报表日期, "
                                "销售结算, 发票号, 作废标记, 传送标记) values (?, ?, ?, ?, ?, '批发', '赵六', 'K0001000000001-0', "
                                "'螺纹钢', 'Φ20', '-', 'HRB400', '鞍山', ?, ?, 4000, ?, ?, ?, ?, ?, ?, 1)"),
                 {s.note, s.line, s.key(), s.organisation, s.customer, s.noted, s.delivered, s.amount, s.cost,
                  s.delivered.isNull() ? QVariant() : QVariant(QStringLiteral("2024-04-01")), s.card, s.invoiceNumbers,
                  s.voided});
}

// Each partner gets the same 用户编码, so tests tell partners apart by name, kind or search code. The
// kind comes before the search code in the arguments but after it in the insert.
inline void addPartner(db::Connection &conn, const QString &name, const QString &kind, const QString &search,
                       const QVariant &remark = {}, const QVariant &bank = {}, const QVariant &account = {},
                       const QVariant &address = {})
{
    conn.execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质, 备注, 开户银行, 帐号, 地址) "
                                "values ('0001000001', ?, ?, ?, ?, ?, ?, ?)"),
                 {name, search, kind, remark, bank, account, address});
}

// Serves both kinds of card. Tests fill it by position, so a field added or moved in the middle
// would shift their values. The default partner is a customer; purchase cards should name a
// supplier.
struct Card {
    QString number;
    QString partner = QStringLiteral("客户甲");
    QString date = QStringLiteral("2024-03-15");
    QString org = QStringLiteral("总公司");
    QVariant printed = 0;        // 作废标记
    QVariant audited{};          // 财务审核
    QVariant invoiceNumbers{};   // 进货发票号 / 发票号
    QVariant invoicedAmount{};   // 发票金额
};

inline void addPurchaseCard(db::Connection &conn, const Card &c)
{
    // Quantity and amount are stored as 0 whatever lines the card has; a test that needs real sums
    // must write them itself.
    conn.execute(QStringLiteral("insert into cw_hsk_jh (进货核算卡号, 机构名称, 申请时间, 用户名称, 核算数量, 核算金额, 作废标记, "
                                "财务审核, 进货发票号, 发票金额) values (?, ?, ?, ?, 0, 0, ?, ?, ?, ?)"),
                 {c.number, c.org, c.date, c.partner, c.printed, c.audited, c.invoiceNumbers, c.invoicedAmount});
}

inline void addSalesCard(db::Connection &conn, const Card &c)
{
    conn.execute(QStringLiteral("insert into cw_hsk_xs (销售核算卡号, 用户名称, 机构名称, 申请时间, 销售数量, 销售金额, 作废标记, "
                                "财务审核, 发票号, 发票金额) values (?, ?, ?, ?, 0, 0, ?, ?, ?, ?)"),
                 {c.number, c.partner, c.org, c.date, c.printed, c.audited, c.invoiceNumbers, c.invoicedAmount});
}

// One invoice row for one goods line; several rows may name the same line, and their totals then
// add up in the copy. Card comes before line in the arguments, the other way round in the insert.
inline void addPurchaseInvoice(db::Connection &conn, const QString &serial, const QString &card, const QString &line,
                               double total, const QString &invoice = QStringLiteral("A"))
{
    conn.execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, fph, zje, rkh, hsk_jh, gys) values (?, ?, ?, ?, ?, '华东钢厂')"),
                 {serial, invoice, total, line, card});
}

inline void addSalesInvoice(db::Connection &conn, const QString &serial, const QString &card, const QString &line,
                            double total)
{
    conn.execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, fph, zje, jsh, xsdh, yh) values (?, 'B', ?, ?, ?, '客户甲')"),
                 {serial, total, card, line});
}

} // namespace settletest
