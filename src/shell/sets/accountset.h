#pragma once
// Account sets: the SQLite files under the program folder, their creation
// from the schema steps, their upgrade on open, and the built-in administrator.
#include "db/upgrade/schema.h"
#include "shell/sets/fileupgrade.h"

#include <QString>

#include <functional>

namespace db {
class Connection;
class Error;
} // namespace db

namespace shell {

// The login of the built-in administrator: the staff window hides this row
// and system initialisation keeps it.
inline constexpr const char *kAdminName = "sys";

QString default_account_set_path();   // program folder + /work/vq_datax.dat
QString default_account_set_path(const QString &programFolder);
QString template_account_set_path();  // shipped folder + /Template/vq_data.dat
QString workgroup_file_path();        // program folder + /work/temp.mdw

// Makes a new account set file from the schema steps (the template build).
void create_account_set(const QString &path);

// Makes the default account set as a copy of the template whose
// administrator gets `adminPassword`; the file is private to its owner.
// Throws db::Error, leaving nothing at the default path, when the template
// is missing or the file cannot be written.
void make_default_account_set(const QString &adminPassword);

// An upgrade's work, told its progress as it goes; it opens connections of
// its own, so it may run on any thread.
using UpgradeWork = std::function<void(const db::UpgradeListener &)>;
// Runs an upgrade's work where the user sees it (`server`: the set is on a
// server). The program runs it on a thread of its own under the upgrade
// window; without a runner it runs here, told to nobody.
using UpgradeRunner = std::function<void(const UpgradeWork &, bool server)>;
void set_upgrade_runner(UpgradeRunner runner);

// The words for an upgrade's progress, as the upgrade window and the
// account-set tool show them: what happens, then how far it has come.
struct UpgradeWords {
    QString headline;
    QString detail;
    int percent = -1; // -1: not known
};
UpgradeWords upgrade_words(const db::UpgradeProgress &progress, bool server);

// Empty when the server database sorts text by bytes (collation C); else
// the refusal, with the createdb command that makes one that does.
QString collation_refusal(db::Connection &conn);
// Makes an account set in the empty server database that conn is open on,
// from the same schema steps; refuses a database that holds any table or
// whose collation is not C.
void create_server_account_set(db::Connection &conn);

// Makes sure the file at `path` is an account set that can be worked in, by
// reading it only: nothing is written to it or made beside it. Refuses what
// opening it for work would meet (db::check_file_usable) and damaged pages
// (db::check_pages). Returns its schema version (which may be newer than the
// program's). Throws db::file_failure of the open's own failure, of
// Cause::NotAccountSet (an empty file, or a database without this program's
// tables) or of the cause found.
int check_account_set_file(const QString &path);

// The version of the account set in the server database conn is open on,
// read as the start reads it: Cause::NotAccountSet when the database holds
// none, Cause::NoTableRights when the login may not read it.
int server_account_set_version(db::Connection &conn);

// Opens the main connection by connection string and brings an older
// account set up to date; the administrator then holds every catalogue right.
// A file is checked first: one that is no account set is refused unchanged,
// and any failure with the file is db::file_failure.
void open_account_set(db::Connection &conn, const QString &connectionString, const QString &osFamily);
// The same for the account-set file at `path`, opened without a data source.
void open_account_set_file(db::Connection &conn, const QString &path);

// Brings the connection's account set up to date; returns the steps applied.
// What it renamed goes to the audit log (shell/sets/upgradenotes.h).
int upgrade_account_set(db::Connection &conn, const db::UpgradeListener &told = {});

// On a server: puts this program's SQL functions in where the set holds
// others (an older program's), at every open and not only with a step, so
// a query means on every set what it means on a file. A login that does not
// own the set is refused then, told who can do it.
void keep_server_functions_current(db::Connection &conn);

// Gives the administrator rows one right-list row holding every code of the
// catalogue x_quanxian.
void grant_admin_all_rights(db::Connection &conn);
// Sets the administrator's password; false when the account set has no administrator.
bool set_admin_password(db::Connection &conn, const QString &password);

// A random password of the given length from unambiguous letters and digits.
QString generate_password(int length = 12);

// The main connection string: a setting, with its shipped default.
QString main_connection_string();

// The OS family flag as the data-source repair determines it: "A" for the
// 9x family, "B" for NT, empty for anything else.
QString detect_os_family();

// Sets up this desk for a server data source as the repair sets it up for a
// file: the settings key, the OS family flag in it and the print locator
// file. Returns the family, under whose root the data source then goes.
QString set_up_desk();

// The repair of the start-up: records the OS family, writes data source vq
// for the default account set and writes the print locator file.
struct DataSourceRepair {
    bool familyKnown = true;    // false: the start-up says "Error" first
    bool locatorWritten = true;
};
DataSourceRepair repair_data_source();

} // namespace shell
