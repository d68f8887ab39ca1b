#include "masterdata/forms/register.h"

#include "shell/forms/formregistry.h"

namespace masterdata {

void register_masterdata_forms()
{
    [[maybe_unused]] shell::FormRegistry &forms = shell::FormRegistry::instance();
}

} // namespace masterdata
