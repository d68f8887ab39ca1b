#pragma once
// Small ini files that another program reads (the print program's hand-off):
// "[section]" then "key=value" lines in the given order, UTF-8, CR LF.
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

using IniLines = QList<QPair<QString, QString>>;

// Replaces the file as a whole; false with the reason when it fails. Control
// characters (CR, LF and the rest) are dropped from values, so a value can
// never start a line of its own; a section or key holding one, or a key
// holding "=", is refused.
bool write_ini_file(const QString &path, const QString &section, const IniLines &lines, QString *error = nullptr);

// The print locator: "[kqm]" and "xpath=" + program folder + "/tmp/", at print_locator_file().
bool write_print_locator(QString *error = nullptr);

} // namespace platform
