#pragma once
#include "kit/formregistry.h"

namespace output {

// The windows of printing and export.
std::span<const shell::FormEntry> output_forms();
// Puts them into the form registry.
void register_output_forms();

} // namespace output
