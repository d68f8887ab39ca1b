#pragma once
// What the files of the connection share among themselves; not for callers
// outside src/db.
#include "db/connection.h"

#include "db/lists/queryrows.h"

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
struct pg_cancel;

namespace db {

// What a reader may do: read the tables of one source until its deadline.
struct ReadGuard {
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
// program is asked to end its session is given up (db/stop.h). Registered
// on the connection's own thread; nothing happens for a file.
class ServerWait {
public:
    explicit ServerWait(Connection &conn);
    ~ServerWait();
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;

private:
    quint64 m_ticket = 0;
};

// Asks the server to cancel what the session of `cancel` (PQgetCancel's,
// taken and freed here) runs now. The request goes from the thread that
// sends the lock deadlines' cancels; nothing waits for it, so a server that
// does not answer holds up nothing.
void cancel_on_server(pg_cancel *cancel);

// Connects as PQconnectdbParams does, with the server's error code in the
// words, polled a moment at a time so that a stop (db/stop.h) ends the wait
// within that moment (`stopped` says it did); given up after `timeoutMs`.
PGconn *connect_verbose(const char *const *keys, const char *const *values, qint64 timeoutMs, bool *stopped = nullptr);

// While it lives, a COMMIT of `owner` (on its session `pg`) that the server
// holds until its synchronous standby confirms is told by the words of the
// wait that runs it (Wait::words(), kStandbyWaits), as soon as a session of
// the watch's own finds the COMMIT's session waiting for the standby; Esc
// in that wait's window gives the session up. A COMMIT answered within a
// moment costs no session.
class StandbyWatch {
public:
    StandbyWatch(const Connection &owner, PGconn *pg);
    ~StandbyWatch();
    // The clerk stopped waiting for it (Esc), and its session was given up.
    bool stoppedWaiting() const;
    StandbyWatch(const StandbyWatch &) = delete;
    StandbyWatch &operator=(const StandbyWatch &) = delete;
    struct Watched;

private:
    std::shared_ptr<Watched> m_watched;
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
// The [server] settings (src/db/README.md, "Paused or gone" says what each
// bounds): a desk's network or process may pause for up to twelve seconds inside
// a save and the save goes on; a desk that is gone frees what it holds within
// eighteen, told by its connection (keepalives unanswered, bytes
// unacknowledged); the idle limit ends a desk that is alive but stuck. Their
// defaults are the program's own, config/defaults.ini built in.
int serverSetting(const char *key);
// How long either side's connection takes at most to find the other gone:
// the longer of the user timeout (bytes unacknowledged) and the keepalives'
// total (idle, then keepalives_count probes an interval apart). One rule for
// the wait a paused desk is given (lock_wait_ms) and for what is left of the
// clerk's answer after a loss (the hosts asked again).
qint64 loss_found_within_ms();
// How long a save waits for what another desk holds (0: no limit): the
// [server] lock_timeout_ms the desk chose, else the program's, never less
// than the longest a desk paused
// inside a save (its network or its process) may hold the row and still
// save: until either side's connection gives it up (keepalives unanswered,
// bytes unacknowledged), at most the idle limit, and the keepalive interval
// more for its COMMIT to come through.
int lock_wait_ms();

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
