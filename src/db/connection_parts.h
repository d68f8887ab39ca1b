#pragma once
// What the files of the connection share among themselves; not for callers
// outside src/db.
#include "db/connection.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>

struct sqlite3;
struct pg_conn;
typedef struct pg_conn PGconn;

namespace db {

// What a reader may do: read the tables of one source until its deadline.
struct ReadGuard {
    QElapsedTimer clock;
    qint64 limitMs = 0;
    bool collecting = false;  // while `select * from source` is prepared: note what it reads
    QSet<QString> readable;   // lower-cased table names
};

// A name no other connection of this process has.
QString nextConnectionName();
// The driver's own handles; null when the connection is of the other kind.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
PGconn *serverHandle(const QSqlDatabase &db);
// A [server] setting in whole numbers; `fallback` when unset or not a number.
int serverSetting(const char *key, int fallback);

} // namespace db
