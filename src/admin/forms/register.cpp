/*
 * Holds the table of the administrator windows and hands it to the form registry.
 * register_admin_forms adds the same span that admin_forms returns, so a new window needs just its
 * header and one entry in kForms.
 */
#include "admin/forms/register.h"

#include "admin/forms/b_backup.h"
#include "admin/forms/b_zt.h"
#include "admin/forms/c_ini.h"
#include "admin/forms/qm_all_qxgl.h"
#include "admin/forms/qm_option.h"
#include "admin/forms/qm_rz.h"
#include "admin/forms/qm_zt.h"

namespace shell {

namespace {

// The code of qm_rz, 2620, is repeated in that window's constructor as the menu of its rights, so
// the two have to change together. Entries with nullptr carry no such code.
constexpr FormEntry kForms[] = {
    {"qm_all_qxgl", "权限管理", make_form<qm_all_qxgl>, OpenMode::Modal, "2610",
     "Rights administration: a user's or a group's right list ticked in the catalogue tree."},
    {"qm_rz", "日志管理", make_form<qm_rz>, OpenMode::Modal, "2620",
     "Audit log viewer: the rz rows by event and user, their deletion and export."},
    {"qm_option", "选项", make_form<qm_option>, OpenMode::Modal, "2619",
     "Options: switch the current account set, the write-off minimum."},
    {"b_zt", "新建帐套", make_form<b_zt>, OpenMode::Modeless, nullptr,
     "New account set copied from the template."},
    {"qm_zt", "帐套选择", make_form<qm_zt>, OpenMode::Modeless, nullptr,
     "Account-set chooser: the sets in the work folder (no command opens it)."},
    {"c_ini", "系统初始化", make_form<admin::c_ini>, OpenMode::Modal, "2612",
     "System initialisation: empties groups of tables; imports missing rows from a backup account set."},
    {"b_backup", "数据备份/恢复", make_form<admin::b_backup>, OpenMode::Modeless, "2611",
     "Backup of the current account set to a checked copy; restore of a backup into the work folder."},
};

} // namespace

std::span<const FormEntry> admin_forms()
{
    // The span owns nothing; it points into a static array and so stays valid for the whole run.
    return kForms;
}

void register_admin_forms()
{
    FormRegistry::instance().add(admin_forms());
}

} // namespace shell
