#pragma once
// A whole file set moved into an empty server database: every table and
// row (logins, passwords and rights, save marks, what upgrades renamed, the
// logs), the counters continuing from their rows, and each table checked
// on both sides before the move is called done. The file is only read.
#include <QList>
#include <QString>

#include <functional>

namespace db {
class Connection;
}

namespace admin {

struct MoveProgress {
    enum class Stage { Copying, Checking };
    Stage stage = Stage::Copying;
    QString table;
    int index = 0;       // the table's place among all, from 1
    int tables = 0;
    qint64 done = 0;     // rows of every table so far, copied or checked
    qint64 total = 0;    // rows of every table
};
using MoveListener = std::function<void(const MoveProgress &)>;

// One table as checked: its rows, and per column a checksum of every
// value, computed the same way from the file and from the server.
struct TableCheck {
    QString table;
    qint64 rows = 0;
    QList<quint64> columns;
    bool operator==(const TableCheck &) const = default;
};

// Refuses, in the user's words and before anything is written anywhere, a
// server database that is not empty (or does not sort as the program
// needs), a file that is not an account set or not of this program's
// version, and a set someone has open. Then makes the set's tables on the
// server, copies every row into them in one transaction, sets each counter
// after its rows and compares every table; a difference rolls the rows
// back. Returns the checks of every table.
QList<TableCheck> move_to_server(const QString &file, db::Connection &server, const MoveListener &told = {});

// The checks of the set `conn` holds (a file or a server), table by table.
QList<TableCheck> check_tables(db::Connection &conn, const QStringList &tables);

} // namespace admin
