#include "admin/forms/register.h"

#include "admin/forms/b_zt.h"
#include "admin/forms/qm_all_qxgl.h"
#include "admin/forms/qm_option.h"
#include "admin/forms/qm_rz.h"
#include "admin/forms/qm_zt.h"
#include "shell/forms/formregistry.h"

namespace shell {

void register_admin_forms()
{
    FormRegistry &forms = FormRegistry::instance();
    forms.add(QStringLiteral("qm_all_qxgl"), form_factory<qm_all_qxgl>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_rz"), form_factory<qm_rz>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_option"), form_factory<qm_option>(), OpenMode::Modal);
    forms.add(QStringLiteral("b_zt"), form_factory<b_zt>(), OpenMode::Modeless);
    forms.add(QStringLiteral("qm_zt"), form_factory<qm_zt>(), OpenMode::Modeless);
}

} // namespace shell
