#pragma once
// The printer the program's direct prints use: the one chosen in the printer
// settings, kept in the per-user settings store, else the system's default.
#include <QString>
#include <QStringList>

namespace output {

// The chosen printer's name; empty when none was chosen (the system default).
QString program_printer();
void set_program_printer(const QString &name);

// Makes the named printer, one of the installed ones, the program's default
// printer. False when no installed printer has that name or the setting
// could not be stored.
bool set_printer_as_default(const QString &name, const QStringList &installed);

} // namespace output
