#pragma once
// Per-user settings of the program, and the program's configuration: the
// user's own, the desk's (desk_settings_file(), what its administrator
// chose) and the program's built-in defaults.
#include <QString>
#include <QStringList>

namespace platform {

// The per-user store of the application "orbane" (config_dir()/orbane.ini);
// the program keeps its values in the section "Settings".
QString get_setting(const QString &section, const QString &key, const QString &defaultValue = {});
void save_setting(const QString &section, const QString &key, const QString &value);

// "group/name" looked up in the user's config_dir()/trevanta.conf first, then
// in the desk's settings (desk_settings_file()), then in the program's own
// defaults (config/defaults.ini, built in); empty when none has it. A key
// present with an empty value in the user's file still wins.
QString config_value(const QString &key);
// config_value as a whole number of at least `minimum`; the program's
// default where the chosen value is no such number, `fallback` only where
// the program has none.
int config_number(const QString &key, int minimum, int fallback);

// "group/name" in the desk's settings, else the program's default: for
// values only an administrator chooses, never a user's own file (the access
// codes).
QString desk_value(const QString &key);
// Sets "group/name" in the desk's settings file: its line, or the
// commented-out line of its default, takes the value; every other line
// stays. A desk without the file starts from the one the package ships.
// The file is replaced whole, so a failed write leaves the old one. False
// when it could not be written.
bool set_desk_value(const QString &key, const QString &value);

// The program's own default of "group/name"; empty when it has none.
QString program_default(const QString &key);
// Every "group/name" the program has a default for, in the order of
// config/defaults.ini.
QStringList program_setting_keys();

} // namespace platform
