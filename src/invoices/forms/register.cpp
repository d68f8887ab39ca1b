/*
 * Lists the invoice windows as one constant table and hands it out as a span, so its receiver
 * needs none of the window headers. A row ties a window's name and title to the make_form
 * instantiation that builds it, its open mode, a menu right or nullptr, and a description.
 */
#include "invoices/forms/register.h"

#include "invoices/forms/cardpicker.h"
#include "invoices/forms/hsk_jh_t.h"
#include "invoices/forms/hsk_xs_fp.h"
#include "invoices/forms/invoiceview.h"
#include "invoices/forms/queries.h"

namespace invoices {

namespace {

using shell::make_form;
using shell::OpenMode;

// The rights 2204, 2205, 2207 and 2208 are the values of the kMenu constants in invoices/texts.h,
// written out again here, so a changed right has to be changed in both places. A new window needs
// its header included above, because make_form is instantiated with the class.
constexpr shell::FormEntry kForms[] = {
    {"hsk_jh_t", "进货发票结算", make_form<hsk_jh_t>, OpenMode::Modeless, "2204",
     "Purchase invoices (qm_cgfp) against the received lines of a purchase card; deletion, the card's finance audit."},
    {"hsk_xs_fp", "销售发票结算", make_form<hsk_xs_fp>, OpenMode::Modeless, "2205",
     "Sales invoices (qm_xsfp) against the lines of a printed sales card; deletion, the card's finance audit."},
    {"qm_xsfp", "销售发票", make_form<qm_xsfp>, OpenMode::Modeless, nullptr,
     "VAT invoice view of a sales invoice number, the total in capitals; opened with the number as the key."},
    {"qm_jhfp", "进货发票", make_form<qm_jhfp>, OpenMode::Modeless, nullptr,
     "VAT invoice view of a purchase invoice number, the total in capitals; opened with the number as the key."},
    {"cw_hsk_jh", "进货核算卡", make_form<cw_hsk_jh>, OpenMode::Modal, nullptr,
     "Purchase card picker of the voucher windows: organisation, card, its invoice rows; hands the number back."},
    {"cw_hsk_xs", "销售核算卡", make_form<cw_hsk_xs>, OpenMode::Modal, nullptr,
     "Sales card picker of the voucher windows: organisation, card, its sales lines; hands the number back."},
    {"hsk_xs_fp_cx", "销售发票查询", make_form<hsk_xs_fp_cx>, OpenMode::Modal, "2207",
     "A customer's sales cards and invoices of the year with the difference; sales invoices of a date range."},
    {"hsk_jh_fpcx", "进货发票查询", make_form<hsk_jh_fpcx>, OpenMode::Modal, nullptr,
     "The purchase invoices of one purchase line, handed over as the key, with their tax and amount totals."},
    {"qm_cw_cg_fpcx", "采购发票查询", make_form<qm_cw_cg_fpcx>, OpenMode::Modeless, "2208",
     "Purchase invoices of a month, of all time or of a date range, optionally of one supplier."},
};

} // namespace

std::span<const shell::FormEntry> invoices_forms()
{
    // The table has static storage, so the span stays valid while the program runs.
    return kForms;
}

} // namespace invoices
