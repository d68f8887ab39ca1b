#pragma once

namespace output {

// Puts the windows of printing and export into the form registry.
void register_output_forms();

} // namespace output
