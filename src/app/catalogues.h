/*
 * Gathers the window declarations of the separate subsystems into one compile-time table that
 * pairs a label with a function. register_forms in program.cpp walks the table, calls each row's
 * function and adds the result to the shared FormRegistry. run_program does this before it opens
 * the main connection, shows the sign-in or builds the main window.
 */
#pragma once
// Every subsystem's form catalogue, in the order the program registers them.
#include "admin/forms/register.h"
#include "analysis/forms/register.h"
#include "exchange/forms/register.h"
#include "funds/forms/register.h"
#include "inventory/forms/register.h"
#include "invoices/forms/register.h"
#include "masterdata/forms/register.h"
#include "output/forms/register.h"
#include "purchasing/forms/register.h"
#include "querytools/forms/register.h"
#include "receivables/forms/register.h"
#include "reports/forms/register.h"
#include "sales/forms/register.h"
#include "settlement/forms/register.h"
#include "shell/forms/register.h"
#include "vouchers/forms/register.h"
#include "statements/forms/register.h"

namespace app {

// Row order decides registration order; the order of the includes above does not. A new subsystem
// needs both its include and a row here: with the include alone the program still builds, but
// register_forms never reaches its windows. The administration row takes its function from
// namespace shell, unlike its folder name.
inline constexpr shell::FormCatalogue kFormCatalogues[] = {
    {"Shell (src/shell/forms)", shell::shell_forms},
    {"Printing and export (src/output/forms)", output::output_forms},
    {"Administration (src/admin/forms)", shell::admin_forms},
    {"Master data (src/masterdata/forms)", masterdata::masterdata_forms},
    {"Purchasing and receiving (src/purchasing/forms)", purchasing::purchasing_forms},
    {"Sales (src/sales/forms)", sales::sales_forms},
    {"Settlement cards (src/settlement/forms)", settlement::settlement_forms},
    {"Funds (src/funds/forms)", funds::funds_forms},
    {"Inventory (src/inventory/forms)", inventory::inventory_forms},
    {"Invoices (src/invoices/forms)", invoices::invoices_forms},
    {"Profit analysis (src/analysis/forms)", analysis::analysis_forms},
    {"Purchase and sales reports (src/reports/forms)", reports::reports_forms},
    {"Data exchange (src/exchange/forms)", exchange::exchange_forms},
    {"Vouchers and VAT (src/vouchers/forms)", vouchers::vouchers_forms},
    {"Receivables and payables (src/receivables/forms)", receivables::receivables_forms},
    {"Purchase–sales–inventory statements (src/statements/forms)", statements::statements_forms},
    {"Query tools (src/querytools/forms)", querytools::querytools_forms},
};

} // namespace app
