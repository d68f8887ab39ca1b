#pragma once
// Every text an account set holds as common::storable_text makes a bound one
// (db/binding.h): a set made before texts were mended, or rows brought in
// from outside, hold U+FFFE, U+FFFF, control characters, NULs, encoded
// surrogates or broken UTF-8 that no typed text can find again. Mending them
// all at once, in every table and column alike, keeps equal what was equal:
// a customer's name on its card and on the sales lines that name it.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace db {

class Connection;
struct QueryRows;

// How far the mending has come: units done of all (rows of a file's tables,
// pages of a server's). It may throw to stop the work.
using MendProgress = std::function<void(qint64 done, qint64 total)>;

// The units mend_stored_texts reports over, as it would count them now.
qint64 mend_units(Connection &conn);

// Mends every text of every table, touching only the rows that change. An
// identity (a value a window finds its record by: a code, a login, a name, a
// document number, or a unique value) is never merged with another: where
// values that differ as stored would become equal, the first keeps the
// value and each other one is renamed with "~2", "~3"… (as a plain keyboard
// types them) wherever it is stored. A value a clerk types (a login, a code,
// a document or invoice number) loses the characters no keyboard types
// instead of getting U+FFFD, stays within its box, and the line keys that
// embed a document number follow it; a name stays within a box narrower than
// the column (the bank's). Each such change is recorded for good
// (upgrade_notes, value_after_upgrade). Runs in the caller's transaction;
// returns the rows changed.
int mend_stored_texts(Connection &conn, const MendProgress &progress = {});

// Settles anew, by the rule above, what an older mending left that no plain
// keyboard types: each value it renamed with the full-width mark ("～2"),
// from the value stored before it, and each value a clerk types that holds
// U+FFFD. Recorded and told as the mending's changes are.
int make_renames_typeable(Connection &conn, const MendProgress &progress = {});

// What one upgrade changed that a clerk types or finds a record by, as the
// lines to tell; `id` tells one upgrade from another.
struct UpgradeNotes {
    QString id;
    QStringList lines;
};
// Every upgrade's notes, the oldest first. Nothing is cleared by reading:
// each desk notes what it has been told (shell/sets/upgradenotes.h).
QList<UpgradeNotes> upgrade_notes(Connection &conn);
// The notes as one text to show or print.
QString upgrade_notes_text(const UpgradeNotes &notes);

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

// The SQL of `expr` mended as a bound text is (a function of both databases;
// on a file any value that is not text comes back as it is).
QString storable_text_sql(const QString &expr);

// Rows read from a database other than the set (the central server of the
// exchange) with each text as the set stores it, so that they are compared
// with the set's rows as they would be stored.
void mend_rows(QueryRows &rows);

} // namespace db
