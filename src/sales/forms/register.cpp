#include "sales/forms/register.h"

#include "sales/forms/b_ht_xs.h"
#include "sales/forms/c_xs.h"
#include "sales/forms/x_jggl.h"
#include "shell/forms/formregistry.h"

namespace sales {

void register_sales_forms()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    using shell::OpenMode;
    forms.add(QStringLiteral("c_xs"), shell::form_factory<c_xs>(), OpenMode::Modal);
    forms.add(QStringLiteral("x_jggl"), shell::form_factory<x_jggl>(), OpenMode::Modal);
    forms.add(QStringLiteral("b_ht_xs"), shell::form_factory<b_ht_xs>(), OpenMode::Modeless);
}

} // namespace sales
