#pragma once
// What the administrator's tools read of a table's own shape: which column
// the database numbers itself, and names written into SQL.
#include <QString>

namespace db {
class Connection;
}

namespace admin {

// The table's one-column integer primary key, which the database fills (a
// row's own number); empty when the table has none.
QString numbering_column(db::Connection &conn, const QString &table);

// A name as the database spells it, quoted for SQL.
QString quoted(const QString &name);

} // namespace admin
