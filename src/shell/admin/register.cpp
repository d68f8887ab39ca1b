/*
 * Adds the administration windows to the shared form registry. Each entry ties a name to a factory
 * lambda and an open mode, so no window is built here: a lambda creates its form, under the parent
 * it is handed, when it is called.
 */
#include "shell/admin/register.h"

#include "shell/admin/b_zt.h"
#include "shell/admin/qm_all_qxgl.h"
#include "shell/admin/qm_option.h"
#include "shell/admin/qm_rz.h"
#include "shell/admin/qm_zt.h"
#include "shell/forms/formregistry.h"

namespace shell {

void register_admin_forms()
{
    FormRegistry &forms = FormRegistry::instance();
    forms.add(QStringLiteral("qm_all_qxgl"), [](QWidget *parent) { return new qm_all_qxgl(parent); },
              OpenMode::Modal);
    forms.add(QStringLiteral("qm_rz"), [](QWidget *parent) { return new qm_rz(parent); }, OpenMode::Modal);
    forms.add(QStringLiteral("qm_option"), [](QWidget *parent) { return new qm_option(parent); }, OpenMode::Modal);
    forms.add(QStringLiteral("b_zt"), [](QWidget *parent) { return new b_zt(parent); }, OpenMode::Modeless);
    forms.add(QStringLiteral("qm_zt"), [](QWidget *parent) { return new qm_zt(parent); }, OpenMode::Modeless);
}

} // namespace shell
