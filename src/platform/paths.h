#pragma once
// Where the program's files live on this platform.
#include <QString>

namespace platform {

// $TREVANTA_HOME when set, else the folder of the executable; no trailing slash.
// Holds work/ (account sets), Template/, tmp/ and print/.
QString program_folder();

// $XDG_CONFIG_HOME/trevanta (or ~/.config/trevanta); created when missing.
QString config_dir();

// The registry store.
QString registry_file();

// Stands for "c:\kqm.ini"; the print program reads the same file.
QString print_locator_file();

// "\work\vq_datax.dat" -> "/work/vq_datax.dat", to be appended to program_folder().
QString native_path(QString windowsStylePath);

// Account sets hold the books and the password hashes: a new one is readable
// and writable by its owner only (mode 600), whatever it was copied from.
bool make_owner_only(const QString &path);

} // namespace platform
