#include "settlement/forms/register.h"

#include "settlement/forms/fp_wk.h"
#include "settlement/forms/hsk_dy.h"
#include "settlement/forms/hsk_hz_qd.h"
#include "settlement/forms/hsk_jh_new.h"
#include "settlement/forms/hsk_jh_not.h"
#include "settlement/forms/hsk_xs_new.h"
#include "settlement/forms/qm_jh_jsd_cx.h"
#include "settlement/forms/qm_xs_jsd.h"
#include "settlement/forms/qm_xs_jsd_cx.h"
#include "shell/forms/formregistry.h"

namespace settlement {

void register_settlement_forms()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    using shell::OpenMode;
    using shell::form_factory;
    forms.add(QStringLiteral("hsk_jh_new"), form_factory<hsk_jh_new>(), OpenMode::Modeless);
    forms.add(QStringLiteral("hsk_xs_new"), form_factory<hsk_xs_new>(), OpenMode::Modeless);
    forms.add(QStringLiteral("hsk_dy"), form_factory<hsk_dy>(), OpenMode::Modeless);
    forms.add(QStringLiteral("hsk_hz_qd"), form_factory<hsk_hz_qd>(), OpenMode::Modeless);
    // Each opener hands over the card it shows: the statement is made anew every time.
    forms.add(QStringLiteral("qm_xs_jsd"), form_factory<qm_xs_jsd>(), OpenMode::Modeless, true);
    forms.add(QStringLiteral("qm_jh_jsd_cx"), form_factory<qm_jh_jsd_cx>(), OpenMode::Modeless);
    forms.add(QStringLiteral("qm_xs_jsd_cx"), form_factory<qm_xs_jsd_cx>(), OpenMode::Modeless);
    forms.add(QStringLiteral("hsk_jh_not"), form_factory<hsk_jh_not>(), OpenMode::Modeless);
    forms.add(QStringLiteral("fp_wk"), form_factory<fp_wk>(), OpenMode::Modeless);
}

} // namespace settlement
