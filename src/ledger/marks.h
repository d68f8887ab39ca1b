#pragma once
// The save marks (table 保存标记): named here, read here, pruned here.
// db::Connection writes the mark a save was given with the save's rows, in
// the same COMMIT, so a mark is there exactly when its save's rows are.
#include <QHash>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace ledger {

// Marks are kept this long, by the database's own clock (the server's, or
// on a file the one computer's).
inline constexpr int kMarkKeptDays = 60;

// This program's marks: one random series (24 hex digits, drawn once per
// process) and the number of the save (8 hex digits), so a record that
// names the series names every mark the program will write.
QString mark_series();
QString next_mark();
QString series_of(const QString &mark);
// The save's number within its series; 0 for no mark of this form.
quint32 number_of(const QString &mark);

// What the database holds of one mark.
struct MarkFound {
    bool found = false;
    QString document;
    QString savedAt; // the database's "yyyy-MM-dd hh:mm:ss", in UTC
    quint32 number = 0;
};

// A save's fate by what the database holds: its mark found is saved; its
// mark missing is not saved only while its series has no tombstone (a
// pruned series leaves its tombstone, "<series>~"); else unknown. No clock
// takes part.
enum class SaveFate { Saved, NotSaved, Unknown };
SaveFate fate_of_row(const QString &firstRow, QString *document);
// The rows a look-up of `mark` reads: [low, high) and the series' tombstone.
QStringList lookup_bounds(const QString &mark);
// The one query of a mark's look-up, '?' parameters (lookup_bounds in
// order); its first row decides (fate_of_row).
QString lookup_sql();
SaveFate fate_of(db::Connection &conn, const QString &mark, QString *document);

// Every stored mark of `series` by mark; `pruned` tells whether the series
// lost marks to pruning.
QHash<QString, MarkFound> find_series(db::Connection &conn, const QString &series, bool *pruned = nullptr);

// Deletes marks older than kMarkKeptDays by the database's clock, leaving a
// tombstone for each series that lost one. Marks of `kept` series are never
// pruned (on a file: the series the records on this computer name).
void prune_marks(db::Connection &conn, const QStringList &kept);

} // namespace ledger
