/*
 * Makes the report windows known to the form registry, so that other code can open them by name
 * without including their headers. The table pairs each name with a make_form function for its
 * class, and register_reports_forms() adds the whole table through reports_forms(). This has to
 * happen before a window is opened by name.
 */
#include "reports/forms/register.h"

#include "reports/forms/c_xm_hs.h"
#include "reports/forms/c_xs_z.h"
#include "reports/forms/c_xsbb.h"
#include "reports/forms/linereport.h"
#include "reports/forms/monthlist.h"
#include "reports/forms/monthstatement.h"
#include "reports/forms/qm_xs_cx.h"
#include "reports/forms/xs_bb.h"

namespace reports {

namespace {

using shell::make_form;
using shell::OpenMode;

// The first string is the lookup key and must match the text given to FormRegistry::open exactly;
// c_xs_z, for example, opens "c_xsbb". The second repeats the title that the window's constructor
// sets, so change both together. c_xm_hs is the one entry opened as an MDI child.
constexpr shell::FormEntry kForms[] = {
    {"qm_month_jh", "月进货清单", make_form<qm_month_jh>, OpenMode::Modeless, "2008",
     "Monthly purchase list (qm_month_jh): rebuilt per month from the suppliers' lines; range query, the order or "
     "receipt of a line, deleting an unused lot."},
    {"qm_month_xs", "月销售清单", make_form<qm_month_xs>, OpenMode::Modeless, "2106",
     "Monthly sales list (qm_month_xs): rebuilt per month from the customers' lines; range query, the sales note of "
     "a line."},
    {"qm_month_jh_bb", "进货月报", make_form<qm_month_jh_bb>, OpenMode::Modeless, "2509",
     "Monthly supplier statement (qm_month_jh_): received goods per supplier; range query by supplier."},
    {"qm_month_xs_bb", "销售月报", make_form<qm_month_xs_bb>, OpenMode::Modeless, "2510",
     "Monthly customer statement (qm_month_xs_): confirmed sales per customer."},
    {"rep_jh", "进货", make_form<rep_jh>, OpenMode::Modeless, nullptr,
     "Received purchase lines of a date range, with their total quantity and amount."},
    {"rep_xs", "销售", make_form<rep_xs>, OpenMode::Modeless, nullptr,
     "Sales lines of a date range by billing or confirmation date, with their total quantity and amount."},
    {"qm_xs_cx", "销售查询", make_form<qm_xs_cx>, OpenMode::Modeless, nullptr,
     "Sales enquiry: sales lines of a date range, optionally of one customer, with the totals row."},
    {"xs_bb", "销售日报", make_form<xs_bb>, OpenMode::Modeless, "2506",
     "Daily sales report (rep_rbb): a billing date's lines with branch subtotals and the company total."},
    {"c_xsbb", "销售明细报表", make_form<c_xsbb>, OpenMode::Modeless, nullptr,
     "Sales detail list: a product's lines of a year, or every line on no settlement card; read page by page."},
    {"c_xs_z", "销售合计报表(是开单数量合计，查实发请双击)", make_form<c_xs_z>, OpenMode::Modeless, "2305",
     "Yearly product sales totals (pc_cp.销售数), refreshed for a year; a product's detail list by double click."},
    {"c_xm_hs", "产品销售", make_form<c_xm_hs>, OpenMode::MdiChild, nullptr,
     "Product sales tree: the product codes, a product's priced stock cards and a card's sales lines."},
};

} // namespace

// Returns a view of the table, not a copy. It stays valid because kForms has static storage.
std::span<const shell::FormEntry> reports_forms()
{
    return kForms;
}

void register_reports_forms()
{
    shell::FormRegistry::instance().add(reports_forms());
}

} // namespace reports
