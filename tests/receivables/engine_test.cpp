// The receivables engine: the customers' balances, the partners' statements
// and the invoicing status with its carry into the next year.
#include "receivables_fixture.h"

#include "receivables/receivables.h"

#include "plan_order.h"

using namespace receivables;
using receivablestest::u8;

namespace {

// Rebuilds balances, statements and invoicing rows through the engine, reads them back as joined
// text and compares them with amounts that follow from the fixture's documents. A rebuild stores
// its result in tables and separate calls read it, so each test rebuilds before it reads. The
// boolean a rebuild takes chooses which of a document's two dates selects and dates it. Side turns
// the roles round: sales are debits of a customer, purchases are credits of a supplier.
class ReceivablesEngineTest : public receivablestest::ReceivablesTest {
protected:
    // Columns of the statement rows of a partner, "djh|rq|zy|jfje|dfje" each.
    std::string statement(Side side, const char *partner) { return statementLines(side, partner).join(u8("\n")).toStdString(); }
    QStringList statementLines(Side side, const char *partner)
    {
        QStringList lines;
        // A null amount reads as empty on both databases.
        const auto text = [](const QVariant &v) { return v.isNull() ? QString() : v.toString(); };
        for (const QVariantList &r : statement_rows(conn(), side, u8(partner)).rows)
            lines << QStringList{text(r[0]), text(r[1]), text(r[2]), text(r[3]), text(r[4])}.join(u8("|"));
        return lines;
    }
    // After the partner's name come the opening, due, invoiced and open amounts. The last is
    // opening plus due minus invoiced, as in 900 + 0 - 400 = 500.
    QStringList summary(Side side, int year)
    {
        QStringList lines;
        for (const QVariantList &r : invoicing_summary(conn(), side, year).rows)
            lines << QStringList{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()}.join(
                u8("|"));
        lines.sort();
        return lines;
    }
};

// By report date the debit is 1000 + 500 for sales and 40 for freight, 1540. By note date the 300
// line that was never delivered joins them, 1840. Less the receipt of 600 and the opening of 100,
// that leaves 840 and 1140.
TEST_F(ReceivablesEngineTest, TheSummaryChargesSalesAndFreightAndCreditsReceiptsSinceEachCustomersOpening)
{
    const struct {
        bool byReportDate;
        double debit, closing;
    } cases[] = {{true, 1540, 840}, {false, 1840, 1140}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.byReportDate);
        ASSERT_TRUE(receivables_rebuild(conn(), c.byReportDate).ok());
        const QString who = u8("东方客户");
        // Voided lines count; the receipt before the opening date does not; the opening is subtracted.
        EXPECT_DOUBLE_EQ(value(u8("select 本期借方 from t_yhda where 用户名称=? and 性质='外'"), {who}).toDouble(), c.debit);
        EXPECT_DOUBLE_EQ(value(u8("select 本期贷方 from t_yhda where 用户名称=? and 性质='外'"), {who}).toDouble(), 600);
        EXPECT_DOUBLE_EQ(value(u8("select 期末余额 from t_yhda where 用户名称=? and 性质='外'"), {who}).toDouble(), c.closing);
        EXPECT_DOUBLE_EQ(value(u8("select 期末余额 from t_yhda where 用户名称=?"), {u8("西方客户")}).toDouble(), 0);
        // The supplier row of the same name is not the summary's.
        EXPECT_TRUE(value(u8("select 本期借方 from t_yhda where 用户名称=? and 性质='上'"), {who}).isNull());
    }
    EXPECT_EQ(receivables_list(conn()).rows.size(), 2);
}

TEST_F(ReceivablesEngineTest, ACustomerStatementListsEachDocumentLineSinceItsOpeningDate)
{
    // The start has to be fetched first and handed to the rebuild: its date is where the statement
    // begins, and a start that was not found makes the rebuild refuse.
    const StatementStart start = statement_start(conn(), Side::Customer, u8("东方客户"));
    ASSERT_TRUE(start.found);
    EXPECT_EQ(start.date, u8("2024-01-01"));
    ASSERT_TRUE(rebuild_statement(conn(), Side::Customer, u8("东方客户"), start, true).ok());
    // X1 carries its report date of 2 March here, but 1 March once the flag is false. The debits
    // add up to 1540, the summary's figure for the same choice of date.
    EXPECT_EQ(statement(Side::Customer, "东方客户"),
              (QStringList{u8("X1|2024-03-02|销 J1/批发/钢板/2*1250/10吨/实发9.8吨//发票号:FP9|1000|"),
                           u8("收款|2024-04-01|支票/票据号:P1/经收人:张三/货款||600"),
                           u8("FY1|2024-04-02|代垫运杂费/李四/单据号D1|40|"),
                           u8("X2|2025-01-03|销 J1/批发/钢板/2*1250/5吨/实发5吨|500|")})
                  .join(u8("\n"))
                  .toStdString());
    // By note date the unconfirmed line comes in too; a second run replaces, never doubles.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(rebuild_statement(conn(), Side::Customer, u8("东方客户"), start, false).ok());
    const QStringList lines = statementLines(Side::Customer, "东方客户");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.contains(u8("X1|2024-03-01|销 J1/批发/钢板/2*1250/2吨/没有实发！|300|"))) << lines.join(u8("\n")).toStdString();
    // 1840 - 600. The opening of 100 is no part of this figure, which is why it differs from the
    // summary's 1140.
    EXPECT_EQ(statement_balance(Side::Customer, u8("1840"), u8("600")), u8("1240"));
}

// Payments are stored as negative amounts, such as S5 with -3 further down, and turn into positive
// debits here. The flag is false, so purchases carry their input date: J5 below is entered on 1
// February and received on 5 February, and its statement line shows the first.
TEST_F(ReceivablesEngineTest, ASupplierStatementCreditsPurchasesAndDebitsPaymentsAsPositive)
{
    const StatementStart start = statement_start(conn(), Side::Supplier, u8("华东钢厂"));
    ASSERT_TRUE(rebuild_statement(conn(), Side::Supplier, u8("华东钢厂"), start, false).ok());
    // Transfers (移库) never come in; an order not yet received does with its order amount.
    EXPECT_EQ(statement(Side::Supplier, "华东钢厂"),
              (QStringList{u8("J1|2024-02-01|购 华东/钢板/2*1250/Q235/20吨 //实际入库19.5吨//发票号:CG1||2000"),
                           u8("付款|2024-05-01|支票/票据号:P1/经收人:张三/货款|400|"),
                           u8("J2|2024-12-20|购 华东/钢板/2*1250/Q235/3吨 //没有入库||300"),
                           u8("J4|2024-12-28|购 华东/钢板/2*1250/Q235/4吨 //实际入库4吨||400")})
                  .join(u8("\n"))
                  .toStdString());
    // For a supplier the credit side raises the balance, so the subtraction turns round: 2700 -
    // 400, where 2700 is 2000 + 300 + 400 from the three purchases.
    EXPECT_EQ(statement_balance(Side::Supplier, u8("400"), u8("2700")), u8("2300"));
}

TEST_F(ReceivablesEngineTest, AStatementWithoutItsStartDateIsRefusedAndLeavesEveryRow)
{
    // Rows must exist before the refused calls, or an unwanted delete would leave the count
    // unchanged.
    ASSERT_TRUE(rebuild_statement(conn(), Side::Customer, u8("东方客户"), statement_start(conn(), Side::Customer, u8("东方客户")),
                                  true)
                    .ok());
    const int before = count(QStringLiteral("select * from cw_zk_s"));
    // No customer of that name, and a key that names nobody.
    for (const char *who : {"华东钢厂", "合计:"}) {
        const StatementStart start = statement_start(conn(), Side::Customer, u8(who));
        EXPECT_FALSE(start.found);
        const db::Outcome r = rebuild_statement(conn(), Side::Customer, u8(who), start, true);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8(kNoStartDate));
    }
    EXPECT_EQ(count(QStringLiteral("select * from cw_zk_s")), before);
}

TEST_F(ReceivablesEngineTest, TheInvoicingStatusOfAYearAndItsCarryNetADecemberPurchaseInvoicedInJanuary)
{
    // By receipt date the unreceived order and the transfer stay out.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(rebuild_invoicing(conn(), Side::Supplier, QDate(2024, 6, 30), true).ok());
    // The date picks a year and is not a cut-off: J4 was received on 29 December and still counts
    // with 30 June given. So 2000 + 400 are due, 1500 is invoiced and 900 stays open. A second run
    // that added to the first would show more.
    EXPECT_EQ(summary(Side::Supplier, 2024), QStringList{u8("华东钢厂|0|2400|1500|900")});
    EXPECT_EQ(value(u8("select rq from cw_kp_u where yh=?"), {u8("华东钢厂")}).toString(), u8("2024-06-30"));

    // Two openings for 2025 are typed before the carry. It has a figure for 华东钢厂 and must replace
    // the 1 with 900. It has none for 华北钢厂, whose 77 must live through both the carry and the
    // rebuild.
    ASSERT_TRUE(funds::save_invoice_opening(conn(), {u8("华东钢厂"), QStringLiteral("1"), QDate(2025, 3, 1), true}).ok());
    ASSERT_TRUE(funds::save_invoice_opening(conn(), {u8("华北钢厂"), QStringLiteral("77"), QDate(2025, 3, 1), true}).ok());
    const db::Outcome carried = carry_forward(conn(), Side::Supplier, 2024);
    ASSERT_TRUE(carried.ok());
    EXPECT_EQ(carried.text, u8(kCarried));
    // Nothing due in 2025, the January invoice nets the carried amount; the hand-typed opening of a partner
    // the carry did not write stays.
    const db::Outcome next = rebuild_invoicing(conn(), Side::Supplier, QDate(2025, 2, 1), true);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next.value.toInt(), 0);
    EXPECT_EQ(summary(Side::Supplier, 2025), (QStringList{u8("华东钢厂|900|0|400|500"), u8("华北钢厂|77|0|0|77")}));
    // A second opening row would mean that the typed 1 stayed beside the carried 900.
    EXPECT_EQ(count(u8("select * from cw_kp_u where zy=? and yh=?"), {u8(kOpeningRow), u8("华东钢厂")}), 1);

    // A year without rows is not carried: the openings of the next year stay.
    const db::Outcome empty = carry_forward(conn(), Side::Supplier, 2023);
    EXPECT_EQ(empty.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(empty.text, u8(kNothingToCarry));
    EXPECT_EQ(count(u8("select * from cw_kp_u where zy=?"), {u8(kOpeningRow)}), 2);
}

// By note date the lines of 1000, 300 and 500 are due, 1800 in all. By delivery the 300 line drops
// out because it has none, and the 500 line because it was delivered on 3 January 2025, which
// leaves 1000. The 800 invoiced is the same either way, so 1000 or 200 stays open.
TEST_F(ReceivablesEngineTest, TheSalesStatusCountsEveryLineOfTheYearByTheChosenDate)
{
    const struct {
        bool delivered;
        const char *line2024;
        int anyDue;
    } cases[] = {{false, "东方客户|0|1800|800|1000", 1}, {true, "东方客户|0|1000|800|200", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delivered);
        const db::Outcome r = rebuild_invoicing(conn(), Side::Customer, QDate(2024, 12, 31), c.delivered);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value.toInt(), c.anyDue);
        EXPECT_EQ(summary(Side::Customer, 2024), (QStringList{u8(c.line2024), u8("西方客户|0|70|0|70")}));
    }
}

TEST_F(ReceivablesEngineTest, InvoicingLinesAreDatedByTheColumnThatSelectedThem)
{
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(rebuild_invoicing_detail(conn(), Side::Customer, u8("东方客户"), 2024, false).ok());
    QStringList lines;
    for (const QVariantList &r : invoicing_detail(conn(), Side::Customer, u8("东方客户"), 2024).rows)
        lines << QStringList{r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString()}.join(
            u8("|"));
    // The difference belongs to its own line and does not run on: 1000, 300, -800 and 500, which
    // add up to the 1000 that the yearly status shows by note date.
    EXPECT_EQ(lines, (QStringList{u8("钢板/2*1250/Q235/实发：9.8 吨//发票号:FP9//结算号(JS1)|1000|0|1000|2024-03-01"),
                                  u8("钢板/2*1250/Q235/实发：没有实发//结算号()|300|0|300|2024-03-01"),
                                  u8("票：FP9/结算号：JS1|0|800|-800|2024-03-05"),
                                  u8("钢板/2*1250/Q235/实发：5 吨//结算号()|500|0|500|2024-12-30")}));

    const db::Outcome r = rebuild_invoicing_detail(conn(), Side::Supplier, u8("华东钢厂"), 2024, true);
    ASSERT_TRUE(r.ok());
    // Two received purchases, J1 and J4, although three rows are stored: the invoice has a row but
    // is not counted. J2 was not received and stays out.
    EXPECT_EQ(r.value.toInt(), 2);
    const db::QueryRows purchase = invoicing_detail(conn(), Side::Supplier, u8("华东钢厂"), 2024);
    ASSERT_EQ(purchase.rows.size(), 3);
    EXPECT_EQ(purchase.rows[0][1].toString(), u8("J1/钢板/2*1250/Q235/红/实收：19.5 吨//发票号:CG1"));
    EXPECT_EQ(purchase.rows[1][1].toString(), u8("票：CG1/进货号：J1"));
    // The other customer's lines and other years are left alone.
    EXPECT_EQ(count(QStringLiteral("select * from cw_kp_u_mx_")), 4);
}

// Documents of one day keep the order they were entered in on both databases,
// however the server stores and reads them: the rows' ids decide a day's order.
TEST_F(ReceivablesEngineTest, ADaysDocumentsKeepTheirEntryOrderWhateverThePlan)
{
    // The inserts put a second document on days that already have one, with a small amount to tell
    // the two apart: 5 beside 600 on 1 April, 3 beside 400 on 1 May. Sales lines need no addition,
    // as 1 March already holds 1000 and 300.
    conn().execute(QStringLiteral("insert into sksj (收款单号, 收款日期, 属性, 付款单位名称, 金额) values "
                                  "('S4', '2024-04-01', '收款', ?, 5), ('S5', '2024-05-01', '付款', ?, -3)"),
                   {u8("东方客户"), u8("华东钢厂")});
    conn().execute(QStringLiteral("insert into cw_yzf (费用登记号, 申请日期, 费用名称, 金额, 最终承担用户) "
                                  "values ('Y3', '2024-04-02', '代垫运杂费', 9, ?)"),
                   {u8("东方客户")});
    conn().execute(QStringLiteral("insert into c_jh (进货号, 供应商, 进货方式, 输入日期, 入库日期, 数量, 入库数量, 入库金额) "
                                  "values ('J5', ?, '采购', '2024-02-01', '2024-02-05', 1, 1, 7)"),
                   {u8("华东钢厂")});
    conn().execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, fph, zje, rkh, rq, gys) values ('C3', 'CG3', 70, 'J5', '2024-03-01', ?)"),
                   {u8("华东钢厂")});
    conn().execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, fph, zje, jsh, rq, yh) values ('F3', 'FP11', 60, 'JS1', '2024-03-05', ?)"),
                   {u8("东方客户")});
    // The first entered of each day's pair moves behind the second in the server's storage.
    const struct {
        const char *table, *key, *value;
    } rewritten[] = {{"c_xs", "销售调单", "X1-1"}, {"sksj", "收款单号", "S1"}, {"sksj", "收款单号", "S3"},
                     {"cw_yzf", "费用登记号", "Y1"}, {"c_jh", "进货号", "J1"},   {"qm_cgfp", "cgfpsqh", "C1"},
                     {"qm_xsfp", "xsfpsqh", "F1"}};
    // From here on, reading in storage order without a sort on the id could give 300 before 1000
    // on 1 March, or 7 before 2000 on 1 February.
    for (const auto &r : rewritten)
        testsupport::rewrite_rows(conn(), u8(r.table), u8(r.key), {u8(r.value)});
    testsupport::prefer_unsorted_plans(conn());

    const auto text = [](const QVariant &v) { return v.isNull() ? QString() : v.toString(); };
    const struct {
        const char *name;
        Side side;
        const char *partner;
        // invoicing picks between the two rebuilds and secondDate is passed on as their last
        // argument. True makes a purchase count by its receipt, so J5 appears under 5 February
        // instead of 1 February.
        bool invoicing, secondDate;
        QStringList expected; // "date|debit|credit" of the statement, "date|due|invoiced" of the invoicing lines
    } cases[] = {
        {"customer statement", Side::Customer, "东方客户", false, false,
         {u8("2024-03-01|1000|"), u8("2024-03-01|300|"), u8("2024-04-01||600"), u8("2024-04-01||5"), u8("2024-04-02|40|"),
          u8("2024-04-02|9|"), u8("2024-12-30|500|")}},
        {"supplier statement", Side::Supplier, "华东钢厂", false, false,
         {u8("2024-02-01||2000"), u8("2024-02-01||7"), u8("2024-05-01|400|"), u8("2024-05-01|3|"), u8("2024-12-20||300"),
          u8("2024-12-28||400")}},
        {"customer invoicing", Side::Customer, "东方客户", true, false,
         {u8("2024-03-01|1000|0"), u8("2024-03-01|300|0"), u8("2024-03-05|0|800"), u8("2024-03-05|0|60"),
          u8("2024-12-30|500|0")}},
        {"supplier invoicing", Side::Supplier, "华东钢厂", true, true,
         {u8("2024-02-05|2000|0"), u8("2024-02-05|7|0"), u8("2024-03-01|0|1500"), u8("2024-03-01|0|70"),
          u8("2024-12-29|400|0")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        if (c.invoicing) {
            ASSERT_TRUE(rebuild_invoicing_detail(conn(), c.side, u8(c.partner), 2024, c.secondDate).ok());
            for (const QVariantList &r : invoicing_detail(conn(), c.side, u8(c.partner), 2024).rows)
                lines << QStringList{text(r[5]), text(r[2]), text(r[3])}.join(u8("|"));
        } else {
            const StatementStart start = statement_start(conn(), c.side, u8(c.partner));
            ASSERT_TRUE(rebuild_statement(conn(), c.side, u8(c.partner), start, c.secondDate).ok());
            for (const QVariantList &r : statement_rows(conn(), c.side, u8(c.partner)).rows)
                lines << QStringList{text(r[1]), text(r[3]), text(r[4])}.join(u8("|"));
        }
        // Joined into one text so that a failure prints the whole sequence, which shows at once
        // which pair was swapped.
        EXPECT_EQ(lines.join(u8("\n")).toStdString(), c.expected.join(u8("\n")).toStdString());
    }
}

} // namespace
