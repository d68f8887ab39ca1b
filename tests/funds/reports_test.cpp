// The fund reports' engines: what each rebuild stores and each list returns,
// on a small set of documents whose figures can be worked out by hand.
#include "funds_fixture.h"

#include "funds/banks.h"
#include "funds/fundreports.h"
#include "funds/ledger.h"

#include "plan_order.h"

#include <cmath>
#include <functional>

using namespace funds;
using fundstest::u8;

namespace {

// Checks the stored reports by writing source documents straight into the tables with SQL, running
// a rebuild or recompute, and comparing what it stored with sums done by hand. The helpers insert
// one row per call and the tests share one connection, so documents must be in place before the
// rebuild that counts them. Results are read either through the matching list function or by a
// direct query on the result table. Openings come from three places, depending on the report: qc
// in qm_bank, 期初余额 in t_yhda, or a row in cw_zj_ini.
class FundReportsTest : public fundstest::FundsTest {
protected:
    // The sign of the amount picks the kind: below zero is stored as 付款, zero or above as 收款. The
    // amount keeps its sign in the row, so a payment of 1000 is passed and stored as -1000.
    void receipt(const char *no, const char *date, const char *who, double amount, const char *bank = "工行城西")
    {
        conn().execute(QStringLiteral("insert into sksj (收款单号, 收款日期, 属性, 付款单位名称, 金额, 银行, 款项用途, "
                                      "票据号, 收款机构名称) values (?, ?, ?, ?, ?, ?, '货款', 'P1', '总公司')"),
                       {u8(no), u8(date), amount < 0 ? u8("付款") : u8("收款"), u8(who), amount, u8(bank)});
    }
    // Signs run opposite to receipt(): a positive amount is money going out and a negative one is
    // money coming in. Leaving out the actual amount stores null, which the reports treat
    // differently: the ledger falls back to 金额, while the expense month adds 0.
    void expense(const char *no, const char *date, const char *name, double amount, const char *bearer = "东方客户",
                 QVariant actual = {}, const char *bank = "工行城西", const char *org = "总公司")
    {
        conn().execute(QStringLiteral("insert into cw_yzf (费用登记号, 申请日期, 费用名称, 金额, 最终承担用户, 实际金额, 银行, "
                                      "申请机构名称, 记帐人员, 简要说明, 费用承担机构) values (?, ?, ?, ?, ?, ?, ?, ?, "
                                      "'张三', '说明', '总公司')"),
                       {u8(no), u8(date), u8(name), amount, u8(bearer), actual, u8(bank), u8(org)});
    }
    // The number fills both 销售调拨单号 and 销售调单, and 分录id is fixed at 1, so each call makes a one-line
    // document. The confirmed date goes into 报表日期; left out, it is null and the sale counts as
    // unconfirmed.
    void sale(const char *no, const char *who, const char *date, double amount, QVariant confirmed = {})
    {
        conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 开单日期, 总金额, 报表日期, "
                                      "调拨数量, 实发数量) values (?, 1, ?, ?, ?, ?, ?, 2, 0)"),
                       {u8(no), u8(no), u8(who), u8(date), amount, confirmed});
    }
    // A null received date is stored as SQL null, meaning the goods have not arrived. The entry
    // date does not follow the received date: it stays 2024-01-02 unless given, so a purchase
    // meant to lie before an opening on 2024-01-01 by either date must pass both.
    void purchase(const char *no, const char *who, const char *received, double amount, const char *kind = "采购",
                  const char *entered = "2024-01-02")
    {
        conn().execute(QStringLiteral("insert into c_jh (进货号, 供应商, 入库日期, 输入日期, 入库金额, 进货方式, 数量) "
                                      "values (?, ?, ?, ?, ?, ?, 1)"),
                       {u8(no), u8(who), received ? QVariant(u8(received)) : QVariant(), u8(entered), amount, u8(kind)});
    }
    // Writes the opening that the ledger and the balance table use. Working capital and payables
    // read theirs from t_yhda instead, so those tests update that table directly.
    void opening(const char *who, double amount, const char *date)
    {
        conn().execute(QStringLiteral("insert into cw_zj_ini (用户名, 初始值, 日期) values (?, ?, ?)"),
                       {u8(who), amount, u8(date)});
    }
    // Reads a single value as a number. A null in the database comes back as 0, so an expected 0
    // here does not tell a stored zero from an empty column.
    double number(const QString &sql, const QVariantList &params = {})
    {
        return conn().scalar(sql, params).toDouble();
    }
    // qc 10000 from 2024-01-01 on 工行城西: a receipt of 3000, a payment of
    // 1000, expenses of 500 paid and 200 received, and documents that do not
    // count (before the opening date, another bank).
    void bankExample()
    {
        // This updates an existing row, so the bank must already be in qm_bank. The tests later
        // address the same row as bh '1'.
        conn().execute(QStringLiteral("update qm_bank set qc = 10000, qcrq = '2024-01-01', zh = 'A1' where bank = ?"),
                       {u8("工行城西")});
        receipt("S1", "2024-02-01", "东方客户", 3000);
        receipt("S2", "2024-02-03", "华东钢厂", -1000);
        expense("F1", "2024-02-02", "差旅费", 500);
        expense("F2", "2024-02-04", "代垫运杂费", -200);
        // One day before the opening date: its 777 is taken to be part of the 10000 already and
        // must not be added again.
        receipt("S3", "2023-12-31", "东方客户", 777);
        // Outside this bank's balance, but the cash flow spans the banks and does include the 888.
        receipt("S4", "2024-02-05", "东方客户", 888, "农行");
    }
};

TEST_F(FundReportsTest, TheBankExampleGivesTheSameBalanceInJournalDetailAndCashFlow)
{
    bankExample();
    ASSERT_TRUE(recompute_bank_balances(conn()).ok());
    // Receipts less payments: 3000 - 1000.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select sfy from qm_bank where bh = '1'")), 2000);
    // Expenses are stored by their effect on the account, so the sign turns round: -(500 - 200) =
    // -300. That lets yk be a plain sum: 10000 + 2000 - 300 = 11700.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select fyy from qm_bank where bh = '1'")), -300);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select yk from qm_bank where bh = '1'")), 11700);
    // A bank without an opening amount or documents since its (empty) date gets its documents and qc 0.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select yk from qm_bank where bh = '2'")), 888);

    // The padded name must be trimmed before it is matched and stored, since the list below asks
    // for the name without spaces.
    ASSERT_TRUE(rebuild_bank_detail(conn(), u8(" 工行城西 ")).ok());
    const db::QueryRows lines = bank_detail(conn(), u8("工行城西"));
    ASSERT_EQ(lines.rows.size(), 4);
    double total = 10000;
    // The detail holds movements without an opening line, so the sum starts from 10000. Each 款项 is
    // signed by its effect on the account: 3000 - 500 - 1000 + 200 brings it to 11700.
    for (const QVariantList &row : lines.rows)
        total += row.value(lines.columns.indexOf(QStringLiteral("款项"))).toDouble();
    EXPECT_DOUBLE_EQ(total, 11700);
    // The text joins the payer, 属性, 款项用途, 票据号 and 收款机构名称 of S1, which comes first as the earliest
    // document.
    EXPECT_EQ(lines.rows.first().value(lines.columns.indexOf(QStringLiteral("摘要"))).toString(),
              u8("客户：东方客户/收款/货款/P1/总公司"));
    // A second rebuild replaces the bank's lines; other banks' lines stay.
    ASSERT_TRUE(rebuild_bank_detail(conn(), u8("农行")).ok());
    ASSERT_TRUE(rebuild_bank_detail(conn(), u8("工行城西")).ok());
    // Four lines for 工行城西 and one for 农行. If the second rebuild added to the first instead of
    // replacing it, there would be nine.
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank_mx")), 5);

    ASSERT_TRUE(rebuild_cash_flow(conn()).ok());
    // The opening total is handed in when reading, not taken from the stored rows. Here it is
    // 10000, as 农行 has no opening, and the closing balance is 10000 + 4088 - 1500 = 12588.
    const CashFlow flow = cash_flow(conn(), banks_opening_total(conn()));
    EXPECT_EQ(flow.rows.rows.size(), 5);
    EXPECT_EQ(flow.in.toPlainText(), QStringLiteral("4088"));  // 3000 + 200 + 888
    EXPECT_EQ(flow.out.toPlainText(), QStringLiteral("1500")); // 1000 + 500
    EXPECT_EQ(flow.balance.toPlainText(), QStringLiteral("12588"));
    EXPECT_DOUBLE_EQ(flow.rows.rows.first().value(4).toDouble(), 13000); // running from the opening total
}

TEST_F(FundReportsTest, AMonthRebuildCountsOnlyThatMonthOfThatYear)
{
    receipt("S1", "2003-05-02", "东方客户", 1000);
    receipt("S2", "2003-05-31", "东方客户", 500);
    receipt("S3", "2003-05-10", "东方客户", -300);
    receipt("S4", "2002-05-10", "东方客户", 4000);
    receipt("S5", "2003-06-01", "东方客户", 8000);
    receipt("S6", "2003-05-10", "总公司", 9000); // the company itself
    receipt("S7", "2003-05-10", "无名氏", 9000);   // no such counterparty
    // A stored summary row of the same month a year earlier. A rebuild that matched on the month
    // alone would delete it.
    conn().execute(QStringLiteral("insert into qm_sfk (yh, rq, jf) values (?, '2002-05-20', 4000)"), {u8("东方客户")});

    ASSERT_TRUE(rebuild_receipts_summary(conn(), QDate(2003, 5, 17), true).ok());
    const db::QueryRows may = receipts_summary(conn(), QDate(2003, 5, 1), true, {});
    // Both rows belong to 东方客户. S4 and S5 fall outside May 2003, and the two 9000 documents are
    // left out because of who they name.
    ASSERT_EQ(may.rows.size(), 2);
    double in = 0, out = 0, net = 0;
    for (const QVariantList &row : may.rows) {
        // Rows carry the day passed to the rebuild, not the documents' dates. The list was asked
        // for 1 May and still finds them, so it matches on the month.
        EXPECT_EQ(row.value(1).toString(), QStringLiteral("2003-05-17"));
        in += row.value(3).toDouble();
        out += row.value(4).toDouble();
        // The net is receipts less payments, 1500 - 300. Payments are stored as a positive figure
        // in their own column.
        net += row.value(5).toDouble();
    }
    EXPECT_DOUBLE_EQ(in, 1500);
    EXPECT_DOUBLE_EQ(out, 300);
    EXPECT_DOUBLE_EQ(net, 1200);
    // Rebuilding the month again replaces it, whatever day was picked; May 2002 stays.
    ASSERT_TRUE(rebuild_receipts_summary(conn(), QDate(2003, 5, 3), true).ok());
    // The rows stamped the 17th must go although the 3rd was picked this time. Deleting by exact
    // day would leave four rows here.
    EXPECT_EQ(count(QStringLiteral("select * from qm_sfk where rq >= '2003-05-01' and rq < '2003-06-01'")), 2);
    // With no date and the month switch off, the list covers all periods: two rows of May 2003 and
    // the one of May 2002.
    EXPECT_EQ(receipts_summary(conn(), QDate(), false, u8("东方客户")).rows.size(), 3);

    // Reads the documents themselves, not the stored summary. The payment S3 lies inside the range
    // but is dropped by the kind filter, and the padded name must be trimmed to match.
    const db::QueryRows docs =
        receipts_documents(conn(), {QDate(2003, 5, 2), QDate(2003, 5, 31), true, u8(" 东方客户 "), u8("收款")});
    EXPECT_EQ(docs.rows.size(), 2); // both ends of the range included
}

TEST_F(FundReportsTest, WorkingCapitalCountsAnOpeningDebtAndAnEmptyOpeningAsZero)
{
    // The debt is stored as -5000 but enters the closing balance as 5000: 5000 + 2300 - 1500 =
    // 5800.
    conn().execute(QStringLiteral("update t_yhda set 期初余额 = -5000, 期初日期 = '2024-01-01' where 用户名称 = ?"),
                   {u8("东方客户")});
    // A null in a sum would make the whole result null in SQL. It has to count as 0 so that the
    // single sale gives a closing balance of 100.
    conn().execute(QStringLiteral("update t_yhda set 期初余额 = null where 用户名称 = ?"), {u8("百分")});
    sale("X1", "东方客户", "2024-02-01", 2000, u8("2024-02-02"));
    sale("X2", "东方客户", "2024-02-01", 7000); // not confirmed: never counts here
    sale("X3", "百分", "2024-02-01", 100, u8("2024-02-05"));
    receipt("S1", "2024-02-10", "东方客户", 1500);
    expense("F1", "2024-02-11", "代垫运杂费", 300);
    // An ordinary expense, unlike the 代垫运杂费 above it, is not charged to the counterparty. The
    // debit is therefore 2000 + 300 = 2300.
    expense("F2", "2024-02-11", "差旅费", 999);
    // Stock value is 估计进价 times 当前库存: 1000.5 * 2 = 2001. K2 has 标记 1 and is left out; counting it
    // would add 495.
    conn().execute(QStringLiteral("insert into c_jh (进货号, 估计进价, 当前库存, 标记) values ('K1', 1000.5, 2, 0), "
                                  "('K2', 99, 5, 1)"));

    ASSERT_TRUE(rebuild_working_capital(conn()).ok());
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select 本期借方 from t_yhda where 用户名称 = ?"), {u8("东方客户")}), 2300);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select 本期贷方 from t_yhda where 用户名称 = ?"), {u8("东方客户")}), 1500);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select 期末余额 from t_yhda where 用户名称 = ?"), {u8("东方客户")}), 5800);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select 期末余额 from t_yhda where 用户名称 = ?"), {u8("百分")}), 100);
    const db::QueryRows lines = working_capital(conn());
    ASSERT_EQ(lines.rows.size(), 3);
    EXPECT_EQ(lines.rows.at(0).value(0).toString(), u8("库存金额"));
    EXPECT_DOUBLE_EQ(lines.rows.at(0).value(1).toDouble(), 2001);
    // The sum of the closing balances, 5800 + 100.
    EXPECT_DOUBLE_EQ(lines.rows.at(2).value(1).toDouble(), 5900);
    // A second rebuild keeps three lines.
    ASSERT_TRUE(rebuild_working_capital(conn()).ok());
    EXPECT_EQ(count(QStringLiteral("select * from qm_ldcx")), 3);
}

TEST_F(FundReportsTest, LedgerTermsTakeEachDocumentKindAsTheLedgerDoes)
{
    opening("东方客户", 1000, "2024-01-01");
    sale("X1", "东方客户", "2024-01-01", 2000);                   // unconfirmed counts by 开单日期
    // Confirmed in April but opened on the last day of the period. The ledger goes by 开单日期 whether
    // or not a sale is confirmed, and both the opening date and the end date are included.
    sale("X2", "东方客户", "2024-03-31", 500.25, u8("2024-04-02")); // the end date
    sale("X3", "东方客户", "2024-04-01", 9999);                   // after the end
    sale("X4", "东方客户", "2023-12-31", 9999);                   // before the opening
    purchase("K1", "东方客户", "2024-02-01", 800);
    purchase("K2", "东方客户", "2024-02-01", 9999, "移库");
    purchase("K3", "东方客户", "2024-02-01", 9999, "加工");
    // 开平 counts as a purchase here, giving 800 + 100 = 900, while 移库 and 加工 do not. Payables use a
    // different rule and leave 开平 out.
    purchase("K4", "东方客户", "2024-02-01", 100, "开平");
    receipt("S1", "2024-02-01", "东方客户", 3000);
    receipt("S2", "2024-02-02", "东方客户", -500);
    expense("F1", "2024-02-01", "代垫运杂费", 120);
    // When an actual amount is present it replaces the entered one, so freight is 120 + 280 = 400,
    // not 420.
    expense("F2", "2024-02-01", "代垫运杂费", 300, "东方客户", 280.0);
    expense("F3", "2024-02-01", "差旅费", 9999);

    const LedgerTerms t = ledger_terms(conn(), {.name = u8("东方客户")}, QDate(2024, 3, 31)).value(u8("东方客户"));
    EXPECT_EQ(t.sales.toPlainText(), QStringLiteral("2500.25"));
    EXPECT_EQ(t.purchases.toPlainText(), QStringLiteral("900"));
    EXPECT_EQ(t.receipts.toPlainText(), QStringLiteral("3000"));
    // Payments are kept as a positive term although the document holds -500; the balance formula
    // supplies the minus sign.
    EXPECT_EQ(t.payments.toPlainText(), QStringLiteral("500"));
    EXPECT_EQ(t.freight().toPlainText(), QStringLiteral("400"));
    EXPECT_DOUBLE_EQ(t.opening, 1000);
    // 1000 + 900 - 2500.25 + 3000 - 500 - 400
    EXPECT_DOUBLE_EQ(t.balance(t.opening), 1499.75);

    // The last argument is the credit. It raises the available amount alone, 1499.75 + 1000 =
    // 2499.75, and must leave the final balance unchanged.
    const LedgerFigures plain = ledger_figures(t, 1000, 0);
    const LedgerFigures credit = ledger_figures(t, 1000, 1000);
    EXPECT_EQ(plain.available, QStringLiteral("1499.75"));
    EXPECT_EQ(credit.available, QStringLiteral("2499.75"));
    EXPECT_EQ(credit.finalBalance, plain.finalBalance);
    EXPECT_EQ(plain.finalBalance, u8("( 1499.75 )  元"));
    EXPECT_EQ(plain.sales, QStringLiteral("2500.250"));

    // Without movements: no receipts or payments shown, available = opening + credit.
    opening("华北钢厂", 50, "2024-01-01");
    const LedgerTerms none = ledger_terms(conn(), {.name = u8("华北钢厂")}, QDate(2024, 3, 31)).value(u8("华北钢厂"));
    const LedgerFigures quiet = ledger_figures(none, 50, 10);
    // A zero is shown in two ways: receipts and payments become empty text, while sales print as
    // .000 with three decimals and no leading zero.
    EXPECT_TRUE(quiet.receipts.isEmpty());
    EXPECT_TRUE(quiet.payments.isEmpty());
    EXPECT_EQ(quiet.available, QStringLiteral("60"));
    EXPECT_EQ(quiet.sales, QStringLiteral(".000"));
}

TEST_F(FundReportsTest, TheBalanceTableRebuildsOneUnitAndNamesCounterpartiesWithoutOpening)
{
    conn().execute(QStringLiteral("update t_yhda set 负责分公司 = '一部'"));
    // The same name now has one row under each of two units. Rebuilding 一部 must still give it a
    // single line there.
    conn().execute(QStringLiteral("insert into t_yhda (用户名称, 负责分公司) values (?, '二部')"), {u8("东方客户")});
    opening("东方客户", -1, "2024-01-01"); // an amount like any other
    opening("华东钢厂", 200, "2024-01-01");
    sale("X1", "东方客户", "2024-02-01", 300);
    receipt("S1", "2024-02-01", "东方客户", 1000);
    // Leftovers from earlier runs: the 一部 row must be replaced by the rebuild, while the 三部 row
    // belongs to another unit and must survive.
    conn().execute(QStringLiteral("insert into qm_yw_yeb (cname, mzj, cfgs) values ('old', 1, '一部'), ('other', 2, '三部')"));

    // Missing openings do not make the rebuild fail. The outcome is still ok, its text names each
    // such counterparty on its own line, and those counterparties get no row in the table.
    const db::Outcome r = rebuild_balance_table(conn(), u8(" 一部 "), QDate(2024, 12, 31), u8("张三"), u8("总公司"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text, u8("华北钢厂 没有初始资金，你必须输入初始资金！\n百分 没有初始资金，你必须输入初始资金！"));
    const db::QueryRows unit = balance_table(conn(), u8("一部"), false);
    ASSERT_EQ(unit.rows.size(), 2);
    QHash<QString, double> balance;
    for (const QVariantList &row : unit.rows)
        balance.insert(row.value(0).toString(), row.value(1).toDouble());
    EXPECT_DOUBLE_EQ(balance.value(u8("东方客户")), 699); // -1 - 300 + 1000
    EXPECT_DOUBLE_EQ(balance.value(u8("华东钢厂")), 200);
    EXPECT_EQ(count(QStringLiteral("select * from qm_yw_yeb where cfgs = '三部'")), 1);

    ASSERT_TRUE(rebuild_balance_table(conn(), u8("二部"), QDate(2024, 12, 31), u8("张三"), u8("总公司")).ok());
    const db::QueryRows totals = balance_unit_totals(conn());
    // One row per unit: 一部 and 二部 as rebuilt, and 三部 from the row inserted by hand.
    EXPECT_EQ(totals.rows.size(), 3); // the name under two units counts in both
    // A unit of blanks counts as none chosen, and the answer is a prompt to pick one.
    EXPECT_EQ(rebuild_balance_table(conn(), QStringLiteral(" "), QDate(2024, 1, 1), {}, {}).text, u8("请选择部门！"));
    // The answer follows the order of the names given: 华东钢厂 has an opening and is passed over, and
    // the search stops at 华北钢厂 before reaching 百分.
    EXPECT_EQ(first_without_opening(conn(), {u8("华东钢厂"), u8("华北钢厂"), u8("百分")}), u8("华北钢厂"));
}

TEST_F(FundReportsTest, PayablesCountReceivedGoodsAndPaymentsSinceTheOpeningDate)
{
    conn().execute(QStringLiteral("update t_yhda set 期初余额 = 3000, 期初日期 = '2024-01-01' where 用户名称 = ?"),
                   {u8("华东钢厂")});
    purchase("K1", "华东钢厂", "2024-02-01", 5000);
    purchase("K2", "华东钢厂", "2024-02-01", 9999, "移库");
    purchase("K3", "华东钢厂", "2024-02-01", 9999, "开平");
    purchase("K4", "华东钢厂", nullptr, 700, "采购", "2024-03-01"); // not yet received
    // Both dates lie before the opening, so this purchase stays out whichever date the recompute
    // goes by.
    purchase("K5", "华东钢厂", "2023-12-01", 400, "采购", "2023-12-01");
    receipt("S1", "2024-02-05", "华东钢厂", -6000);
    receipt("S2", "2024-02-05", "华东钢厂", 123); // a receipt from the supplier does not count

    // With true, goods count by 入库日期, so K4 without one is left out. The closing balance is
    // opening plus goods less payments: 3000 + 5000 - 6000 = 2000.
    ASSERT_TRUE(recompute_payables(conn(), true).ok());
    // A column name cannot be bound as a parameter, so it is joined into the SQL text; the
    // counterparty's name is bound as usual.
    const auto column = [&](const char *name) {
        return number(QStringLiteral("select ") + u8(name) + QStringLiteral(" from t_yhda where 用户名称 = ?"), {u8("华东钢厂")});
    };
    EXPECT_DOUBLE_EQ(column("本期贷方"), 5000);
    EXPECT_DOUBLE_EQ(column("本期借方"), 6000);
    EXPECT_DOUBLE_EQ(column("期末余额"), 2000);
    ASSERT_TRUE(recompute_payables(conn(), false).ok());
    // K4 now counts by 输入日期, giving 5000 + 700.
    EXPECT_DOUBLE_EQ(column("本期贷方"), 5700); // by entry date, received or not
    // An empty opening balance counts 0.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("select 期末余额 from t_yhda where 用户名称 = ?"), {u8("华北钢厂")}), 0);
    EXPECT_EQ(payables_list(conn()).rows.size(), 2);
}

TEST_F(FundReportsTest, TheExpenseMonthGroupsByOrganisationAndName)
{
    expense("F1", "2024-03-01", "差旅费", 100, "东方客户", 90.0);
    expense("F2", "2024-03-31", "差旅费", 50);
    expense("F3", "2024-03-15", "差旅费", -20, "东方客户", {}, "工行城西", "分部");
    expense("F4", "2023-03-15", "差旅费", 7777);
    expense("F5", "2024-03-15", "办公费", 30);
    conn().execute(QStringLiteral("insert into qm_month_fy (rq, fymc, je) values ('2024-02-10', 'x', 1)"));

    ASSERT_TRUE(rebuild_expense_month(conn(), QDate(2024, 3, 9)).ok());
    // The repeat checks that rebuilding replaces the month's rows; otherwise the counts below
    // would double.
    ASSERT_TRUE(rebuild_expense_month(conn(), QDate(2024, 3, 9)).ok());
    const db::QueryRows month = expense_report(conn(), QDate(2024, 3, 1), true);
    // The groups are 总公司 with 差旅费, 分部 with 差旅费, and 总公司 with 办公费. F4 is from March of another
    // year.
    ASSERT_EQ(month.rows.size(), 3);
    // F1 and F2 merge into one row: 100 + 50 = 150 entered, and 90 actual because F2 has none and
    // adds 0.
    EXPECT_EQ(count(QStringLiteral("select * from qm_month_fy where fymc = ? and sqjg = ? and je = 150 and sjje = 90"),
                    {u8("差旅费"), u8("总公司")}),
              1);
    // With no actual amount in the whole group, the stored sum must be 0 and not null, which this
    // comparison would not match.
    EXPECT_EQ(count(QStringLiteral("select * from qm_month_fy where fymc = ? and sjje = 0"), {u8("办公费")}), 1);
    EXPECT_EQ(expense_report(conn(), QDate(2024, 7, 1), false).rows.size(), 4); // the year holds February too

    ASSERT_TRUE(rebuild_expense_detail(conn(), QDate(2024, 3, 9)).ok());
    // Any day of the month finds the rows, though the rebuild was given the 9th. The three lines
    // are F1, F2 and F3: the detail takes the expense name from both organisations.
    const db::QueryRows detail = expense_detail(conn(), QDate(2024, 3, 20), u8("差旅费"));
    ASSERT_EQ(detail.rows.size(), 3);
    EXPECT_EQ(detail.rows.first().value(2).toString(), u8("工行城西/张三/东方客户"));
    // An empty expense name returns nothing rather than the whole month.
    EXPECT_TRUE(expense_detail(conn(), QDate(2024, 3, 20), {}).empty());
}

// A day's documents keep their order in the bank detail, the cash flow and the
// expense detail on both databases, however the server stores and joins them:
// receipts before expenses, each by account and in the order entered.
TEST_F(FundReportsTest, ADaysLinesKeepTheDocumentsOrderWhateverThePlan)
{
    conn().execute(QStringLiteral("update qm_bank set zh = 'A1' where bh = '1'"));
    // A second account under the same bank name. Documents name just the bank, so each one at 工行城西
    // is matched to both accounts and appears twice.
    conn().execute(QStringLiteral("insert into qm_bank (bh, bank, zh) values ('3', ?, 'B2')"), {u8("工行城西")});
    expense("F1", "2024-03-01", "差旅费", 50);
    receipt("S1", "2024-03-01", "东方客户", 100);
    receipt("S2", "2024-03-01", "华东钢厂", 200);
    expense("F2", "2024-03-01", "差旅费", 30, "总公司");
    receipt("S3", "2024-03-01", "百分", 300);
    expense("F3", "2024-03-01", "差旅费", 20, "华东钢厂");
    expense("F4", "2024-03-01", "差旅费", 10, "东方客户", {}, "农行");
    // Databases differ on whether nulls sort first or last. F4 was entered last but is expected
    // first in both expense reports, so the order cannot be left to the server's default.
    conn().execute(QStringLiteral("update cw_yzf set 申请机构名称 = null where 费用登记号 = 'F4'"));
    // The first entered of each kind moves behind the others in the server's storage.
    testsupport::rewrite_rows(conn(), QStringLiteral("sksj"), u8("收款单号"), {QStringLiteral("S1")});
    testsupport::rewrite_rows(conn(), QStringLiteral("cw_yzf"), u8("费用登记号"), {QStringLiteral("F1")});
    testsupport::rewrite_rows(conn(), QStringLiteral("qm_bank"), QStringLiteral("bh"), {QStringLiteral("1")});
    testsupport::prefer_unsorted_plans(conn());

    // Each row as "column|column" of the columns named.
    const auto lines = [](const db::QueryRows &rows, const char *first, const char *second) {
        QStringList out;
        for (const QVariantList &row : rows.rows)
            out << row.value(rows.columns.indexOf(u8(first))).toString() + QLatin1Char('|')
                       + row.value(rows.columns.indexOf(u8(second))).toString();
        return out.join(QLatin1Char('\n')).toStdString();
    };
    // Each case pairs a rebuild with the list that reads its result. The lambdas run in the loop
    // below, after the rows have been moved, and not while the table is being built.
    const struct {
        const char *name;
        std::function<bool()> rebuild;
        std::function<std::string()> read;
        // Lines in their exact order. Six documents at two accounts give 12 bank lines; the cash
        // flow adds the 农行 expense of 10, making 13, and it stands between the expenses of the two
        // 工行城西 accounts.
        QStringList expected;
    } cases[] = {
        {"bank detail", [&] { return rebuild_bank_detail(conn(), u8("工行城西")).ok(); },
         [&] { return lines(bank_detail(conn(), u8("工行城西")), "帐号", "款项"); },
         {u8("A1|100"), u8("A1|200"), u8("A1|300"), u8("B2|100"), u8("B2|200"), u8("B2|300"), u8("A1|-50"), u8("A1|-30"),
          u8("A1|-20"), u8("B2|-50"), u8("B2|-30"), u8("B2|-20")}},
        {"cash flow", [&] { return rebuild_cash_flow(conn()).ok(); },
         [&] { return lines(cash_flow(conn(), {}).rows, "收款", "付款"); },
         {u8("100|0"), u8("200|0"), u8("300|0"), u8("100|0"), u8("200|0"), u8("300|0"), u8("0|50"), u8("0|30"), u8("0|20"),
          u8("0|10"), u8("0|50"), u8("0|30"), u8("0|20")}},
        {"expense detail", [&] { return rebuild_expense_detail(conn(), QDate(2024, 3, 1)).ok(); },
         [&] { return lines(expense_detail(conn(), QDate(2024, 3, 1), u8("差旅费")), "摘要", "金额"); },
         {u8("农行/张三/东方客户|10"), u8("工行城西/张三/东方客户|50"), u8("工行城西/张三/总公司|30"),
          u8("工行城西/张三/华东钢厂|20")}},
        // An expense without an organisation comes first, as a file sorts it.
        {"expense month", [&] { return rebuild_expense_month(conn(), QDate(2024, 3, 1)).ok(); },
         [&] { return lines(expense_report(conn(), QDate(2024, 3, 1), true), "机构", "金额"); },
         {u8("|10"), u8("总公司|100")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.rebuild());
        // Comparing the joined text catches a wrong order as well as a missing or repeated line,
        // and a failure prints both lists whole.
        EXPECT_EQ(c.read(), c.expected.join(QLatin1Char('\n')).toStdString());
    }
}

TEST_F(FundReportsTest, AFailedRebuildLeavesEverythingAsItWas)
{
    // Gives the rebuild something to insert. Without a document in the month, the refused insert
    // would never be reached.
    receipt("S9", "2003-05-02", "东方客户", 1000);
    conn().execute(QStringLiteral("insert into qm_sfk (yh, rq, jf, ye) values (?, '2003-05-09', 10, 10)"), {u8("东方客户")});
    // Inserts into the table fail from here on, so the old row above has to be stored first.
    refuse(QStringLiteral("before insert"), QStringLiteral("qm_sfk"), QStringLiteral("disk full"));
    const db::Outcome r = rebuild_receipts_summary(conn(), QDate(2003, 5, 17), true);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.text.startsWith(u8("处理没有完成")));
    // The rebuild replaces the month's rows, so the old row dated the 9th survives only if
    // everything done before the failed insert is undone with it.
    EXPECT_EQ(count(QStringLiteral("select * from qm_sfk where rq = '2003-05-09' and jf = 10")), 1);

    // Supplies documents for the cash flow, so that its rebuild has rows to insert and meets the
    // refusal.
    bankExample();
    conn().execute(QStringLiteral("insert into qm_xjllb (rq, sk) values ('2001-01-01', 5)"));
    refuse(QStringLiteral("before insert"), QStringLiteral("qm_xjllb"), QStringLiteral("disk full"));
    EXPECT_FALSE(rebuild_cash_flow(conn()).ok());
    // Just the seeded row is left: the old content is kept and no part of the new one is stored.
    EXPECT_EQ(count(QStringLiteral("select * from qm_xjllb")), 1);
}

} // namespace
