#pragma once
// A query's result as a grid binds it: the column names, then the rows.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace db {

class Connection;
class Recordset;

struct QueryRows {
    QStringList columns;
    QVector<QVariantList> rows;
    bool empty() const { return rows.isEmpty(); }
};

// Reads the open recordset from its current row to the end.
QueryRows read_rows(Recordset &rs);

// Opens the query read-only, reads it whole and closes it.
QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params = {});

} // namespace db
