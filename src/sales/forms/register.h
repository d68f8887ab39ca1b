#pragma once
#include "kit/formregistry.h"

namespace sales {

// The sales windows.
std::span<const shell::FormEntry> sales_forms();
// Registers them with the form registry.
void register_sales_forms();

} // namespace sales
