#pragma once
#include "kit/formregistry.h"

namespace shell {

// The administrator windows (rights, audit log, options, account sets).
std::span<const FormEntry> admin_forms();
// Registers them with the form registry.
void register_admin_forms();

} // namespace shell
