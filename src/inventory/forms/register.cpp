/*
 * Keeps the inventory windows in one constant table and hands it to the form registry. Each row
 * ties a name and a caption to a function that makes the window, the mode it opens in, a code or
 * nullptr, and a description. inventory_forms exposes the table as a span, and
 * register_inventory_forms passes that span to the registry's shared instance. A further window
 * needs its header included above and a row in the table; the two functions stay as they are.
 */
#include "inventory/forms/register.h"

#include "inventory/forms/c_kc.h"
#include "inventory/forms/kc_rbb.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/qm_jg.h"
#include "inventory/forms/qm_jg_sh.h"
#include "inventory/forms/qm_kc_lx.h"
#include "inventory/forms/qm_ykd.h"
#include "inventory/forms/qm_ykd_sh.h"
#include "inventory/forms/rep_kcje.h"
#include "inventory/forms/stocklists.h"
#include "inventory/forms/x_kkxh.h"
#include "inventory/forms/zj_tzd.h"
#include "inventory/forms/zj_yk.h"

namespace inventory {

namespace {

using shell::make_form;
using shell::OpenMode;

// The first field of each row is spelled like the class given to make_form, and the two have to be
// changed together. The fifth field is nullptr for windows without a code, such as qm_ykd_sh. That
// window is also created directly by the 移库确认 button of qm_ykd, and it is modal either way. The
// last three rows, c_rkd_cx, zj_tzd_nb and qm_jg_yb, share the header stocklists.h.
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
     "Stock by card: open received cards of a code and 规格 prefix, their value and unsold pieces; the "
     "piece-weight texts rebuilt."},
    {"zj_tzd", "调整单", make_form<zj_tzd>, OpenMode::Modeless, "2310",
     "Adjustment notes (qm_tzd): the gain or loss of a card closed in a month, booked once per card."},
    {"rep_kcje", "库存金额", make_form<rep_kcje>, OpenMode::Modal, "2501",
     "Stock value: the value and quantity of every open card."},
    {"qm_ykd", "移库单", make_form<qm_ykd>, OpenMode::Modeless, nullptr,
     "Transfer order (qm_ykd): an open priced card moved to the user's organisation; saving lowers its balance."},
    {"qm_ykd_sh", "移库单确认", make_form<qm_ykd_sh>, OpenMode::Modal, nullptr,
     "Transfer confirmation: a pending order confirmed into a derived card (K…-A, -B, …), deleted with its quantity "
     "given back, or printed (YKDH)."},
    {"kc_rbb", "库存日报表", make_form<kc_rbb>, OpenMode::Modeless, "2505",
     "Daily stock report (rep_kcrbb): the open received cards summed by product, 规格 and place, a 小计： per product and the "
     "合计：, one report for every desk."},
    {"qm_kc_lx", "库存占用利息/仓储费", make_form<qm_kc_lx>, OpenMode::Modeless, "2306",
     "Interest and storage charges on stock (qm_kclx_fx): days in stock, interest on the value, the warehouse rate."},
    {"qm_kc_xs_lx", "销售占用资金利息结算/仓储费", make_form<qm_kc_xs_lx>, OpenMode::Modeless, "2307",
     "Interest and storage charges on the goods sold in a month (qm_kcxslx_fx), after re-costing the month's lines."},
    {"qm_jg", "物资加工指令单", make_form<qm_jg>, OpenMode::Modeless, "2311",
     "Processing order (qm_jg): an open priced card sent to a processor; saving lowers its balance, a pending order "
     "is deleted with its quantity given back or printed (jgDH)."},
    {"qm_jg_sh", "物资加工验收单", make_form<qm_jg_sh>, OpenMode::Modeless, nullptr,
     "Processing acceptance: a pending order accepted into a derived card of the processed product (进货方式 开平, "
     "K…-A, -B, …), deleted with its quantity given back, or printed (JGDH)."},
    {"c_rkd_cx", "可供资源明细表", make_form<c_rkd_cx>, OpenMode::Modeless, nullptr,
     "Available stock: every open card whose product and 规格 begin as typed (% and _ are wildcards), with totals."},
    {"zj_tzd_nb", "库存物资调整年报", make_form<zj_tzd_nb>, OpenMode::Modeless, nullptr,
     "The adjustment notes (qm_tzd) dated in the picked year, with the quantity summed."},
    {"qm_jg_yb", "物资加工月报", make_form<qm_jg_yb>, OpenMode::Modeless, nullptr,
     "The processing orders (qm_jg) dated in the picked month, pending and accepted, with totals."},
};

} // namespace

// Returns a view into kForms, not a copy. The table has static storage, so the span and the
// strings its rows point to stay valid as long as the program runs.
std::span<const shell::FormEntry> inventory_forms()
{
    return kForms;
}

// Adds the whole table in one call, so a new row in kForms is registered without a change here. It
// has to run before the registry is asked for one of these windows by name.
void register_inventory_forms()
{
    shell::FormRegistry::instance().add(inventory_forms());
}

} // namespace inventory
