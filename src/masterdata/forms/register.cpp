#include "masterdata/forms/register.h"

#include "masterdata/forms/b_cd.h"
#include "masterdata/forms/b_ck.h"
#include "masterdata/forms/b_cp.h"
#include "masterdata/forms/b_yhda.h"
#include "masterdata/forms/jg_group.h"
#include "masterdata/forms/rkd_jz.h"
#include "masterdata/forms/ry_group.h"
#include "masterdata/forms/yhda_group.h"
#include "masterdata/forms/b_cp_xg.h"
#include "masterdata/forms/namelistdialog.h"
#include "masterdata/forms/qm_bank_ini.h"
#include "masterdata/forms/qm_yhda.h"
#include "masterdata/forms/qm_yhda_xg.h"
#include "shell/forms/formregistry.h"

namespace masterdata {

void register_masterdata_forms()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    using shell::OpenMode;
    using shell::form_factory;
    forms.add(QStringLiteral("b_cp"), form_factory<b_cp>(), OpenMode::Modal);
    forms.add(QStringLiteral("b_yhda"), form_factory<b_yhda>(), OpenMode::Modal);
    forms.add(QStringLiteral("ry_group"), form_factory<ry_group>(), OpenMode::Modal);
    forms.add(QStringLiteral("jg_group"), form_factory<jg_group>(), OpenMode::Modal);
    forms.add(QStringLiteral("b_ck"), form_factory<b_ck>(), OpenMode::Modal);
    forms.add(QStringLiteral("b_cd"), form_factory<b_cd>(), OpenMode::Modal);
    forms.add(QStringLiteral("rkd_jz"), form_factory<rkd_jz>(), OpenMode::Modal);
    forms.add(QStringLiteral("yhda_group"), form_factory<yhda_group>(), OpenMode::Modeless);
    forms.add(QStringLiteral("qm_yhda"), form_factory<qm_yhda>(), OpenMode::Modeless);
    forms.add(QStringLiteral("qm_yhda_xg"), form_factory<qm_yhda_xg>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_b_dw"), form_factory<qm_b_dw>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_b_fyxm"), form_factory<qm_b_fyxm>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_b_pjxm"), form_factory<qm_b_pjxm>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_bank_ini"), form_factory<qm_bank_ini>(), OpenMode::Modeless);
    forms.add(QStringLiteral("b_cp_xg"), form_factory<b_cp_xg>(), OpenMode::MdiChild);
}

} // namespace masterdata
