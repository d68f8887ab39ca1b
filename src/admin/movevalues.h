#pragma once
// Whether a server's column takes a file's value as it is stored, and when
// it does not, the refusal that names the table, the row and the column and
// says how to mend the file. A file takes any value in any column (a text
// in a number column, bytes that are no UTF-8); a server holds only what its
// column's type says, and the move never changes a value to make it fit.
#include <QList>
#include "db/error.h"

#include <QString>
#include <QStringList>

#include <limits>

namespace db {
class Connection;
struct StoredValue;
} // namespace db

namespace admin::moving {

// A refusal in the move's own words, which say already what the move left.
class Refusal : public db::Error {
public:
    using db::Error::Error;
};

struct ServerColumn {
    enum class Kind { Integer, Real, Text, Other };
    QString name;
    Kind kind = Kind::Other;
    qint64 low = std::numeric_limits<qint64>::min(); // an integer column's range
    qint64 high = std::numeric_limits<qint64>::max();
    int maxChars = -1; // a text column's most characters; -1: no limit
};

// The server table's columns, in the order of `names` (as the server spells them).
QList<ServerColumn> server_columns(db::Connection &server, const QString &table, const QStringList &names);

// What the value is and why the column cannot take it as it is ("是空文字（“”），
// 服务器上这一列只能存放数字"); empty when it can.
QString unfit(const db::StoredValue &v, const ServerColumn &column);

// The move's refusal of the value of `column` in the file's row `rowid` of
// `table`, for the reason unfit gave.
Refusal unfit_value(db::Connection &file, const QString &table, qint64 rowid, const QString &column, const QString &why);
// The move's refusal of a row the server turned down itself (`serverWords`
// name the row by its line of the table's COPY, from 1, and what was wrong):
// `rowidOfLine` finds the file's row of a line.
Refusal refused_by_server(db::Connection &file, const QString &table, const QString &serverWords,
                            const QList<qint64> &rowidOfLine);

// What every refusal of the move says of what it left: nothing on the
// server, the file as it was.
QString nothing_left();

} // namespace admin::moving
