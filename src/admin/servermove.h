#pragma once
// A whole file set moved into an empty server database: every table and
// row (logins, passwords and rights, save marks, what upgrades renamed, the
// logs) as the file stores it, the counters continuing where the file's
// would, and each table checked on both sides before the move is called
// done. The file is only read.
#include <QList>
#include <QString>
#include <QStringList>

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
// version, and a set someone has open. Then holds the set for the whole
// move (db/fileguard/movehold.h: no program opens it meanwhile), and in one
// server transaction makes the set's tables, copies every row as the file
// stores it, sets each counter after its rows and after every number the
// file's counter handed out, and compares every table. A value the
// server's column cannot take as it is, a row the server turns down and a
// table that differs are refused naming the table, the row and the column;
// whatever ends the move before its commit (a refusal, a failure, a request
// to end the program, a kill) leaves nothing on the server. Returns the
// checks of every table.
QList<TableCheck> move_to_server(const QString &file, db::Connection &server, const MoveListener &told = {});

// The checks of the set `conn` holds (a file as it stores its values, or a
// server), table by table.
QList<TableCheck> check_tables(db::Connection &conn, const QStringList &tables);

// The first row of `table` in the file, by rowid, that the server does not
// hold byte for byte, named in the user's words; or that the server holds
// more rows; empty when both hold the same rows. Read in the server
// connection's transaction if one is open.
QString first_differing_row(db::Connection &file, db::Connection &server, const QString &table);

} // namespace admin
