/*
 * Keeps the sales windows in one constant table and adds that table to the form registry. Each row
 * joins a window's key and captions to the make_form instance for its class and to the mode it
 * opens in, so a new sales window needs a row here.
 */
#include "sales/forms/register.h"

#include "sales/forms/b_ht_xs.h"
#include "sales/forms/c_xs.h"
#include "sales/forms/c_xs_dy.h"
#include "sales/forms/c_xs_sh.h"
#include "sales/forms/c_xs_xg.h"
#include "sales/forms/x_jggl.h"

namespace sales {

namespace {

using shell::make_form;
using shell::OpenMode;

// The table has static storage, so the span from sales_forms() stays valid however long it is
// kept. The contract sheet's row has a null where the others have a number, so whoever reads that
// field must allow for null.
constexpr shell::FormEntry kForms[] = {
    {"c_xs", "销售单", make_form<c_xs>, OpenMode::Modal, "2101",
     "Sales note entry: customer, product and priced stock cards picked into lines; the save numbers the note "
     "and lowers the cards."},
    {"c_xs_dy", "销售出库单打印", make_form<c_xs_dy>, OpenMode::Modal, "2102",
     "Sales note printing: the unprinted notes' lines, the print program for a note, and the virtual print that "
     "marks it printed."},
    {"c_xs_sh", "销售审核", make_form<c_xs_sh>, OpenMode::Modal, "2103",
     "Sales confirmation: a line's delivered quantity and pieces, its card corrected by the difference and its "
     "card's lines re-costed."},
    {"c_xs_xg", "销售单维护", make_form<c_xs_xg>, OpenMode::Modeless, "2104",
     "Sales note maintenance: a line of an unprinted note deleted or voided, its quantity given back to its card."},
    {"x_jggl", "价格管理", make_form<x_jggl>, OpenMode::Modal, "2401",
     "Sales price limits: the received cards without one, and the limit of one card or of every listed card."},
    {"b_ht_xs", "销售合同", make_form<b_ht_xs>, OpenMode::Modeless, nullptr,
     "Sales contract sheet, filled in on screen; nothing is stored."},
};

} // namespace

std::span<const shell::FormEntry> sales_forms()
{
    return kForms;
}

void register_sales_forms()
{
    shell::FormRegistry::instance().add(sales_forms());
}

} // namespace sales
