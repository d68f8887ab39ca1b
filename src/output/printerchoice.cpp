#include "output/printerchoice.h"

#include "platform/settings.h"

namespace output {

namespace {
const QString kSection = QStringLiteral("Settings");
const QString kKey = QStringLiteral("Printer");
} // namespace

QString program_printer()
{
    return platform::get_setting(kSection, kKey);
}

void set_program_printer(const QString &name)
{
    platform::save_setting(kSection, kKey, name);
}

bool set_printer_as_default(const QString &name, const QStringList &installed)
{
    if (name.isEmpty() || !installed.contains(name))
        return false;
    set_program_printer(name);
    return program_printer() == name;
}

} // namespace output
