#include "receivables/forms/register.h"

#include "receivables/forms/receivableforms.h"

namespace receivables {

namespace {

using shell::make_form;
using shell::OpenMode;

constexpr shell::FormEntry kForms[] = {
    {"qm_cw_yszk", "应收帐款查询", make_form<qm_cw_yszk>, OpenMode::Modeless, "2405",
     "Customers' receivables: sales and advanced freight, receipts and closing balance in t_yhda, recomputed on request."},
    {"qm_ks_zhangmu", "客商帐目明细", make_form<qm_ks_zhangmu>, OpenMode::Modeless, nullptr,
     "One partner as supplier and customer: the balances the two summaries stored, and their net."},
    // Opened by a double click in the receivables summary or the partner overview, with the customer.
    {"qm_cw_yszk_mx", "应收帐款明细（客户档案）---报表日期", make_form<qm_cw_yszk_mx>, OpenMode::Modeless, nullptr,
     "One customer's sales lines, advanced freight and receipts since its opening date (cw_zk_s)."},
    // Opened by a double click in the payables summary or the partner overview, with the supplier.
    {"qm_cw_yfzk_mx", "应付帐款明细（供应商档案）", make_form<qm_cw_yfzk_mx>, OpenMode::Modeless, nullptr,
     "One supplier's purchase lines and payments since its opening date (cw_zk_f)."},
    {"qm_cw_kp", "采购开票情况查询", make_form<qm_cw_kp>, OpenMode::Modeless, "2408",
     "Purchases due for invoicing against purchase invoices per supplier and year (cw_kp_u), carried into the next year."},
    {"qm_cw_kp_", "销售开票情况查询", make_form<qm_cw_kp_>, OpenMode::Modeless, "2407",
     "Sales due for invoicing against sales invoices per customer and year (cw_kp_u_), carried into the next year."},
    // Opened by a double click in the purchase invoicing status, with the supplier.
    {"qm_cw_kp_mx", "采购开票情况明细查询", make_form<qm_cw_kp_mx>, OpenMode::Modeless, nullptr,
     "One supplier's purchase lines and invoice rows of a year (cw_kp_u_mx)."},
    // Opened by a double click in the sales invoicing status, with the customer.
    {"qm_cw_kp_mx_", "销售开票情况明细查询", make_form<qm_cw_kp_mx_>, OpenMode::Modeless, nullptr,
     "One customer's sales lines and invoice rows of a year (cw_kp_u_mx_)."},
};

} // namespace

std::span<const shell::FormEntry> receivables_forms()
{
    return kForms;
}

void register_receivables_forms()
{
    shell::FormRegistry::instance().add(receivables_forms());
}

} // namespace receivables
