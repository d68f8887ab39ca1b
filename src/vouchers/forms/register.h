#pragma once
#include "kit/formregistry.h"

namespace vouchers {

// The voucher and VAT windows.
std::span<const shell::FormEntry> vouchers_forms();

} // namespace vouchers
