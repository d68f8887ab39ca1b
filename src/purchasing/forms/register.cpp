#include "purchasing/forms/register.h"

#include "purchasing/forms/c_cgd.h"
#include "shell/forms/formregistry.h"

namespace purchasing {

void register_purchasing_forms()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    forms.add(QStringLiteral("c_cgd"), [](QWidget *parent) -> QWidget * { return new c_cgd(parent); },
              shell::OpenMode::Modal);
}

} // namespace purchasing
