#include "output/printerchoice.h"

#include "platform/gui/printer.h"

namespace output {

bool set_printer_as_default(const QString &name, const QStringList &installed)
{
    if (name.isEmpty() || !installed.contains(name))
        return false;
    platform::set_chosen_printer(name);
    return platform::chosen_printer() == name;
}

} // namespace output
