#include "db/statement.h"

#include "db/binding.h"
#include "db/dialect.h"

#include "db/connection.h"
#include "db/error.h"

#include <QRegularExpression>
#include <QThread>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>

#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <libpq-fe.h>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

namespace {

// More texts than a run of the program uses; past it the cache starts again.
constexpr int kMostStatements = 512;

// The server ends the session after these (a shutdown, a crash, the idle
// limit, a broken link); the close that follows may still be on its way.
bool endsSession(const QSqlError &e)
{
    static const QStringList codes{QStringLiteral("57P01"), QStringLiteral("57P02"), QStringLiteral("57P03"),
                                   QStringLiteral("57P05"), QStringLiteral("25P03")};
    const QString code = e.nativeErrorCode();
    return code.startsWith(QLatin1String("08")) || codes.contains(code);
}

// Waits a moment for the server's close after a session-ending error, so
// that the connection is known to be lost.
PGconn *pgHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

void awaitClose(const QSqlDatabase &db)
{
    PGconn *pg = pgHandle(db);
    for (int i = 0; pg && i < 200 && PQstatus(pg) != CONNECTION_BAD; ++i) {
        PQconsumeInput(pg);
        if (PQstatus(pg) != CONNECTION_BAD)
            QThread::msleep(5);
    }
}

// The server's lock_timeout holds per lock: a desk queued behind another
// waiting desk waits for the row's tuple lock and then for the holder's
// transaction, each the whole time. A statement that waits for rows is
// cancelled once the transaction's waits together reach the limit. One
// watch thread serves every connection of the process, so arming and
// disarming cost a lock and no thread is started or joined per statement
// (the row is held meanwhile).
class LockWatch {
public:
    static LockWatch &instance()
    {
        static LockWatch *watch = new LockWatch; // never ends: a thread of its own
        return *watch;
    }
    // Returns the watch's ticket for disarm.
    quint64 arm(PGcancel *cancel, std::chrono::steady_clock::time_point deadline)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 ticket = ++m_lastTicket;
        m_armed.push_back({ticket, cancel, deadline, false});
        m_cv.notify_one();
        return ticket;
    }
    // True when the statement was cancelled.
    bool disarm(quint64 ticket)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            if (it->ticket == ticket) {
                const bool fired = it->fired;
                m_armed.erase(it);
                return fired;
            }
        }
        return false;
    }

private:
    struct Armed {
        quint64 ticket;
        PGcancel *cancel;
        std::chrono::steady_clock::time_point deadline;
        bool fired;
    };
    LockWatch()
    {
        std::thread([this] { watch(); }).detach();
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            auto next = std::chrono::steady_clock::time_point::max();
            const auto now = std::chrono::steady_clock::now();
            for (Armed &a : m_armed) {
                if (a.fired)
                    continue;
                if (a.deadline <= now) {
                    char why[256];
                    // Under the lock: the statement cannot be disarmed and
                    // its connection move on while the request is on its way.
                    a.fired = PQcancel(a.cancel, why, int(sizeof why)) == 1;
                    a.deadline = std::chrono::steady_clock::time_point::max();
                    continue;
                }
                next = std::min(next, a.deadline);
            }
            if (next == std::chrono::steady_clock::time_point::max())
                m_cv.wait(lock);
            else
                m_cv.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Armed> m_armed;
    quint64 m_lastTicket = 0;
};

class WaitDeadline {
public:
    WaitDeadline(PGconn *pg, qint64 ms) : m_cancel(PQgetCancel(pg))
    {
        if (m_cancel)
            m_ticket = LockWatch::instance().arm(m_cancel, std::chrono::steady_clock::now()
                                                                 + std::chrono::milliseconds(ms));
    }
    ~WaitDeadline()
    {
        if (m_cancel) {
            if (m_ticket)
                LockWatch::instance().disarm(m_ticket);
            PQfreeCancel(m_cancel);
        }
    }
    WaitDeadline(const WaitDeadline &) = delete;
    WaitDeadline &operator=(const WaitDeadline &) = delete;
    // Read after the statement has returned; ends the watch.
    bool fired()
    {
        const bool cancelled = m_ticket && LockWatch::instance().disarm(m_ticket);
        m_ticket = 0;
        return cancelled;
    }

private:
    PGcancel *m_cancel = nullptr;
    quint64 m_ticket = 0;
};

bool changesSchema(const QString &sql)
{
    static const QRegularExpression ddl(QStringLiteral(R"(^\s*(create|drop|alter)\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

} // namespace

QSqlQuery *StatementCache::borrow(const QSqlDatabase &db, const QString &sql, QString *error)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        if (it->second.busy)
            return nullptr;
        it->second.busy = true;
        return it->second.query.get();
    }
    auto query = std::make_unique<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        *error = query->lastError().text();
        return nullptr;
    }
    if (m_statements.size() >= kMostStatements)
        clear();
    Entry &e = m_statements[sql];
    e.query = std::move(query);
    e.busy = true;
    return e.query.get();
}

void StatementCache::giveBack(const QString &sql, const QSqlQuery *query)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && it->second.query.get() == query) {
        it->second.busy = false;
        return;
    }
    for (Entry &e : m_retired)
        if (e.query.get() == query)
            e.busy = false;
}

void StatementCache::forgetStatements()
{
    for (auto &[sql, entry] : m_statements)
        m_retired.push_back(std::move(entry));
    m_statements.clear();
    m_tables.clear();
}

const TableInfo &StatementCache::table(const QSqlDatabase &db, bool sqlite, const QString &name)
{
    const QString key = name.toLower();
    auto it = m_tables.find(key);
    if (it != m_tables.end())
        return *it;
    TableInfo info;
    if (sqlite) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select type, name from sqlite_master where name = ? collate nocase "
                                 "and type in ('table', 'view')"));
        q.bindValue(0, name);
        if (q.exec() && q.next()) {
            info.exists = true;
            info.isTable = q.value(0).toString() == QLatin1String("table");
        }
    } else {
        info.exists = db.tables(QSql::AllTables).contains(name, Qt::CaseInsensitive);
        info.isTable = info.exists && db.tables(QSql::Tables).contains(name, Qt::CaseInsensitive);
    }
    if (info.exists) {
        const QSqlRecord rec = db.record(name);
        for (int i = 0; i < rec.count(); ++i)
            info.columns << rec.fieldName(i);
        const QSqlIndex pk = db.primaryIndex(name);
        for (int i = 0; i < pk.count(); ++i)
            info.primaryKey << pk.fieldName(i);
    }
    return *m_tables.insert(key, info);
}

void StatementCache::clear()
{
    m_tables.clear();
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it->second.busy) {
            ++it; // in use: it stays until the next clear
        } else {
            it = m_statements.erase(it);
        }
    }
    std::erase_if(m_retired, [](const Entry &e) { return !e.busy; });
}

Statement::Statement(Connection &conn, const QString &sql)
    : m_conn(conn), m_sql(conn.backend() == Backend::PostgreSQL ? dialect::server_sql(sql) : sql)
{
}

Statement::~Statement()
{
    if (m_query && m_query->isActive())
        m_query->finish();
    if (m_cached)
        m_conn.statementCache().giveBack(m_sql, m_query);
}

bool Statement::exec(const QVariantList &params)
{
    if (!m_conn.isOpen()) {
        m_error = QString::fromUtf8(kClosedObject);
        return false;
    }
    if (m_conn.busy()) {
        m_error = QString::fromUtf8(kConnectionBusy);
        return false;
    }
    // A connection the driver has closed under it is lost, not closed: the
    // next statement connects again.
    if (m_conn.backend() == Backend::PostgreSQL && !m_conn.lost() && !m_conn.database().isOpen())
        m_conn.noteFailure();
    if (m_conn.lost()) {
        // Inside the broken transaction nothing runs; after it the
        // statement connects again first.
        QString why;
        if (!m_conn.reconnect(&why)) {
            m_lost = true;
            m_error = why;
            return false;
        }
        if (m_query) { // prepared on the broken connection
            if (m_cached)
                m_conn.statementCache().giveBack(m_sql, m_query);
            m_query = nullptr;
            m_own.reset();
            m_cached = false;
        }
    }
    const QSqlDatabase db = m_conn.database();
    if (!m_query) {
        // A server cannot prepare every statement (DDL); without parameters
        // there is nothing to bind, so the text runs as it is.
        m_direct = m_conn.backend() == Backend::PostgreSQL && params.isEmpty();
        if (!m_direct) {
            // A server prepares with a round trip of its own.
            const auto prepare = [&] {
                m_query = m_conn.statementCache().borrow(db, m_sql, &m_error);
                m_cached = m_query != nullptr;
                if (!m_query && m_error.isEmpty()) {
                    m_own = std::make_unique<QSqlQuery>(db);
                    m_own->setForwardOnly(true);
                    if (!m_own->prepare(m_sql)) {
                        m_sqlError = m_own->lastError();
                        m_error = m_sqlError.text();
                    } else {
                        m_query = m_own.get();
                    }
                }
            };
            if (m_conn.backend() == Backend::PostgreSQL)
                run_waiting_on(m_conn, prepare);
            else
                prepare();
            if (!m_query) {
                m_prepareFailed = true;
                m_lost = m_conn.noteFailure();
                return false;
            }
        } else {
            m_own = std::make_unique<QSqlQuery>(db);
            m_own->setForwardOnly(true);
            m_query = m_own.get();
        }
    } else if (m_query->isActive()) {
        m_query->finish();
    }

    bool ok;
    const bool server = m_conn.backend() == Backend::PostgreSQL;
    std::optional<WaitDeadline> deadline;
    QElapsedTimer waited;
    if (server && (m_conn.waitingForLocks() || m_sql.endsWith(dialect::lock_rows(Backend::PostgreSQL)))) {
        if (PGconn *pg = pgHandle(db)) {
            deadline.emplace(pg, m_conn.lockWaitLeftMs());
            waited.start();
        }
    }
    m_conn.noteSent();
    if (!m_direct) {
        const bool stored = stores_values(m_sql);
        for (int i = 0; i < params.size(); ++i)
            m_query->bindValue(i, bound_value(params.at(i), server, stored));
    }
    const auto send = [&] { ok = m_direct ? m_query->exec(m_sql) : m_query->exec(); };
    if (server)
        run_waiting_on(m_conn, send);
    else
        send();
    bool cancelled = false;
    if (deadline) {
        cancelled = deadline->fired();
        deadline.reset();
        m_conn.noteLockWait(waited.elapsed());
    }
    if (!ok) {
        m_sqlError = m_query->lastError();
        // query_canceled by the deadline: told and handled as the server's own lock timeout.
        if (cancelled && m_sqlError.nativeErrorCode() == QLatin1String("57014"))
            m_sqlError = QSqlError(m_sqlError.driverText(), m_sqlError.databaseText(), m_sqlError.type(),
                                   QStringLiteral("55P03"));
        m_error = m_sqlError.text();
        if (m_conn.backend() == Backend::PostgreSQL && endsSession(m_sqlError))
            awaitClose(db);
        m_lost = m_conn.noteFailure();
    }
    if (changesSchema(m_sql))
        m_conn.statementCache().clear();
    return ok;
}

void Statement::run(const QVariantList &params)
{
    if (exec(params))
        return;
    if (!m_conn.isOpen())
        throw Error(m_error);
    // A text that does not compile is a statement error only when it had
    // values to bind; without any it is told as a failed run.
    if (m_prepareFailed && !params.isEmpty() && !m_lost)
        throw Error(QStringLiteral("SQL 语句错误。"), lastError());
    throw failure(QStringLiteral("SQL 语句执行失败。"));
}

Error Statement::readFailure()
{
    m_sqlError = m_query->lastError();
    m_error = m_sqlError.text();
    if (m_conn.backend() == Backend::PostgreSQL && endsSession(m_sqlError))
        awaitClose(m_conn.database());
    m_lost = m_conn.noteFailure();
    return failure(QStringLiteral("无法读取全部数据。"));
}

Error Statement::failure(const QString &message) const
{
    if (!m_lost)
        return Error(message, lastError());
    // Outside a transaction the connection is made again at once, so that
    // the message can say whether the desk can go on.
    if (m_conn.transactionDepth() > 0)
        return Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost), m_error);
    QString why;
    if (m_conn.reconnect(&why))
        return Error(Cause::ConnectionLost, lost_connection_text(true), m_error);
    return Error(Cause::ConnectionLost, lost_connection_text(false), why.isEmpty() ? m_error : why);
}

} // namespace db
