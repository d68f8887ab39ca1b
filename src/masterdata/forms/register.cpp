/*
 * Lists the master-data windows in one fixed table and hands that table to the application's form
 * registry. Each row ties a text key to a window title, a factory for the dialog class, the way
 * the window opens, an optional digit string and a description. masterdata_forms() gives out a
 * view of the table, and register_masterdata_forms() passes the same view to the shared registry
 * instance, so a window added as a row needs no further code here.
 */
#include "masterdata/forms/register.h"

#include "masterdata/forms/b_cd.h"
#include "masterdata/forms/b_ck.h"
#include "masterdata/forms/b_cp.h"
#include "masterdata/forms/b_cp_xg.h"
#include "masterdata/forms/b_yhda.h"
#include "masterdata/forms/frm_jz.h"
#include "masterdata/forms/jg_group.h"
#include "masterdata/forms/namelistdialog.h"
#include "masterdata/forms/qm_bank_ini.h"
#include "masterdata/forms/qm_yhda.h"
#include "masterdata/forms/qm_yhda_xg.h"
#include "masterdata/forms/rkd_jz.h"
#include "masterdata/forms/ry_group.h"
#include "masterdata/forms/yhda_group.h"

namespace masterdata {

namespace {

using shell::make_form;
using shell::OpenMode;

// The key repeats the class name given to make_form by hand, so renaming a class means changing
// both. The factory builds the dialog, so the header declaring the class has to be included above.
// A null fifth value marks a row without a digit string, as for rkd_jz, which the receipt window
// opens.
constexpr shell::FormEntry kForms[] = {
    {"b_cp", "产品设置", make_form<b_cp>, OpenMode::Modal, "2603",
     "Product code tree: categories and products with the proposed next code."},
    {"b_yhda", "用户设置", make_form<b_yhda>, OpenMode::Modal, nullptr,
     "Customer-class code tree: classes with the proposed next code."},
    {"ry_group", "人员管理", make_form<ry_group>, OpenMode::Modal, "2602",
     "Staff, who are the users: list, staff-code proposal, add and change with password."},
    {"jg_group", "机构管理", make_form<jg_group>, OpenMode::Modal, "2618",
     "Organisation units: list, code proposal by kind, add and change."},
    {"b_ck", "仓库维护", make_form<b_ck>, OpenMode::Modal, "2608",
     "Warehouses and their storage-charge rates."},
    {"b_cd", "产地维护", make_form<b_cd>, OpenMode::Modal, "2607", "Places of origin with their short codes."},
    {"rkd_jz", "件重维护", make_form<rkd_jz>, OpenMode::Modal, nullptr,
     "Piece weights of a received lot and the sales notes that took them; opened by the receipt window."},
    {"frm_jz", "件重登记", make_form<frm_jz>, OpenMode::Modal, nullptr,
     "Older piece-weight window: pieces filed under no lot; its save weighs a piece against the lot received (no command opens it)."},
    {"yhda_group", "用户档案", make_form<yhda_group>, OpenMode::Modeless, nullptr,
     "Older counterparty card editor over t_yhda (no command opens it)."},
    {"qm_yhda", "用户资料", make_form<qm_yhda>, OpenMode::Modeless, "2605",
     "Counterparty list by kind and search code; opens the card, deletes and exports."},
    {"qm_yhda_xg", "用户档案修改", make_form<qm_yhda_xg>, OpenMode::Modal, nullptr,
     "Counterparty card: add under the next code or change, with opening balance; opened by the list."},
    {"qm_b_dw", "单位维护", make_form<qm_b_dw>, OpenMode::Modal, "2621", "Units of measure for the pick lists."},
    {"qm_b_fyxm", "费用维护", make_form<qm_b_fyxm>, OpenMode::Modal, "2615", "Cost items for the pick lists."},
    {"qm_b_pjxm", "票据维护", make_form<qm_b_pjxm>, OpenMode::Modal, "2614", "Bill kinds for the pick lists."},
    {"qm_bank_ini", "银行维护", make_form<qm_bank_ini>, OpenMode::Modeless, "2617",
     "The company's bank accounts with their opening balances."},
    {"b_cp_xg", "产品修改", make_form<b_cp_xg>, OpenMode::MdiChild, "2604",
     "Product list by category: names, short codes and stock limits edited in the grid."},
};

} // namespace

// The span points into kForms and copies nothing. The array lives as long as the program, so
// callers may keep the span, but its rows cannot be changed through it.
std::span<const shell::FormEntry> masterdata_forms()
{
    return kForms;
}

void register_masterdata_forms()
{
    shell::FormRegistry::instance().add(masterdata_forms());
}

} // namespace masterdata
