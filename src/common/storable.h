#pragma once
// The amounts a box may store (numbers.h: finite, below kStorableBound), for
// typed text and for figures worked out of it. Money's own conversions throw
// beyond its range; these give nothing there, or where the value lies beyond
// what a box stores, so a window tells "数值过大" instead of ending in an
// exception.
#include "money.h"

#include <QStringView>
#include <optional>

namespace common {

std::optional<Money> storable_amount(double v);
// The typed text's leading number, its digits taken exactly.
std::optional<Money> storable_amount(QStringView typed);
// a x b at four decimals, when a, b and the product are storable.
std::optional<Money> storable_product(double a, double b);

// What a figure box shows when the typed numbers give no storable figure.
inline constexpr const char *kTooBig = "数值过大";

} // namespace common
