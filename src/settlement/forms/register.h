#pragma once
#include "kit/formregistry.h"

namespace settlement {

// The settlement windows.
std::span<const shell::FormEntry> settlement_forms();
// Registers them with the form registry.
void register_settlement_forms();

} // namespace settlement
