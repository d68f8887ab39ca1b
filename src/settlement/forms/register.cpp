/*
 * Describes the settlement windows in one constant table and hands it to the form registry.
 * Windows are opened by the name in that table, so register_settlement_forms() has to run before
 * anything opens them.
 */
#include "settlement/forms/register.h"

#include "settlement/forms/fp_wk.h"
#include "settlement/forms/hsk_dy.h"
#include "settlement/forms/hsk_hz_qd.h"
#include "settlement/forms/hsk_jh_new.h"
#include "settlement/forms/hsk_jh_not.h"
#include "settlement/forms/hsk_xs_new.h"
#include "settlement/forms/qm_jh_jsd_cx.h"
#include "settlement/forms/qm_xs_jsd.h"
#include "settlement/forms/qm_xs_jsd_cx.h"

namespace settlement {

namespace {

using shell::make_form;
using shell::OpenMode;

// The first value is the key other code opens by: hsk_dy asks for "hsk_hz_qd", and the sales month
// list drills down to "qm_xs_jsd". Renaming one means changing those callers. The menu numbers
// repeat the kMenu constants of texts.h, for example "2203" and kMenuCardPrint, and must change
// with them; nullptr stands where a window has no menu number.
constexpr shell::FormEntry kForms[] = {
    {"hsk_jh_new", "进货结算卡", make_form<hsk_jh_new>, OpenMode::Modeless, "2201",
     "Purchase settlement card builder: a supplier's received lots gathered onto a card, saved, listed and deleted."},
    {"hsk_xs_new", "销售结算卡", make_form<hsk_xs_new>, OpenMode::Modeless, "2202",
     "Sales settlement card builder: a customer's sales lines gathered onto a card, saved, listed and deleted."},
    {"hsk_dy", "结算卡打印", make_form<hsk_dy>, OpenMode::Modeless, "2203",
     "Card printing: the unprinted purchase or sales cards; the chosen card handed to the print program and marked printed."},
    {"hsk_hz_qd", "结算卡清单", make_form<hsk_hz_qd>, OpenMode::Modeless, nullptr,
     "The lines of one sales card, typed by its number, with their export."},
    // Each opener hands over the card it shows: the statement is made anew every time.
    {"qm_xs_jsd", "销售结算单明细", make_form<qm_xs_jsd>, OpenMode::Modeless, nullptr,
     "Sales settlement statement of one card, line by line.", true},
    {"qm_jh_jsd_cx", "进货结算单", make_form<qm_jh_jsd_cx>, OpenMode::Modeless, nullptr,
     "Month list of the purchase settlement cards."},
    {"qm_xs_jsd_cx", "销售结算单", make_form<qm_xs_jsd_cx>, OpenMode::Modeless, nullptr,
     "Month list of the sales settlement cards."},
    {"hsk_jh_not", "未做核算的进货入库单", make_form<hsk_jh_not>, OpenMode::Modeless, nullptr,
     "Every purchase line on no settlement card, with the ordered and received totals."},
    {"fp_wk", "未开发票", make_form<fp_wk>, OpenMode::Modeless, "2206",
     "Sales lines without invoice number: the cards' number lists copied onto their lines; the lines without number listed with totals."},
};

} // namespace

// The span refers to kForms without copying it, which holds because the table has static storage
// and lasts as long as the program.
std::span<const shell::FormEntry> settlement_forms()
{
    return kForms;
}

void register_settlement_forms()
{
    shell::FormRegistry::instance().add(settlement_forms());
}

} // namespace settlement
