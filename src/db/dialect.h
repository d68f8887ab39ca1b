#pragma once
// What differs between an account set in a SQLite file and one on a
// PostgreSQL server, kept in one place. The schema steps, the seed rows and
// the program's queries are written once, in SQL that both accept; this
// module turns a step into the server's form, keeps the schema version where
// each database keeps it, installs the desktop-database functions on the
// server, and names the few clauses whose spelling differs.
#include "db/connection.h"

#include <QString>
#include <QStringList>

namespace db::dialect {

// A script cut into its statements as either database reads it: a ";" ends
// a statement only outside quotes, quoted names ("", ``, []), dollar-quoted
// bodies ($$ … $$, $tag$ … $tag$), comments and the blocks a statement opens
// (a trigger's or a routine's BEGIN … END, CASE … END); empty statements are
// dropped.
QStringList split_statements(const QString &script);

// A schema or seed statement as the backend runs it. On the server:
// "INTEGER PRIMARY KEY AUTOINCREMENT" becomes an identity column and REAL a
// double (SQLite's REAL is eight bytes; the server's is four); in a statement
// on rows, `rowid` (the order rows are stored in) becomes the row's address.
// A step that numbers a table's rows `order by rowid` numbers them on the
// server in the order entry_order gives.
QString statement_for(Backend backend, const QString &statement);

// On the server, the order a table's rows were entered in where its rows
// carry the numbers they were entered under (the sales lines: note, line,
// line key), as SQL over its columns; empty where only the row's address
// tells (and an update moves a row behind the others there).
QString entry_order(const QString &table);

// The last schema step the account set has: PRAGMA user_version in a file,
// the one row of table schema_version on a server (0 when there is none).
int stored_version(Connection &conn);
void store_version(Connection &conn, int version);

// The key of a server set's upgrade lock: each step's transaction takes it
// (lock_schema), and the whole upgrade holds it for its session.
inline constexpr qint64 kUpgradeLockKey = 7301;
// Serialises schema upgrades of one server account set until the
// transaction ends; nothing on SQLite, whose writers queue anyway.
void lock_schema(Connection &conn);

// After rows were inserted with explicit identities (seed rows): the
// server's identity counters continue above the highest value.
void sync_identities(Connection &conn);

// The server's versions of the functions that db/sqlfunctions.h registers on
// SQLite (same results), as the queries call them (val, nz, …). On the server
// each carries the digest of this release's texts (val_1a2b3c4d): the
// statements' calls are renamed in server_sql, so desks of two releases work
// side by side on one set, each with its own, and an install never replaces
// or drops another release's.
QStringList server_functions();
// `name` (val) as this release's server knows it.
QString server_function_name(const QString &name);
void install_server_functions(Connection &conn);
// Whether the set holds this release's functions; true on a file.
bool server_functions_current(Connection &conn);
// Makes the process a desk of another release whose functions are `texts`
// (empty: this program's own again): for tests of two releases on one set.
void use_release_functions(const QStringList &texts);

// Appended to a select that reads a row the transaction will rewrite: the
// server locks the row until the transaction ends; SQLite's BEGIN IMMEDIATE
// already lets only one writer in.
QString lock_rows(Backend backend);

// Takes a work table that a rebuild deletes and refills until the
// transaction ends: a second rebuild on the server waits, readers see the old
// rows or the new. Nothing on SQLite, whose BEGIN IMMEDIATE already does it.
// The table name is the caller's own text, never input.
void lock_work_table(Connection &conn, const QString &table);

// Whole calendar days from the date `from` to the date `to` (SQL expressions
// holding ISO date or date-time text; "?" for a bound date), null when
// either is no date: datediff('d', from, to) in the engine's own C, for
// statements that count the days of every row of a big table.
QString days_between(Backend backend, const QString &from, const QString &to);

// `expr` rounded to `places` decimals, halves away from zero, as
// cdbl(format(expr, '0.0…')) gives it. On the server that pair is plpgsql
// run per row; its numeric round gives the same value in the engine's own C.
QString rounded(Backend backend, const QString &expr, int places);

// Put after a table's name where SQLite's planner would pick another index
// than the one made for the query (its statistics cannot tell how many rows
// a partial index's condition keeps): " indexed by name" on SQLite, nothing
// on the server, which weighs a partial index by its own statistics.
QString indexed_by(Backend backend, const QString &index);

// Whether the account set has the table, and the table that column.
bool has_table(Connection &conn, const QString &table);
bool has_column(Connection &conn, const QString &table, const QString &column);

// Where a row is stored now: SQLite's rowid, the server's row address, which
// moves when the row is updated. Tells rows apart inside one statement; never
// an order a list is shown in.
QString stored_order(Backend backend);

// A statement as the server runs it, so that it means what it means on
// SQLite: its calls of server_functions() go to this release's; LIKE
// ignores the case of ASCII letters and has no escape character unless the
// statement names one.
QString server_sql(const QString &sql);

} // namespace db::dialect
