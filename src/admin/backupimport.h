#pragma once
// The import from a backup account set: for every ticked option, the rows of
// its table whose key the current account set lacks are added; rows that are
// there are never changed and nothing is deleted.
#include "db/outcome.h"

#include <QSet>
#include <QString>
#include <functional>
#include <span>

namespace db {
class Connection;
}

namespace admin {

// One import option of the window: its check box and caption.
struct ImportOption {
    const char *check;
    const char *caption;
};
// The eighteen options in the order of their check boxes (Check3 … Check21).
std::span<const ImportOption> import_options();

// One table an option copies, in the order the import takes them.
struct ImportTable {
    const char *check;        // the option that copies it
    const char *table;
    const char *key = nullptr;        // compared trimmed; null: every row is added
    const char *onlyColumn = nullptr; // with onlyValue: the backup rows read
    const char *onlyValue = nullptr;
    const char *alsoUnique = nullptr; // another column the current table keeps unique
};
std::span<const ImportTable> import_tables();

// The data source the import names the backup by.
inline constexpr const char *kBackupSource = "orbanex";
inline constexpr const char *kImportRight = "1049";

// Writes data source orbanex for the backup file (path trimmed).
void register_backup_source(const QString &path, const QString &osFamily);

// Called before each table with its place (from 1) among the tables to copy.
using ImportProgress = std::function<void(int done, int total, const QString &table)>;

// Copies the ticked options' tables from the backup at `path`. The backup is
// opened read-only on a connection of its own, without a password; a backup
// newer than this program is refused. Columns are matched by name, and the
// row's own number is left to the database. Each table is one transaction.
// Done: "数据导入结束！" with the audit record "数据导入". A failure is
// "错误2001" with its cause, and an error record; the tables copied before
// it stay copied.
db::Outcome import_backup(db::Connection &conn, const QString &path, const QSet<QString> &tickedChecks,
                          const ImportProgress &progress = {});

} // namespace admin
