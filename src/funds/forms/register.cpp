#include "funds/forms/register.h"

#include "funds/forms/zj_fkd.h"
#include "funds/forms/zj_ini.h"
#include "funds/forms/zj_yzf.h"
#include "funds/forms/zj_yzf_1.h"

namespace funds {

namespace {

using shell::make_form;
using shell::OpenMode;

constexpr shell::FormEntry kForms[] = {
    {"zj_fkd", "收付款", make_form<zj_fkd>, OpenMode::Modeless, "2402",
     "Receipt and payment documents (sksj) for a picked counterparty; the list of a date range with its net total."},
    {"zj_yzf", "管理费用", make_form<zj_yzf>, OpenMode::Modeless, "2404",
     "Expense and freight registration (cw_yzf), positive paid out, negative received; the list of registrations."},
    // Opened only by the registration window, which waits for it.
    {"zj_yzf_1", "运费确认", make_form<zj_yzf_1>, OpenMode::Modal, nullptr,
     "Freight confirmation: the actual amount of an unconfirmed registration, in its direction."},
    {"zj_ini", "台帐资金、发票期初数管理", make_form<zj_ini>, OpenMode::Modeless, "2606",
     "Opening fund balance of a stored counterparty (cw_zj_ini); the invoice tab stays disabled."},
};

} // namespace

std::span<const shell::FormEntry> funds_forms()
{
    return kForms;
}

void register_funds_forms()
{
    shell::FormRegistry::instance().add(funds_forms());
}

} // namespace funds
