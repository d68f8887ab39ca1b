/*
 * Holds the table of the purchasing windows and hands it to the form registry. Each entry ties a
 * form name to its title, the function that makes the window and the way it opens. Nothing here
 * runs by itself: register_purchasing_forms must be called before the registry knows these
 * windows.
 */
#include "purchasing/forms/register.h"

#include "purchasing/forms/b_ht_jh.h"
#include "purchasing/forms/c_cgd.h"
#include "purchasing/forms/c_cgd_dy.h"
#include "purchasing/forms/c_rkd.h"
#include "purchasing/forms/c_rkd_dy.h"
#include "purchasing/forms/qm_rkd.h"
#include "purchasing/forms/qm_rkd_jg.h"

namespace purchasing {

namespace {

using shell::make_form;
using shell::OpenMode;

// 退出 unloads the order window however it was opened, so the next opening
// reads its lists and the hand-over afresh.
QWidget *make_order_window(QWidget *parent)
{
    // With WA_DeleteOnClose Qt deletes the window once it has closed, so a pointer kept to it must
    // not be used afterwards.
    auto *w = new c_cgd(parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

// The \"2009\" of qm_rkd_jg is the same number as kRightPriceMenu, which that window's grid uses.
// Entries with nullptr in that place carry no such number.
constexpr shell::FormEntry kForms[] = {
    {"c_cgd", "采购单", make_order_window, OpenMode::Modal, "2001",
     "Purchase order entry: each save a new stock card in c_jh; the unprinted orders, modify and delete."},
    {"c_rkd", "入库单", make_form<c_rkd>, OpenMode::Modeless, "2002",
     "Warehouse receipt of a purchase line onto its stock card; then the piece weights."},
    {"c_rkd_dy", "入库单打印", make_form<c_rkd_dy>, OpenMode::Modeless, "2003",
     "Receipt print: hands a received card to the print program, or marks it printed."},
    {"c_cgd_dy", "采购单打印", make_form<c_cgd_dy>, OpenMode::Modal, nullptr,
     "Order print: hands an order to the print program, or marks it printed; opened by the order window."},
    {"qm_rkd_jg", "入库价格核实", make_form<qm_rkd_jg>, OpenMode::Modal, "2009",
     "Receipt price verification: a card's price corrected and its sales lines re-costed."},
    {"qm_rkd", "进货入库单", make_form<qm_rkd>, OpenMode::Modeless, nullptr,
     "Stock card view: one card as a goods-receipt note with the sales lines drawn on it (read-only)."},
    {"b_ht_jh", "进货合同", make_form<b_ht_jh>, OpenMode::Modeless, nullptr,
     "Purchase contract sheet, filled in and printed; nothing is stored."},
};

} // namespace

std::span<const shell::FormEntry> purchasing_forms()
{
    // The span points into the static table and copies nothing, so it stays valid as long as the
    // program runs.
    return kForms;
}

void register_purchasing_forms()
{
    shell::FormRegistry::instance().add(purchasing_forms());
}

} // namespace purchasing
