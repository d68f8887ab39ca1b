#pragma once

namespace masterdata {

// Registers the masterdata windows with the form registry.
void register_masterdata_forms();

} // namespace masterdata
