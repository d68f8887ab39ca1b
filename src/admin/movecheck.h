#pragma once
// How the move reads a table on both sides and compares them: the file's
// rows as they are stored (db/storedrows.h), the server's through a cursor;
// each value in one form (a number by its value, so that an integer stored
// as a real is that integer; a text or a blob by its stored bytes; null
// apart), hashed, and per column the sum of its values' hashes, which no
// row order changes. The pieces servermove.cpp builds the move of.
#include "admin/servermove.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

namespace db {
class Connection;
class StoredRows;
} // namespace db

namespace admin::moving {

QStringList quoted_names(const QStringList &names);
// The account set's tables in the file, by name.
QStringList file_tables(db::Connection &file);
// The base tables on the server, by name.
QStringList server_tables(db::Connection &server);
// Each name of `names` as `among` spells it (the server folds the names the
// steps did not quote to lower case); empty where `among` lacks it.
QStringList spelled_as(const QStringList &names, const QStringList &among);
// The table's columns in one order on both sides: by name, case aside.
QStringList columns_of(db::Connection &conn, const QString &table);
// What reads a file table's rows as stored: its rowid first, then
// `columns`, in rowid order.
QString stored_rows_select(const QString &table, const QStringList &columns);
// Every row of `columns` of a server table, a batch at a time, through a
// cursor of the transaction under way.
void each_server_row(db::Connection &server, const QString &table, const QStringList &columns,
                     const std::function<void(const QSqlQuery &)> &row);

// The sums of one table as its rows come; each row's own hash is returned,
// so that a row of one side can be looked for among the other's.
class TableSums {
public:
    TableSums(const QString &table, qsizetype columns);
    // A file's row, its values from column `first` of `row` on.
    quint64 addStored(const db::StoredRows &row, int first);
    // A server's row.
    quint64 addRead(const QSqlQuery &row);
    const TableCheck &check() const { return m_check; }

private:
    quint64 addValue(qsizetype column, quint64 row);
    TableCheck m_check;
    QByteArray m_bytes;
};

// A file's row in the user's words: "rowid 为 N 的一行", with its key's
// values where the table has one.
QString row_named(db::Connection &file, const QString &table, qint64 rowid);

} // namespace admin::moving
