#pragma once
// The accounting package: a database of its own (an SQLite file or a
// PostgreSQL database) with the chart of accounts `code` and the voucher
// table `GL_accvouch`, reached through a connection of its own.
#include "db/lists/queryrows.h"

#include <QString>
#include <optional>

namespace db {
class Connection;
}

namespace vouchers {

// The setting that names the package: a file path (relative paths from the
// program folder), "dsn=NAME", or "server=HOST;port=N;database=DB;uid=USER".
inline constexpr const char *kPackageSetting = "connection/accounting";
// The package server's password, kept in the user's trevanta.conf only.
inline constexpr const char *kPackagePasswordSetting = "passwords/accounting";

// The setting's value; empty when the package is not configured.
QString package_setting();
// Opens the package named by `setting`. A password written into the setting
// is refused: it belongs in the user's own settings. Throws db::Error.
void open_package(db::Connection &conn, const QString &setting);

// Makes the two tables (and, when asked, a small chart of accounts to try the
// vouchers with) on an open, empty database.
void create_package(db::Connection &conn, bool sampleChart);

// The trimmed name of an account code, when the chart holds it exactly once.
std::optional<QString> account_name(db::Connection &package, const QString &code);

// Every voucher line of the package, by voucher number and line.
db::QueryRows package_vouchers(db::Connection &package);

} // namespace vouchers
