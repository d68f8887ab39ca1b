/*
 * Holds the table of funds windows and hands it to the form registry, through which other code
 * opens a window by its key without including its class. Registration passes on only descriptions
 * and factory functions, so no window is built by it. The table is constant and lives as long as
 * the program, which lets it be handed out as a plain view.
 */
#include "funds/forms/register.h"

#include "funds/forms/bankreports.h"
#include "funds/forms/documentlayouts.h"
#include "funds/forms/expensereports.h"
#include "funds/forms/fundsummaries.h"
#include "funds/forms/kh_zj.h"
#include "funds/forms/reviewlists.h"
#include "funds/forms/zj_cx.h"
#include "funds/forms/zj_fkd.h"
#include "funds/forms/zj_ini.h"
#include "funds/forms/zj_yzf.h"
#include "funds/forms/zj_yzf_1.h"

namespace funds {

namespace {

using shell::make_form;
using shell::OpenMode;

// The first string is the key that other windows use, and the compiler does not compare it with
// the class in make_form beside it. Keys are also written out elsewhere as text: qm_ld_zjcx opens
// "qm_bank" and the grid of kh_zj drills down to "zj_cx". Renaming a key means changing those
// strings too. The columns are positional, so an entry without a code must still write nullptr in
// that place to keep the description last.
constexpr shell::FormEntry kForms[] = {
    {"zj_fkd", "收付款", make_form<zj_fkd>, OpenMode::Modeless, "2402",
     "Receipt and payment documents (sksj) for a picked counterparty; the list of a date range with its net total."},
    {"zj_yzf", "管理费用", make_form<zj_yzf>, OpenMode::Modeless, "2404",
     "Expense and freight registration (cw_yzf), positive paid out, negative received; the list of registrations."},
    // Opened only by the registration window, which waits for it.
    {"zj_yzf_1", "运费确认", make_form<zj_yzf_1>, OpenMode::Modal, nullptr,
     "Freight confirmation: the actual amount of an unconfirmed registration, in its direction."},
    {"zj_ini", "台帐资金、发票期初数管理", make_form<zj_ini>, OpenMode::Modeless, "2606",
     "Opening fund balance of a counterparty by name (cw_zj_ini); the invoice-opening tab stays disabled."},
    {"qm_sfk", "收款、付款单", make_form<qm_sfk>, OpenMode::Modeless, nullptr,
     "Empty page layout of a receipt or payment with its goods grid (no command opens it)."},
    {"qm_fy", "费用单", make_form<qm_fy>, OpenMode::Modeless, nullptr,
     "Empty page layout of an expense with its goods grid (no command opens it)."},
    {"zj_cx", "用户资金台帐", make_form<zj_cx>, OpenMode::Modeless, "2403",
     "Counterparty fund ledger: sales, purchases, receipts, payments and freight since the opening balance, "
     "combined into the funds available."},
    {"kh_zj", "客户资金余额表", make_form<kh_zj>, OpenMode::Modeless, "2804",
     "Fund balances of one unit's counterparties at a cut-off date (qm_yw_yeb), listed with per-unit totals."},
    {"qm_bank", "银行帐查询", make_form<qm_bank>, OpenMode::Modeless, "2514",
     "Bank journal: each bank's opening amount, receipts and payments, expenses and balance, recomputed on request."},
    // Opened by a double click in the bank journal, with the bank and its opening amount.
    {"qm_bank_mx", "银行帐查询明细", make_form<qm_bank_mx>, OpenMode::Modeless, nullptr,
     "One bank's documents since its opening date (qm_bank_mx), totalled to its balance."},
    {"zj_jzcx", "收付资金查询", make_form<zj_jzcx>, OpenMode::Modeless, "2507",
     "Receipts and payments per counterparty and month (qm_sfk), and the documents of a date range."},
    {"qm_ld_zjcx", "公司流动资金", make_form<qm_ld_zjcx>, OpenMode::Modeless, "2803",
     "Working capital: stock value, bank deposits and receivables (qm_ldcx), recomputed on request."},
    {"qm_fybb", "费用报表", make_form<qm_fybb>, OpenMode::Modeless, "2513",
     "Monthly expenses per organisation and expense name (qm_month_fy), by year or month."},
    // Opened by a double click in the expense report, with the expense name.
    {"qm_fybb_mx", "费用报表明细", make_form<qm_fybb_mx>, OpenMode::Modeless, nullptr,
     "A month's expense registrations of one expense name (qm_mx_fy)."},
    {"qm_cw_zjl", "经营现金流量表", make_form<qm_cw_zjl>, OpenMode::Modeless, nullptr,
     "Cash flow: every bank document since its bank's opening date (qm_xjllb), with a running balance."},
    {"qm_cw_yfzk", "应付帐款查询", make_form<qm_cw_yfzk>, OpenMode::Modeless, "2406",
     "Suppliers' payables: goods received, payments and closing balance in t_yhda, recomputed on request."},
    {"cw_jh_sh", "财务进货审核", make_form<cw_jh_sh>, OpenMode::Modal, nullptr,
     "Received purchase lines for finance review (read only)."},
    {"cw_xs_sh", "财务销售审核", make_form<cw_xs_sh>, OpenMode::Modal, nullptr,
     "Confirmed sales lines for finance review (read only)."},
    {"cw_ysyf", "应收应付对帐", make_form<cw_ysyf>, OpenMode::Modal, nullptr,
     "Reconciliation frame with the customer-class look-up; its 查询 does nothing."},
};

} // namespace

// Returns a view of the static table, not a copy. It stays valid after the call, the caller has
// nothing to free, and a new row in kForms is included without any change here.
std::span<const shell::FormEntry> funds_forms()
{
    return kForms;
}

// Has to run before one of these keys is opened, since the registry learns of the windows through
// this call.
void register_funds_forms()
{
    shell::FormRegistry::instance().add(funds_forms());
}

} // namespace funds
