#pragma once
#include "kit/formregistry.h"

namespace statements {

// The statement windows.
std::span<const shell::FormEntry> statements_forms();
// Registers them with the form registry.
void register_statements_forms();

} // namespace statements
