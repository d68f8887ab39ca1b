#pragma once
// A file's rows as SQLite stores them: each value's storage class and its
// bytes, never decoded into text of another form, so that what a copy
// carries and a check compares is what the file holds (a text whose bytes
// are no UTF-8 reads as those bytes, not as the U+FFFD a decoder puts there).
#include <QByteArrayView>
#include <QString>

struct sqlite3_stmt;

namespace db {

class Connection;

struct StoredValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView bytes; // a text's or a blob's, valid until the next row
};

// The rows of `select` on a connection open on a file, one at a time, in
// the file's transaction if one is open. A failure throws Error with
// `failure` as its words and the engine's as the detail.
class StoredRows {
public:
    StoredRows(Connection &file, const QString &select, const QString &failure);
    ~StoredRows();
    StoredRows(const StoredRows &) = delete;
    StoredRows &operator=(const StoredRows &) = delete;

    bool next();
    int columns() const { return m_columns; }
    StoredValue value(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
    QString m_failure;
    int m_columns = 0;
};

} // namespace db
