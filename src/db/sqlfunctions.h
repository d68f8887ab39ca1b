#pragma once
// The few desktop-database functions that the program's queries use, made
// available to SQLite in one place. Each returns NULL for a NULL argument.
//
// Queries compare function results with values of the same kind: datepart()
// and the date functions return integers, so a month is compared with a bound
// integer (datepart('m', 开单日期) = ?), never with the text '3'; flags are
// compared as numbers (标记 = 0), not as trim(标记) = 0, which SQLite would
// treat as text against a number and find false.
#include <QString>

struct sqlite3;

namespace db {

// val, year, month, day, datepart, datediff, dateadd, nz, cstr, cdbl, cint,
// clng, int, fix, len, mid, format, now, ucase, lcase, storable_text (a
// stored text as common::storable_text makes a bound one; db/upgrade/storedtexts.h)
// and mends_any (whether it changes any of its arguments).
// left() and right()
// cannot exist (they are join keywords): substr(x, 1, n) and substr(x, -n).
void register_sql_functions(sqlite3 *handle);

// The characters `in` takes, as a class of the server's regular expressions:
// a server's text holds no NUL and no surrogate. The server's functions and
// the mending test the program's own rules (common/textlimit.h) through them.
QString character_class_sql(bool (*in)(char32_t));
// The characters no set stores (common::is_unstorable), as such a class.
const QString &unstorable_class_sql();
// The blanks a typed text's trim drops (common::is_blank), and those of them
// that are control characters (common::is_blank_control), as such classes.
const QString &blank_class_sql();
const QString &blank_control_class_sql();

} // namespace db
