/*
 * Checks that verifying a lot's price stores it on the card in c_jh, recomputes the card's amount
 * and re-costs the sales lines in c_xs that refer to the lot. The tests call verify_price, then
 * read the card, the lines and the audit records in rz back from the database. cbcl, the
 * re-costing step, is also run directly with a caller's own condition. A refused or failed
 * verification has to leave the old price in place, and price_search is tested for finding the
 * cards to verify.
 */
#include "account_set_fixture.h"
#include "lot_rows.h"

#include "db/connection.h"
#include "purchasing/costassignment.h"
#include "purchasing/priceverification.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace purchasing;
using lottest::u8;

namespace {

// Has to equal the number of a default lottest::Lot, since tests add such a lot and then look it
// up by this constant.
const QString kLot = QStringLiteral("K0001000000001-0");

class PricingTest : public testsupport::AccountSetTest {
protected:
    // A column name cannot be a bound parameter, so it is joined into the statement; the lot
    // number is bound.
    QVariant lotCol(const char *name, const QString &n = kLot)
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from c_jh where 进货号=?"), {n});
    }
    QVariant saleCol(const char *name, int line)
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from c_xs where 分录id=?"), {line});
    }
    // Counts completed verifications only: 标记 is 0 for those and 1 for failures.
    int verifiedRecords(const QString &n = kLot)
    {
        return count(QStringLiteral("select * from rz where 功能='核实价格' and 号码=? and 标记=0"),
                     {QString(QStringLiteral("进货号/") + n)});
    }
};

TEST_F(PricingTest, ReceivedAndUnreceivedCardsTakeTheirAmountFromTheRightQuantity)
{
    const struct {
        const char *what;
        // A null here means the card has no receipt yet. The amount then comes from the ordered
        // quantity, 20 x 3000 = 60000, otherwise from the received one, 18.5 x 12.5 = 231.25.
        QVariant received;
        const char *price;
        double stored;
        double amount;
    } cases[] = {
        {"received", 18.5, "12.5元", 12.5, 231.25},
        {"not received", QVariant(), "3000", 3000, 60000},
        {"blanks only", 18.5, "   ", 0, 0},
        {"no number", 18.5, "abc", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one lot number, so the previous card has to go first. The audit records
        // stay and add up to the four counted after the loop.
        conn().execute(QStringLiteral("delete from c_jh"));
        lottest::Lot lot;
        lot.received = c.received;
        lottest::addLot(conn(), lot);
        // The blanks after the number must not stop the card from being found. A price of blanks
        // alone is accepted and read as 0, while an empty one is refused.
        const VerifyResult r = verify_price(conn(), kLot + QStringLiteral("  "), u8(c.price));
        ASSERT_TRUE(r.ok()) << r.dbWords.toStdString();
        EXPECT_EQ(r.text, u8("核实价格已完成!"));
        EXPECT_DOUBLE_EQ(lotCol("估计进价").toDouble(), c.stored);
        EXPECT_DOUBLE_EQ(lotCol("入库金额").toDouble(), c.amount);
    }
    EXPECT_EQ(verifiedRecords(), 4);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(PricingTest, SalesLinesAreRecostedByDeliveredOrNotedQuantity)
{
    lottest::Lot lot;
    lot.received = 20.0;
    lottest::addLot(conn(), lot);
    lottest::Lot other;
    other.number = QStringLiteral("K0001000000002-0");
    lottest::addLot(conn(), other);
    // The arguments after the line number are the noted quantity, the delivered quantity and the
    // old cost price.
    lottest::addSale(conn(), kLot, 1, 5.0);                 // not confirmed
    lottest::addSale(conn(), kLot, 2, 5.0, 4.8, 1.0);       // confirmed
    lottest::addSale(conn(), kLot, 3, 2.0, 0.0, 1.0);       // confirmed, nothing delivered
    // This line belongs to the other lot and must keep its 7 and 14. With a quantity of 1, no
    // re-costing at 7 could give 14, so a touched line would show.
    lottest::addSale(conn(), other.number, 4, 1.0, QVariant(), 7.0);

    const VerifyResult r = verify_price(conn(), kLot, QStringLiteral("3000"));
    ASSERT_TRUE(r.ok()) << r.dbWords.toStdString();
    EXPECT_EQ(r.cost.lines, 3);
    EXPECT_EQ(r.cost.assigned, 3);
    const struct {
        int line;
        double price;
        double amount;
    } expected[] = {{1, 3000, 15000}, {2, 3000, 14400}, {3, 3000, 0}, {4, 7, 14}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.line);
        EXPECT_DOUBLE_EQ(saleCol("成本价", e.line).toDouble(), e.price);
        EXPECT_DOUBLE_EQ(saleCol("成本金额", e.line).toDouble(), e.amount);
        EXPECT_EQ(saleCol("传送标记", e.line).toInt(), 1);
    }
    // The outcome travels in the return value; no message may be shown from inside the call.
    EXPECT_TRUE((*prompt)->shown.isEmpty());
}

TEST_F(PricingTest, MissingCardIsNotFoundAndWritesNothing)
{
    // Deleted meanwhile on another workstation: no audit record, no re-costing
    // and no success text.
    lottest::addSale(conn(), kLot, 1, 5.0, QVariant(), 2.0);
    const VerifyResult r = verify_price(conn(), kLot, QStringLiteral("99"));
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_TRUE(r.text.contains(kLot));
    EXPECT_FALSE(r.text.contains(u8("核实价格已完成")));
    // Zero although a sales line names this lot, so re-costing did not start.
    EXPECT_EQ(r.cost.lines, 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    EXPECT_DOUBLE_EQ(saleCol("成本价", 1).toDouble(), 2.0);
    EXPECT_TRUE((*prompt)->shown.isEmpty());
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(PricingTest, LinesWhoseCardIsNotFoundOnceAreListedNotPrompted)
{
    lottest::addLot(conn(), {});
    lottest::addSale(conn(), kLot, 1, 5.0, QVariant(), 2.0);
    lottest::addSale(conn(), QStringLiteral("K0009000000009-0"), 2, 5.0, QVariant(), 2.0);
    // The condition is SQL text with placeholders and the values are bound separately. It takes in
    // both lines, of which only the first has a card.
    const CostRun run = cbcl(conn(), QStringLiteral("分录id>=?"), {1});
    EXPECT_EQ(run.assigned, 1);
    // A lot without exactly one card does not stop the run: its number is collected here and its
    // line keeps the old cost.
    EXPECT_EQ(run.notUnique, QStringList{QStringLiteral("K0009000000009-0")});
    EXPECT_DOUBLE_EQ(saleCol("成本价", 2).toDouble(), 2.0);
    EXPECT_TRUE((*prompt)->shown.isEmpty());
}

TEST_F(PricingTest, AFailedRecostingTakesBackTheNewPrice)
{
    lottest::Lot lot;
    lot.received = 20.0;
    lottest::addLot(conn(), lot);
    lottest::addSale(conn(), kLot, 1, 5.0, QVariant(), 1.0);
    lottest::addSale(conn(), kLot, 2, QVariant(), QVariant(), 1.0);  // no quantity at all
    const VerifyResult r = verify_price(conn(), kLot, QStringLiteral("50"));
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_FALSE(r.dbWords.isEmpty());
    // 10 is the price a default lot starts with.
    EXPECT_DOUBLE_EQ(lotCol("估计进价").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(saleCol("成本价", 1).toDouble(), 1.0);
    EXPECT_EQ(verifiedRecords(), 0);
    // The failure is recorded with its cause once the write has rolled back.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='核实价格' and 标记=1 and 号码 like ?"),
                    {QString(QStringLiteral("进货号/") + kLot + QStringLiteral("/%"))}),
              1);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(PricingTest, EmptyBoxesAreRefusedBeforeAnyWrite)
{
    lottest::addLot(conn(), {});
    EXPECT_EQ(verify_price(conn(), QString(), QStringLiteral("5")).text, u8("没有卡可以做价格！"));
    EXPECT_EQ(verify_price(conn(), kLot, QString()).text, u8("没有价格！"));
    // 400 nines exceed the largest double, about 1.8e308, and must be refused, not stored as
    // infinity.
    EXPECT_EQ(verify_price(conn(), kLot, QString(400, QLatin1Char('9'))).text, u8("核实价格数值过大，没有保存！"));
    // A refusal leaves no failure record either.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    EXPECT_DOUBLE_EQ(lotCol("估计进价").toDouble(), 10.0);
}

TEST_F(PricingTest, CostAssignmentOnACallersSelectionWithProgress)
{
    lottest::addLot(conn(), {});
    lottest::addSale(conn(), kLot, 1, 2.0);
    lottest::addSale(conn(), kLot, 2, 3.0);
    QList<std::pair<int, int>> steps;
    // The callback gets the position, counted from 1, and the total of the selected lines, not of
    // the whole table.
    const CostRun run = cbcl(conn(), QStringLiteral("分录id>=?"), {2}, [&](int i, int n) { steps.append({i, n}); });
    EXPECT_EQ(run.lines, 1);
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(saleCol("成本价", 1).isNull());
    EXPECT_DOUBLE_EQ(saleCol("成本金额", 2).toDouble(), 30.0);

    steps.clear();
    EXPECT_EQ(cbcl(conn(), QStringLiteral("进货单号=?"), {QStringLiteral("none")}, [&](int i, int n) {
                  steps.append({i, n});
              }).lines,
              0);
    // An empty selection makes no progress call, so a caller does not meet a total of 0.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(PricingTest, SearchByBeginningsOfCodeOriginAndSize)
{
    lottest::Lot a;
    lottest::addLot(conn(), a);
    lottest::Lot b;
    b.number = QStringLiteral("K0001000000002-0");
    b.code = QStringLiteral("02.01.001.0001");
    b.spec = QStringLiteral("Φ25");
    lottest::addLot(conn(), b);
    lottest::Lot noOrigin;
    noOrigin.number = QStringLiteral("K0001000000003-0");
    // In SQL a null matches no like pattern, and this lot is expected in none of the results, not
    // even with all three boxes empty.
    noOrigin.origin = QVariant();
    lottest::addLot(conn(), noOrigin);

    const struct {
        // Filled boxes narrow the result and empty ones do not. The text with quotes is searched
        // for as it stands and finds nothing.
        const char *code, *origin, *spec;
        QStringList numbers;
    } cases[] = {
        {"", "", "", {a.number, b.number}},
        {" 01", "", "", {a.number}},
        {"", "鞍", "", {a.number, b.number}},
        {"", "", "Φ25", {b.number}},
        {"", "本溪", "", {}},
        {"x' or '1'='1", "", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const auto found = price_search(conn(), u8(c.code), u8(c.origin), u8(c.spec));
        QStringList numbers;
        for (const auto &row : found.rows)
            numbers << row[0].toString();
        EXPECT_EQ(numbers, c.numbers);
        // The columns are there even when no row is found.
        EXPECT_EQ(found.columns.size(), 23);
    }
}

} // namespace
