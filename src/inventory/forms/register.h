#pragma once
#include "kit/formregistry.h"

namespace inventory {

// The inventory windows.
std::span<const shell::FormEntry> inventory_forms();
// Registers them with the form registry.
void register_inventory_forms();

} // namespace inventory
