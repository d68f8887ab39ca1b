#pragma once
// Number reading, display and rounding shared by every form. Amounts and
// quantities are decided on their decimal text, never on the binary value, so
// what the user sees and what gets rounded agree.
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <initializer_list>
#include <optional>

class QVariant;

namespace common {

// Reads the number a text begins with: leading blanks skipped, an optional sign,
// digits with at most one point; anything else ends the number. No number -> 0.
double leading_number(QStringView text);
// Whether the text begins with a number leading_number reads (after blanks
// and a sign, a digit or a point and a digit).
bool has_leading_number(QStringView text);

// Whether a database value is a number (of any numeric type).
bool is_number(const QVariant &v);

// Plain decimal text: at most 15 significant digits, no exponent, no trailing
// zeros or point, and never "-0".
QString plain_number(double v);

enum class Rounding { HalfEven, HalfAwayFromZero };

// Rounds the value's 15-significant-digit decimal text, so 2.675 -> 2.68
// half away from zero although the binary value lies below the half.
double round_to(double v, int decimals, Rounding mode);

// A typed quantity (tonnes, pieces) as it is stored and moved from then on:
// the leading number rounded half away from zero to four decimals, once,
// so every later movement gives back exactly what was taken.
double typed_quantity(QStringView text);

// Display format in the "#,##0.00" style; see numbers.cpp for what patterns mean.
QString format_number(double v, QStringView pattern);

// The bound of every number a box stores (quantities, pieces, prices,
// amounts, rates, balances): its magnitude stays below 10^11. With the four
// decimals the program keeps, that is at most 15 significant digits, which a
// REAL column holds exactly and the fixed-point Money type sums some nine
// thousand times over before it would overflow.
inline constexpr double kStorableBound = 1e11;

// A finite value of magnitude below kStorableBound.
bool storable(double v);

// A value a box would store, with the name its window gives it.
struct NamedNumber {
    QString what; // "数量", "价格", …
    double value;
};

// The refusal of the first value that is not storable, in the shape
// "<what>数值过大，没有保存！" (NaN: "<what>不是有效的数值，没有保存！");
// empty when every value is storable.
QString out_of_range_text(std::initializer_list<NamedNumber> values);

// A key of a row (a line number, a row's own number) read from a box or a
// list, as the integer columns hold it: a whole number within 32 bits, which
// is the server's integer. Nothing otherwise: no row has that key, and the
// caller says so before any SQL (the server would refuse the statement).
std::optional<qint32> integer_key(double v);
// The same of a text's leading number (no number is 0).
std::optional<qint32> integer_key(QStringView text);

} // namespace common
