#pragma once
#include "kit/formregistry.h"

namespace querytools {

// The query tools' windows.
std::span<const shell::FormEntry> querytools_forms();

} // namespace querytools
