#pragma once
// The save mark, one rule for files and servers alike. Every outermost
// transaction of an account set that changes a row stores a mark of its own
// with its rows (table 保存标记), in the same COMMIT: the mark is there
// exactly when the save's rows are. A save whose answer the desk never got
// (a lost COMMIT, a killed program) is decided by that alone: its mark found
// is "saved"; its mark missing is "not saved" only while the mark cannot
// have been pruned yet, else the fate is unknown. Marks are pruned in one
// place, when a desk opens the set, never inside a save.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace db {

class Connection;

// Marks are kept this long. A desk's record of a save it could not answer
// names its mark until the program runs again on that set; a record older
// than kSaveMarkTrustedDays may name a pruned mark (the margin covers desks
// whose clocks differ by days).
inline constexpr int kSaveMarkKeptDays = 60;
inline constexpr int kSaveMarkTrustedDays = 53;

// This program's marks are one random series (24 hex digits, drawn once per
// process) and the number of the save behind it (8 hex digits), so a record
// written once, before the first save, names every mark the program will
// write.
QString save_mark_series();
QString next_save_mark();
// The series a mark belongs to.
QString series_of(const QString &mark);

// The row a save stores: its mark, "/", the document it stored (empty when
// it stored none), so the database also says which document a found save is.
QString save_mark_insert_sql();
QVariantList save_mark_values(const QString &mark, const QString &document);

// What the database holds of one mark.
struct MarkFound {
    bool found = false;
    QString document;
    QString savedAt; // "yyyy-MM-dd hh:mm:ss"
};
// Every mark of `series` the set holds, by mark. One read of the table (it
// has no index: a save writes none), bounded by the series' range.
QHash<QString, MarkFound> find_series(Connection &conn, const QString &series);
// One mark.
MarkFound find_mark(Connection &conn, const QString &mark);
// The bounds of one mark's row, for a look-up on a session of its own.
std::pair<QString, QString> mark_range(const QString &mark);
// The document of a stored mark row, read back.
QString document_of_row(const QString &storedMark);

enum class SaveFate { Saved, NotSaved, Unknown };
// The rule: found is saved; missing is not saved for a save begun within
// kSaveMarkTrustedDays (by `begun`; invalid: unknown), else unknown.
SaveFate fate_of(const MarkFound &found, const QDateTime &begun);

// Deletes marks older than kSaveMarkKeptDays, in a statement of its own,
// outside any save. The start calls it once per open; a failure (another
// desk holds the lock) leaves them for the next open.
void prune_save_marks(Connection &conn);

} // namespace db
