#pragma once
#include "shell/forms/formregistry.h"

namespace vouchers {

// The voucher and VAT windows.
std::span<const shell::FormEntry> vouchers_forms();

} // namespace vouchers
