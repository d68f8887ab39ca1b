#pragma once
// Every text an account set holds as common::storable_text makes a bound one
// (db/binding.h): a set made before texts were mended, or rows brought in
// from outside, hold U+FFFE, U+FFFF, control characters, NULs, encoded
// surrogates or broken UTF-8 that no typed text can find again. Mending them
// all at once, in every table and column alike, keeps equal what was equal:
// a customer's name on its card and on the sales lines that name it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace db {

class Connection;
struct QueryRows;

// Mends every text of every table: one update per table, touching only the
// rows that change. Where values of an identity column (one a window finds
// its record by, or a unique one) that differ as stored would become equal,
// the first keeps the mended value and each other one is renamed with "～2",
// "～3"… wherever it is stored, and the renames are noted for
// take_upgrade_notes. Runs in the caller's transaction; returns the rows
// changed.
int mend_stored_texts(Connection &conn);

// The values an upgrade gave an identity in place of its mended form (a
// record renamed so that mending merges none): each value as its bytes were
// stored, with the value it is now in that column. Kept with the set, so
// that a copy of the record stored elsewhere under the old value (the
// central server's) is found as this record. Every such change
// mend_stored_texts makes is kept, for every column, since it renames the
// value wherever it is stored; a rename kept for one table and column
// comes before it there. Empty for a column with none.
QHash<QByteArray, QString> renamed_values(Connection &conn, const QString &table, const QString &column);

// What the mending noted for the user, as texts to tell once: they are
// cleared as they are taken. Empty when there is nothing to tell.
QStringList take_upgrade_notes(Connection &conn);

// The SQL of `expr` mended as a bound text is (a function of both databases;
// on a file any value that is not text comes back as it is).
QString storable_text_sql(const QString &expr);

// Rows read from a database other than the set (the central server of the
// exchange) with each text as the set stores it, so that they are compared
// with the set's rows as they would be stored.
void mend_rows(QueryRows &rows);

} // namespace db
