#pragma once
#include "kit/formregistry.h"

namespace masterdata {

// The master-data windows.
std::span<const shell::FormEntry> masterdata_forms();
// Registers them with the form registry.
void register_masterdata_forms();

} // namespace masterdata
