#pragma once
// A connection as the program uses it: open by connection string, run
// statements with bound parameters, transactions that nest as savepoints.
#include "db/session/hosts.h"
#include "db/session/waits.h"

#include <QByteArrayView>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct pg_result;

namespace db {

class StatementCache;
class Statement;
class Error;
struct TableInfo;
struct ReaderLimits;
struct QueryRows;
struct Together;
struct TogetherAnswer;
enum class Cause;

enum class Backend { None, SQLite, PostgreSQL };

// A text as COPY's text format carries it: backslash, tab, newline and
// carriage return escaped, every other byte as it is.
void append_copy_text(QByteArray &out, QByteArrayView text);

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Accepted forms:
    //   "dsn=NAME;uid=..;pwd=.."  resolved through the data-source record of NAME:
    //        an Access-driver record opens the SQLite file named by DBQ (never creates it),
    //        a server record opens PostgreSQL;
    //   "server=H;database=D;uid=U;pwd=P[;port=N]"  PostgreSQL without a data source;
    //   "postgresql://user:pass@host:port/db"        PostgreSQL by URL.
    // osFamily picks the registry root of the data source ("A": HKEY_USERS\.DEFAULT).
    void open(const QString &connectionString, const QString &osFamily = {});
    // PostgreSQL by its parts: the password travels as it is (a ';' or a
    // quote in it is no separator). Empty: libpq's PGPASSWORD or ~/.pgpass.
    void openServer(const QString &host, int port, const QString &database,
                    const QString &user, const QString &password);
    // Opens an existing SQLite account-set file; fails when it is missing.
    void openFile(const QString &path);
    // The same through a file system layer of SQLite's other than its own
    // (db/upgrade/tempbeside.h).
    void openFileUnder(const QString &path, const QString &vfs);
    // Makes a new, empty SQLite file and opens it (account-set creation only).
    void createFile(const QString &path);
    // Opens another SQLite account-set file for reading only (a backup to import
    // from): no write can reach it and its journal mode is left as it is.
    void openFileReadOnly(const QString &path);
    // Opens a file only to look at it: nothing is written to it or made
    // beside it (no journal, no -wal or -shm file), so a file that turns out
    // to be no account set stays byte for byte as it was. A file that has a
    // write-ahead log of its own is read with it.
    void openFileToInspect(const QString &path);
    // A second connection to the account set of `source` that can only read,
    // for statements built from what users type: on a file, the read-only open
    // and a deadline timeoutMs after opening; on a server, read-only
    // transactions with a statement timeout.
    void openReader(const Connection &source, int timeoutMs);
    // Where an open connection is, read on its own thread, so that a
    // connection opened on another thread (a connection belongs to the thread
    // that opens it) reaches the same account set: on a file a second
    // read-write connection in WAL mode, on a server a session of its own
    // with the same login.
    struct Place {
        Backend backend = Backend::None;
        QString file = {};
        QString host = {};
        int port = 0;
        QString database = {};
        QString user = {};
        QString password = {};
        bool saveMarks = false;
        // A server's: its login, for a session of the program's own beside it.
        ServerLogin login() const { return {host, database, user, password, port}; }
    };
    Place place() const;
    void openAt(const Place &place);
    // From now on a reader's statements may read only what
    // `select * from source` reads (a view's own tables included) and call
    // functions; anything else fails when it is prepared. A server has no
    // such hook: there the read-only session is the guard.
    void limitReadsTo(const QString &source);
    void close();
    bool isOpen() const;
    Backend backend() const { return m_backend; }
    // The SQLite file behind the connection; empty for a server.
    QString filePath() const { return m_filePath; }

    // begin/commit/rollback nest: the outermost is the real transaction,
    // inner ones are savepoints, so an engine function that runs its own
    // transaction can also run inside a caller's.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }
    int transactionDepth() const { return m_depth; }

    // Runs one statement with '?' parameters; returns the rows it changed.
    int execute(const QString &sql, const QVariantList &params = {});
    // A write whose count of changed rows nobody reads (an audit row). On a
    // server, in the outermost transaction, it waits until the transaction
    // sends anything else, and goes with COMMIT when nothing else comes: one
    // round trip less. Elsewhere it runs at once. A failure of it fails the
    // statement or COMMIT it goes with, so the transaction fails as it would.
    void executeHeld(const QString &sql, const QVariantList &params);
    // The rows of a statement that may be the first a transaction sends (a
    // counter's UPDATE … RETURNING): on a server the transaction's BEGIN goes
    // with it, in one round trip, and the values come as text.
    QueryRows openingRows(const QString &sql, const QVariantList &params);
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Server only: sends rows into `table` through COPY … FROM STDIN, the
    // fastest way in. `columns` are names as they go into SQL (quoted where
    // needed); `next` fills one row's values in that order and returns false
    // after the last. Values travel as escaped text, never as SQL. Returns
    // the rows sent; a failure leaves the transaction failed, as a failed
    // statement does.
    qsizetype copyIn(const QString &table, const QStringList &columns,
                     const std::function<bool(QVariantList &)> &next);
    // The same for values carried as they are stored: `row` appends one
    // row in COPY's text format (its fields apart by tabs, each text through
    // append_copy_text, null as \N, a newline after it) and returns false
    // after the last. What it throws ends the COPY and is thrown again as
    // it was; the server's refusal throws Error with the server's words,
    // which name the row by its line (the first row sent is line 1).
    qsizetype copyInText(const QString &table, const QStringList &columns,
                         const std::function<bool(QByteArray &chunk)> &row);

    // Runs a script of several statements (schema steps).
    void executeScript(const QString &script);

    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }

    // Server only. A connection the server or the network dropped is noted
    // when a statement fails on it, or the driver has closed it; until the
    // outermost transaction has ended every statement fails with
    // Cause::ConnectionLost, and the next statement after that connects
    // again (session settings included, prepared statements afresh). A
    // connect that fails at any of its statements leaves it lost, so the
    // next action tries again. lost() is true until it is back.
    bool lost() const { return m_lost; }
    // How often the connection broke since it was opened.
    int losses() const { return m_losses; }
    // Server only: whether the session answers one round trip within `ms`.
    // One that does not is given up as lost, so that its next statement asks
    // every host again. Inside a transaction nothing is asked (true).
    bool answersWithin(int ms);
    // Server only: from now on its sessions (this one and those made again)
    // find their server gone silent (nothing acknowledged, keepalives
    // unanswered) within about `ms` and a second, not the [server] settings'
    // bound; 0 leaves the next session made to those. What waits on a
    // silent server then fails as lost. For a connection whose sessions
    // hold nothing a desk could lose by their drop.
    void findSilenceWithin(int ms);
    // Connects again now when lost and no transaction is open; true when the
    // connection works. `why` takes the server's or driver's words. Within
    // one action (an ActionRound) the hosts are asked once per loss: after a
    // round that failed, the same answer at once.
    bool reconnect(QString *why = nullptr);
    // One action of the desk (a save, a statement): from the outermost
    // round's start to its end, a failed reconnect is not tried again.
    class ActionRound {
    public:
        explicit ActionRound(Connection &conn) : m_conn(conn)
        {
            if (m_conn.m_rounds++ == 0)
                m_conn.m_roundBegan = std::chrono::steady_clock::now();
        }
        ~ActionRound()
        {
            if (--m_conn.m_rounds == 0)
                m_conn.m_roundFailed = false;
        }
        ActionRound(const ActionRound &) = delete;
        ActionRound &operator=(const ActionRound &) = delete;

    private:
        Connection &m_conn;
    };
    // Why the last connect failed, where the desk says more than "lost":
    // Cause::ReadOnly when only a server that takes no writes answered.
    Cause connectCause() const { return m_connectCause; }
    // The save mark of the open outermost transaction (src/ledger), written
    // with COMMIT, stamped by the database's clock, when the transaction
    // changed a row; empty for readers, databases that are no account set
    // and transactions given no mark. The next outermost transaction takes
    // `mark`; `document` is what the save stores, read back with its mark.
    // `runRow`, when given, is stored with the mark unless the table holds
    // it already (the ledger's row of a run whose marks are kept).
    QString saveMark() const { return m_mark; }
    void presetSaveMark(const QString &mark, const QString &runRow = {})
    {
        m_presetMark = mark;
        m_presetRunRow = runRow;
    }
    void noteSaveDocument(const QString &document) { m_saveDocument = document; }
    // An account set on a server (its table of marks is there) turns them
    // on once it is open; other databases (the central one) have none.
    void useSaveMarks() { m_saveMarks = m_backend == Backend::PostgreSQL; }
    // Whether the connection's saves write marks: an account set on a
    // server, or a file that has their table; never a reader.
    bool marksSaves();
    // Server only: the timeline of the server the session is on (its WAL
    // history: a promoted standby starts a new one); 0 when unknown.
    int serverTimeline() const { return m_timeline; }
    // Server only: the [server] lock_timeout_ms bounds all lock waits of one
    // outermost transaction together. Statements that lock rows (`for
    // update`, or any statement while a LockWaits is alive) are cancelled
    // when the transaction's waits reach it, and fail as a lock timeout.
    class LockWaits {
    public:
        explicit LockWaits(Connection &conn) : m_conn(conn) { ++m_conn.m_lockWaiters; }
        ~LockWaits() { --m_conn.m_lockWaiters; }
        LockWaits(const LockWaits &) = delete;
        LockWaits &operator=(const LockWaits &) = delete;

    private:
        Connection &m_conn;
    };
    // Round trips to the database since the connection was opened: one per
    // statement, one per group of statements sent together (tests and
    // benchmarks count a write's).
    qint64 roundTrips() const { return m_sent; }
    void noteRoundTrip() { ++m_sent; }
    // Server only: how often something of the caller's that can store on
    // its own (a statement, its prepare, a group, COPY, a table's facts,
    // each outside any transaction) was handed to the connection's socket.
    // What goes inside a transaction stores only with its COMMIT, whose loss
    // is CommitUnknown; the connect routine's statements and ROLLBACK do not
    // count. Counted before the bytes go, so a failure after which it has
    // not moved cannot have stored anything.
    qint64 handedOver() const { return m_handedOver; }
    // Whether work that failed with `failure` may run again as if it had
    // never run: nothing of it that could store on its own was handed over
    // (handedOver() was `handedBefore` when the work began), or the server
    // said it ended the session before any COMMIT of it went; no transaction
    // is open, and the connection works now (it connects again here when it
    // has to).
    bool mayRunAgain(const Error &failure, qint64 handedBefore);
    bool waitingForLocks() const { return m_lockWaiters > 0; }
    // What is left of the limit for the next such statement (at least a moment).
    qint64 lockWaitLeftMs() const;
    void noteLockWait(qint64 ms)
    {
        if (m_depth > 0)
            m_lockWaitedMs += ms;
    }
    // Tests only: the next outermost COMMIT on a server loses the connection
    // before the server gets it (LoseRequest) or after it has answered
    // (LoseReply), as a cable pulled at that moment would.
    enum class CommitFault { None, LoseRequest, LoseReply };
    void injectCommitFault(CommitFault fault) { m_commitFault = fault; }
    // Tests only: the next connect loses the connection just before its
    // statement (the one it sends after its sign-in).
    void injectConnectFault() { m_connectFault = true; }
    bool connectFaultPending() const { return m_connectFault; }
    // A statement of this connection is running on another thread while
    // the window's thread waits (db::run_waiting): no other may start.
    bool busy() const { return m_busy; }
    void setBusy(bool busy)
    {
        m_busy = busy;
        if (busy)
            m_stepBegan = std::chrono::steady_clock::now();
    }
    // Called by a statement that failed: notes a broken server connection.
    // True when it is lost.
    bool noteFailure();
    // Called by a statement whose failure is the server ending the session
    // (its SQLSTATE): a shutdown, a crash, a session terminated, its idle
    // limits end it and roll back what it held open, which no COMMIT can
    // store any more (mayRunAgain).
    void noteEndedByServer(const QString &code);
    // Server, on the connection's own thread: the session is given up now
    // (its socket shut, so the server rolls back what it holds open) and the
    // connection is lost. Nothing happens to a file.
    void giveUp();

    // Prepared statements and table facts kept while the connection is open
    // (db/statement.h): each text is compiled once, each table read once.
    StatementCache &statementCache() { return *m_cache; }
    const TableInfo &tableInfo(const QString &table);

    enum class FileMode { ReadWrite, Create, ReadOnly, Inspect };

private:
    friend class Statement;
    friend std::optional<TogetherAnswer> send_together(Connection &conn, const QList<Together> &statements);
    // On a server the outermost BEGIN waits for the transaction's first
    // statement, and held writes for the next one: what is waiting, in order.
    bool holdsBack() const { return m_beginHeld || !m_held.isEmpty(); }
    void noteHandedOver()
    {
        if (m_depth == 0)
            ++m_handedOver;
    }
    QList<Together> heldBack() const;
    // An account-set file's outermost transaction has ended: its write lock
    // is no longer this connection's.
    void endFileWrite();
    void forgetHeld()
    {
        m_beginHeld = false;
        m_held.clear();
    }
    // Sends what is held back, before anything else goes; false with the failure.
    bool sendHeld(QSqlError &failure);
    void commitOnServer();
    void openSqlite(const QString &path, FileMode mode);
    // Connects to m_login, the session set up as it signs in, behind the
    // wait window; throws db::Error.
    void connectServer();
    void connectSession(QSqlDatabase &db, Asking how);
    // How a new session is asked for: its settings, sent with its sign-in,
    // and the one statement it is given.
    Asking sessionAsking() const;
    void fail(const QString &what) const;
    void dropServerConnection();
    // The connection is lost from now on: when it was found, and how long
    // finding it took (the step of this action that met it; nothing where
    // it was read at once).
    void noteLoss();
    // Until when a connect after the loss may ask the hosts: the answer's
    // bound less what finding the loss took, counted from its finding; a
    // later action's connect, its loss found at once, gets the whole.
    std::chrono::steady_clock::time_point reconnectUntil() const;

    QString m_name;
    QString m_filePath;
    QString m_vfs; // the layer the next file opens under; empty: SQLite's own
    Backend m_backend = Backend::None;
    int m_depth = 0;
    ServerLogin m_login;
    int m_readerTimeoutMs = 0; // a reader's statement timeout; 0: not a reader
    bool m_lost = false;
    int m_silenceMs = 0;
    int m_losses = 0;
    int m_rounds = 0;          // ActionRounds open
    std::chrono::steady_clock::time_point m_roundBegan{}, m_stepBegan{}, m_lossFound{};
    qint64 m_lossTookMs = 0;
    bool m_roundFailed = false; // a reconnect of the open action failed
    QString m_roundWhy;
    QString m_session;   // the session's application_name: random, so it names this session alone
    QString m_mark;         // the open outermost transaction's save mark
    QString m_presetMark;   // the mark the next outermost transaction takes
    QString m_runRow;       // stored with the open transaction's mark, once
    QString m_presetRunRow;
    QString m_saveDocument; // the document the open save stores
    bool m_saveMarks = false;
    int m_timeline = 0;
    Cause m_connectCause{};
    bool m_connectFault = false;
    bool m_endedByServer = false; // the lost session was ended by its server, which said so
    // The server's FATAL words to the session, read while no statement of it
    // waited (its notice receiver's): the session is gone, its close or not.
    struct EndSaid {
        bool said = false;
        QString code;
    } m_endSaid;
    static void noticed(void *said, const pg_result *notice);
    bool m_busy = false;
    int m_lockTimeoutMs = 10000;
    qint64 m_lockWaitedMs = 0; // in statements that lock rows, this outermost transaction
    int m_lockWaiters = 0;
    qint64 m_sent = 0;
    qint64 m_handedOver = 0;
    bool m_beginHeld = false;
    QList<std::pair<QString, QVariantList>> m_held;
    // Statements the server keeps prepared for this session, by text: what
    // goes together is parsed and planned once.
    QHash<QString, QByteArray> m_serverStatements;
    CommitFault m_commitFault = CommitFault::None;
    std::unique_ptr<StatementCache> m_cache;
    std::unique_ptr<ReaderLimits> m_guard; // a reader's limits; absent otherwise
};

// Runs a statement on a query object with '?' parameters bound in order;
// throws db::Error on failure.
void run(QSqlQuery &q, const QString &sql, const QVariantList &params);

// Turns a value into what is stored: dates become ISO text, bools 0/1.
QVariant to_db_value(const QVariant &v);

// Parses "key=value;key=value" (keys lower-cased, blanks around parts trimmed).
QMap<QString, QString> parse_connection_string(const QString &s);

// A step that waits on `conn`'s server (any statement: another desk's lock,
// a COMMIT's flush, a network that stopped): run_waiting with the connection
// busy meanwhile, so nothing else starts on it.
void run_waiting_on(Connection &conn, const std::function<void()> &step);
// Throws the error of stopped work when stopping() (db/stop.h), the
// connection's server session given up first, so that nothing waits on
// what it was still to read.
void throw_if_stopping(Connection &conn);

} // namespace db
