#pragma once
#include "kit/formregistry.h"

namespace exchange {

// The exchange window.
std::span<const shell::FormEntry> exchange_forms();

} // namespace exchange
