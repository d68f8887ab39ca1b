#include "output/forms/register.h"

#include "output/forms/qm_printer.h"
#include "shell/forms/formregistry.h"

namespace output {

void register_output_forms()
{
    shell::FormRegistry::instance().add(QStringLiteral("qm_printer"), shell::form_factory<qm_printer>(),
                                        shell::OpenMode::Modal);
}

} // namespace output
