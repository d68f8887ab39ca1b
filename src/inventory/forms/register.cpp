#include "inventory/forms/register.h"

#include "inventory/forms/c_kc.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/rep_kcje.h"
#include "inventory/forms/x_kkxh.h"
#include "inventory/forms/zj_tzd.h"
#include "inventory/forms/zj_yk.h"

namespace inventory {

namespace {

using shell::make_form;
using shell::OpenMode;

constexpr shell::FormEntry kForms[] = {
    {"x_kkxh", "库卡号销号", make_form<x_kkxh>, OpenMode::Modal, "2301",
     "Card closing: a branch's open cards at or below the closing threshold zl, closed with their balance as gain "
     "or loss; closed cards found by number and reopened."},
    {"zj_yk", "盈亏", make_form<zj_yk>, OpenMode::Modeless, "2302",
     "Stock-take gains and losses: cards closed from a date on with a balance, and their gain/loss quantity."},
    {"c_kc", "库存报表", make_form<c_kc>, OpenMode::Modeless, "2303",
     "Product stock report: each product's stock figure against its limits; the stock generation sets the figures "
     "from the open cards."},
    {"kc_zgs", "公司库存查询", make_form<kc_zgs>, OpenMode::Modeless, "2304",
     "Stock by card: open received cards of a code and specification prefix, their value and unsold pieces; the "
     "piece-weight texts rebuilt."},
    {"zj_tzd", "调整单", make_form<zj_tzd>, OpenMode::Modeless, "2310",
     "Adjustment notes (qm_tzd): the gain or loss of a card closed in a month, booked once per card."},
    {"rep_kcje", "库存金额", make_form<rep_kcje>, OpenMode::Modal, "2501",
     "Stock value: the value and quantity of every open card."},
};

} // namespace

std::span<const shell::FormEntry> inventory_forms()
{
    return kForms;
}

void register_inventory_forms()
{
    shell::FormRegistry::instance().add(inventory_forms());
}

} // namespace inventory
