/*
 * Lists the query tools' windows in one constant table and hands it out as a span. Each entry
 * joins a form name and caption to the function that creates the window, the way it opens and a
 * short description.
 */
#include "querytools/forms/register.h"

#include "querytools/forms/b_tiaojie.h"
#include "querytools/forms/g_cx_pro.h"
#include "querytools/forms/g_tname_wh.h"
#include "querytools/forms/g_wh_pro.h"
#include "querytools/forms/invoicereport.h"
#include "querytools/forms/zj_fp_cx.h"

namespace querytools {

namespace {

// The table takes a function that gets just a parent, while InvoiceReport also needs a spec, so
// each report has a small function to supply it.
QWidget *purchase_report(QWidget *parent)
{
    return new InvoiceReport(parent, kPurchaseReport);
}

QWidget *sales_report(QWidget *parent)
{
    return new InvoiceReport(parent, kSalesReport);
}

// The names are lookup keys: InvoiceReport::query opens "b_tiaojie" by name, so a change here must
// be made there too. Likewise "2504" and "2503" repeat the menuRight values of the two report
// specs.
constexpr shell::FormEntry kForms[] = {
    {"zj_fp_cx", "发票查询", shell::make_form<zj_fp_cx>, shell::OpenMode::Modeless, nullptr,
     "Invoice register lookup by number and organisation, with a counterparty pick list; nothing opens it."},
    {"g_tname_wh", "表维护", shell::make_form<g_tname_wh>, shell::OpenMode::Modal, nullptr,
     "Table registry of the query tools, row by row."},
    {"g_wh_pro", "维护界面", shell::make_form<g_wh_pro>, shell::OpenMode::Modal, nullptr,
     "Field registry: a registered table's column list rebuilt from the table's own columns."},
    {"g_cx_pro", "高级查询", shell::make_form<g_cx_pro>, shell::OpenMode::Modeless, "2613",
     "Ad-hoc query of a registered table with a composed condition, run read-only; export."},
    {"b_tiaojie", "过滤条件", shell::make_form<b_tiaojie>, shell::OpenMode::Modal, nullptr,
     "Filter dialog the two invoice reports open: the condition and the columns to show."},
    {"g_cg_fp", "采购发票查询", purchase_report, shell::OpenMode::MdiChild, "2504",
     "Purchase lines with the filter dialog's condition and columns, run read-only; export."},
    {"g_cx_pro_v20", "销售发票查询", sales_report, shell::OpenMode::MdiChild, "2503",
     "Sales lines with the filter dialog's condition and columns, run read-only; export."},
};

} // namespace

std::span<const shell::FormEntry> querytools_forms()
{
    // The span refers to kForms itself, which has static storage, so it stays valid for the whole
    // run of the program.
    return kForms;
}

} // namespace querytools
