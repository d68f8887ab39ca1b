#include "sales/forms/register.h"

#include "sales/forms/b_ht_xs.h"
#include "sales/forms/c_xs.h"
#include "sales/forms/x_jggl.h"

namespace sales {

namespace {

using shell::make_form;
using shell::OpenMode;

constexpr shell::FormEntry kForms[] = {
    {"c_xs", "销售单", make_form<c_xs>, OpenMode::Modal, "2101",
     "Sales note entry: customer, product and priced stock cards picked into lines; the save numbers the note "
     "and lowers the cards."},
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
