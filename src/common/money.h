#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths of a yuan.
// Sums of amounts are exact; anything that would leave the 64-bit range
// throws std::overflow_error instead of wrapping.
#include "numbers.h"

#include <QString>
#include <QVariant>
#include <QStringView>
#include <QtGlobal>
#include <compare>
#include <initializer_list>

namespace common {

class Money {
public:
    static constexpr qint64 kScale = 10000;

    constexpr Money() = default;

    static Money fromUnits(qint64 units);
    // Decided on the 15-significant-digit text, rounded at the 4th decimal.
    static Money fromDouble(double v, Rounding mode = Rounding::HalfAwayFromZero);
    // Leading-number rule on the text; its digits are taken exactly, then
    // rounded at the 4th decimal.
    static Money fromText(QStringView text, Rounding mode = Rounding::HalfAwayFromZero);
    // A database value or grid cell: its number, or the number its text
    // begins with; null is 0.
    static Money fromValue(const QVariant &v, Rounding mode = Rounding::HalfAwayFromZero);

    qint64 units() const { return m_units; }
    double toDouble() const;
    QString toPlainText() const;
    Money rounded(int decimals, Rounding mode) const;
    bool isZero() const { return m_units == 0; }

    friend bool operator==(Money a, Money b) = default;
    friend std::strong_ordering operator<=>(Money a, Money b) = default;

    Money operator-() const;
    Money &operator+=(Money other);
    Money &operator-=(Money other);
    friend Money operator+(Money a, Money b) { return a += b; }
    friend Money operator-(Money a, Money b) { return a -= b; }

    // Exact product, rounded to four decimals.
    Money mul(Money other, Rounding r = Rounding::HalfAwayFromZero) const;
    // Exact product of several amounts, rounded once at `decimals` (0 to 4):
    // price x quantity x rate at cents without a rounding at the 4th decimal
    // in between.
    static Money product(std::initializer_list<Money> factors, int decimals, Rounding r);

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

} // namespace common
