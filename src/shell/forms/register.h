#pragma once
#include "kit/formregistry.h"

namespace shell {

// The shell's own windows (besides the main window and the login dialog).
std::span<const FormEntry> shell_forms();
// Registers them with the form registry.
void register_shell_forms();

} // namespace shell
