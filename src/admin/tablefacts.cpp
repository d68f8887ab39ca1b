/*
 * Finds the column that numbers a table's rows, from the primary key the connection reports and
 * the type the driver gives it.
 */
#include "admin/tablefacts.h"

#include "db/connection.h"
#include "db/statement.h"

#include <QSqlField>
#include <QSqlRecord>

namespace admin {

QString numbering_column(db::Connection &conn, const QString &table)
{
    const db::TableInfo &info = conn.tableInfo(table);
    // A key of several columns, or none, leaves no single numbering column.
    if (info.primaryKey.size() != 1)
        return {};
    const QString column = info.primaryKey.first();
    switch (conn.database().record(table).field(column).metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return column;
    default:
        return {};
    }
}


} // namespace admin
