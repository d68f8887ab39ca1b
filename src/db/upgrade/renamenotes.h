#pragma once
// What the upgrades renamed or mended that a clerk types or finds a record
// by, read back from where the mending keeps it for good (升级改名, step
// 125): the lines each desk is told, the audit log's rows, and the value a
// stored text has now.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace db {

class Connection;

// The table the changes are kept in, its column marking a change already
// written to the log, and the line that tells one.
inline constexpr const char *kRenameRecords = "升级改名";
inline constexpr const char *kRenameLogged = "已记日志";
QString rename_line(const QString &what, const QString &before, const QString &after);

// What one upgrade changed that a clerk types or finds a record by, as the
// lines to tell; `id` tells one upgrade from another.
struct UpgradeNotes {
    QString id;
    QStringList lines;
};
// Every upgrade's notes, the oldest first. Nothing is cleared by reading:
// each desk notes what it has been told (shell/sets/upgradenotes.h).
QList<UpgradeNotes> upgrade_notes(Connection &conn);
// The lines of the upgrades `ids` told together: a value one of them gave
// that a later one of them settled anew is told once, from what it was
// before the first to what it is now (a "～2" an older mending gave, now
// "~2"). In the order they were noted.
QStringList upgrade_notes_as_now(Connection &conn, const QStringList &ids);
// The lines as one text to show or print.
QString upgrade_notes_text(const QStringList &lines);

// Hands each noted line not yet in the audit log to `log` (which writes it on
// conn) and marks it written, in one transaction of conn.
void log_upgrade_notes(Connection &conn, const std::function<void(const QString &line)> &log);

// The value a stored text of table.column (its UTF-8 bytes, as an older set
// or another database holds it) has in this set once an upgrade mended or
// renamed it; nullopt where no upgrade changed it beyond storable_text.
std::optional<QString> value_after_upgrade(Connection &conn, const QString &table, const QString &column,
                                           const QByteArray &raw);

// Every value an upgrade gave a stored text in place of what mending alone
// makes of it (a record renamed so that mending merges none, a typed value
// that lost what no keyboard types): the stored bytes, with the value they
// are now. A rename applies wherever the value is stored; one noted for
// table.column comes before the others there. Lets a copy of the record kept
// elsewhere under the value before (the central server's) be found as this
// record.
QHash<QByteArray, QString> renamed_values(Connection &conn, const QString &table, const QString &column);

} // namespace db
