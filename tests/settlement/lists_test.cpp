// What the settlement lists read and the invoice-number copies write.
#include "account_set_fixture.h"
#include "settle_rows.h"

#include "settlement/cardlists.h"

#include <gtest/gtest.h>

using namespace settlement;
using namespace settletest;

namespace {

// Each test writes its own cards, lines and partners first and then compares what the settlement
// functions return or leave in the tables. Since the expected lists are compared in order, a test
// also fixes the sort order of the query it reads.
class ListsTest : public testsupport::AccountSetTest {
protected:
    // Picks one column by its heading out of a result, one string per row, so a whole column can
    // be compared with a list. A heading the query does not return gives index -1, for which
    // QList::value hands back an invalid QVariant; such rows read as null strings instead of
    // failing at once. QString compares null and empty as equal, so an expected QString() matches
    // both.
    static QStringList column(const db::QueryRows &rows, const QString &name)
    {
        QStringList out;
        const qsizetype c = rows.columns.indexOf(name);
        for (const QVariantList &r : rows.rows)
            out << (r.value(c).isNull() ? QString() : r.value(c).toString()); // a server's null reads as 0
        return out;
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return conn().scalar(sql, params); }
};

TEST_F(ListsTest, StatementBoxesComeFromTheCardAndItsOneCustomer)
{
    addSalesCard(conn(), {QStringLiteral("XH1"), u8("客户甲"), QStringLiteral("2024-03-01"), u8("上海分公司")});
    addSalesCard(conn(), {QStringLiteral("XH2"), u8("客户乙"), QStringLiteral("2024-03-01"), u8("总公司")});
    addSalesCard(conn(), {QStringLiteral("XH3"), u8("客户丙"), QStringLiteral("2024-03-01"), u8("总公司")});
    addPartner(conn(), u8("客户甲"), u8("外"), QStringLiteral("kh"), {}, u8("工商银行"), QStringLiteral("6222"), u8("北京路1号"));
    // Same name as the record above but with 上 instead of 外 as its 性质. The bank and address
    // expected for XH1 come from the 外 record, so this one must neither supply them nor make the
    // name count as held twice.
    addPartner(conn(), u8("客户甲"), u8("上"), QStringLiteral("kh"), {}, u8("农业银行"), QStringLiteral("1"), u8("别处"));
    addPartner(conn(), u8("客户乙"), u8("外"), QStringLiteral("kh"));
    addPartner(conn(), u8("客户丙"), u8("外"), QStringLiteral("kh"));
    addPartner(conn(), u8("客户丙"), u8("外"), QStringLiteral("kh2"));

    // The account box tells two blanks apart. XH2 has one matching partner without bank or
    // account, so the joining slash remains; XH3 has two matching partners, so neither is taken
    // and the box stays empty. Customer and organisation come from the card and are there in both
    // cases.
    struct Case {
        const char *number;
        StatementHeader expected;
    } cases[] = {
        {"XH1", {u8("客户甲"), u8("上海分公司"), u8("工商银行/6222"), u8("北京路1号")}},
        {"XH2", {u8("客户乙"), u8("总公司"), QStringLiteral("/"), QString()}}, // no bank, no address
        {"XH3", {u8("客户丙"), u8("总公司"), QString(), QString()}},          // the name is held twice
        {"J0001000000000", {}},                                               // no sales card
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const StatementHeader h = statement_header(conn(), QString::fromLatin1(c.number));
        EXPECT_EQ(h.customer, c.expected.customer);
        EXPECT_EQ(h.organisation, c.expected.organisation);
        EXPECT_EQ(h.account, c.expected.account);
        EXPECT_EQ(h.address, c.expected.address);
    }
}

TEST_F(ListsTest, StatementLinesCarryTheirGrossProfit)
{
    // The defaults give an amount of 20000 and a cost of 18000, hence the gross profit of 2000
    // expected below.
    Sale costed;
    costed.card = QStringLiteral("XH1");
    Sale uncosted;
    uncosted.line = 2;
    // Without a cost the gross profit has to stay null; counting the missing cost as 0 would show
    // the full 20000 as profit.
    uncosted.cost = QVariant();
    uncosted.card = QStringLiteral("XH1");
    Sale elsewhere;
    // The line number is part of the line's key, so each sale in a test needs its own.
    elsewhere.line = 3;
    elsewhere.card = QStringLiteral("XH2");
    for (const Sale &s : {costed, uncosted, elsewhere})
        addSale(conn(), s);
    // The number is asked for with a trailing blank while the lines hold XH1 without one; both
    // must still match.
    const db::QueryRows rows = statement_lines(conn(), QStringLiteral("XH1 "));
    EXPECT_EQ(column(rows, u8("销售调单")), (QStringList{costed.key(), uncosted.key()}));
    EXPECT_EQ(column(rows, u8("毛利")), (QStringList{QStringLiteral("2000"), QString()}));
    EXPECT_TRUE(statement_lines(conn(), QStringLiteral("J0001000000000")).empty());
}

TEST_F(ListsTest, MonthListTakesTheCardsOfThatMonthOfThatYear)
{
    // The first and last day of March 2024, the same month a year earlier, and the days just after
    // and just before that March. Comparing the month without the year would let J2 in; a wrong
    // bound at either end would lose J0 or J1 or add J3 or J4.
    const char *dates[] = {"2024-03-01", "2024-03-31", "2023-03-15", "2024-04-01", "2024-02-29"};
    for (int i = 0; i < 5; ++i) {
        const QString number = QStringLiteral("J%1").arg(i);
        addPurchaseCard(conn(), {number, u8("华东钢厂"), QString::fromLatin1(dates[i])});
        Receipt r{QStringLiteral("K%1").arg(i)};
        r.card = number;
        addReceipt(conn(), r);
    }
    // The date only names the month: the 20th still brings the cards of the 1st and the 31st.
    EXPECT_EQ(column(card_view_month(conn(), CardKind::Purchase, QDate(2024, 3, 20)), u8("进货核算卡号")),
              (QStringList{QStringLiteral("J0"), QStringLiteral("J1")}));
    EXPECT_EQ(column(card_view_rows(conn(), CardKind::Purchase), u8("进货核算卡号")).size(), 5);
    EXPECT_TRUE(card_view_month(conn(), CardKind::Sales, QDate(2024, 3, 20)).empty());
}

TEST_F(ListsTest, PurchaseCopyGivesEachLineItsOwnInvoicedTotal)
{
    // A card of 500 invoiced over three lines: 200, 300 and nothing.
    addPurchaseCard(conn(), {QStringLiteral("J1"), u8("华东钢厂"), QStringLiteral("2024-03-01"), u8("总公司"), 0,
                             u8("王会计"), QStringLiteral(" ,A,B "), 500.0});
    // J2 has neither a list of numbers nor an invoiced amount, so its line K4 is the one the copy
    // must leave alone.
    addPurchaseCard(conn(), {QStringLiteral("J2"), u8("华东钢厂"), QStringLiteral("2024-03-01"), u8("总公司"), 0, {},
                             QString(), {}});
    const struct {
        const char *line, *card;
    } lines[] = {{"K1", "J1"}, {"K2", "J1"}, {"K3", "J1"}, {"K4", "J2"}};
    for (const auto &l : lines) {
        Receipt r{QString::fromLatin1(l.line)};
        r.card = QString::fromLatin1(l.card);
        addReceipt(conn(), r);
    }
    // Puts known old values on the four lines, so that a line the copy passes over can be told
    // from one it writes. K3 must go from 77 to 0, K4 must keep 77.
    conn().execute(u8("update c_jh set 进货发票号=',OLD', 发票总金额=77"));
    // K1 is invoiced twice, 100.10 + 99.90 = 200, and K2 once with 300. K3 has no invoice and gets
    // 0, not the card's 500. The 40 booked on K4 is not copied, because its card J2 has no list.
    addPurchaseInvoice(conn(), QStringLiteral("FJ1"), QStringLiteral("J1"), QStringLiteral("K1"), 100.10, QStringLiteral("A"));
    addPurchaseInvoice(conn(), QStringLiteral("FJ2"), QStringLiteral("J1"), QStringLiteral("K1"), 99.90, QStringLiteral("B"));
    addPurchaseInvoice(conn(), QStringLiteral("FJ3"), QStringLiteral("J1"), QStringLiteral("K2"), 300, QStringLiteral("B"));
    addPurchaseInvoice(conn(), QStringLiteral("FJ4"), QStringLiteral("J2"), QStringLiteral("K4"), 40, QStringLiteral("C"));

    for (int run = 0; run < 2; ++run) { // a second run writes the same values
        SCOPED_TRACE(run);
        const db::Outcome o = copy_invoice_numbers(conn(), CardKind::Purchase);
        ASSERT_TRUE(o.ok()) << o.dbWords.toStdString();
        EXPECT_TRUE(o.text.isEmpty());
        const db::QueryRows rows = db::query_rows(conn(), u8("select 进货发票号, 发票总金额 from c_jh order by 进货号"));
        // The card's list is stored as " ,A,B " and arrives on the lines without the outer blanks;
        // the leading comma belongs to the list and stays.
        EXPECT_EQ(column(rows, u8("进货发票号")),
                  (QStringList{QStringLiteral(",A,B"), QStringLiteral(",A,B"), QStringLiteral(",A,B"), QStringLiteral(",OLD")}));
        EXPECT_EQ(column(rows, u8("发票总金额")),
                  (QStringList{QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("0"), QStringLiteral("77")}));
    }
}

TEST_F(ListsTest, SalesCopyPutsTheCardsListOnItsLines)
{
    addSalesCard(conn(), {QStringLiteral("XH1"), u8("客户甲"), QStringLiteral("2024-03-01"), u8("总公司"), 5, u8("王会计"),
                          QStringLiteral(",F1,F2 ")});
    // A card without a list must not wipe what its line already holds: the line on XH2 keeps
    // ,KEPT.
    addSalesCard(conn(), {QStringLiteral("XH2"), u8("客户甲"), QStringLiteral("2024-03-01"), u8("总公司"), 5, {}, {}});
    Sale a;
    a.card = QStringLiteral("XH1");
    a.invoiceNumbers = QStringLiteral(",OLD");
    Sale b;
    b.line = 2;
    b.card = QStringLiteral("XH2");
    b.invoiceNumbers = QStringLiteral(",KEPT");
    // On no card and without a number: its 发票号 has to stay null.
    Sale c;
    c.line = 3;
    for (const Sale &s : {a, b, c})
        addSale(conn(), s);
    for (int run = 0; run < 2; ++run) {
        const db::Outcome o = copy_invoice_numbers(conn(), CardKind::Sales);
        ASSERT_TRUE(o.ok());
        // One of the three lines is on a card with a list. The second run reports 1 again although
        // the line already holds that list.
        EXPECT_EQ(o.value.toInt(), 1);
        EXPECT_EQ(column(db::query_rows(conn(), u8("select 发票号 from c_xs order by 分录id")), u8("发票号")),
                  (QStringList{QStringLiteral(",F1,F2"), QStringLiteral(",KEPT"), QString()}));
    }
}

TEST_F(ListsTest, UninvoicedSelectionsAndTheirTotals)
{
    struct Line {
        int line;
        QVariant card, numbers, delivered;
        const char *org, *customer;
    } lines[] = {
        {1, {}, {}, 2.5, "总公司", "客户B"},
        {2, QStringLiteral("XH1"), {}, {}, "总公司", "客户A"},
        {3, QStringLiteral("XH1"), QStringLiteral(",F1"), 1.0, "总公司", "客户A"},
        {4, {}, QStringLiteral(",F9"), 1.0, "上海分公司", "客户A"}, // kept after its card was deleted
    };
    for (const Line &l : lines) {
        Sale s;
        s.line = l.line;
        s.card = l.card;
        s.invoiceNumbers = l.numbers;
        s.delivered = l.delivered;
        s.noted = 3.0;
        s.amount = 100.05;
        s.organisation = u8(l.org);
        s.customer = u8(l.customer);
        addSale(conn(), s);
    }
    // Shortens each line key to its last character, which is the line number as long as that has
    // one digit: X0001000000001-2 becomes 2.
    const auto keys = [&](Uninvoiced selection) {
        QStringList out;
        for (const QString &k : column(uninvoiced_lines(conn(), selection), u8("销售调单")))
            out << k.right(1);
        return out;
    };
    // By organisation, then customer.
    EXPECT_EQ(keys(Uninvoiced::NoInvoiceNumber), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(keys(Uninvoiced::NotOnCard), (QStringList{QStringLiteral("4"), QStringLiteral("1")}));
    EXPECT_EQ(keys(Uninvoiced::OnCardNotInvoiced), (QStringList{QStringLiteral("2")}));

    const db::QueryRows rows = uninvoiced_lines(conn(), Uninvoiced::NoInvoiceNumber);
    EXPECT_EQ(uninvoiced_totals(rows, false), u8("总数量是： 6吨  总金额是: 200.1 元"));
    // An unconfirmed line adds nothing delivered; its amount still counts.
    EXPECT_EQ(uninvoiced_totals(rows, true), u8("总数量是： 2.5吨  总金额是: 200.1 元"));
    // No rows must still give a full sentence with zeros.
    EXPECT_EQ(uninvoiced_totals({}, true), u8("总数量是： 0吨  总金额是: 0 元"));
}

TEST_F(ListsTest, UnsettledReceiptsLeaveOutCardsAndDerivedKinds)
{
    // K1 to K5 differ in kind alone: 买断 is listed, while 移库, 加工, 开平 and a null kind are not. K6
    // has a listed kind but is already on card J1, so it drops out.
    struct Case {
        const char *number;
        QVariant kind, card, received;
    } cases[] = {
        {"K1", u8("买断"), {}, 10.0},  {"K2", u8("移库"), {}, 10.0}, {"K3", u8("加工"), {}, 10.0},
        {"K4", u8("开平"), {}, 10.0},  {"K5", {}, {}, 10.0},         {"K6", u8("买断"), QStringLiteral("J1"), 10.0},
        {"K7", u8("代销"), {}, {}}, // ordered, not received: listed
    };
    for (const Case &c : cases) {
        Receipt r{QString::fromLatin1(c.number)};
        r.kind = c.kind;
        r.card = c.card;
        r.received = c.received;
        addReceipt(conn(), r);
    }
    EXPECT_EQ(column(unsettled_receipts(conn()), u8("进货号")), (QStringList{QStringLiteral("K1"), QStringLiteral("K7")}));
}

} // namespace
