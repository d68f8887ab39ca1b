#pragma once
// The save marks (table 保存标记): named here, read here, pruned here.
// db::Connection writes the mark a save was given with the save's rows, in
// the same COMMIT, so a mark is there exactly when its save's rows are.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Connection;
}

namespace ledger {

// A series' marks are kept this long past its newest, by the database's own
// clock (the server's, or on a file the one computer's), once its run ended.
inline constexpr int kMarkKeptDays = 60;

// This program's marks: one random series (24 hex digits, drawn once per
// process) and the number of the save (8 hex digits), so a record that
// names the series names every mark the program will write.
QString mark_series();
QString next_mark();
// Tests: this process draws a new series, as another program's run would.
void draw_series_for_tests();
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

// A run's row, "<series>+": stored with the first mark a run stores while it
// keeps a record of the set (and with each later one where it is missing),
// taken away by a later start once that record ended and its telling was
// read (`end_run`). While it is there, no mark of the series is pruned: the
// set itself says which runs may still be asked about, whatever a desk's
// clock or records say.
QString run_row(const QString &series);
void end_run(db::Connection &conn, const QString &series);

// The series whose marks may go: the set holds no row of their run and
// their newest mark is older than kMarkKeptDays by the database's clock.
// Read outside any transaction.
QStringList prunable_series(db::Connection &conn);
// One slice pruned: at most kPruneSlice marks of the series at the front of
// `series`, read by their codes outside any transaction, then deleted with
// each series' tombstone in one short one; the series it finished are taken
// off the front. How many marks went.
inline constexpr int kPruneSlice = 500;
int prune_slice(db::Connection &conn, QStringList &series);
// Every prunable series, slice by slice.
void prune_marks(db::Connection &conn);
// Tests: called before each slice's transaction, on the pruning thread.
void set_prune_gate_for_tests(std::function<void()> gate);

} // namespace ledger
