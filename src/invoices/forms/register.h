#pragma once
#include "kit/formregistry.h"

namespace invoices {

// The invoice windows.
std::span<const shell::FormEntry> invoices_forms();

} // namespace invoices
