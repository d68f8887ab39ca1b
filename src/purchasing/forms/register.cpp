#include "purchasing/forms/register.h"

#include "purchasing/forms/b_ht_jh.h"
#include "purchasing/forms/c_cgd_dy.h"
#include "purchasing/forms/c_rkd.h"
#include "purchasing/forms/c_rkd_dy.h"
#include "purchasing/forms/qm_rkd.h"
#include "purchasing/forms/qm_rkd_jg.h"
#include "shell/forms/formregistry.h"

namespace purchasing {

namespace {
template <typename Form>
void add(shell::FormRegistry &forms, const char *name, shell::OpenMode mode)
{
    forms.add(QString::fromLatin1(name), [](QWidget *parent) -> QWidget * { return new Form(parent); }, mode);
}
} // namespace

void register_purchasing_forms()
{
    [[maybe_unused]] shell::FormRegistry &forms = shell::FormRegistry::instance();
    add<c_rkd>(forms, "c_rkd", shell::OpenMode::Modeless);
    add<c_rkd_dy>(forms, "c_rkd_dy", shell::OpenMode::Modeless);
    add<c_cgd_dy>(forms, "c_cgd_dy", shell::OpenMode::Modal);
    add<qm_rkd_jg>(forms, "qm_rkd_jg", shell::OpenMode::Modal);
    add<qm_rkd>(forms, "qm_rkd", shell::OpenMode::Modeless);
    add<b_ht_jh>(forms, "b_ht_jh", shell::OpenMode::Modeless);
}

} // namespace purchasing
