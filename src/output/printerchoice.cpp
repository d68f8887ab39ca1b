/*
 * Stores a printer as the program's choice, provided its name is in the installed list.
 */
#include "output/printerchoice.h"

#include "printing/printer.h"

namespace output {

bool set_printer_as_default(const QString &name, const QStringList &installed)
{
    if (name.isEmpty() || !installed.contains(name))
        return false;
    printing::set_chosen_printer(name);
    // Reading the choice back is how a failed store is noticed.
    return printing::chosen_printer() == name;
}

} // namespace output
