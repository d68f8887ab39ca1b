#pragma once
#include "kit/formregistry.h"

namespace reports {

// The purchase and sales report windows.
std::span<const shell::FormEntry> reports_forms();
// Registers them with the form registry.
void register_reports_forms();

} // namespace reports
