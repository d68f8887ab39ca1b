#include "shell/forms/register.h"

#include "shell/forms/formregistry.h"
#include "shell/forms/frmAbout.h"

namespace shell {

void register_shell_forms()
{
    FormRegistry &forms = FormRegistry::instance();
    forms.add(QStringLiteral("frmAbout"), [](QWidget *parent) { return new frmAbout(parent); }, OpenMode::Modal);
}

} // namespace shell
