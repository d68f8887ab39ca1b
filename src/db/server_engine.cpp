// The account set on a PostgreSQL server: the session made through the
// hosts' question and handed to the driver (db/session), its checked
// statements, losing the connection and connecting again.
#include "db/connection_parts.h"

#include "db/error.h"
#include "db/session/handover.h"
#include "db/session/settings.h"
#include "db/statement.h"
#include "db/stop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>

namespace db {

void Connection::openServer(const QString &host, int port, const QString &database,
                            const QString &user, const QString &password)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    m_login = {host, database, user, password, port};
    connectServer();
}

QList<std::pair<QString, QVariantList>> Connection::sessionStatements() const
{
    // The account set's own names come before the built-in ones, and its
    // moments are the desk's local time. A desk never waits on another desk's lock, nor holds its own in an
    // idle transaction, for longer than the [server] settings say. The
    // window's saves send their statements one after another, so a session
    // of the window's idle in its transaction is a desk that has gone: the
    // server ends it within seconds and gives up what it held. Work on a
    // thread of its own (an export's snapshot, a generation) may wait on its
    // own side longer between statements.
    const QCoreApplication *app = QCoreApplication::instance();
    const bool window = !app || QThread::currentThread() == app->thread();
    const int idleMs = window ? serverSetting("idle_in_transaction_ms")
                              : serverSetting("work_idle_in_transaction_ms");
    QList<std::pair<QString, QVariantList>> statements{
        {QStringLiteral("set search_path to public, pg_catalog"), {}},
        {QStringLiteral("set client_min_messages to warning"), {}},
        {QStringLiteral("set lock_timeout = %1").arg(lock_wait_ms()), {}},
        {QStringLiteral("set idle_in_transaction_session_timeout = %1").arg(idleMs), {}},
        // The server's side of the socket finds a desk whose network or
        // computer died as the desk's side finds a dead server: keepalives
        // while the session is idle, the user timeout while what the server
        // sent stays unacknowledged. Servers before 12 lack the user timeout.
        {QStringLiteral("select set_config('tcp_keepalives_idle', ?, false), "
                        "set_config('tcp_keepalives_interval', ?, false), "
                        "set_config('tcp_keepalives_count', ?, false), "
                        "case when current_setting('server_version_num')::int >= 120000 "
                        "then set_config('tcp_user_timeout', ?, false) end"),
         {QString::number(serverSetting("keepalives_idle_s")), QString::number(serverSetting("keepalives_interval_s")),
          QString::number(serverSetting("keepalives_count")),
          QString::number(serverSetting("tcp_user_timeout_ms"))}},
        // A session the desk gave up (its socket shut, db/stop.h) ends its
        // statement within a second instead of when it next sends, and what
        // it held open is rolled back then. Servers before 14 lack the check.
        {QStringLiteral("select set_config('client_connection_check_interval', '1000', false) "
                        "where current_setting('server_version_num')::int >= 140000"),
         {}}};
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!zone.isEmpty())
        statements << std::pair{QStringLiteral("select set_config('TimeZone', ?, false)"),
                                QVariantList{QString::fromLatin1(zone)}};
    // The reader's deadline comes last, so it never cuts its own connecting.
    if (m_readerTimeoutMs > 0)
        statements << std::pair{QStringLiteral("set session characteristics as transaction read only"), QVariantList{}}
                   << std::pair{QStringLiteral("set statement_timeout = %1").arg(m_readerTimeoutMs), QVariantList{}};
    return statements;
}

int Connection::connectStatements() const
{
    return int(sessionStatements().size());
}

namespace {

// A name no other session has: the look-up of a lost COMMIT finds the old
// session by it, across restarts of the server (process ids are reused).
QString newSessionName()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString name = QStringLiteral("trevanta-");
    for (quint32 w : words)
        name += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return name;
}

} // namespace

void Connection::connectServer()
{
    // A connection that was open on a file before takes the server's driver.
    if (QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).driverName() != QLatin1String("QPSQL"))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!db.isValid())
        throw Error(QStringLiteral("服务器数据库驱动程序不可用。"));
    const ServerLogin &login = m_login;
    m_session = newSessionName();
    db.setDatabaseName(login.database);
    db.setUserName(login.user);
    db.setPassword(login.password);
    // What the session handed to the driver was made with (SessionKeys):
    // where it runs and what names it, read back by those who look for it.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;"
                                        "keepalives_interval=%3;keepalives_count=%4;tcp_user_timeout=%5;"
                                        "target_session_attrs=read-write;application_name=%6")
                             .arg(serverSetting("connect_timeout_s"))
                             .arg(serverSetting("keepalives_idle_s"))
                             .arg(serverSetting("keepalives_interval_s"))
                             .arg(serverSetting("keepalives_count"))
                             .arg(serverSetting("tcp_user_timeout_ms"))
                             .arg(m_session));
    m_connectCause = Cause::Other;
    // Read here: the window's sessions have limits of their own.
    const auto statements = sessionStatements();
    const int lockTimeoutMs = lock_wait_ms();
    // The hosts are asked, connected to and set up behind the wait window,
    // never on the window's thread; already behind it, at once.
    const auto connect = [&] { connectSession(db, statements); };
    if (m_busy)
        connect();
    else
        run_waiting_on(*this, connect);
    m_lockTimeoutMs = lockTimeoutMs;
}

void Connection::connectSession(QSqlDatabase &db, const QList<std::pair<QString, QVariantList>> &statements)
{
    const ServerLogin &login = m_login;
    const QString cannot = QStringLiteral("无法连接服务器：%1").arg(login.host);
    const qint64 budgetMs = m_lost ? reconnectBudgetMs() : std::numeric_limits<qint64>::max();
    const HostsAnswer to = ask_hosts(login, m_session.toUtf8(), budgetMs);
    if (to.host.isEmpty()) {
        // No host takes writes: one that answered read-only is said so, by
        // what the server said of its session.
        if (m_lost) {
            m_connectCause = to.cause == Cause::ReadOnly || to.cause == Cause::WaitStopped ? to.cause : Cause::Unreachable;
            throw Error(Cause::ConnectionLost, cannot, to.words);
        }
        throw Error(to.cause, cannot, to.words);
    }
    PGconn *session = to.session;
    if (!session)
        session = refusedConnect(to.host, to.port, to.words);
    // The driver's words are the server's plain ones, as its own connect has them.
    PQsetErrorVerbosity(session, PQERRORS_DEFAULT);
    db.setHostName(to.host);
    db.setPort(to.port);
    {
        const HandOver handing(session);
        const bool opened = db.open();
        if (!handing.taken())
            PQfinish(session);
        if (!opened)
            throw Error(m_lost ? Cause::ConnectionLost : Cause::Other, cannot, db.lastError().text());
    }
    QSqlQuery checked(db);
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const auto &[sql, values] = statements.at(i);
        if (m_connectFault == i + 1) {
            m_connectFault = 0;
            if (PGconn *pg = serverHandle(db))
                ::shutdown(PQsocket(pg), SHUT_RDWR);
        }
        bool ok;
        if (values.isEmpty()) {
            ok = checked.exec(sql);
        } else {
            ok = checked.prepare(sql);
            for (qsizetype v = 0; ok && v < values.size(); ++v)
                checked.bindValue(int(v), values.at(v));
            ok = ok && checked.exec();
        }
        if (ok)
            continue;
        const QSqlError why = checked.lastError();
        PGconn *pg = serverHandle(db);
        // A zone the server does not know (invalid_parameter_value) leaves
        // it at its own; any other failure, a broken connection above all,
        // is no session to work on.
        if (sql.contains(QLatin1String("TimeZone")) && why.nativeErrorCode() == QLatin1String("22023") && pg
            && PQstatus(pg) == CONNECTION_OK)
            continue;
        checked.finish();
        db.close();
        throw Error(m_lost ? Cause::ConnectionLost : Cause::Other, cannot, why.text());
    }
    // The server's timeline: a standby promoted to primary starts a new one,
    // so the desk knows it met another server than the one it wrote to.
    m_timeline = 0;
    if (checked.exec(QStringLiteral("select case when pg_is_in_recovery() then null "
                                    "else substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8) end"))
        && checked.next())
        m_timeline = checked.value(0).toString().toInt(nullptr, 16);
    checked.finish();
    m_backend = Backend::PostgreSQL;
    m_filePath.clear();
    m_depth = 0;
    m_lost = false;
}

PGconn *Connection::refusedConnect(const QString &host, int port, const QString &refusal)
{
    const QString cannot = QStringLiteral("无法连接服务器：%1").arg(m_login.host);
    // Connecting again after a loss: the host answered a moment ago, so the
    // desk asks nothing more and the next action tries again.
    if (m_lost) {
        m_connectCause = Cause::ConnectionLost;
        throw Error(Cause::ConnectionLost, cannot, refusal);
    }
    QString words;
    PGconn *session = nullptr;
    const Cause cause = classify_refusal(m_login, host, port, m_session.toUtf8(), &words, &session);
    // The asking got through (a server that has just finished starting up):
    // so does the desk, on the session that asked.
    if (session)
        return session;
    throw Error(cause == Cause::Other ? Cause::LoginRefused : cause, cannot, words.isEmpty() ? refusal : words);
}

qint64 Connection::lockWaitLeftMs() const
{
    // Zero turns the server's limit off; the deadline then waits as long.
    if (m_lockTimeoutMs == 0)
        return std::numeric_limits<int>::max();
    constexpr qint64 kMoment = 50;
    return std::max(kMoment, qint64(m_lockTimeoutMs) - (m_depth > 0 ? m_lockWaitedMs : 0));
}

bool Connection::noteFailure()
{
    if (m_lost)
        return true;
    if (m_backend != Backend::PostgreSQL)
        return false;
    const QSqlDatabase db = database();
    PGconn *pg = db.isValid() && db.isOpen() ? serverHandle(db) : nullptr;
    // A server that ended the session sent its reason, then closed the
    // socket: the connection looks good until the close has been read too,
    // and one read takes the reason alone. An idle session is sent nothing
    // else that lasts, so what waits is read to its end.
    if (pg && PQstatus(pg) != CONNECTION_BAD) {
        const bool idle = PQtransactionStatus(pg) == PQTRANS_IDLE;
        for (int reads = 0; reads < 16 && PQstatus(pg) != CONNECTION_BAD; ++reads) {
            PQconsumeInput(pg);
            pollfd waiting{PQsocket(pg), POLLIN, 0};
            if (!idle || waiting.fd < 0 || ::poll(&waiting, 1, 0) <= 0)
                break;
        }
    }
    // A connection the driver closed, or has none of, is as lost.
    if (!pg || PQstatus(pg) == CONNECTION_BAD)
        noteLoss();
    return m_lost;
}

void Connection::noteLoss()
{
    const auto now = std::chrono::steady_clock::now();
    const bool stepOfAction = m_rounds > 0 && m_stepBegan >= m_roundBegan;
    m_lossTookMs = stepOfAction ? std::chrono::duration_cast<std::chrono::milliseconds>(now - m_stepBegan).count() : 0;
    m_lossFound = now;
    m_lost = true;
    ++m_losses;
    m_cache->forgetStatements();
}

qint64 Connection::reconnectBudgetMs() const
{
    // The clerk's answer after a loss comes within kAnswerWithinMs of the
    // step that met it (a dead network's takes up to loss_found_within_ms
    // to find); the hosts get what is left, at least a moment, which a
    // host that answers needs no more than.
    constexpr qint64 kAnswerWithinMs = 19000, kMomentMs = 1000;
    const bool thisAction = m_rounds > 0 && m_lossFound >= m_roundBegan;
    if (!thisAction)
        return kAnswerWithinMs;
    const qint64 sinceFoundMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_lossFound).count();
    return std::max(kMomentMs, kAnswerWithinMs - m_lossTookMs - sinceFoundMs);
}

void Connection::giveUp()
{
    if (m_backend != Backend::PostgreSQL || m_lost)
        return;
    const QSqlDatabase db = database();
    if (PGconn *pg = db.isValid() && db.isOpen() ? serverHandle(db) : nullptr)
        ::shutdown(PQsocket(pg), SHUT_RDWR);
    noteLoss();
}

// The broken connection goes with its driver, so that the statements still
// prepared on it are dropped without a word to any server; a fresh name
// takes the new one.
void Connection::dropServerConnection()
{
    m_serverStatements.clear();
    m_cache->forgetStatements();
    {
        QSqlDatabase old = database();
        if (old.isValid())
            old.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_cache->clear();
    m_name = nextConnectionName();
}

bool Connection::reconnect(QString *why)
{
    if (!m_lost)
        return true;
    // A session given up because the program ends (or its thread was
    // stopped), or lost meanwhile, is not made again: connecting would wait
    // on the network all over.
    if (asked_to_stop()) {
        if (why)
            *why = QString::fromUtf8(kWorkStopped);
        return false;
    }
    if (m_depth > 0) {
        if (why)
            *why = QString::fromUtf8(kConnectionLost);
        return false;
    }
    if (m_rounds > 0 && m_roundFailed) {
        if (why)
            *why = m_roundWhy;
        return false;
    }
    dropServerConnection();
    try {
        connectServer();
    } catch (const Error &e) {
        m_backend = Backend::PostgreSQL; // still this server's connection: the next action tries again
        m_lost = true;
        // No host took writes: asking again within the action would wait
        // for the same hosts. A connect cut at one of its statements may.
        m_roundFailed = m_rounds > 0
                        && (m_connectCause == Cause::ReadOnly || m_connectCause == Cause::Unreachable
                            || m_connectCause == Cause::WaitStopped);
        m_roundWhy = e.detail().isEmpty() ? e.text() : e.detail();
        if (why)
            *why = m_roundWhy;
        return false;
    }
    return true;
}

bool Connection::mayRunAgain(const Error &failure, qint64 handedBefore)
{
    return failure.cause() == Cause::ConnectionLost && m_depth == 0 && m_handedOver == handedBefore && reconnect();
}

void throw_if_stopping(Connection &conn)
{
    if (!stopping())
        return;
    conn.giveUp();
    throw Error(QString::fromUtf8(kWorkStopped));
}

ServerWait::ServerWait(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL || conn.lost())
        return;
    const QSqlDatabase db = conn.database();
    if (PGconn *pg = db.isValid() ? serverHandle(db) : nullptr)
        m_waiting.emplace(pg, SessionWait::Ends::AtStop);
}

void run_waiting_on(Connection &conn, const std::function<void()> &step)
{
    const ServerWait waiting(conn);
    conn.setBusy(true);
    try {
        run_waiting(step);
    } catch (...) {
        conn.setBusy(false);
        throw;
    }
    conn.setBusy(false);
}

} // namespace db
