/*
 * Lists the six windows of this module as rows of one constant table and hands that table to the
 * shared form registry. Each row joins a form name, a title, a factory, an open mode, a right code
 * or nullptr, and a description. statements_forms exposes the rows, and register_statements_forms
 * has to run before the registry holds them.
 */
#include "statements/forms/register.h"

#include "statements/forms/frm_inidata.h"
#include "statements/forms/statementwindows.h"

namespace statements {

namespace {

using shell::make_form;
using shell::OpenMode;

constexpr shell::FormEntry kForms[] = {
    {"qm_jxc_", "进销存报表", make_form<qm_jxc_>, OpenMode::Modeless, "2308",
     "Purchase–sales–inventory statement (qm_jxc): a month generated in one transaction, shown in generation order, "
     "exported."},
    {"qm_jxc", "进销存报表", make_form<qm_jxc>, OpenMode::Modeless, nullptr,
     "Older statement (jxcbb): receipts and sales only, generated, shown and exported under rights 1025Y/1025Z."},
    {"rep_jxc_gh", "供货进销存", make_form<rep_jxc_gh>, OpenMode::Modeless, "2309",
     "A stored statement month per supplier, with the totals row."},
    {"rep_jxc_gh_", "供货进销存", make_form<rep_jxc_gh_>, OpenMode::Modeless, nullptr,
     "The older statement per supplier, with the totals row."},
    {"Frm_inidata", "年，期初数输入(进销存报表年初数据)       ", make_form<Frm_inidata>, OpenMode::Modal, "2609",
     "Year-start rows of the statement: typed, listed and changed."},
    {"qm_ini_dy", "期初余额打印", make_form<qm_ini_dy>, OpenMode::Modal, nullptr,
     "Opening balances kept elsewhere (funds, counterparties, un-invoiced carry-forwards), one kind at a time."},
};

} // namespace

std::span<const shell::FormEntry> statements_forms()
{
    // The span refers to kForms itself, which has static storage, so it stays valid after the
    // call.
    return kForms;
}

void register_statements_forms()
{
    shell::FormRegistry::instance().add(statements_forms());
}

} // namespace statements
