#pragma once
// What the administrator's tools read of a table's own shape: which column
// the database numbers itself.
#include <QString>

namespace db {
class Connection;
}

namespace admin {

// The table's one-column integer primary key, which the database fills (a
// row's own number); empty when the table has none.
QString numbering_column(db::Connection &conn, const QString &table);

} // namespace admin
