#include "statements/forms/register.h"

namespace statements {

std::span<const shell::FormEntry> statements_forms()
{
    return {};
}

void register_statements_forms()
{
    shell::FormRegistry::instance().add(statements_forms());
}

} // namespace statements
