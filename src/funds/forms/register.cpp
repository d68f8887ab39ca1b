#include "funds/forms/register.h"

#include "funds/forms/zj_fkd.h"
#include "funds/forms/zj_ini.h"
#include "funds/forms/zj_yzf.h"
#include "funds/forms/zj_yzf_1.h"
#include "shell/forms/formregistry.h"

namespace funds {

void register_funds_forms()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    using shell::OpenMode;
    using shell::form_factory;
    forms.add(QStringLiteral("zj_fkd"), form_factory<zj_fkd>(), OpenMode::Modeless);
    forms.add(QStringLiteral("zj_yzf"), form_factory<zj_yzf>(), OpenMode::Modeless);
    // Opened only by the registration window, which waits for it.
    forms.add(QStringLiteral("zj_yzf_1"), form_factory<zj_yzf_1>(), OpenMode::Modal);
    forms.add(QStringLiteral("zj_ini"), form_factory<zj_ini>(), OpenMode::Modeless);
}

} // namespace funds
