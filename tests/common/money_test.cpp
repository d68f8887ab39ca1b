/*
 * Pins the fixed-point arithmetic of Money, which counts ten-thousandths in a signed 64-bit
 * integer, so 12.34 is 123400 units. The tests go from reading text and doubles, through printing
 * and rounding, to sums and products. Two rules run through them: a result that needs rounding is
 * rounded by a stated or default mode, and one outside the 64-bit range throws std::overflow_error
 * instead of wrapping.
 */
#include "common/money.h"
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using common::Money;
using common::Rounding;

namespace {

// The range is lopsided: kMin lies one unit further from zero than kMax, which is why several
// cases below treat the two ends differently.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(Money, FromTextTakesTheDigitsExactly)
{
    // Reading skips leading blanks, stops at the first character that can't continue the number,
    // and gives zero when there is none. A fifth decimal of 5 rounds away from zero: 1.00005 is
    // 10000.5 units and becomes 10001, where half-even would give 10000. At the lower end,
    // -922337203685477.58075 rounds outward and lands exactly on kMin.
    const struct {
        const char *text;
        qint64 units;
    } cases[] = {
        {"12.34", 123400},
        {"  -3.5kg", -35000},
        {"12t", 120000},
        {"", 0},
        {"abc", 0},
        {"-0", 0},
        {".00005", 1},
        {"1.00005", 10001},
        {"-1.00005", -10001},
        {"1.00004999", 10000},
        // Through a double this would be 0.00005 and round up to one unit.
        {"0.0000499999999999999999", 0},
        {"922337203685477.5807", kMax},
        {"-922337203685477.5807", -kMax},
        {"-922337203685477.58075", kMin},
        {"000000000000000000000001", 10000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromText(QString::fromLatin1(c.text)).units(), c.units) << c.text;
}

TEST(Money, FromTextOutOfRangeThrows)
{
    // One unit above kMax. The next line is half a unit below kMin and leaves the range only once
    // it is rounded.
    EXPECT_THROW(Money::fromText(u"922337203685477.5808"), std::overflow_error);
    EXPECT_THROW(Money::fromText(u"-922337203685477.58085"), std::overflow_error);
    EXPECT_THROW(Money::fromText(u"100000000000000000000"), std::overflow_error);
}

TEST(Money, AnAmountOfSixteenOrSeventeenDigitsKeepsItsFourDecimals)
{
    // The largest amounts a file holds: fifteen digits would make .0007 into .001.
    const struct {
        // Near 600000000000 neighbouring doubles are about 0.00012 apart, so .0007 is not stored
        // exactly, yet rounding to four decimals still recovers it.
        double value;
        qint64 units;
        const char *plain;
    } cases[] = {
        {600000000000.0007, 6000000000000007, "600000000000.0007"},
        {-600000000000.0007, -6000000000000007, "-600000000000.0007"},
        {123456789012.3456, 1234567890123456, "123456789012.3456"},
        {1234567890123.4, 12345678901234000, "1234567890123.4"},
        {100000000000.0, 1000000000000000, "100000000000"},
        {99999999999.9999, 999999999999999, "99999999999.9999"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Money::fromDouble(c.value, common::Rounding::HalfEven).units(), c.units) << c.plain;
        EXPECT_EQ(common::plain_number(c.value), QString::fromLatin1(c.plain));
    }
}

// With no mode given, ties go away from zero. They are judged on the decimal value at fifteen
// digits, not on the binary one: 0.1 + 0.2 is slightly above 0.3 but still gives 3000 units.
TEST(Money, FromDoubleDecidesOnFifteenDigits)
{
    const struct {
        double value;
        qint64 units;
    } cases[] = {
        {0.1 + 0.2, 3000},
        {1.00005, 10001},   // binary value lies below the half
        {-1.00005, -10001},
        {2.675, 26750},
        {0.00004, 0},
        {-0.0, 0},
        {123456789.1234, 1234567891234},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromDouble(c.value).units(), c.units) << c.value;

    // Too large, not a number and infinite all raise the same exception type, so a caller needs
    // one handler.
    EXPECT_THROW(Money::fromDouble(1e15), std::overflow_error);
    EXPECT_THROW(Money::fromDouble(std::nan("")), std::overflow_error);
    EXPECT_THROW(Money::fromDouble(-std::numeric_limits<double>::infinity()), std::overflow_error);
}

TEST(Money, PlainTextAndDouble)
{
    // Trailing zeros are dropped, while zeros after the point are kept: -5 units prints as
    // -0.0005. kMin must print although its magnitude does not fit a qint64, so simply negating it
    // first would overflow.
    const struct {
        qint64 units;
        const char *text;
    } cases[] = {
        {0, "0"},
        {10000, "1"},
        {123400, "12.34"},
        {-5, "-0.0005"},
        {-1234567, "-123.4567"},
        {kMax, "922337203685477.5807"},
        {kMin, "-922337203685477.5808"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromUnits(c.units).toPlainText(), QString::fromLatin1(c.text)) << c.units;

    // Exact comparison is intended: the result must be the very double the compiler makes from the
    // same literal. For kMax that is only the nearest one, as doubles there are 0.125 apart.
    EXPECT_EQ(Money::fromText(u"0.1").toDouble(), 0.1);
    EXPECT_EQ(Money::fromText(u"-123456.789").toDouble(), -123456.789);
    EXPECT_EQ(Money::fromUnits(kMax).toDouble(), 922337203685477.5807);
}

TEST(Money, Rounded)
{
    // Rounding to 2 decimals works in steps of 100 units. 12250 is a tie between 12200 and 12300,
    // so half-even takes 12200 and the other mode 12300. -12251 is past the tie and goes to -12300
    // even under half-even.
    const struct {
        qint64 units;
        int decimals;
        Rounding mode;
        qint64 expected;
    } cases[] = {
        {12345, 2, Rounding::HalfEven, 12300},
        {12350, 2, Rounding::HalfEven, 12400},
        {12250, 2, Rounding::HalfEven, 12200},
        {12250, 2, Rounding::HalfAwayFromZero, 12300},
        {-12250, 2, Rounding::HalfEven, -12200},
        {-12250, 2, Rounding::HalfAwayFromZero, -12300},
        {-12251, 2, Rounding::HalfEven, -12300},
        {15000, 0, Rounding::HalfEven, 20000},
        {25000, 0, Rounding::HalfEven, 20000},
        {5000, 0, Rounding::HalfEven, 0},
        {12345, 4, Rounding::HalfEven, 12345},
        {12345, 3, Rounding::HalfAwayFromZero, 12350},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Money::fromUnits(c.units).rounded(c.decimals, c.mode).units(), c.expected)
            << c.units << " to " << c.decimals;
    }
    // Rounding can itself leave the range: the next whole number, 922337203685478, is above kMax.
    EXPECT_THROW(Money::fromUnits(kMax).rounded(0, Rounding::HalfEven), std::overflow_error);
}

TEST(Money, ArithmeticIsExact)
{
    // Relies on a default-constructed Money being zero. Ten additions of 0.1 in doubles would miss
    // 1.
    Money sum;
    for (int i = 0; i < 10; ++i)
        sum += Money::fromText(u"0.1");
    EXPECT_EQ(sum, Money::fromText(u"1"));
    EXPECT_EQ(Money::fromText(u"0.1") + Money::fromText(u"0.2"), Money::fromText(u"0.3"));
    EXPECT_EQ(Money::fromText(u"1") - Money::fromText(u"3.5"), Money::fromText(u"-2.5"));
    EXPECT_EQ(-Money::fromText(u"2.5"), Money::fromText(u"-2.5"));
    EXPECT_LT(Money::fromText(u"-0.0001"), Money());
    EXPECT_GT(Money::fromText(u"1.0001"), Money::fromText(u"1"));
    EXPECT_TRUE(Money().isZero());
    EXPECT_TRUE((Money::fromText(u"5") - Money::fromText(u"5")).isZero());
}

TEST(Money, MulRoundsTheExactProduct)
{
    // Multiplying two counts of ten-thousandths gives hundred-millionths, which are rounded once
    // back to four decimals. 0.0003 x 0.5 is 1.5 units and goes to 2; 0.0001 x 0.5 is half a unit,
    // so half-even gives 0 and the other mode 1. In the last case the raw counts multiply to 9e22,
    // so the intermediate needs more than 64 bits.
    const struct {
        const char *a;
        const char *b;
        Rounding mode;
        const char *expected;
    } cases[] = {
        {"1.5", "2", Rounding::HalfAwayFromZero, "3"},
        {"1.2345", "1.17", Rounding::HalfAwayFromZero, "1.4444"},  // 1.444365
        {"0.0001", "0.5", Rounding::HalfAwayFromZero, "0.0001"},
        {"0.0001", "0.5", Rounding::HalfEven, "0"},
        {"0.0003", "0.5", Rounding::HalfEven, "0.0002"},
        {"-0.0001", "0.5", Rounding::HalfAwayFromZero, "-0.0001"},
        {"-0.0001", "0.5", Rounding::HalfEven, "0"},
        {"-12.5", "-4", Rounding::HalfEven, "50"},
        {"3.3333", "3", Rounding::HalfEven, "9.9999"},
        // Product of the raw counts is far beyond 64 bits, the result is not.
        {"900000000000", "1000", Rounding::HalfEven, "900000000000000"},
    };
    for (const auto &c : cases) {
        const Money product = Money::fromText(QString::fromLatin1(c.a)).mul(Money::fromText(QString::fromLatin1(c.b)), c.mode);
        EXPECT_EQ(product.toPlainText(), QString::fromLatin1(c.expected)) << c.a << " x " << c.b;
    }
}

// A compound assignment that throws must leave its left operand as it was, so a caller can catch
// the exception and go on with the old value.
TEST(Money, OverflowThrowsAndLeavesTheValue)
{
    Money a = Money::fromUnits(kMax);
    EXPECT_THROW(a += Money::fromUnits(1), std::overflow_error);
    EXPECT_EQ(a.units(), kMax);
    EXPECT_THROW(Money::fromUnits(kMin) - Money::fromUnits(1), std::overflow_error);
    Money b = Money::fromUnits(kMin);
    EXPECT_THROW(b -= Money::fromUnits(1), std::overflow_error);
    EXPECT_EQ(b.units(), kMin);
    // The positive counterpart of kMin would be kMax + 1.
    EXPECT_THROW(-Money::fromUnits(kMin), std::overflow_error);
    EXPECT_THROW(Money::fromText(u"1000000000").mul(Money::fromText(u"1000000")), std::overflow_error);
    // Opposite extremes sum to -1 unit, so operands at the limits are no reason to throw.
    EXPECT_NO_THROW(Money::fromUnits(kMax) + Money::fromUnits(kMin));
}

TEST(Money, ProductRoundsOnceAtTheAskedDecimals)
{
    const auto m = [](const char *t) { return Money::fromText(QString::fromLatin1(t)); };
    const struct {
        // The array behind each list lives as long as cases, because the lists are initialised in
        // place as part of it. A list copied out of this function would dangle.
        std::initializer_list<Money> factors;
        int decimals;
        Rounding mode;
        const char *expected;
    } cases[] = {
        {{m("10.01"), m("3.333")}, 2, Rounding::HalfAwayFromZero, "33.36"},
        {{m("10.01"), m("3.333"), m("0.17")}, 2, Rounding::HalfAwayFromZero, "5.67"},
        {{m("2.5"), m("25"), m("0.17")}, 2, Rounding::HalfAwayFromZero, "10.63"},
        {{m("2.5"), m("25"), m("0.17")}, 2, Rounding::HalfEven, "10.62"},
        {{m("10.01"), m("1.17")}, 3, Rounding::HalfAwayFromZero, "11.712"},
        // 0.0049 x 1.0101 = 0.00494949: rounded at 4 first it would become 0.005 and then 0.01.
        {{m("0.0049"), m("1.0101")}, 2, Rounding::HalfAwayFromZero, "0"},
        {{m("-0.625"), m("1")}, 2, Rounding::HalfAwayFromZero, "-0.63"},
        {{}, 2, Rounding::HalfEven, "0"},
    };
    // 2.5 x 25 x 0.17 is exactly 10.625, a tie at two decimals, so the modes part into 10.63 and
    // 10.62. An empty factor list gives 0, not the 1 of a mathematical empty product.
    for (const auto &c : cases) {
        EXPECT_EQ(Money::product(c.factors, c.decimals, c.mode).toPlainText(), QString::fromLatin1(c.expected))
            << c.expected;
    }
    // Money holds four decimals, so asking for five is a caller's error and has its own exception
    // type, distinct from a result that is too large.
    EXPECT_THROW(Money::product({m("1")}, 5, Rounding::HalfEven), std::invalid_argument);
    EXPECT_THROW(Money::product({m("99999999999"), m("99999999999"), m("1.17")}, 2, Rounding::HalfEven),
                 std::overflow_error);
}

} // namespace
