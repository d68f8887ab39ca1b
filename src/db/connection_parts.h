#pragma once
// What the files of the connection share among themselves; not for callers
// outside src/db.
#include "db/connection.h"

#include "db/lists/queryrows.h"
#include "db/session/settings.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QSqlError>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

struct sqlite3;
struct pg_conn;
typedef struct pg_conn PGconn;

namespace db {

// What a reader may do: read the tables of one source until its deadline.
struct ReaderLimits {
    QElapsedTimer clock;
    qint64 limitMs = 0;
    bool collecting = false;  // while `select * from source` is prepared: note what it reads
    QSet<QString> readable;   // lower-cased table names
};

// A file's wait for another desk's write lock, bounded by the same limit
// as a server's lock wait and ended by a request to end the program. SQLite
// calls its busy handler while the lock is held elsewhere; the handler
// sleeps in slices, so a stop is seen within one. A statement on the
// window's thread first tries without waiting (`mayWait` false): when the
// lock is held, it is run again through db::run_waiting_on, so the wait
// happens behind the wait window while the window's events run.
struct FileLockWait {
    int limitMs = 10000;
    qint64 waitedMs = 0;     // in this outermost transaction
    bool mayWait = true;
    bool deferred = false;   // the handler declined to wait (mayWait false)
    bool ranOut = false;     // the limit was reached
    bool stopped = false;    // the program was asked to end meanwhile
    qint64 changesAtBegin = 0; // the file's changes at the outermost BEGIN: a save mark only for a write
    QString file;              // the set's file, as opened
    std::atomic<bool> writing{false}; // between the outermost BEGIN IMMEDIATE and its end
    QElapsedTimer slice;
    void arm(bool wait)
    {
        mayWait = wait;
        deferred = ranOut = stopped = false;
    }
};
// The wait of a file connection, made at its open and installed on its
// handle; null for a server or a connection never opened on a file.
FileLockWait &install_file_lock_wait(const Connection &conn, sqlite3 *handle);
FileLockWait *file_lock_wait(const Connection &conn);
// Whether another connection of this program holds the write lock of
// conn's file: a wait for it is a wait for the program's own work.
bool held_by_this_program(const Connection &conn);
// When the connection goes (its handle is closed by then).
void forget_file_lock_wait(const Connection &conn);

// A server statement while it waits for its answer or its rows: when the
// program is asked to end, or its thread is stopped, its session is given up
// (db/session/waits.h). Registered on the connection's own thread; nothing
// happens for a file.
class ServerWait {
public:
    explicit ServerWait(Connection &conn);
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;

private:
    std::optional<SessionWait> m_waiting;
};

// A name no other connection of this process has.
QString nextConnectionName();
// The driver's own handles; null when the connection is of the other kind.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
// After a read-only connection to a file has closed: the -wal and -shm
// files a read-only open makes are removed as the last connection to the
// file removes them, where this was the last one; otherwise nothing happens.
void leave_nothing_beside(const QString &path);
PGconn *serverHandle(const QSqlDatabase &db);
// One statement of several sent to a server in one round trip.
struct Together {
    QString sql;
    QVariantList params = {};
};
struct TogetherAnswer {
    bool ok = false;
    int failedAt = -1; // the statement that failed, or the last when the connection broke
    bool lost = false; // the connection broke: what became of the rest is unknown
    QSqlError error;
    QueryRows rows;    // of the last statement, its values as text
};
// Sends `statements` in one pipeline and reads every answer. Nothing is sent,
// and the answer is empty, when they cannot go that way: a value whose type
// the server would have to be told, or the driver still reading a result.
// A failed statement skips the rest; the transaction is then failed.
std::optional<TogetherAnswer> send_together(Connection &conn, const QList<Together> &statements);

} // namespace db
