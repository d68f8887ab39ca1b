#include "masterdata/forms/register.h"

#include "masterdata/forms/b_cp_xg.h"
#include "masterdata/forms/namelistdialog.h"
#include "masterdata/forms/qm_bank_ini.h"
#include "masterdata/forms/qm_yhda.h"
#include "masterdata/forms/qm_yhda_xg.h"
#include "shell/forms/formregistry.h"

namespace masterdata {

namespace {
template <class Form>
shell::FormFactory factory()
{
    return [](QWidget *parent) -> QWidget * { return new Form(parent); };
}
} // namespace

void register_masterdata_forms()
{
    [[maybe_unused]] shell::FormRegistry &forms = shell::FormRegistry::instance();
    forms.add(QStringLiteral("qm_yhda"), factory<qm_yhda>(), shell::OpenMode::Modeless);
    forms.add(QStringLiteral("qm_yhda_xg"), factory<qm_yhda_xg>(), shell::OpenMode::Modal);
    forms.add(QStringLiteral("qm_b_dw"), factory<qm_b_dw>(), shell::OpenMode::Modal);
    forms.add(QStringLiteral("qm_b_fyxm"), factory<qm_b_fyxm>(), shell::OpenMode::Modal);
    forms.add(QStringLiteral("qm_b_pjxm"), factory<qm_b_pjxm>(), shell::OpenMode::Modal);
    forms.add(QStringLiteral("qm_bank_ini"), factory<qm_bank_ini>(), shell::OpenMode::Modeless);
    forms.add(QStringLiteral("b_cp_xg"), factory<b_cp_xg>(), shell::OpenMode::MdiChild);
}

} // namespace masterdata
