#include "shell/forms/register.h"

#include "shell/forms/formregistry.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/frmAbout.h"

namespace shell {

void register_shell_forms()
{
    FormRegistry &forms = FormRegistry::instance();
    forms.add(QStringLiteral("frmAbout"), [](QWidget *parent) { return new frmAbout(parent); }, OpenMode::Modal);
    forms.add(QStringLiteral("b_explorer1"), [](QWidget *parent) { return new b_explorer1(parent); },
              OpenMode::MdiChild);
    forms.add(QStringLiteral("b_dh"), [](QWidget *parent) { return new b_dh(parent); }, OpenMode::MdiChild);
}

} // namespace shell
