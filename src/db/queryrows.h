#pragma once
// A query's result as a grid binds it: the column names, then the rows.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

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

// Rows handed on a slice at a time while a statement is still being read, so
// a reader on another thread can show them meanwhile.
using RowSlices = std::function<void(QueryRows &&slice)>;
// query_rows, but every `sliceRows` rows (and the last few) go to `slices`
// as they are read; the result holds the columns only. A statement that fails
// part-way throws after the slices read before it.
QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params, int sliceRows,
                     const RowSlices &slices);

} // namespace db
