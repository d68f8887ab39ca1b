#pragma once
// The receivables windows in the form registry.
#include "kit/formregistry.h"

#include <span>

namespace receivables {

std::span<const shell::FormEntry> receivables_forms();
void register_receivables_forms();

} // namespace receivables
