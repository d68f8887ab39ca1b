#include "purchasing/forms/register.h"

#include "shell/forms/formregistry.h"

namespace purchasing {

void register_purchasing_forms()
{
    [[maybe_unused]] shell::FormRegistry &forms = shell::FormRegistry::instance();
}

} // namespace purchasing
