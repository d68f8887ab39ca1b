/*
 * Converts doubles, text and database values into a 64-bit count of ten-thousandths and does the
 * arithmetic on that count. The conversions go through decimal digit strings, which fromDigits
 * rounds at the fourth decimal and builds into an integer. Sums and products are worked out in 128
 * bits, rounded by divideRounded where digits are dropped, and narrowed by checked, which throws
 * when the result does not fit. The storable functions at the end test the range first and give
 * nothing instead of throwing.
 */
#include "money.h"
#include "storable.h"
#include "decimal.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace common {

namespace {

// Wide enough for the product of two counts; __extension__ keeps -Wpedantic quiet.
__extension__ typedef __int128 Int128;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

[[noreturn]] void overflow(const char *what)
{
    throw std::overflow_error(what);
}

qint64 checked(Int128 v, const char *what)
{
    if (v > kMax || v < kMin)
        overflow(what);
    return qint64(v);
}

// Integer division of v by divisor (> 0) with the remainder rounded by mode.
Int128 divideRounded(Int128 v, Int128 divisor, Rounding mode)
{
    Int128 q = v / divisor;
    Int128 r = v % divisor;
    if (r < 0)
        r = -r;
    const Int128 twice = 2 * r;
    bool away = false;
    if (twice > divisor)
        away = true;
    else if (twice == divisor)
        away = mode == Rounding::HalfAwayFromZero || q % 2 != 0;
    // The direction comes from v, since q may be 0 and carry no sign: -7 / 10 gives q 0 and
    // remainder 7, and becomes -1.
    if (away)
        q += v < 0 ? -1 : 1;
    return q;
}

Money fromDigits(decimal::Digits d, Rounding mode, const char *what)
{
    d = decimal::roundAt(d, 4, mode);
    if (d.coefficient.empty())
        return Money::fromUnits(0);
    // After rounding at 4 decimals the exponent is at least -4.
    const int zeros = d.exponent + 4;
    // The largest 64-bit count has 19 digits, so a longer one cannot fit. Up to 19 digits the
    // loops below stay well within 128 bits, and checked makes the exact test. For 12.5 the
    // coefficient 125 with exponent -1 takes three zeros and gives 125000 units.
    if (int(d.coefficient.size()) + zeros > 19)
        overflow(what);
    Int128 v = 0;
    for (char c : d.coefficient)
        v = v * 10 + (c - '0');
    for (int i = 0; i < zeros; ++i)
        v *= 10;
    return Money::fromUnits(checked(d.negative ? -v : v, what));
}

} // namespace

Money Money::fromUnits(qint64 units)
{
    return Money(units);
}

Money Money::fromDouble(double v, Rounding mode)
{
    if (!std::isfinite(v))
        overflow("Money::fromDouble: not a finite number");
    return fromDigits(decimal::fromDouble(v), mode, "Money::fromDouble: out of range");
}

Money Money::fromText(QStringView text, Rounding mode)
{
    return fromDigits(decimal::leadingDigits(text), mode, "Money::fromText: out of range");
}

Money Money::fromValue(const QVariant &v, Rounding mode)
{
    if (v.isNull())
        return Money();
    return is_number(v) ? fromDouble(v.toDouble(), mode) : fromText(v.toString(), mode);
}

double Money::toDouble() const
{
    // Exact below 2^53 units; beyond that the text keeps the result the nearest double.
    constexpr qint64 exactLimit = qint64(1) << 53;
    if (m_units > -exactLimit && m_units < exactLimit)
        return double(m_units) / double(kScale);
    return toPlainText().toDouble();
}

QString Money::toPlainText() const
{
    decimal::Digits d;
    d.negative = m_units < 0;
    // Subtracting in unsigned arithmetic also gives the magnitude of the smallest count, whose
    // negation does not fit a qint64.
    quint64 magnitude = d.negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    d.coefficient = std::to_string(magnitude);
    d.exponent = -4;
    decimal::normalise(d);
    return decimal::toPlainText(d);
}

Money Money::rounded(int decimals, Rounding mode) const
{
    if (decimals >= 4)
        return *this;
    // 10^19 already exceeds every 64-bit count: beyond that everything rounds to 0.
    if (4 - decimals > 19)
        return Money();
    // The step is the rounding place in units: 100 for two decimals, 1000000 for -2 decimals,
    // which rounds to whole hundreds.
    Int128 step = 1;
    for (int i = 0; i < 4 - decimals; ++i)
        step *= 10;
    const Int128 q = divideRounded(m_units, step, mode);
    // Rounding away from zero can carry a count near the limit past it, so the result is checked
    // again.
    return Money(checked(q * step, "Money::rounded: out of range"));
}

Money Money::operator-() const
{
    if (m_units == kMin)
        overflow("Money: negation out of range");
    return Money(-m_units);
}

Money &Money::operator+=(Money other)
{
    m_units = checked(Int128(m_units) + other.m_units, "Money: sum out of range");
    return *this;
}

Money &Money::operator-=(Money other)
{
    m_units = checked(Int128(m_units) - other.m_units, "Money: difference out of range");
    return *this;
}

Money Money::mul(Money other, Rounding r) const
{
    // Both counts carry the scale, so one division takes it out again: 1.5 x 2.25 is 15000 x 22500
    // = 337500000, then 33750 units, or 3.375.
    const Int128 product = Int128(m_units) * other.m_units;
    return Money(checked(divideRounded(product, kScale, r), "Money: product out of range"));
}

Money Money::product(std::initializer_list<Money> factors, int decimals, Rounding r)
{
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("Money::product: decimals outside 0 to 4");
    Int128 v = 1;
    Int128 scale = 1; // the product's count is in units of 1 / scale
    bool first = true;
    for (Money f : factors) {
        // Two counts fit 128 bits, three large ones may not. Factors are multiplied in order, so a
        // later zero does not undo an overflow.
        if (__builtin_mul_overflow(v, Int128(f.m_units), &v))
            overflow("Money::product: out of range");
        // The first factor is already in units; each further one brings another kScale to be
        // divided out at the end.
        if (!first && __builtin_mul_overflow(scale, Int128(kScale), &scale))
            overflow("Money::product: too many factors");
        first = false;
    }
    if (first)
        return Money();
    Int128 step = 1;
    for (int i = 0; i < 4 - decimals; ++i)
        step *= 10;
    // v / scale is the product in units; rounding it at `decimals` divides by scale * step.
    Int128 divisor = 0;
    if (__builtin_mul_overflow(scale, step, &divisor))
        overflow("Money::product: too many factors");
    // 1.25 x 3 x 0.17 at two decimals: v is 637500000000, the divisor 100000000 x 100, the
    // quotient 63.75 rounds to 64, and times the step gives 6400 units, or 0.64.
    return Money(checked(divideRounded(v, divisor, r) * step, "Money::product: out of range"));
}

std::optional<Money> storable_amount(double v)
{
    if (!storable(v))
        return std::nullopt;
    return Money::fromDouble(v);
}

std::optional<Money> storable_amount(QStringView typed)
{
    if (!storable(leading_number(typed)))
        return std::nullopt;
    return Money::fromText(typed);
}

std::optional<Money> storable_product(double a, double b)
{
    if (!storable(a) || !storable(b) || !storable(a * b))
        return std::nullopt;
    const Money product = Money::fromDouble(a).mul(Money::fromDouble(b));
    // The product is tested again because the factors are first rounded to four decimals, which
    // can change it: 0.00005 x 90000000000 is 4500000 as doubles, but 9000000 once the first
    // factor has become 0.0001.
    if (!storable(product.toDouble()))
        return std::nullopt;
    return product;
}

} // namespace common
