/*
 * Lists the voucher and VAT windows in one constant table and hands it out as a span. An entry
 * pairs the name a window is opened by with its title, the factory that builds it, its open mode
 * and a description, so a further window takes one more entry here and the header of its class.
 */
#include "vouchers/forms/register.h"

#include "vouchers/forms/cw_pz.h"
#include "vouchers/forms/lists.h"
#include "vouchers/forms/qm_pz.h"

namespace vouchers {

namespace {

using shell::make_form;
using shell::OpenMode;

// Entries are filled by position, so a new one must follow the member order of shell::FormEntry.
constexpr shell::FormEntry kForms[] = {
    {"cw_pz", "凭证", make_form<cw_pz>, OpenMode::Modeless, nullptr,
     "Voucher form: a settlement card's voucher, edited in the grid and written to the accounting package "
     "(GL_accvouch) once it balances."},
    // Opened by the purchase settlement month list's double click, with the card number.
    {"qm_pz", "凭证", make_form<qm_pz>, OpenMode::Modeless, nullptr,
     "Voucher layout: a purchase or sales card's voucher on a paper-voucher sheet (read only)."},
    {"cw_cx", "财务台帐查询", make_form<cw_cx>, OpenMode::Modal, nullptr,
     "The accounting package's voucher lines (GL_accvouch), read through the package connection."},
    {"qm_in_out_shui_pro", "进项/销项税额估计", make_form<qm_in_out_shui_pro>, OpenMode::Modeless, "2409",
     "VAT estimate: purchase and sales invoice rows of the year or a month, input and output tax and the payable."},
    // Nothing opens it.
    {"qm_in_out_shui", "进项/销项税额估计", make_form<qm_in_out_shui>, OpenMode::Modeless, nullptr,
     "Older VAT estimate from the invoiced purchase lines and all sales invoices; input minus output."},
    // Nothing opens it.
    {"cw_pz_plus", "", make_form<cw_pz_plus>, OpenMode::Modeless, nullptr,
     "Bare voucher grid with one column per digit and the in-cell editor; reads and writes nothing."},
};

} // namespace

std::span<const shell::FormEntry> vouchers_forms()
{
    // The array has static storage, so the span stays valid after the call.
    return kForms;
}

} // namespace vouchers
