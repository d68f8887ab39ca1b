#include "shell/forms/register.h"

#include "shell/forms/formregistry.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/frmAbout.h"

namespace shell {

void register_shell_forms()
{
    FormRegistry &forms = FormRegistry::instance();
    forms.add(QStringLiteral("frmAbout"), form_factory<frmAbout>(), OpenMode::Modal);
    forms.add(QStringLiteral("b_explorer1"), form_factory<b_explorer1>(), OpenMode::MdiChild);
    forms.add(QStringLiteral("b_dh"), form_factory<b_dh>(), OpenMode::MdiChild);
}

} // namespace shell
