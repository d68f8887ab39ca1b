#pragma once

namespace shell {

// Registers the shell's own forms with the form registry.
void register_shell_forms();

} // namespace shell
