#pragma once
// Per-user settings of the program, and the program's configuration with the
// shipped defaults (shipped_settings_file()).
#include <QString>

namespace platform {

// The per-user store of the application "orbane" (config_dir()/orbane.ini);
// the program keeps its values in the section "Settings".
QString get_setting(const QString &section, const QString &key, const QString &defaultValue = {});
void save_setting(const QString &section, const QString &key, const QString &value);

// "group/name" looked up in the user's config_dir()/trevanta.conf first, then
// in the shipped defaults.ini; empty when neither has it. A key present
// with an empty value in the user's file still wins.
QString config_value(const QString &key);

// "group/name" in the shipped defaults.ini only: for values a user's own
// file must not choose (the access codes).
QString shipped_value(const QString &key);
// Sets "group/name" in the shipped defaults.ini, keeping every other
// line; the file is replaced whole, so a failed write leaves the old one.
// False when it could not be written.
bool set_shipped_value(const QString &key, const QString &value);

} // namespace platform
