// Settlement cards: which lines the builder offers, what a card records and
// stamps, what it refuses, deletion, the printed mark and the print lists.
#include "account_set_fixture.h"
#include "settle_rows.h"

#include "settlement/cardprint.h"
#include "settlement/cards.h"

#include <gtest/gtest.h>

using namespace settlement;
using namespace settletest;

namespace {

// Drives the settlement card functions against a database and checks both the outcome told to the
// clerk and the rows left behind. A test writes receipts or sales, reads which of them are
// offered, has a card made from some, then looks at the stamp on the lines, the card row and the
// counter in xh. Deletion runs the same path backwards, and the print lists read the card rows
// alone. The expected numbers and row counts hold only when a test starts with no cards, no lines
// and no counter row.
class CardsTest : public testsupport::AccountSetTest {
protected:
    // Takes the first column of each row and keeps the row order, so a comparison with a list
    // checks the sorting as well as the membership. A row without columns would break first().
    QStringList keys(const db::QueryRows &rows)
    {
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out << r.first().toString();
        return out;
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return conn().scalar(sql, params); }
    // The fixed parts reappear in the results: 0001 inside the card number, 总公司 and 2024-03-15 in
    // the card row. Tests that need one of them missing build the CardRequest by hand.
    CardRequest request(const QString &partner, QStringList lines)
    {
        return {partner, QStringLiteral("0001"), QStringLiteral("总公司"), QDate(2024, 3, 15), std::move(lines)};
    }
};

TEST_F(CardsTest, PurchaseBuilderOffersReceivedLinesOnNoCardThatAreNoDerivedCards)
{
    // QVariant fields let a row hold null, which the builder has to treat apart from 0 or an empty
    // text. Each row that is not offered departs from the offered ones in one condition only, so a
    // wrong result points at the condition that failed.
    struct Case {
        const char *number;
        QVariant received;
        QVariant kind;
        QVariant card;
        const char *supplier;
        const char *date;
    } cases[] = {
        {"K1", 10.0, u8("买断"), {}, "华东钢厂", "2024-03-12"},
        {"K2", {}, u8("买断"), {}, "华东钢厂", "2024-03-10"},      // not received
        {"K3", 0.0, u8("买断"), {}, "华东钢厂", "2024-03-10"},     // received nothing
        {"K4", 10.0, u8("买断"), u8("J0001000000009"), "华东钢厂", "2024-03-10"},
        {"K5", 10.0, u8("移库"), {}, "华东钢厂", "2024-03-10"},
        {"K6", 10.0, u8("开平"), {}, "华东钢厂", "2024-03-10"},
        {"K7", 10.0, {}, {}, "华东钢厂", "2024-03-10"},            // a null kind fails both tests
        {"K8", 10.0, u8("买断"), {}, "华北钢厂", "2024-03-10"},    // another supplier
        {"K9", 10.0, u8("加工"), {}, "华东钢厂", "2024-03-11"},
        {"KA", -2.0, u8("代销"), {}, "华东钢厂", "2024-03-09"},    // returned goods count as received
    };
    // Rows go in by number while the list is expected by date: KA of 03-09, K9 of 03-11, K1 of
    // 03-12. K1 is written first and expected last, so insertion order cannot pass for the sort.
    for (const Case &c : cases) {
        Receipt r;
        r.number = QString::fromLatin1(c.number);
        r.received = c.received;
        r.kind = c.kind;
        r.card = c.card;
        r.supplier = u8(c.supplier);
        r.receiptDate = QString::fromLatin1(c.date);
        addReceipt(conn(), r);
    }
    // Offered: K1, K9 and KA, by receipt date.
    EXPECT_EQ(keys(candidate_lines(conn(), CardKind::Purchase, u8("华东钢厂"))),
              (QStringList{QStringLiteral("KA"), QStringLiteral("K9"), QStringLiteral("K1")}));
}

TEST_F(CardsTest, SalesBuilderOffersDeliveredLinesOnNoCard)
{
    struct Case {
        int line;
        QVariant delivered;
        QVariant card;
        const char *customer;
        int voided;
        bool offered;
    } cases[] = {
        {1, 5.0, {}, "客户甲", 0, true},
        {2, {}, {}, "客户甲", 0, false},                   // not confirmed
        {3, 0.0, {}, "客户甲", 0, false},                  // confirmed with nothing delivered
        {4, 5.0, u8("XH0001000000003"), "客户甲", 0, false},
        {5, 5.0, {}, "客户乙", 0, false},
        {6, 5.0, {}, "客户甲", 1, true},                   // voided lines are not told apart
    };
    QStringList expected;
    for (const Case &c : cases) {
        Sale s;
        s.line = c.line;
        s.delivered = c.delivered;
        s.card = c.card;
        s.customer = u8(c.customer);
        s.voided = c.voided;
        addSale(conn(), s);
        if (c.offered)
            expected << s.key();
    }
    EXPECT_EQ(keys(candidate_lines(conn(), CardKind::Sales, u8("客户甲"))), expected);
}

TEST_F(CardsTest, CardTakesItsNumberAndTheTotalsOfTheLinesItStamps)
{
    // Three equal receipts of which the first card takes two: a total of 0.3 or 0.6 would show
    // that K3 was summed too.
    for (const char *n : {"K1", "K2", "K3"}) {
        Receipt r;
        r.number = QString::fromLatin1(n);
        r.received = 0.1;
        r.amount = 0.2;
        addReceipt(conn(), r);
    }
    // The blanks around K2 must be trimmed before the line is looked up, or the card would be
    // refused for a line that does not exist.
    const db::Outcome first = create_card(conn(), CardKind::Purchase, request(u8("华东钢厂"), {"K1", " K2 "}));
    ASSERT_TRUE(first.ok()) << first.text.toStdString() << first.dbWords.toStdString();
    EXPECT_EQ(first.value.toString(), QStringLiteral("J0001000000000"));
    EXPECT_EQ(first.text, u8("你的核算卡号是：J0001000000000已保存！"));
    EXPECT_EQ(first.title, u8("提示！"));
    // Exact comparison of doubles works here because adding a number to itself only doubles it:
    // 0.1 + 0.1 is the same double as 0.2, and 0.2 + 0.2 the same as 0.4. Other amounts could need
    // a tolerance. The query has no condition, so it relies on this being the only card so far.
    EXPECT_EQ(value(u8("select 核算数量 from cw_hsk_jh")).toDouble(), 0.2);
    EXPECT_EQ(value(u8("select 核算金额 from cw_hsk_jh")).toDouble(), 0.4);
    // Joining with || yields null as soon as one part is null, so this one comparison also proves
    // that all four columns were filled. The final 0 is the mark of a card not yet printed.
    EXPECT_EQ(value(u8("select 用户名称 || '|' || 机构名称 || '|' || 申请时间 || '|' || 作废标记 from cw_hsk_jh")).toString(),
              u8("华东钢厂|总公司|2024-03-15|0"));
    // Both named lines carry the number, and the stamp also sets their exchange flag 传送标记 to 0.
    EXPECT_EQ(count(u8("select 1 from c_jh where 进货结算='J0001000000000' and 传送标记=0")), 2);
    EXPECT_TRUE(value(u8("select 进货结算 from c_jh where 进货号='K3'")).isNull());

    // The counter moved on by one with the first card's save, so the tail goes from 000000000 to
    // 000000001.
    const db::Outcome second = create_card(conn(), CardKind::Purchase, request(u8("华东钢厂"), {"K3"}));
    EXPECT_EQ(second.value.toString(), QStringLiteral("J0001000000001"));

    Sale s;
    s.delivered = 2.5;
    s.amount = 10000.05;
    addSale(conn(), s);
    // Sales cards count on their own: two purchase cards exist by now, yet the first sales number
    // still ends in zeros.
    const db::Outcome sales = create_card(conn(), CardKind::Sales, request(u8("客户甲"), {s.key()}));
    ASSERT_TRUE(sales.ok());
    EXPECT_EQ(sales.value.toString(), QStringLiteral("XH0001000000000"));
    // 2 letters, 4 digits of the organisation and 9 of the counter make 15; a purchase number has
    // one letter and so 14.
    EXPECT_EQ(sales.value.toString().size(), 15);
    EXPECT_EQ(sales.text, u8("你的销售核算卡号是：XH0001000000000  请按确认！"));
    EXPECT_EQ(value(u8("select 销售数量 from cw_hsk_xs")).toDouble(), 2.5);
    EXPECT_EQ(value(u8("select 销售金额 from cw_hsk_xs")).toDouble(), 10000.05);
    EXPECT_EQ(value(u8("select 销售结算 from c_xs")).toString(), QStringLiteral("XH0001000000000"));
}

TEST_F(CardsTest, CardIsRefusedWithNothingWrittenUnlessEveryLineIsStillOffered)
{
    // K1 is a good line throughout. Paired with a bad one it shows that a single bad line refuses
    // the whole card, and that K1 gets no stamp from the attempt.
    Receipt mine{QStringLiteral("K1")};
    Receipt other{QStringLiteral("K2")};
    other.supplier = u8("华北钢厂");
    Receipt taken{QStringLiteral("K3")};
    taken.card = u8("J0001000000007"); // put on a card at another desk after the list was read
    for (const Receipt &r : {mine, other, taken})
        addReceipt(conn(), r);

    // Two sorts of refusal: a request with a part missing gets the general message, while a
    // complete request with a line no longer offered gets a message that names that line. Lines
    // holding only blanks count as no lines at all.
    struct Case {
        const char *what;
        CardRequest request;
        const char *message;
    } cases[] = {
        {"no line ticked", request(u8("华东钢厂"), {}), "请重新检查！"},
        {"only blanks", request(u8("华东钢厂"), {"  "}), "请重新检查！"},
        {"no partner", request(QString(), {"K1"}), "请重新检查！"},
        {"no organisation", {u8("华东钢厂"), QStringLiteral("0001"), QString(), QDate(2024, 3, 1), {"K1"}}, "请重新检查！"},
        {"no date", {u8("华东钢厂"), QStringLiteral("0001"), u8("总公司"), QDate(), {"K1"}}, "请重新检查！"},
        {"another supplier's line", request(u8("华东钢厂"), {"K1", "K2"}),
         "K2 已不能做核算卡（已在其他核算卡上或已被修改），请重新选择！"},
        {"a line already on a card", request(u8("华东钢厂"), {"K1", "K3"}),
         "K3 已不能做核算卡（已在其他核算卡上或已被修改），请重新选择！"},
        {"a line that does not exist", request(u8("华东钢厂"), {"K1", "K9"}),
         "K9 已不能做核算卡（已在其他核算卡上或已被修改），请重新选择！"},
    };
    // The cases share one set of receipts and are not reset in between, so each depends on the
    // refusals before it having written nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome o = create_card(conn(), CardKind::Purchase, c.request);
        EXPECT_EQ(o.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(o.text, u8(c.message));
        EXPECT_EQ(count(QStringLiteral("select 1 from cw_hsk_jh")), 0);
        // The one stamped line is K3, which was written with its card number; a second would be a
        // stamp left by a refused request.
        EXPECT_EQ(count(u8("select 1 from c_jh where 进货结算 is not null")), 1);
        EXPECT_EQ(count(QStringLiteral("select 1 from xh")), 0); // the number taken went back
    }
    // Whoever saves first keeps the line: a second card cannot take it again.
    ASSERT_TRUE(create_card(conn(), CardKind::Purchase, request(u8("华东钢厂"), {"K1"})).ok());
    // The same request as the one just saved: K1 now carries a card number, so it is no longer
    // offered.
    EXPECT_EQ(create_card(conn(), CardKind::Purchase, request(u8("华东钢厂"), {"K1"})).kind, db::Outcome::Kind::Refused);
    // Still the first number of the counter, since none of the refused requests used one up.
    EXPECT_EQ(value(u8("select 进货结算 from c_jh where 进货号='K1'")).toString(), QStringLiteral("J0001000000000"));
}

TEST_F(CardsTest, AFailedCardWriteLeavesTheLinesAndTheCounterAsTheyWere)
{
    // A card row under the number the counter hands out next: the insert fails after the stamps.
    addPurchaseCard(conn(), {QStringLiteral("J0001000000000"), u8("华北钢厂")});
    // K1 may go on a card, so the request passes the checks on its lines and the clash of numbers
    // is what stops it. That is why the outcome is Failed and not Refused.
    addReceipt(conn(), Receipt{QStringLiteral("K1")});
    const db::Outcome o = create_card(conn(), CardKind::Purchase, request(u8("华东钢厂"), {"K1"}));
    EXPECT_EQ(o.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(o.text, u8("核算卡没有能够保存，请重做！"));
    // The database's own words are kept apart from the text shown to the clerk, which stays a
    // fixed sentence.
    EXPECT_FALSE(o.dbWords.isEmpty());
    EXPECT_TRUE(value(u8("select 进货结算 from c_jh where 进货号='K1'")).isNull());
    // The counter row was written in the same attempt and must go with it, or the number would be
    // lost.
    EXPECT_EQ(count(QStringLiteral("select 1 from xh")), 0);
    // The one card left is the row written beforehand, with its partner unchanged.
    EXPECT_EQ(value(u8("select 用户名称 from cw_hsk_jh")).toString(), u8("华北钢厂"));
}

TEST_F(CardsTest, DeletingACardUnstampsItsLinesUnlessItHasInvoicesOrAnAudit)
{
    Sale a;
    Sale b;
    b.line = 2;
    for (const Sale &s : {a, b})
        addSale(conn(), s);
    const QString number =
        create_card(conn(), CardKind::Sales, request(u8("客户甲"), {a.key(), b.key()})).value.toString();
    conn().execute(u8("update cw_hsk_xs set 作废标记=5 where 销售核算卡号=?"), {number}); // printed cards go too
    // A row here does not hold up the deletion; it has to be removed along with the card, which is
    // checked below.
    conn().execute(u8("insert into cw_hsk_xs_mx (销售核算卡号) values (?)"), {number});

    // The leading blank must be trimmed, or the card would not be found.
    const db::Outcome deleted = delete_card(conn(), CardKind::Sales, QStringLiteral(" ") + number);
    EXPECT_TRUE(deleted.ok());
    EXPECT_EQ(deleted.text, u8("删除结束"));
    EXPECT_EQ(count(QStringLiteral("select 1 from cw_hsk_xs")), 0);
    EXPECT_EQ(count(QStringLiteral("select 1 from cw_hsk_xs_mx")), 0);
    // The lines are offered again, with the exchange flag the stamp gave them.
    EXPECT_EQ(keys(candidate_lines(conn(), CardKind::Sales, u8("客户甲"))), (QStringList{a.key(), b.key()}));
    EXPECT_EQ(count(u8("select 1 from c_xs where 传送标记=0")), 2);

    // The number asked for is separate from the card written, so a case can ask for a card that is
    // not there. The order of the cases matters: XH3 must already exist as a sales card when it is
    // asked for as a purchase card, to show that the kind decides where it is looked for.
    struct Case {
        const char *what;
        CardKind kind;
        Card card; // written first unless its number is empty
        bool invoice;
        const char *asked;
        db::Outcome::Kind outcome;
        const char *message;
    } cases[] = {
        {"audited purchase card", CardKind::Purchase, {QStringLiteral("J1"), {}, {}, {}, 0, u8("王会计")}, false, "J1",
         db::Outcome::Kind::Refused, "结算单J1已财务审核，不能删除！"},
        {"purchase card with invoices", CardKind::Purchase, {QStringLiteral("J2")}, true, "J2",
         db::Outcome::Kind::Refused, "结算单J2已录入发票，不能删除！"},
        {"sales card with invoices", CardKind::Sales, {QStringLiteral("XH3")}, true, "XH3", db::Outcome::Kind::Refused,
         "结算单XH3已录入发票，不能删除！"},
        {"audited sales card", CardKind::Sales, {QStringLiteral("XH4"), {}, {}, {}, 5, u8("王会计")}, false, "XH4",
         db::Outcome::Kind::Refused, "结算单XH4已财务审核，不能删除！"},
        {"no such card", CardKind::Purchase, {}, false, "J9", db::Outcome::Kind::NotFound, "没有单据"},
        {"a sales number as a purchase card", CardKind::Purchase, {}, false, "XH3", db::Outcome::Kind::NotFound, "没有单据"},
        {"no number", CardKind::Sales, {}, false, "  ", db::Outcome::Kind::NotFound, "没有单据"},
    };
    Receipt line{QStringLiteral("K1")};
    addReceipt(conn(), line);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == CardKind::Purchase && !c.card.number.isEmpty()) {
            addPurchaseCard(conn(), c.card);
            // Each purchase card takes over the same receipt, so K1 goes from J1 to J2 and ends on
            // the last one written.
            conn().execute(u8("update c_jh set 进货结算=? where 进货号='K1'"), {c.card.number});
            if (c.invoice)
                addPurchaseInvoice(conn(), QStringLiteral("FJ1"), c.card.number, QStringLiteral("K1"), 10);
        } else if (!c.card.number.isEmpty()) {
            addSalesCard(conn(), c.card);
            if (c.invoice)
                addSalesInvoice(conn(), QStringLiteral("FX1"), c.card.number, a.key(), 10);
        }
        const db::Outcome o = delete_card(conn(), c.kind, QString::fromLatin1(c.asked));
        EXPECT_EQ(o.kind, c.outcome);
        EXPECT_EQ(o.text, u8(c.message));
    }
    // J1 and J2 are still there, as are XH3 and XH4 among the sales cards; the card made at the
    // start was deleted and does not count.
    EXPECT_EQ(count(QStringLiteral("select 1 from cw_hsk_jh")), 2);
    EXPECT_EQ(count(QStringLiteral("select 1 from cw_hsk_xs")), 2);
    // A refused deletion must leave the stamps alone too, not just the card row.
    EXPECT_EQ(value(u8("select 进货结算 from c_jh where 进货号='K1'")).toString(), QStringLiteral("J2"));
}

TEST_F(CardsTest, CardListAndOneCardWithItsLines)
{
    for (const char *n : {"K1", "K2"}) {
        Receipt r;
        r.number = QString::fromLatin1(n);
        addReceipt(conn(), r);
    }
    // K2 goes on a card before K1, so the card ending in 1 holds K1. A lookup that ignored the
    // card number could not pass by the order of the receipts.
    create_card(conn(), CardKind::Purchase, request(u8("华东钢厂"), {"K2"}));
    create_card(conn(), CardKind::Purchase, request(u8("华东钢厂"), {"K1"}));
    // Signing in at another organisation shows that the list of numbers does not depend on who is
    // signed in.
    signIn(u8("李四"), QStringLiteral("008"), QStringLiteral("2001"), u8("上海分公司"));
    addPurchaseCard(conn(), {QStringLiteral("J2001000000000"), u8("华东钢厂"), QStringLiteral("2024-03-01"), u8("上海分公司")});
    // Every organisation's cards, in number order.
    EXPECT_EQ(card_numbers(conn(), CardKind::Purchase),
              (QStringList{QStringLiteral("J0001000000000"), QStringLiteral("J0001000000001"), QStringLiteral("J2001000000000")}));
    const db::QueryRows rows = card_rows(conn(), CardKind::Purchase, QStringLiteral(" J0001000000001 "));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.columns.first(), u8("进货核算卡号"));
    // The column is found by its name, so its place in the query may change. Were it missing,
    // indexOf would give -1 and at() would be out of range.
    EXPECT_EQ(rows.rows.first().at(rows.columns.indexOf(u8("进货号"))).toString(), QStringLiteral("K1"));
    EXPECT_TRUE(card_rows(conn(), CardKind::Purchase, QStringLiteral("J2001000000000")).empty()); // a card without lines
}

TEST_F(CardsTest, PrintListsAndThePrintedMark)
{
    // The printed mark has three states here: 0 for not printed, 5 for printed, and null, which
    // counts as neither.
    struct Row {
        CardKind kind;
        const char *number;
        const char *org;
        QVariant printed;
    } rows[] = {
        {CardKind::Purchase, "J01", "总公司", 0},     {CardKind::Purchase, "J02", "总公司", 5},
        {CardKind::Purchase, "J03", "上海分公司", 0}, {CardKind::Purchase, "J04", "总公司", {}},
        {CardKind::Sales, "XH01", "总公司", 0},       {CardKind::Sales, "XH02", "上海分公司", 0},
        {CardKind::Sales, "XH03", "总公司", 5},       {CardKind::Sales, "XH04", "总公司", {}},
    };
    for (const Row &r : rows) {
        Card c{QString::fromLatin1(r.number)};
        c.org = u8(r.org);
        c.printed = r.printed;
        (r.kind == CardKind::Purchase ? addPurchaseCard : addSalesCard)(conn(), c);
    }
    const QString org = u8("总公司");
    // J02 is printed, J03 belongs to another organisation and J04 has a null mark, which a test
    // for 0 does not match.
    EXPECT_EQ(keys(print_list(conn(), PrintList::PurchaseUnprinted, org)), (QStringList{QStringLiteral("J01")}));
    // Unlike the purchase list, this one takes no account of the organisation: XH02 of 上海分公司 is
    // listed although 总公司 is asked for.
    EXPECT_EQ(keys(print_list(conn(), PrintList::SalesUnprinted, org)),
              (QStringList{QStringLiteral("XH01"), QStringLiteral("XH02")}));
    // The full list drops the test of the mark but keeps that of the organisation, so J04 with its
    // null mark appears and J03 does not.
    EXPECT_EQ(keys(print_list(conn(), PrintList::PurchaseAll, org)),
              (QStringList{QStringLiteral("J01"), QStringLiteral("J02"), QStringLiteral("J04")}));
    // A search by number finds a card that is already printed, with the blanks around the number
    // trimmed.
    EXPECT_EQ(keys(find_card(conn(), CardKind::Sales, org, QStringLiteral(" XH03 "))), (QStringList{QStringLiteral("XH03")}));
    EXPECT_TRUE(find_card(conn(), CardKind::Sales, org, QStringLiteral("XH02")).empty()); // another organisation's

    // Set to 1 beforehand so that the reset to 0 by the printed mark can be seen.
    conn().execute(u8("update cw_hsk_xs set 传送标记=1"));
    const db::Outcome marked = mark_printed(conn(), CardKind::Sales, QStringLiteral("XH02"));
    EXPECT_TRUE(marked.ok());
    EXPECT_EQ(marked.text, u8("核算单已打印，以后不再出现！"));
    // One number checks both columns: 5 * 10 + 0 is 50, while a flag left at 1 would give 51 and a
    // mark left at 0 would give 0.
    EXPECT_EQ(value(u8("select 作废标记 * 10 + 传送标记 from cw_hsk_xs where 销售核算卡号='XH02'")).toInt(), 50);
    // XH01 stays on the list, so the mark went to the named card alone; its exchange flag of 1
    // does not keep it off.
    EXPECT_EQ(keys(print_list(conn(), PrintList::SalesUnprinted, org)), (QStringList{QStringLiteral("XH01")}));

    // XH01 exists, but as a sales card, so asking for it as a purchase card finds nothing.
    const db::Outcome missing = mark_printed(conn(), CardKind::Purchase, QStringLiteral("XH01"));
    EXPECT_EQ(missing.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(missing.text, u8("没有单据"));
    EXPECT_EQ(print_document_key(CardKind::Purchase), QStringLiteral("JHHSKH"));
    EXPECT_EQ(print_document_key(CardKind::Sales), QStringLiteral("XSHSKH"));
}

} // namespace
