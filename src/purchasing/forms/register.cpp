#include "purchasing/forms/register.h"

#include "purchasing/forms/b_ht_jh.h"
#include "purchasing/forms/c_cgd.h"
#include "purchasing/forms/c_cgd_dy.h"
#include "purchasing/forms/c_rkd.h"
#include "purchasing/forms/c_rkd_dy.h"
#include "purchasing/forms/qm_rkd.h"
#include "purchasing/forms/qm_rkd_jg.h"
#include "shell/forms/formregistry.h"

namespace purchasing {

void register_purchasing_forms()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    using shell::OpenMode;
    using shell::form_factory;
    // 退出 unloads the order window however it was opened, so the next
    // opening reads its lists and the hand-over afresh.
    forms.add(
        QStringLiteral("c_cgd"),
        [](QWidget *parent) -> QWidget * {
            auto *w = new c_cgd(parent);
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        },
        OpenMode::Modal);
    forms.add(QStringLiteral("c_rkd"), form_factory<c_rkd>(), OpenMode::Modeless);
    forms.add(QStringLiteral("c_rkd_dy"), form_factory<c_rkd_dy>(), OpenMode::Modeless);
    forms.add(QStringLiteral("c_cgd_dy"), form_factory<c_cgd_dy>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_rkd_jg"), form_factory<qm_rkd_jg>(), OpenMode::Modal);
    forms.add(QStringLiteral("qm_rkd"), form_factory<qm_rkd>(), OpenMode::Modeless);
    forms.add(QStringLiteral("b_ht_jh"), form_factory<b_ht_jh>(), OpenMode::Modeless);
}

} // namespace purchasing
