#pragma once
// Where the program's files live on this platform.
//
// Two kinds of tree run the program. The build folder (and $TREVANTA_HOME)
// is one folder for everything. An installed tree (the package, or the
// package unpacked anywhere) splits it: the shipped files are read-only
// under <prefix>/share/trevanta, the desk's settings in
// <prefix>/../etc/trevanta/defaults.ini, the print program in
// <prefix>/lib/trevanta/print, and each user writes in a folder of their own.
#include <QString>

namespace platform {

// The writable part of the program folder: work/ (account sets), tmp/ (print
// hand-off, PDFs) and the backups. $TREVANTA_HOME when set; in an installed
// tree $XDG_DATA_HOME/trevanta (or ~/.local/share/trevanta), made with work/
// and tmp/ at first use; else the folder of the executable. No trailing slash.
QString program_folder();
// Where program_folder() is, without making anything: for what only tells
// where the files are.
QString program_folder_path();

// The read-only shipped files: Template/vq_data.dat and tmp/'s pages and
// pictures. $TREVANTA_HOME, <prefix>/share/trevanta, or the executable's folder.
QString shipped_folder();

// The desk's settings: what its administrator chose (the access-code hashes
// and any setting taken out of its comment), over the program's built-in
// defaults. <prefix>/../etc/trevanta/defaults.ini in an installed tree;
// defaults.ini in $TREVANTA_HOME or the executable's folder.
QString desk_settings_file();
// The file a desk's settings start from, every setting commented out with
// its default: shipped_folder()/defaults.ini.
QString desk_settings_template();

// The print program.
QString print_program_file();

// The prefix of the installed tree the running executable belongs to
// (/usr for the package); empty in the build folder.
QString installed_prefix();

// $XDG_CONFIG_HOME/trevanta (or ~/.config/trevanta); created when missing.
QString config_dir();
// The same, without making it.
QString config_dir_path();

// The registry store; `folder` is where config_dir() is.
QString registry_file();
QString registry_file(const QString &folder);

// Stands for "c:\kqm.ini"; the print program reads the same file.
QString print_locator_file();

// "\work\vq_datax.dat" -> "/work/vq_datax.dat", to be appended to program_folder().
QString native_path(QString windowsStylePath);

// Account sets hold the books and the password hashes: a new one is readable
// and writable by its owner only (mode 600), whatever it was copied from.
bool make_owner_only(const QString &path);

} // namespace platform
