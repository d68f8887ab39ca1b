/*
 * Seeds the tables that receivables tests query, once the base fixture has set up its account set.
 * SetUp inserts the partners, then sales, receipts and payments, fees, purchases and the two kinds
 * of invoice rows, all over the base fixture's conn(). The rows refer to one another only by
 * partner name and document number, so values such as X1-1, J1, CG1, FP9 and JS1 have to stay in
 * step across the tables. Tests read single results back through value().
 */
#pragma once
// An account set with two customers, two suppliers and their documents of
// 2024 and 2025: sales lines, receipts, advanced freight, purchase lines,
// payments and invoice rows.
#include "account_set_fixture.h"

#include "db/connection.h"

#include <QString>
#include <QVariant>

namespace receivablestest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class ReceivablesTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp returns from that function only, so this check keeps the
        // inserts from running for a test already skipped.
        if (IsSkipped())
            return;
        // 外 marks a customer and 上 a supplier. 东方客户 appears under both kinds with two codes, so a
        // join on the name alone matches it twice. 西方客户 opens on 2025-01-01, after its only sale
        // of 2024-06-01.
        const struct {
            const char *name, *code, *kind, *start;
            double opening;
        } partners[] = {
            {"东方客户", "0001000001", "外", "2024-01-01", 100},
            {"西方客户", "0001000002", "外", "2025-01-01", 0},
            {"华东钢厂", "0001000003", "上", "2024-01-01", 50},
            {"华北钢厂", "0001000004", "上", "2024-01-01", 0},
            {"东方客户", "0001000005", "上", "2024-01-01", 0}, // also a supplier
        };
        for (const auto &p : partners)
            conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 性质, 期初日期, 期初余额) values (?, ?, ?, ?, ?)"),
                           {u8(p.name), u8(p.code), u8(p.kind), u8(p.start), p.opening});
        // A null pointer or a negative delivered quantity stands for a database null. X2-1 is
        // billed in 2024 but confirmed in 2025, so its year depends on the date column used; it is
        // also the one voided line.
        const struct {
            const char *note, *line, *who, *billed, *confirmed, *invoice, *card;
            double ordered, delivered, amount;
            int voided;
        } sales[] = {
            {"X1", "X1-1", "东方客户", "2024-03-01", "2024-03-02", "FP9", "JS1", 10, 9.8, 1000, 0},
            {"X1", "X1-2", "东方客户", "2024-03-01", nullptr, nullptr, nullptr, 2, -1, 300, 0},
            {"X2", "X2-1", "东方客户", "2024-12-30", "2025-01-03", nullptr, nullptr, 5, 5, 500, 1},
            {"X3", "X3-1", "西方客户", "2024-06-01", "2024-06-02", nullptr, nullptr, 1, 1, 70, 0},
        };
        // The conditionals bind an empty QVariant, which is stored as null and not as empty text
        // or -1: X1-2 gets no confirmation date, invoice, card or delivered quantity.
        for (const auto &s : sales)
            conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 销售调单, 购货单位, 开单日期, 报表日期, 发票号, 销售结算, "
                                          "进货单号, 销售类别, 产品名称, 规格, 材质, 调拨数量, 实发数量, 总金额, 作废标记) "
                                          "values (?, ?, ?, ?, ?, ?, ?, 'J1', '批发', '钢板', '2*1250', 'Q235', ?, ?, ?, ?)"),
                           {u8(s.note), u8(s.line), u8(s.who), u8(s.billed), s.confirmed ? u8(s.confirmed) : QVariant(),
                            s.invoice ? u8(s.invoice) : QVariant(), s.card ? u8(s.card) : QVariant(), s.ordered,
                            s.delivered < 0 ? QVariant() : QVariant(s.delivered), s.amount, s.voided});
        // Payments carry a negative amount, so S3 is -400 while receipts are positive.
        const struct {
            const char *no, *date, *kind, *who;
            double amount;
        } funds[] = {
            {"S1", "2024-04-01", "收款", "东方客户", 600},
            {"S2", "2023-12-31", "收款", "东方客户", 999}, // before the opening date
            {"S3", "2024-05-01", "付款", "华东钢厂", -400},
        };
        for (const auto &f : funds)
            conn().execute(QStringLiteral("insert into sksj (收款单号, 收款日期, 属性, 付款单位名称, 金额, 票据种类, 票据号, 经收人, "
                                          "备注摘要) values (?, ?, ?, ?, ?, '支票', 'P1', '张三', '货款')"),
                           {u8(f.no), u8(f.date), u8(f.kind), u8(f.who), f.amount});
        // Both fees fall on 东方客户, but only Y1 is advanced freight: a sum that ignores 费用名称 gives
        // 47 where the freight alone is 40.
        conn().execute(QStringLiteral("insert into cw_yzf (费用登记号, 申请日期, 费用名称, 金额, 最终承担用户, 记帐人员, 单据号) "
                                      "values ('Y1', '2024-04-02', '代垫运杂费', 40, ?, '李四', 'D1'), "
                                      "('Y2', '2024-04-03', '差旅费', 7, ?, '李四', 'D2')"),
                       {u8("东方客户"), u8("东方客户")});
        // J2 is ordered but not received, and J3 is a transfer (移库), not a purchase. The received
        // purchases are thus J1 and J4, 2000 + 400 = 2400; counting J3 would add 111 and J2
        // another 300.
        const struct {
            const char *no, *who, *how, *entered, *received, *invoice;
            double ordered, received_qty, amount;
        } purchases[] = {
            {"J1", "华东钢厂", "采购", "2024-02-01", "2024-02-05", "CG1", 20, 19.5, 2000},
            {"J2", "华东钢厂", "采购", "2024-12-20", nullptr, nullptr, 3, -1, 300},
            {"J3", "华东钢厂", "移库", "2024-02-01", "2024-02-01", nullptr, 1, 1, 111},
            {"J4", "华东钢厂", "采购", "2024-12-28", "2024-12-29", nullptr, 4, 4, 400},
        };
        for (const auto &p : purchases)
            conn().execute(QStringLiteral("insert into c_jh (进货号, 供应商, 进货方式, 输入日期, 入库日期, 发票号, 产品名称, 规格, "
                                          "材质, 颜色, 数量, 入库数量, 入库金额) values (?, ?, ?, ?, ?, ?, '钢板', '2*1250', "
                                          "'Q235', '红', ?, ?, ?)"),
                           {u8(p.no), u8(p.who), u8(p.how), u8(p.entered), p.received ? u8(p.received) : QVariant(),
                            p.invoice ? u8(p.invoice) : QVariant(), p.ordered,
                            p.received_qty < 0 ? QVariant() : QVariant(p.received_qty), p.amount});
        // A purchase invoice of 2024, one of January 2025 for the December purchase, and a sales invoice.
        conn().execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, fph, zje, rkh, rq, gys) values "
                                      "('C1', 'CG1', 1500, 'J1', '2024-03-01', ?), ('C2', 'CG2', 400, 'J4', '2025-01-10', ?)"),
                       {u8("华东钢厂"), u8("华东钢厂")});
        // F1 bills 800 against the 1000 of line X1-1, so invoiced and sold amounts differ. F2
        // names a customer without a row in t_yhda and a sale without a row in c_xs.
        conn().execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, fph, zje, jsh, rq, yh, xsdh) values "
                                      "('F1', 'FP9', 800, 'JS1', '2024-03-05', ?, 'X1-1'), "
                                      "('F2', 'FP10', 50, 'JS2', '2024-07-01', ?, 'X9')"),
                       {u8("东方客户"), u8("北方客户")});
    }
    // Reads one value from a query, with params bound to its question marks in order.
    QVariant value(const QString &sql, const QVariantList &params = {}) { return conn().scalar(sql, params); }
};

} // namespace receivablestest
