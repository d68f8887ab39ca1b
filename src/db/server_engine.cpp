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
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>
#include <mutex>
#include <condition_variable>

namespace db {

void Connection::openServer(const QString &host, int port, const QString &database,
                            const QString &user, const QString &password)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    m_login = {host, database, user, password, port};
    connectServer();
}

Asking Connection::sessionAsking() const
{
    // The account set's own names come before the built-in ones, and its
    // moments are the desk's local time. A desk never waits on another desk's lock, nor holds its own in an
    // idle transaction, for longer than the [server] settings say. The
    // window's saves send their statements one after another, so a session
    // of the window's idle in its transaction is a desk that has gone: the
    // server ends it within seconds and gives up what it held. Work on a
    // thread of its own (an export's snapshot, a generation) may wait on its
    // own side longer between statements. The driver's own settings (ISO
    // dates, bytea's escape output) come with them, so that it asks the
    // server nothing (db/session/handover.h). All go with the sign-in.
    const QCoreApplication *app = QCoreApplication::instance();
    const bool window = !app || QThread::currentThread() == app->thread();
    const int idleMs = window ? serverSetting("idle_in_transaction_ms")
                              : serverSetting("work_idle_in_transaction_ms");
    const auto setting = [](const char *name, qint64 value) { return QByteArray(name).append('=').append(QByteArray::number(value)); };
    Asking how;
    // The server's side of the socket finds a desk whose network or
    // computer died as the desk's side finds a dead server: keepalives
    // while the session is idle, the user timeout while what the server
    // sent stays unacknowledged.
    how.settings = {"search_path=public,pg_catalog",
                    "client_min_messages=warning",
                    setting("lock_timeout", lock_wait_ms()),
                    setting("idle_in_transaction_session_timeout", idleMs),
                    setting("tcp_keepalives_idle", serverSetting("keepalives_idle_s")),
                    setting("tcp_keepalives_interval", serverSetting("keepalives_interval_s")),
                    setting("tcp_keepalives_count", serverSetting("keepalives_count")),
                    "DateStyle=ISO",
                    "bytea_output=escape"};
    how.zone = QTimeZone::systemTimeZoneId();
    // What only some servers know, and a reader's limits, go in the one
    // statement the session is given, with the server's timeline: servers
    // before 12 lack the user timeout, before 14 the check every second
    // for a desk that has gone, which ends the statement of a session the
    // desk gave up (its socket shut, db/stop.h) within a second instead of
    // when it next sends. The reader's deadline comes last, so it never
    // cuts that statement.
    const qint64 userTimeoutMs = serverSetting("tcp_user_timeout_ms");
    const int readerMs = m_readerTimeoutMs;
    how.then = [userTimeoutMs, readerMs](PGconn *pg) {
        QByteArray sql("select ");
        const int version = PQserverVersion(pg);
        if (version >= 120000)
            sql.append("set_config('tcp_user_timeout', '").append(QByteArray::number(userTimeoutMs)).append("', false), ");
        if (version >= 140000)
            sql.append("set_config('client_connection_check_interval', '1000', false), ");
        if (readerMs > 0)
            sql.append("set_config('default_transaction_read_only', 'on', false), set_config('statement_timeout', '")
                .append(QByteArray::number(readerMs))
                .append("', false), ");
        // A standby promoted to primary starts a new timeline, so the desk
        // knows it met another server than the one it wrote to.
        return sql.append("case when pg_is_in_recovery() then null else substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8) end");
    };
    if (m_silenceMs > 0)
        how.keys = {{"keepalives_idle", "1"},
                    {"keepalives_interval", "1"},
                    {"keepalives_count", "1"},
                    {"tcp_user_timeout", QByteArray::number(m_silenceMs)}};
    return how;
}

// What the server says to a session outside any statement goes to the log,
// as libpq's own receiver writes it; its FATAL words (a shutdown, an
// administrator, a crash, an idle limit) say the session is gone, even where
// something between keeps the socket open (a relay, a proxy).
void Connection::noticed(void *said, const PGresult *notice)
{
    const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0)) {
        auto *end = static_cast<Connection::EndSaid *>(said);
        end->said = true;
        end->code = QString::fromLatin1(PQresultErrorField(notice, PG_DIAG_SQLSTATE));
    }
    std::fputs(PQresultErrorMessage(notice), stderr);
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
    const Asking how = sessionAsking();
    const int lockTimeoutMs = lock_wait_ms();
    // The hosts are asked, connected to and set up behind the wait window,
    // never on the window's thread; already behind it, at once.
    const auto connect = [&] { connectSession(db, how); };
    if (m_busy)
        connect();
    else
        run_waiting_on(*this, connect);
    m_lockTimeoutMs = lockTimeoutMs;
}

void Connection::connectSession(QSqlDatabase &db, Asking how)
{
    const ServerLogin &login = m_login;
    const QString cannot = QStringLiteral("无法连接服务器：%1").arg(login.host);
    // After a loss every host is asked again while the bound lasts; a first
    // open asks again only a server that says it is starting up.
    how.again = m_lost;
    how.until = m_lost ? reconnectUntil() : std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_timeout_ms());
    how.cutBeforeThen = std::exchange(m_connectFault, false);
    const HostsAnswer to = ask_hosts(login, m_session.toUtf8(), how);
    if (!to.session) {
        if (m_lost) {
            // Said to the clerk by what the hosts said to the end: only a
            // standby, a server restarting, or the clerk's own stop; a host
            // that refused the login a moment after it took it is the
            // network's and the server's to look at, as one that is silent.
            const bool told = to.cause == Cause::ReadOnly || to.cause == Cause::WaitStopped || to.cause == Cause::ServerStarting;
            m_connectCause = told ? to.cause : to.refused ? Cause::ConnectionLost : Cause::Unreachable;
            throw Error(Cause::ConnectionLost, cannot, to.words);
        }
        // A refused login is said by the server's own code, asked once.
        throw Error(to.cause, cannot, to.words);
    }
    PGconn *session = to.session;
    // The driver's words are the server's plain ones, as its own connect has them.
    PQsetErrorVerbosity(session, PQERRORS_DEFAULT);
    m_endSaid = {};
    PQsetNoticeReceiver(session, noticed, &m_endSaid);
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
    m_timeline = to.first.toInt(nullptr, 16);
    m_endedByServer = false;
    m_backend = Backend::PostgreSQL;
    m_filePath.clear();
    m_depth = 0;
    m_lost = false;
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
    // and one read takes the reason alone. So what waits is read to its
    // end, also behind a read the driver has not drained (its last row
    // read, the end of its result not yet asked for): the reason then goes
    // to that result, and only the close says the session is gone.
    if (pg && PQstatus(pg) != CONNECTION_BAD) {
        for (int reads = 0; reads < 16 && PQstatus(pg) != CONNECTION_BAD; ++reads) {
            PQconsumeInput(pg);
            pollfd waiting{PQsocket(pg), POLLIN, 0};
            if (waiting.fd < 0 || ::poll(&waiting, 1, 0) <= 0)
                break;
        }
    }
    // A connection the driver closed, or has none of, is as lost; so is one
    // whose server said it ended the session.
    if (m_endSaid.said)
        noteEndedByServer(m_endSaid.code);
    if (!pg || PQstatus(pg) == CONNECTION_BAD || m_endSaid.said)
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

std::chrono::steady_clock::time_point Connection::reconnectUntil() const
{
    // The clerk's answer after a loss comes within a second of the longest a
    // dead network takes to find (loss_found_within_ms) plus the moment it
    // takes to say, counted from the step that met it: the hosts get what
    // is left of it from the loss's finding, at least a moment, which a host
    // that answers needs no more than. A later action's connect, its loss
    // found at once, gets the whole.
    constexpr qint64 kMomentMs = 1000;
    const qint64 boundMs = loss_found_within_ms() + kMomentMs;
    const auto now = std::chrono::steady_clock::now();
    const bool thisAction = m_rounds > 0 && m_lossFound >= m_roundBegan;
    if (!thisAction)
        return now + std::chrono::milliseconds(boundMs);
    return std::max(now + std::chrono::milliseconds(kMomentMs), m_lossFound + std::chrono::milliseconds(boundMs - m_lossTookMs));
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

bool Connection::answersWithin(int ms)
{
    if (m_backend != Backend::PostgreSQL)
        return true;
    if (m_lost)
        return false;
    const QSqlDatabase db = database();
    PGconn *pg = db.isValid() && db.isOpen() ? serverHandle(db) : nullptr;
    if (!pg || m_depth > 0)
        return true;
    // The round trip goes through the driver, which may hold a result of
    // its own on the session; a watch of this call's alone shuts the socket
    // once the bound is spent, and ends with the call.
    const int socket = PQsocket(pg);
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false, shut = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!answered.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; })) {
            shut = true;
            ::shutdown(socket, SHUT_RDWR);
        }
    });
    try {
        scalar(QStringLiteral("select 1"));
    } catch (const Error &) {
        // said by lost() below
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    answered.notify_all();
    watch.join();
    if (shut && !m_lost)
        noteLoss();
    return !m_lost;
}

void Connection::findSilenceWithin(int ms)
{
    if (ms == m_silenceMs)
        return;
    m_silenceMs = ms;
    if (ms <= 0 || m_backend != Backend::PostgreSQL)
        return;
    const QSqlDatabase db = database();
    PGconn *pg = !m_lost && db.isValid() && db.isOpen() ? serverHandle(db) : nullptr;
    const int socket = pg ? PQsocket(pg) : -1;
    if (socket < 0)
        return;
    // As the keys of a session made so (sessionAsking): a keepalive after a
    // second without a byte, given up with whatever else is unacknowledged
    // after `ms`; the user timeout governs both.
    const int on = 1, second = 1, once = 1;
    const unsigned timeout = unsigned(ms);
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &second, sizeof second);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &second, sizeof second);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &once, sizeof once);
    ::setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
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
        // The question spent the bound: asking again within the action
        // would wait for the same hosts.
        m_roundFailed = m_rounds > 0;
        m_roundWhy = e.detail().isEmpty() ? e.text() : e.detail();
        if (why)
            *why = m_roundWhy;
        return false;
    }
    return true;
}

void Connection::noteEndedByServer(const QString &code)
{
    // admin_shutdown (a fast or immediate stop, a terminated session),
    // crash_shutdown, idle_session_timeout, idle_in_transaction_session_timeout.
    static const QStringList rolledBack{QStringLiteral("57P01"), QStringLiteral("57P02"), QStringLiteral("57P05"),
                                        QStringLiteral("25P03")};
    if (m_backend == Backend::PostgreSQL && rolledBack.contains(code))
        m_endedByServer = true;
}

bool Connection::mayRunAgain(const Error &failure, qint64 handedBefore)
{
    // A loss is told as ConnectionLost only where no COMMIT of the work went
    // (one that went is CommitUnknown, looked up by its mark).
    const bool neverStored = m_handedOver == handedBefore || m_endedByServer;
    return failure.cause() == Cause::ConnectionLost && m_depth == 0 && neverStored && reconnect();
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
