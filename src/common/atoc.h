#pragma once
// Amount in Chinese capital numerals, as written beside totals on invoices,
// contracts and vouchers.
#include "money.h"

#include <QString>

namespace common {

// Capitals of an amount of at most two decimals and below one 万亿 yuan;
// any other amount is refused with a message box and gives "".
QString AtoC(const Money &amount);

} // namespace common
