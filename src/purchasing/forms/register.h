#pragma once

namespace purchasing {

// Registers the purchasing windows with the form registry.
void register_purchasing_forms();

} // namespace purchasing
