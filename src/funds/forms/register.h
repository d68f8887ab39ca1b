#pragma once
#include "kit/formregistry.h"

namespace funds {

// The funds windows.
std::span<const shell::FormEntry> funds_forms();
// Registers them with the form registry.
void register_funds_forms();

} // namespace funds
