#pragma once

namespace settlement {

// Registers the settlement windows with the form registry.
void register_settlement_forms();

} // namespace settlement
