#pragma once

namespace shell {

// Registers the administrator windows (rights, audit log, options, account
// sets) with the form registry.
void register_admin_forms();

} // namespace shell
