#pragma once

namespace sales {

// Registers the sales windows with the form registry.
void register_sales_forms();

} // namespace sales
