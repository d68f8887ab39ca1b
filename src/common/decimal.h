#pragma once
// Internal: exact decimal digit strings behind the number and money helpers.
#include "numbers.h"
#include <string>

namespace common::decimal {

// value = (negative ? -1 : 1) * coefficient * 10^exponent. Normalised: the
// coefficient has no leading or trailing zeros; zero is the empty coefficient,
// exponent 0, not negative.
struct Digits {
    bool negative = false;
    std::string coefficient;
    int exponent = 0;
};

void normalise(Digits &d);

// The value rounded to 15 significant digits; from 10^11 to 10^13 the
// shortest digits that give it back (at most 17). Non-finite values are not handled.
Digits fromDouble(double v);

// The number a text begins with, by the leading-number rule, digit for digit.
Digits leadingDigits(QStringView text);

// Rounds so that no digit is left below 10^-decimals.
Digits roundAt(Digits d, int decimals, Rounding mode);

// Plain decimal text split at the point; intPart is "0" below one.
struct Parts {
    bool negative = false;
    QString intPart;
    QString fracPart;
};
Parts toParts(const Digits &d, int minFracDigits = 0);

QString toPlainText(const Digits &d);
double toDouble(const Digits &d);

} // namespace common::decimal
