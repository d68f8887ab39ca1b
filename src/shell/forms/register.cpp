/*
 * Keeps the table of the shell's own windows and adds it to the form registry.
 */
#include "shell/forms/register.h"

#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/frmAbout.h"

namespace shell {

namespace {

// A further window needs its header included above and a row here; register_shell_forms passes on
// the whole table.
constexpr FormEntry kForms[] = {
    {"frmAbout", "关于 VQ Delmora企业经营管理软件", make_form<frmAbout>, OpenMode::Modal, nullptr,
     "About box: product, version, licence and support addresses."},
    {"b_explorer1", "导航图-标准版", make_form<b_explorer1>, OpenMode::MdiChild, "2004",
     "Navigation map: the business flow as pictures on four tabs, each opening its form after a right test."},
    {"b_dh", "导航", make_form<b_dh>, OpenMode::MdiChild, nullptr,
     "Function tree of x_sysmenu filtered by the user's rights, with the local page beside it."},
};

} // namespace

std::span<const FormEntry> shell_forms()
{
    // The span points into the static table, so it stays valid for the whole run.
    return kForms;
}

void register_shell_forms()
{
    FormRegistry::instance().add(shell_forms());
}

} // namespace shell
