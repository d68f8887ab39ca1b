#include "purchasing/forms/register.h"

#include "purchasing/forms/c_cgd.h"
#include "shell/forms/formregistry.h"

namespace purchasing {

void register_purchasing_forms()
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    // 退出 unloads the window however it was opened, so the next opening
    // reads its lists and the hand-over afresh.
    forms.add(
        QStringLiteral("c_cgd"),
        [](QWidget *parent) -> QWidget * {
            auto *w = new c_cgd(parent);
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        },
        shell::OpenMode::Modal);
}

} // namespace purchasing
