#pragma once
// The few desktop-database functions that the program's queries use, made
// available to SQLite in one place. Each returns NULL for a NULL argument.
//
// Queries compare function results with values of the same kind: datepart()
// and the date functions return integers, so a month is compared with a bound
// integer (datepart('m', 开单日期) = ?), never with the text '3'; flags are
// compared as numbers (标记 = 0), not as trim(标记) = 0, which SQLite would
// treat as text against a number and find false.
struct sqlite3;

namespace db {

// val, year, month, day, datepart, datediff, dateadd, nz, cstr, cdbl, cint,
// clng, int, fix, len, mid, format, now, ucase, lcase, storable_text (a
// stored text as common::storable_text makes a bound one; db/storedtexts.h)
// and mends_any (whether it changes any of its arguments).
// left() and right()
// cannot exist (they are join keywords): substr(x, 1, n) and substr(x, -n).
void register_sql_functions(sqlite3 *handle);

} // namespace db
