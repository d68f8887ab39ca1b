#pragma once
#include "kit/formregistry.h"

namespace analysis {

// The profit analysis windows.
std::span<const shell::FormEntry> analysis_forms();
// Registers them with the form registry.
void register_analysis_forms();

} // namespace analysis
