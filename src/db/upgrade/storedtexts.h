#pragma once
// Every text an account set holds as common::storable_text makes a bound one
// (db/binding.h): a set made before texts were mended, or rows brought in
// from outside, hold U+FFFE, U+FFFF, control characters, NULs, encoded
// surrogates or broken UTF-8 that no typed text can find again. Mending them
// all at once, in every table and column alike, keeps equal what was equal:
// a customer's name on its card and on the sales lines that name it.
#include "db/upgrade/renamenotes.h"

#include <QString>

#include <functional>

namespace db {

class Connection;
struct QueryRows;

// How far the mending has come: units done of all (rows of a file's tables,
// pages of a server's). It may throw to stop the work.
using MendProgress = std::function<void(qint64 done, qint64 total)>;

// A piece of the upgrade's work and the units it reports its progress in,
// read where the work begins: for the mending, the set's tables and their
// sizes from the catalogue, once for the whole of it. The work returns the
// rows it changed.
struct CountedWork {
    qint64 units = 0;
    std::function<int(const MendProgress &)> run;
};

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
CountedWork stored_texts_mending(Connection &conn);

// Settles anew, by the rule above, what an older mending left that no plain
// keyboard types: each value it renamed with the full-width mark ("～2"),
// from the value stored before it, and each value a clerk types that holds
// U+FFFD. Recorded and told as the mending's changes are.
// A set that holds neither costs one read of each table with such values.
int make_renames_typeable(Connection &conn, const MendProgress &progress = {});
CountedWork typeable_renames(Connection &conn);

// The SQL of `expr` mended as a bound text is (a function of both databases;
// on a file any value that is not text comes back as it is).
QString storable_text_sql(const QString &expr);

// Rows read from a database other than the set (the central server of the
// exchange) with each text as the set stores it, so that they are compared
// with the set's rows as they would be stored.
void mend_rows(QueryRows &rows);

} // namespace db
