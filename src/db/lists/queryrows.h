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

// What a list of a table's whole rows selects: its columns in the table's
// order, quoted and joined by commas, but a one-column primary key, the
// number the database gives each row (the row's own key, never data a user
// entered or reads).
QString shown_columns(Connection &conn, const QString &table);

// Rows handed on a slice at a time while a statement is still being read, so
// a reader on another thread can show them meanwhile. Each row's first
// `keyColumns` values (its place in a list's order) are read apart: the
// slice's rows and columns hold the rest, and firstKeys and lastKeys are those
// of its first and last row.
struct RowSlice {
    QueryRows rows;
    QVariantList firstKeys;
    QVariantList lastKeys;
};
using RowSlices = std::function<void(RowSlice &&slice)>;
// query_rows, but every `sliceRows` rows (and the last few) go to `slices`
// as they are read; the result holds the columns only. A text that repeats
// down a column (a warehouse, a name the list is ordered by) is kept once and
// shared by the rows that hold it, so a list read whole costs its distinct
// texts. A statement that fails part-way throws after the slices read before it.
QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params, int sliceRows, int keyColumns,
                     const RowSlices &slices);

} // namespace db
