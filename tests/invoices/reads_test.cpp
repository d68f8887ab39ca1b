// What the VAT view, the card pickers and the invoice queries read.
#include "invoice_rows.h"

#include "invoices/pickers.h"
#include "invoices/queries.h"
#include "invoices/vatview.h"

#include <gtest/gtest.h>

using namespace invoices;
using namespace invoicetest;

namespace {

// Checks the reading side of the invoices on rows written straight into the tables, so the results
// do not depend on the save code. Rows are often added out of order or just outside a limit, which
// makes the expected lists show both the selection and the sorting. Most query results are reduced
// to a single column by a helper and compared as a list of strings.
class InvoiceReadsTest : public InvoiceTest {
protected:
    // The total includes the tax. Card, clerk and remark are fixed, so all these rows lie on the
    // fixture's sales card. Parameters are bound in column order, total and tax before quantity,
    // unlike the order of the arguments.
    void addSalesRow(const char *serial, const char *number, const char *line, double quantity, double total, double tax,
                     const char *date, const char *customer = "客户甲")
    {
        conn().execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, fph, zje, xse, sl, jsh, rq, kpr, yh, bz, xsdh) "
                                      "values (?, ?, ?, ?, ?, 'XH0001000000001', ?, '陈七', ?, '-', ?)"),
                       {u8(serial), u8(number), total, tax, quantity, u8(date), u8(customer), u8(line)});
    }
    // The quantity is fixed at 1 and the price is stored as given, so it need not agree with the
    // total. Tax is bound before the total here, the reverse of the sales helper.
    void addPurchaseRow(const char *serial, const char *number, const char *line, double price, double total, double tax,
                        const char *date, const char *supplier = "华东钢厂")
    {
        conn().execute(QStringLiteral("insert into qm_cgfp (cgfpsqh, fph, sl, dj, jse, zje, rkh, rq, kpr, gys, bz, hsk_jh) "
                                      "values (?, ?, 1, ?, ?, ?, ?, ?, '陈七', ?, '-', 'J0001000000001')"),
                       {u8(serial), u8(number), price, tax, total, u8(line), u8(date), u8(supplier)});
    }
    static QStringList column(const db::QueryRows &rows, const char *name)
    {
        QStringList out;
        // An unknown column gives index -1, for which value() returns an empty QVariant: the
        // comparison then fails on blank strings instead of reading outside the row.
        const qsizetype at = rows.columns.indexOf(u8(name));
        for (const QVariantList &r : rows.rows)
            out << r.value(at).toString();
        return out;
    }
};

TEST_F(InvoiceReadsTest, TheVatViewDrawsEveryRowOfTheNumberWithItsTotals)
{
    addSalesRow("FX1", "N1", "X0001000000001-1", 2, 234, 34, "2024-04-03");
    addSalesRow("FX2", "N1", "X0001000000001-2", 0, 11.7, 1.7, "2024-04-05");
    addSalesRow("FX3", "N1", "X-gone", 1, 500, 50, "2024-04-05"); // no sales line: not shown
    // The blanks around the number are trimmed before the search.
    const VatInvoice sales = vat_invoice(conn(), Side::Sales, QStringLiteral(" N1 "));
    EXPECT_EQ(sales.partner, u8("客户甲"));
    EXPECT_EQ(sales.clerk, u8("陈七"));
    // The rows carry different dates; the head of the invoice takes that of the first row.
    EXPECT_EQ(sales.date, QStringLiteral("2024-04-03"));
    ASSERT_EQ(sales.lines.size(), 2);
    const VatLine &l = sales.lines[0];
    EXPECT_EQ((QStringList{l.product, l.spec, l.unit, l.quantity, l.price, l.amount, l.rate, l.tax}),
              (QStringList{u8("螺纹钢"), u8("Φ20"), u8("吨"), "2", "100.00000", "200", "0.17", "34"}));
    EXPECT_EQ(sales.lines[1].price, QString()) << "no unit price at quantity 0";
    EXPECT_EQ(sales.lines[1].amount, QStringLiteral("10"));
    // The sums cover the two drawn rows only: 200 + 10 = 210 net and 34 + 1.7 = 35.7 tax, together
    // the 245.70 of the total line. The row with the missing goods line would have added 500.
    EXPECT_EQ((QStringList{sales.quantitySum, sales.amountSum, sales.taxSum}), (QStringList{"2", "210", "35.7"}));
    EXPECT_EQ(sales.totalLine, QStringLiteral("   ¤ 贰佰肆拾伍元柒角整    ( 小写）￥:245.70"));

    addPurchaseRow("FJ1", "P1", "K1", 100, 117, 17, "2024-04-02");
    const VatInvoice purchase = vat_invoice(conn(), Side::Purchase, QStringLiteral("P1"));
    EXPECT_EQ(purchase.partner, u8("华东钢厂"));
    ASSERT_EQ(purchase.lines.size(), 1);
    // A purchase row stores its price, so it is shown as it stands, while the sales price is
    // computed and gets five decimals.
    EXPECT_EQ(purchase.lines[0].price, QStringLiteral("100"));
    // The purchase side puts the currency sign before its sums; the sales side above does not.
    EXPECT_EQ(purchase.amountSum, QStringLiteral("￥100"));
    EXPECT_EQ(purchase.taxSum, QStringLiteral("￥17"));
    // An unknown number is not an error: it gives an invoice without lines and with an empty total
    // line.
    EXPECT_TRUE(vat_invoice(conn(), Side::Purchase, QStringLiteral("none")).lines.isEmpty());
    EXPECT_TRUE(vat_invoice(conn(), Side::Purchase, QStringLiteral("none")).totalLine.isEmpty());
}

TEST_F(InvoiceReadsTest, APartnerBlockNeedsExactlyOneCounterpartyOfTheKind)
{
    settletest::addPartner(conn(), u8("总公司"), u8("内"), QStringLiteral("zgs"), {}, u8("工行"), QStringLiteral("123"));
    settletest::addPartner(conn(), u8("客户甲"), u8("外"), QStringLiteral("khj"));
    // Two counterparties of the same name and kind, which differ only in their search code.
    settletest::addPartner(conn(), u8("双名"), u8("上"), QStringLiteral("s1"));
    settletest::addPartner(conn(), u8("双名"), u8("上"), QStringLiteral("s2"));
    conn().execute(QStringLiteral("update t_yhda set 税号='TAX1', 联系电话='555' where 用户名称=?"), {u8("总公司")});
    const auto own = partner_block(conn(), u8("总公司"), seller_kind(Side::Sales));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->taxNumber, QStringLiteral("TAX1"));
    // Address and telephone are joined by a slash that stays when a part is empty: with only a
    // telephone the text is "/555", with neither it is "/".
    EXPECT_EQ(own->address, QStringLiteral("/555"));
    EXPECT_EQ(own->bank, u8("工行/123"));
    EXPECT_EQ(partner_block(conn(), u8("客户甲"), buyer_kind(Side::Sales))->address, QStringLiteral("/"));
    // The name exists, but under another kind than the buyer of a purchase, so nothing is
    // returned.
    EXPECT_FALSE(partner_block(conn(), u8("客户甲"), buyer_kind(Side::Purchase)));
    // With two matches there is no telling which one is meant, so the block stays empty rather
    // than taking the first.
    EXPECT_FALSE(partner_block(conn(), u8("双名"), seller_kind(Side::Purchase)));
}

TEST_F(InvoiceReadsTest, PickersListTheOrganisationsCardsAndHandBackTheirNumbers)
{
    // The stored numbers already begin with a comma, which is why the list text reads 发票,12345
    // without one being added.
    settletest::addPurchaseCard(conn(), {.number = u8("J0001000000012"), .org = u8("总公司"), .invoiceNumbers = u8(",12345")});
    settletest::addPurchaseCard(conn(), {.number = u8("J0002000000001"), .org = u8("分公司")});
    // The card of 分公司 is left out, and the card without invoice numbers still gets its label.
    EXPECT_EQ(picker_cards(conn(), Side::Purchase, u8("总公司")),
              (QStringList{u8("J0001000000001->发票"), u8("J0001000000012->发票,12345")}));
    // A purchase number has 14 characters and a sales number 15, because of the longer prefix;
    // both must come back whole.
    EXPECT_EQ(card_of_picker_line(Side::Purchase, u8("J0001000000012->发票,12345")), u8("J0001000000012"));
    EXPECT_EQ(card_of_picker_line(Side::Sales, u8("XH0001000000007->发票")), u8("XH0001000000007"));
    EXPECT_EQ(card_of_picker_line(Side::Sales, QString()), QString());

    // The later serial is inserted first, so the expected order shows that the detail is sorted
    // and not merely in order of insertion.
    addPurchaseRow("FJ2", "P2", "K2", 1, 1, 0, "2024-04-02");
    addPurchaseRow("FJ1", "P1", "K1", 1, 1, 0, "2024-04-02");
    EXPECT_EQ(column(picker_detail(conn(), Side::Purchase, u8("J0001000000001")), "cgfpsqh"), (QStringList{"FJ1", "FJ2"}));
    // For sales the detail holds the goods lines of the card, not its invoices, so it is filled
    // although no invoice has been added.
    EXPECT_EQ(column(picker_detail(conn(), Side::Sales, u8("XH0001000000001")), "销售调单"),
              (QStringList{"X0001000000001-1", "X0001000000001-2"}));
    EXPECT_TRUE(picker_detail(conn(), Side::Sales, u8("XH9")).empty());
}

TEST_F(InvoiceReadsTest, QueriesSelectByYearMonthRangeAndPartner)
{
    // One day before the year asked for, so the year query must leave this card out.
    settletest::addSalesCard(conn(), {.number = u8("XH0001000000002"), .date = QStringLiteral("2023-12-31")});
    addSalesRow("FX1", "A", "X0001000000001-1", 1, 10, 1, "2024-01-01");
    addSalesRow("FX2", "B", "X0001000000001-1", 1, 20, 2, "2023-12-31");
    addSalesRow("FX3", "C", "X0001000000001-2", 1, 30, 3, "2024-12-31", "客户乙");
    EXPECT_EQ(column(sales_cards_of_year(conn(), u8("客户甲"), 2024), "销售核算卡号"), QStringList{u8("XH0001000000001")});
    // B falls out by its year and C by its customer, which leaves A.
    EXPECT_EQ(column(sales_invoices_of_year(conn(), u8("客户甲"), 2024), "发票号"), QStringList{"A"});
    // The card query ignores year and customer and sorts by date: B of 2023 comes before A, though
    // it was added later.
    EXPECT_EQ(column(sales_invoices_of_card(conn(), u8("XH0001000000001")), "发票号"), (QStringList{"B", "A", "C"}));
    // Both ends of the range count: A lies on the first day and C on the last.
    EXPECT_EQ(column(sales_invoices_between(conn(), QDate(2024, 1, 1), QDate(2024, 12, 31), std::nullopt), "发票号"),
              (QStringList{"A", "C"}));
    EXPECT_EQ(column(sales_invoices_between(conn(), QDate(2024, 1, 1), QDate(2024, 1, 1), u8("客户甲")), "发票号"),
              QStringList{"A"});

    addPurchaseRow("FJ1", "P1", "K1", 1, 1, 0, "2003-03-31", "乙厂");
    addPurchaseRow("FJ2", "P2", "K1", 1, 1, 0, "2003-03-01");
    addPurchaseRow("FJ3", "P3", "K2", 1, 1, 0, "2004-03-15");
    addPurchaseRow("FJ4", "P4", "K1", 1, 1, 0, "2003-04-01");
    // Any day stands for its whole month: 20 March 2003 finds the rows of 1 and 31 March, but not
    // that of March 2004.
    EXPECT_EQ(column(purchase_invoices(conn(), {QDate(2003, 3, 20), std::nullopt}), "发票"), (QStringList{"P1", "P2"}));
    EXPECT_EQ(column(purchase_invoices(conn(), {QDate(2003, 3, 20), u8("华东钢厂")}), "发票"), QStringList{"P2"});
    // With no filter all four rows come back. P1 stands before P2 despite its later date, and P4
    // before P3 despite its later serial, so neither date nor serial alone gives this order.
    EXPECT_EQ(column(purchase_invoices(conn(), {}), "发票"), (QStringList{"P1", "P2", "P4", "P3"}));
    EXPECT_EQ(column(purchase_invoices(conn(), {std::nullopt, u8("华东钢厂")}), "发票"), (QStringList{"P2", "P4", "P3"}));
    // The range form takes exact days, unlike the month form above: P1 on the first day and P4 on
    // the last are in, P2 of 1 March is out.
    EXPECT_EQ(column(purchase_invoices_between(conn(), QDate(2003, 3, 31), QDate(2003, 4, 1), std::nullopt), "发票"),
              (QStringList{"P1", "P4"}));
    // The invoices of one goods line come in date order, whoever the supplier is.
    EXPECT_EQ(column(purchase_invoices_of_line(conn(), QStringLiteral("K1")), "发票"), (QStringList{"P2", "P1", "P4"}));
    const db::QueryRows rows = purchase_invoices_of_line(conn(), QStringLiteral("K2"));
    // The headings are compared in full because both their wording and their order are part of the
    // result.
    EXPECT_EQ(rows.columns, (QStringList{u8("供应商"), u8("发票"), u8("数量"), u8("单价"), u8("进项税额"), u8("发票金额"),
                                         u8("日期"), u8("开票人"), u8("备注")}));
}

} // namespace
