#include "masterdata/forms/register.h"

#include "masterdata/forms/b_cd.h"
#include "masterdata/forms/b_ck.h"
#include "masterdata/forms/b_cp.h"
#include "masterdata/forms/b_yhda.h"
#include "masterdata/forms/jg_group.h"
#include "masterdata/forms/rkd_jz.h"
#include "masterdata/forms/ry_group.h"
#include "masterdata/forms/yhda_group.h"
#include "shell/forms/formregistry.h"

namespace masterdata {

void register_masterdata_forms()
{
    [[maybe_unused]] shell::FormRegistry &forms = shell::FormRegistry::instance();
    using shell::OpenMode;
    forms.add(QStringLiteral("b_cp"), [](QWidget *p) { return new b_cp(p); }, OpenMode::Modal);
    forms.add(QStringLiteral("b_yhda"), [](QWidget *p) { return new b_yhda(p); }, OpenMode::Modal);
    forms.add(QStringLiteral("ry_group"), [](QWidget *p) { return new ry_group(p); }, OpenMode::Modal);
    forms.add(QStringLiteral("jg_group"), [](QWidget *p) { return new jg_group(p); }, OpenMode::Modal);
    forms.add(QStringLiteral("b_ck"), [](QWidget *p) { return new b_ck(p); }, OpenMode::Modal);
    forms.add(QStringLiteral("b_cd"), [](QWidget *p) { return new b_cd(p); }, OpenMode::Modal);
    forms.add(QStringLiteral("rkd_jz"), [](QWidget *p) { return new rkd_jz(p); }, OpenMode::Modal);
    forms.add(QStringLiteral("yhda_group"), [](QWidget *p) { return new yhda_group(p); }, OpenMode::Modeless);
}

} // namespace masterdata
