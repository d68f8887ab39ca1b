/*
 * Checks how sales price limits on stock cards are listed, queried and changed, one card at a time
 * or in bulk, against a real account-set database. Each test inserts its own cards, calls the
 * function under test and then reads back the card table c_jh and, for changes, the audit table
 * rz. The change tests look at both tables because a limit and its audit record must be stored
 * together or not at all. They also check that no transaction is left open.
 */
#include "account_set_fixture.h"
#include "sales_rows.h"

#include "db/connection.h"
#include "sales/pricelimits.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace sales;
using lottest::u8;

namespace {

class PriceLimitTest : public testsupport::AccountSetTest {
protected:
    // A received card with a balance; the caller changes what matters.
    static lottest::Lot card(const char *number, QVariant limit = {})
    {
        lottest::Lot l;
        l.number = QString::fromLatin1(number);
        l.received = 20.0;
        l.balance = 20.0;
        // The default argument is a null QVariant, which stores no limit at all. That is a
        // different state from a limit of 0, and the tests need both.
        l.limit = std::move(limit);
        return l;
    }
    void add(const lottest::Lot &l) { lottest::addLot(conn(), l); }
    QVariant limitOf(const char *number)
    {
        return conn().scalar(QStringLiteral("select 销售限价 from c_jh where 进货号=?"), {QString::fromLatin1(number)});
    }
    static QStringList numbers(const db::QueryRows &rows)
    {
        // Keeps the row order and takes only the first column, so comparing with an expected list
        // checks the order of the cards as well as which ones are there.
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out << r.value(0).toString();
        return out;
    }
    int audit(const char *event) { return count(QStringLiteral("select * from rz where 功能=?"), {u8(event)}); }
};

// What decides is the received quantity and the limit. K4 is closed and K5 has no balance, yet
// both are listed; K6 with a null received quantity and K7 with 0 are not.
TEST_F(PriceLimitTest, InitialListHoldsEveryReceivedCardWithoutALimit)
{
    add(card("K1", {}));          // no limit
    add(card("K2", 0.0));         // limit 0
    add(card("K3", 3900.0));      // priced: not listed
    lottest::Lot closed = card("K4");
    closed.closed = 1;
    add(closed);
    lottest::Lot empty = card("K5");
    empty.balance = 0.0;
    add(empty);
    add([] {
        lottest::Lot l = card("K6"); // ordered, never received
        l.received = QVariant();
        l.balance = QVariant();
        return l;
    }());
    add([] {
        lottest::Lot l = card("K7"); // received quantity 0
        l.received = 0.0;
        return l;
    }());

    const db::QueryRows rows = cards_without_limit(conn());
    EXPECT_EQ(rows.columns, kLimitListColumns);
    EXPECT_EQ(numbers(rows), (QStringList{u8("K1"), u8("K2"), u8("K4"), u8("K5")}));
}

TEST_F(PriceLimitTest, QueryMatchesPrefixesOfOpenReceivedCards)
{
    auto with = [](const char *number, const char *code, QVariant origin, const char *spec) {
        // A limit of 100 on every card shows that this query, unlike the initial list, also
        // returns priced cards.
        lottest::Lot l = card(number, 100.0);
        l.code = u8(code);
        l.origin = std::move(origin);
        l.spec = u8(spec);
        return l;
    };
    add(with("K1", "01.02.003.0004", u8("鞍山"), "Φ20"));
    add(with("K2", "01.02.005.0001", u8("鞍山钢"), "Φ22"));
    add(with("K3", "02.01.001.0001", u8("本溪"), "Φ20"));
    add(with("K4", "01.02.003.0009", QVariant(), "Φ20"));     // no origin
    add(with("K5", "01_02.003.0001", u8("鞍山"), "Φ20"));     // an underscore in the code
    lottest::Lot closed = with("K6", "01.02.003.0004", u8("鞍山"), "Φ20");
    closed.closed = 1;
    add(closed);

    // K4 and K6 are expected in no case: a null origin fails even an empty origin field, and a
    // closed card is left out. That is why code 01.02.003 with origin 鞍山 yields K1 alone, though
    // K6 has the same code, origin and spec.
    const struct {
        const char *code, *origin, *spec;
        QStringList expected;
    } cases[] = {
        {"", "", "", {u8("K1"), u8("K2"), u8("K3"), u8("K5")}}, // empty fields match every non-null value
        {"01.02", "", "", {u8("K1"), u8("K2")}},
        {" 01.02.003 ", "鞍山", "Φ2", {u8("K1")}},                // trimmed; prefix of the origin
        {"", "鞍山", "Φ22", {u8("K2")}},
        {"01_", "", "", {u8("K5")}},                                // a typed _ is itself
        {"%", "", "", {}},                                          // so is a typed %
        {"03", "", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(numbers(query_cards(conn(), u8(c.code), u8(c.origin), u8(c.spec))), c.expected);
    }
}

TEST_F(PriceLimitTest, SetLimitStoresTheLeadingNumberWithItsAuditRecord)
{
    add(card("K1"));
    // Text after the number is ignored, so " 4000元" stores 4000, and text with no leading number
    // stores 0 instead of being refused. That case comes last so that K1 ends at 0 for the list
    // check below.
    const struct {
        const char *typed;
        double stored;
    } cases[] = {{"3950.5", 3950.5}, {" 4000元", 4000}, {"abc", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const db::Outcome r = set_limit(conn(), u8(" K1 "), u8(c.typed));
        ASSERT_EQ(r.kind, db::Outcome::Kind::Done) << r.dbWords.toStdString();
        EXPECT_EQ(r.text, u8("销售限价修改已完成!"));
        EXPECT_EQ(r.title, u8("系统提示！"));
        EXPECT_DOUBLE_EQ(limitOf("K1").toDouble(), c.stored);
    }
    // The card was passed as " K1 " but the record holds "进货号=K1", so the number is trimmed before
    // it is written. Three changes leave three records.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='修改价格' and 号码='进货号=K1' and 标记=0 and 工号='007'")),
              3);
    // A limit of 0 is no limit: the card is listed again.
    EXPECT_EQ(numbers(cards_without_limit(conn())), QStringList{u8("K1")});
    EXPECT_FALSE(conn().inTransaction());
}

// Bad input is Refused, while a card that does not exist is NotFound and named in the text. None
// of the four cases may change K1's limit of 100 or leave a row in rz.
TEST_F(PriceLimitTest, SetLimitRefusesEmptyBoxesAndAMissingCardWithoutWriting)
{
    add(card("K1", 100.0));
    const struct {
        const char *card, *price;
        db::Outcome::Kind kind;
        const char *text;
    } cases[] = {
        {"", "100", db::Outcome::Kind::Refused, "没有卡可以做价格！"},
        {"K1", "", db::Outcome::Kind::Refused, "没有价格！"},
        {"K9", "100", db::Outcome::Kind::NotFound, "库卡 K9 不存在，销售限价没有修改！"},
        {"K1", "200000000000", db::Outcome::Kind::Refused, "销售价格数值过大，没有保存！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const db::Outcome r = set_limit(conn(), u8(c.card), u8(c.price));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, u8(c.text));
        EXPECT_EQ(r.title, u8("提示！"));
    }
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    EXPECT_DOUBLE_EQ(limitOf("K1").toDouble(), 100);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(PriceLimitTest, BulkChangesEveryListedCardWithAnAuditRecordEach)
{
    add(card("K1", 100.0));
    add(card("K2", 0.0));
    add(card("K3", {}));
    // The trailing blank in the first entry must not keep card K1 from being found.
    const QStringList listed{u8("K1 "), u8("K2"), u8("K3")};

    QList<std::pair<int, int>> progress;
    // The callback gets the number of cards done and the total after each card, so three cards
    // report 1, 2 and 3 of 3.
    db::Outcome r = change_limits(conn(), BulkChange::Add, listed, u8("50"),
                                  [&](int done, int of) { progress.append({done, of}); });
    ASSERT_TRUE(r.ok()) << r.dbWords.toStdString();
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_DOUBLE_EQ(limitOf("K1").toDouble(), 150);
    EXPECT_DOUBLE_EQ(limitOf("K2").toDouble(), 50);
    EXPECT_TRUE(limitOf("K3").isNull()); // nothing to add to
    // K3 gets its audit record too, although its null limit stayed null.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='批量加价' and 号码 like '进货号=K%'")), 3);

    // A negative amount lowers the limit: 150 - 20.5 = 129.5 for K1.
    ASSERT_TRUE(change_limits(conn(), BulkChange::Add, listed, u8("-20.5")).ok());
    EXPECT_DOUBLE_EQ(limitOf("K1").toDouble(), 129.5);

    // Set replaces the old value, so it also gives K3 a limit where Add could not.
    ASSERT_TRUE(change_limits(conn(), BulkChange::Set, listed, u8("4100")).ok());
    for (const char *n : {"K1", "K2", "K3"})
        EXPECT_DOUBLE_EQ(limitOf(n).toDouble(), 4100) << n;
    ASSERT_TRUE(change_limits(conn(), BulkChange::Set, listed, u8("abc")).ok());
    EXPECT_DOUBLE_EQ(limitOf("K1").toDouble(), 0);
    // Two Set runs over three cards make six records. The count is taken again at the end to show
    // that the refused calls added none.
    EXPECT_EQ(audit("批量修改"), 6);

    // An empty list or amount does nothing at all.
    EXPECT_EQ(change_limits(conn(), BulkChange::Set, {}, u8("1")).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(change_limits(conn(), BulkChange::Set, listed, QString()).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(change_limits(conn(), BulkChange::Add, listed, u8("200000000000")).text, u8("价格加价数值过大，没有保存！"));
    EXPECT_EQ(audit("批量修改"), 6);
}

TEST_F(PriceLimitTest, BulkChangeIsAllOrNothing)
{
    add(card("K1", 100.0));
    add(card("K2", 100.0));
    add(card("K3", 100.0));
    // A card that left the list's database after the query.
    db::Outcome r = change_limits(conn(), BulkChange::Add, {u8("K1"), u8("K9"), u8("K3")}, u8("10"));
    // K1 comes before the missing K9, so its limit still being 100 at the end shows that the whole
    // batch is undone, not just cut short at K9.
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(r.text, u8("库卡 K9 不存在，销售限价没有修改！"));

    // A statement the database refuses at the third card.
    refuse(QStringLiteral("before update"), QStringLiteral("c_jh"), QStringLiteral("refused"),
           QStringLiteral("new.进货号='K3'"));
    r = change_limits(conn(), BulkChange::Set, {u8("K1"), u8("K2"), u8("K3")}, u8("10"));
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(r.text, u8("销售限价没有能够修改，请重做！"));
    // The driver's own message is kept in driverWords and must not appear in dbWords.
    EXPECT_TRUE(r.driverWords.contains(QStringLiteral("refused")));
    EXPECT_FALSE(r.dbWords.contains(QStringLiteral("refused")));

    for (const char *n : {"K1", "K2", "K3"})
        EXPECT_DOUBLE_EQ(limitOf(n).toDouble(), 100) << n;
    // Audit records of the cards handled before the failure must disappear together with their
    // limits.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_FALSE(shell::app().rs(1).isOpen());
}

} // namespace
