/*
 * Pins how text becomes a double, how a double is rounded or becomes text, and which doubles a
 * column may hold. Case tables run in a loop or, for the patterns, as gtest parameters. Rounding
 * and formatting follow one rule: the decimal text decides, not the binary value, and a zero
 * carries no sign. The range test ends the path from typed text to stored value.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using common::Rounding;

namespace {

// Reading stops at the first character that cannot continue the number, and what was read so far
// counts: "1.2.3" gives 1.2. EXPECT_EQ compares doubles exactly, so "0.1" must give the very
// double the compiler makes of 0.1.
TEST(LeadingNumber, ReadsTheNumberTheTextBeginsWith)
{
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"12t", 12},
        {" -3.5kg", -3.5},
        {".5", 0.5},
        {"-.25", -0.25},
        {"1.2.3", 1.2},
        {"+7", 7},
        {"1.", 1},
        {"0.1", 0.1},
        {"\t 42 ", 42},
        {"12 34", 12},
        {"1,234.5", 1},       // no grouping separators
        {"1e3", 1},           // no exponent either
        {"- 5", 0},           // the sign must touch the digits
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {".", 0},
        {"-.", 0},
        {"\uFF11\uFF12", 0},  // full-width digits are not digits here
        {"0000000000000000000000123.5", 123.5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(common::leading_number(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// leading_number gives 0 for "0" and for "abc" alike, so a caller who must tell them apart needs
// has_leading_number. One digit is enough: ".5元" has a number, "-." has none.
TEST(LeadingNumber, TellsATextWithoutAnyNumberFromAZero)
{
    const struct {
        const char *text;
        bool has;
    } cases[] = {
        {"0", true}, {" -0.0", true}, {".5元", true}, {"+7", true}, {"12abc", true},
        {"", false}, {"abc", false}, {"-", false}, {".", false}, {"-.", false}, {"- 5", false}, {"\uFF11", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(common::has_leading_number(QString::fromUtf8(c.text)), c.has) << c.text;
}

TEST(LeadingNumber, NeverGivesNegativeZeroOrNaN)
{
    // -0.0 equals 0.0 when doubles are compared, so an equality check would let a negative zero
    // through; signbit sees it.
    EXPECT_FALSE(std::signbit(common::leading_number(u"-0")));
    EXPECT_FALSE(std::signbit(common::leading_number(u"-0.000")));
    EXPECT_FALSE(std::isnan(common::leading_number(u"-.")));
}

// Fifteen significant digits hide the binary noise: 0.1 + 0.2 is 0.30000000000000004 with
// seventeen digits and 0.3 with fifteen. Later digits of a large number become zeros, and rounding
// may carry: 999999999999999.9 becomes 1000000000000000.
TEST(PlainNumber, ShowsFifteenDigitsWithoutExponentOrTrailingZeros)
{
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {1e16, "10000000000000000"},
        {1.5e-7, "0.00000015"},
        {100, "100"},
        {-2.50, "-2.5"},
        {-0.0, "0"},
        {0, "0"},
        {1234.5, "1234.5"},
        {1.0 / 3, "0.333333333333333"},
        {-2.0 / 3, "-0.666666666666667"},
        {123456789012345678.0, "123456789012346000"},
        {2.675, "2.675"},
        {-1e-20, "-0.00000000000000000001"},
        {0.1 * 3, "0.3"},
        {999999999999999.9, "1000000000000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(common::plain_number(c.value), QString::fromLatin1(c.expected)) << c.expected;
}

// 1.005 is held as slightly less, so rounding the binary value can give 1.00. Taken as the decimal
// text 1.005 it is a true half and goes to 1.01. Under HalfEven the digit before the half decides:
// 0.135 goes up to 0.14 because 3 is odd, 2.665 down to 2.66 because 6 is even.
TEST(RoundTo, DecidesOnTheDecimalTextNotTheBinaryValue)
{
    const struct {
        double value;
        int decimals;
        Rounding mode;
        double expected;
    } cases[] = {
        // Binary values just below the half: a naive round goes down.
        {1.005, 2, Rounding::HalfAwayFromZero, 1.01},
        {2.675, 2, Rounding::HalfAwayFromZero, 2.68},
        {-1.005, 2, Rounding::HalfAwayFromZero, -1.01},
        {1.15, 1, Rounding::HalfEven, 1.2},
        {0.135, 2, Rounding::HalfEven, 0.14},
        {2.675, 2, Rounding::HalfEven, 2.68},
        // Binary value just above the half: a naive round goes up.
        {0.125, 2, Rounding::HalfEven, 0.12},
        {2.665, 2, Rounding::HalfEven, 2.66},
        {0.125, 2, Rounding::HalfAwayFromZero, 0.13},
        // Halves on integers.
        {0.5, 0, Rounding::HalfEven, 0},
        {2.5, 0, Rounding::HalfEven, 2},
        {3.5, 0, Rounding::HalfEven, 4},
        {-2.5, 0, Rounding::HalfEven, -2},
        {-2.5, 0, Rounding::HalfAwayFromZero, -3},
        {2.5, 0, Rounding::HalfAwayFromZero, 3},
        // Not halves.
        {1.0049999, 2, Rounding::HalfAwayFromZero, 1.0},
        {2.5000001, 0, Rounding::HalfEven, 3},
        {9.995, 2, Rounding::HalfAwayFromZero, 10},
        {0.0000004, 6, Rounding::HalfAwayFromZero, 0},
        {0.0000005, 6, Rounding::HalfAwayFromZero, 0.000001},
        {123.456, 0, Rounding::HalfAwayFromZero, 123},
        {1e20, 2, Rounding::HalfEven, 1e20},
        {0.1 + 0.2, 4, Rounding::HalfEven, 0.3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(common::round_to(c.value, c.decimals, c.mode), c.expected)
            << c.value << " to " << c.decimals
            << (c.mode == Rounding::HalfEven ? " half-even" : " half-away");
    }
}

TEST(RoundTo, ValueRoundedToZeroHasNoSign)
{
    // Rounded to two decimals -0.004 is zero, and a kept minus would pass an equality check, so
    // the sign bit is read.
    EXPECT_FALSE(std::signbit(common::round_to(-0.004, 2, Rounding::HalfAwayFromZero)));
    EXPECT_EQ(common::plain_number(common::round_to(-0.004, 2, Rounding::HalfEven)), u"0");
}

struct FormatCase {
    const char *pattern;
    double value;
    const char *expected;
};

// gtest finds this by the argument's type, so it has to stay in the namespace of FormatCase.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << '"' << c.pattern << "\" of " << c.value;
}

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, MatchesThePattern)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(common::format_number(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected));
}

const FormatCase formatCases[] = {
    {"##,##0.000", 0, "0.000"},
    {"##,##0.000", 12.3456, "12.346"},
    {"##,##0.000", 1234.5, "1,234.500"},
    {"##,##0.000", -1234.5, "-1,234.500"},
    {"##,##0.000", 1234567.0005, "1,234,567.001"},
    {"##,##0.000", -0.0004, "0.000"},
    {"#,##0.00", 0, "0.00"},
    {"#,##0.00", 0.5, "0.50"},
    {"#,##0.00", 100, "100.00"},
    {"#,##0.00", 1.005, "1.01"},
    {"#,##0.00", 2.675, "2.68"},
    {"#,##0.00", -2.675, "-2.68"},
    {"#,##0.00", 999.995, "1,000.00"},
    {"#,##0.00", -1234.5, "-1,234.50"},
    {"#,##0.00", 123456789.126, "123,456,789.13"},
    {"#,##0.00", 1e20, "100,000,000,000,000,000,000.00"},
    {"#,##0.00", -0.004, "0.00"},
    {"#,##0.0000", 0, "0.0000"},
    {"#,##0.0000", 1234.56785, "1,234.5679"},
    {"#,##0.0000", -9876543.21, "-9,876,543.2100"},
    {"#.00", 0, ".00"},
    {"#.00", 0.5, ".50"},
    {"#.00", -0.5, "-.50"},
    {"#.00", 12.345, "12.35"},
    {"#.00", 1234, "1234.00"},
    {"#0.00", 0, "0.00"},
    {"#0.00", 0.5, "0.50"},
    {"#0.00", -3.14159, "-3.14"},
    {"#.0000", 0.12345, ".1235"},
    {"#.0000", 5, "5.0000"},
    {"0.0000", 0, "0.0000"},
    {"0.0000", 3.14159265, "3.1416"},
    {"0.00", 0.125, "0.13"},
    {"0.00", -7.5, "-7.50"},
    {"0.00", 1e15, "1000000000000000.00"},
    {"0.000", 0, "0.000"},
    {"0.000", 2.0005, "2.001"},
    {"0.000", 1.0 / 3, "0.333"},
    {"0", 0, "0"},
    {"0", 0.4, "0"},
    {"0", -0.4, "0"},
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"0", 1234567, "1234567"},
    {"000", 0, "000"},
    {"000", 7, "007"},
    {"000", -7, "-007"},
    {"000", 1234, "1234"},
    {"000000", 42, "000042"},
    {"000000", 12.5, "000013"},
    {"000000000", 123, "000000123"},
    {"000000000", 1234567890, "1234567890"},
};

INSTANTIATE_TEST_SUITE_P(Patterns, FormatNumber, ::testing::ValuesIn(formatCases));

TEST(StorableRange, RefusesWhatAColumnCannotKeepAndNamesTheBox)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        double value;
        const char *refusal; // "" when storable
    } cases[] = {
        {"1e309", inf, "数量数值过大，没有保存！"},
        {"-1e309", -inf, "数量数值过大，没有保存！"},
        {"NaN", nan, "数量不是有效的数值，没有保存！"},
        {"400 nines", common::leading_number(QString(400, u'9')), "数量数值过大，没有保存！"},
        {"the bound", 1e11, "数量数值过大，没有保存！"},
        {"below the bound", -99999999999.9999, ""},
        {"zero", 0, ""},
        {"ordinary", 12.5, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal is empty exactly when the value may be stored, so both functions must agree
        // on each row. The bound itself is out: 1e11 is refused, -99999999999.9999 passes. 400
        // nines exceed the largest double, about 1.8e308, and must be refused as too large.
        EXPECT_EQ(common::storable(c.value), *c.refusal == 0);
        EXPECT_EQ(common::out_of_range_text({{QStringLiteral("数量"), c.value}}), QString::fromUtf8(c.refusal));
    }
    // The first value out of range names its box.
    EXPECT_EQ(common::out_of_range_text({{QStringLiteral("数量"), 1}, {QStringLiteral("价格"), inf}}),
              QStringLiteral("价格数值过大，没有保存！"));
    // What the bound keeps: four decimals exactly in a REAL column.
    EXPECT_EQ(common::plain_number(99999999999.9999), QStringLiteral("99999999999.9999"));
}

} // namespace
