#pragma once
// Amount in Chinese capital numerals, as written beside totals on invoices,
// contracts and vouchers.
#include "money.h"

#include <QString>

namespace common {

inline constexpr const char *kAtoCTooManyDecimals = "此函数( AtoC() )只能转换小数点后有两位以内的数！";
inline constexpr const char *kAtoCTooLarge = "本函数不能转换万亿以上的数据！";

// Capitals of an amount of at most two decimals and below one 万亿 yuan;
// any other amount gives "" and, when asked for, the refusal the caller's
// window shows (without a title or an icon): kAtoCTooManyDecimals or
// kAtoCTooLarge.
QString AtoC(const Money &amount, QString *refusal = nullptr);

} // namespace common
