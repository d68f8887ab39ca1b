#pragma once

namespace funds {

// Registers the funds windows with the form registry.
void register_funds_forms();

} // namespace funds
