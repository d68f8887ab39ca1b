#pragma once
// The printer the program prints on: the one chosen in the printer settings
// (printing::chosen_printer, which the print program reads too), else the
// system's default.
#include <QString>
#include <QStringList>

namespace output {

// Makes the named printer, one of the installed ones, the program's default
// printer. False when no installed printer has that name or the setting
// could not be stored.
bool set_printer_as_default(const QString &name, const QStringList &installed);

} // namespace output
