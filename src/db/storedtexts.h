#pragma once
// Every text an account set holds as common::storable_text makes a bound one
// (db/binding.h): a set made before texts were mended, or rows brought in
// from outside, hold U+FFFE, U+FFFF, control characters, NULs, encoded
// surrogates or broken UTF-8 that no typed text can find again. Mending them
// all at once, in every table and column alike, keeps equal what was equal:
// a customer's name on its card and on the sales lines that name it.
#include <QString>
#include <QStringList>

namespace db {

class Connection;
struct QueryRows;

// Throws db::Error, naming the table, the column(s) and the values, where
// mending would make two values of a unique column (a primary key or a
// unique index) equal: nothing is changed, nothing merged or renamed.
void refuse_mend_clashes(Connection &conn);

// Refuses as above, else mends every text of every table: one update per
// table, touching only the rows that change. Runs in the caller's
// transaction; returns the rows changed.
int mend_stored_texts(Connection &conn);

// The SQL of `expr` mended as a bound text is (a function of both databases;
// on a file any value that is not text comes back as it is).
QString storable_text_sql(const QString &expr);

// Rows read from a database other than the set (the central server of the
// exchange) with each text as the set stores it, so that they are compared
// with the set's rows as they would be stored.
void mend_rows(QueryRows &rows);

} // namespace db
