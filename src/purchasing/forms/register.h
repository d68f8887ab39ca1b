#pragma once
#include "kit/formregistry.h"

namespace purchasing {

// The purchasing windows.
std::span<const shell::FormEntry> purchasing_forms();
// Registers them with the form registry.
void register_purchasing_forms();

} // namespace purchasing
