// A PostgreSQL session: connecting with its checked statements, why a
// connect failed, losing the connection and connecting again, save marks.
#include "db/connection_parts.h"

#include "common/textlimit.h"

#include "db/binding.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/sqlfunctions.h"
#include "db/statement.h"
#include "db/stop.h"
#include "platform/endrequest.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/socket.h>
#include <QThread>

#include <mutex>

namespace db {

// A [server] setting in whole numbers: the configuration's, else the program's
// default (config/defaults.ini, built in).
int serverSetting(const char *key)
{
    return platform::config_number(QStringLiteral("server/") + QLatin1String(key), 0, 0);
}

qint64 loss_found_within_ms()
{
    const qint64 keepalives =
        (qint64(serverSetting("keepalives_idle_s")) + qint64(serverSetting("keepalives_interval_s")) * serverSetting("keepalives_count"))
        * 1000;
    return std::max<qint64>(serverSetting("tcp_user_timeout_ms"), keepalives);
}

int lock_wait_ms()
{
    // A limit the desk's administrator chose (other than the program's) holds as chosen.
    const QString key = QStringLiteral("server/lock_timeout_ms");
    const QString value = platform::config_value(key).trimmed();
    bool chosen = false;
    const int choice = value.toInt(&chosen);
    if (chosen && choice >= 0 && value != platform::program_default(key).trimmed())
        return choice;
    const qint64 configured = serverSetting("lock_timeout_ms");
    if (configured <= 0)
        return 0;
    const qint64 idleLimit = serverSetting("idle_in_transaction_ms");
    qint64 held = loss_found_within_ms();
    if (idleLimit > 0)
        held = std::min(held, idleLimit);
    held += qint64(serverSetting("keepalives_interval_s")) * 1000;
    return int(std::min<qint64>(std::max(configured, held), std::numeric_limits<int>::max()));
}

namespace {

// A connect under way, polled with others a moment at a time.
struct Connecting {
    PGconn *pg = nullptr;
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool over() const
    {
        return !pg || PQstatus(pg) == CONNECTION_BAD || state == PGRES_POLLING_OK || state == PGRES_POLLING_FAILED;
    }
    // Its computer took the connection: a server is there, answering.
    bool reached() const { return pg && PQstatus(pg) != CONNECTION_STARTED && PQstatus(pg) != CONNECTION_NEEDED; }
};

// Verbose errors must be asked for before the first answer comes.
Connecting startConnect(const char *const *keys, const char *const *values)
{
    Connecting c;
    c.pg = PQconnectStartParams(keys, values, 0);
    if (c.pg && PQstatus(c.pg) != CONNECTION_BAD)
        PQsetErrorVerbosity(c.pg, PQERRORS_VERBOSE);
    return c;
}

// Waits at most `ms` for any of the connects not over, and moves those that
// are ready on.
void pollConnects(std::vector<Connecting> &all, int ms)
{
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].over())
            continue;
        const int socket = PQsocket(all[i].pg);
        if (socket < 0) {
            all[i].state = PGRES_POLLING_FAILED;
            continue;
        }
        fds.push_back({socket, short(all[i].state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0});
        which.push_back(i);
    }
    if (fds.empty())
        return;
    if (::poll(fds.data(), fds.size(), ms) < 0) {
        for (const size_t i : which)
            all[i].state = PGRES_POLLING_FAILED;
        return;
    }
    for (size_t k = 0; k < fds.size(); ++k)
        if (fds[k].revents)
            all[which[k]].state = PQconnectPoll(all[which[k]].pg);
}

constexpr int kConnectSliceMs = 100;

// Ending, or the clerk stopped the wait this connect belongs to.
bool connectStopped()
{
    return asked_to_stop() || Wait::currentStopped();
}

} // namespace

// Connects as PQconnectdbParams does, with the server's error code in the
// words, polled a moment at a time so that a stop (db/stop.h) or the clerk's
// Esc in the wait's window ends the wait within that moment; `stopped` says
// it did. Given up after `timeoutMs`.
PGconn *connect_verbose(const char *const *keys, const char *const *values, qint64 timeoutMs, bool *stopped)
{
    std::vector<Connecting> one{startConnect(keys, values)};
    QElapsedTimer clock;
    clock.start();
    while (!one.front().over()) {
        if (connectStopped()) {
            if (stopped)
                *stopped = true;
            break;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollConnects(one, int(std::min<qint64>(left, kConnectSliceMs)));
    }
    return one.front().pg;
}

namespace {

// Whether the session takes no writes, from what the server itself says of
// it: a standby (in_hot_standby, reported at connect from 14 on) or a
// server whose sessions are read-only; an older server is asked once.
bool sessionReadOnly(PGconn *pg)
{
    const char *standby = PQparameterStatus(pg, "in_hot_standby");
    const char *readOnly = PQparameterStatus(pg, "default_transaction_read_only");
    if (standby)
        return qstrcmp(standby, "on") == 0 || qstrcmp(readOnly, "on") == 0;
    PGresult *r = PQexec(pg, "select pg_is_in_recovery() or current_setting('transaction_read_only') = 'on'");
    const bool answer = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return answer;
}

// The server's own code in libpq's verbose words ("FATAL:  3D000: …"): a
// server answered, whatever it said.
const QRegularExpression &serverCoded()
{
    static const QRegularExpression coded(QStringLiteral(":\\s+([0-9][0-9A-Z]{4}):\\s*([^\\n]*)"));
    return coded;
}

// Hosts of this process's data sources whose last connect got no answer
// ("host:port"): a data source that names a dead old primary first does not
// make every new session wait its connect timeout; such a host is tried
// after the others until it answers again.
struct SilentHosts {
    std::mutex mutex;
    QSet<QString> keys;
};
SilentHosts &silentHosts()
{
    static SilentHosts *hosts = new SilentHosts; // outlives every connection
    return *hosts;
}

bool isSilent(const QString &key)
{
    SilentHosts &s = silentHosts();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.keys.contains(key);
}

void noteAnswer(const QString &key, bool answered)
{
    SilentHosts &s = silentHosts();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (answered)
        s.keys.remove(key);
    else
        s.keys.insert(key);
}

// Silent: nothing answered within the connect timeout (a computer that is
// off, a network that carries nothing); NoServer: the computer answered that
// no server listens (at once).
enum class HostAnswer { Writes, ReadOnly, Refused, NoServer, Silent, Stopped };

struct HostAsked {
    QByteArray host = {}, port = {};
    HostAnswer answer = HostAnswer::Silent;
    bool ended = false;   // answered, or found no server
    bool reached = false; // its computer took the connection
    QString words = {};
};

// What a connect that is over says of its host: a session that answers is
// asked whether it takes writes.
void noteEnd(HostAsked &h, PGconn *pg)
{
    h.ended = true;
    if (PQstatus(pg) == CONNECTION_OK) {
        h.answer = sessionReadOnly(pg) ? HostAnswer::ReadOnly : HostAnswer::Writes;
        return;
    }
    h.words = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    if (serverCoded().match(h.words).hasMatch() || PQconnectionNeedsPassword(pg) || PQconnectionUsedPassword(pg))
        h.answer = HostAnswer::Refused;
    else
        h.answer = HostAnswer::NoServer; // refused at once, not waited out
}

// Asks every host of `hosts` side by side, each connect polled so that a
// request to end the program or the clerk's Esc stops it within a moment,
// given up at `timeoutMs`. A host that takes writes (or answers and refuses
// the login: its own words say why) is the answer as soon as every host
// named before it has answered, or its computer has not even taken the
// connection (a computer that is off is not waited for); the others are
// then left. Returns the index of that host, or -1.
int askHosts(std::vector<HostAsked> &hosts, const QByteArray &database, const QByteArray &user,
             const QByteArray &password, qint64 timeoutMs, bool *stopped)
{
    std::vector<Connecting> connects;
    for (HostAsked &h : hosts) {
        const char *keys[] = {"host", "port", "dbname", "user", password.isEmpty() ? nullptr : "password", nullptr};
        const char *values[] = {h.host.constData(), h.port.constData(), database.constData(), user.constData(),
                                password.isEmpty() ? nullptr : password.constData(), nullptr};
        connects.push_back(startConnect(keys, values));
    }
    const auto takes = [](const HostAsked &h) { return h.answer == HostAnswer::Writes || h.answer == HostAnswer::Refused; };
    QElapsedTimer clock;
    clock.start();
    int chosen = -1;
    for (;;) {
        bool pending = false;
        for (size_t i = 0; i < hosts.size(); ++i) {
            if (!hosts[i].ended && connects[i].over())
                noteEnd(hosts[i], connects[i].pg);
            hosts[i].reached = hosts[i].ended || connects[i].reached();
            pending = pending || !hosts[i].ended;
        }
        for (size_t i = 0; i < hosts.size() && chosen < 0; ++i) {
            if (takes(hosts[i])) {
                chosen = int(i);
                break;
            }
            if (!hosts[i].ended && hosts[i].reached)
                break; // a host named before, answering: its answer comes first
        }
        if (chosen >= 0 || !pending)
            break;
        if (connectStopped()) {
            *stopped = true;
            break;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollConnects(connects, int(std::min<qint64>(left, kConnectSliceMs)));
    }
    for (const Connecting &c : connects)
        PQfinish(c.pg);
    return chosen;
}

} // namespace

Connection::Route Connection::route() const
{
    const QStringList names = m_login.host.split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::vector<HostAsked> answering, silent;
    for (const QString &name : names) {
        HostAsked h{name.trimmed().toUtf8(), QByteArray::number(m_login.port)};
        (isSilent(QString::fromUtf8(h.host + ':' + h.port)) ? silent : answering).push_back(h);
    }
    const qint64 timeoutMs = qint64(std::max(1, serverSetting("connect_timeout_s"))) * 1000;
    // After a loss the clerk waits for the whole answer at most
    // kAnswerWithinMs: finding the loss took up to the longer of the user
    // timeout and the keepalives, and the hosts share what is left (hosts
    // asked after that still get a moment, one that answers needs no more).
    constexpr qint64 kAnswerWithinMs = 19000, kMomentMs = 1000;
    const qint64 budgetMs =
        m_lost ? std::max(kMomentMs, kAnswerWithinMs - loss_found_within_ms()) : std::numeric_limits<qint64>::max();
    QElapsedTimer spent;
    spent.start();
    const QByteArray database = m_login.database.toUtf8(), user = m_login.user.toUtf8(),
                     password = m_login.password.toUtf8();
    Route found;
    found.cause = Cause::Unreachable;
    // The hosts that answered their last connect are asked together; those
    // that did not, together after them, only when none of the first took writes.
    for (std::vector<HostAsked> *round : {&answering, &silent}) {
        if (round->empty())
            continue;
        bool stopped = false;
        const qint64 roundMs = std::min(timeoutMs, std::max(kMomentMs, budgetMs - spent.elapsed()));
        const int chosen = askHosts(*round, database, user, password, roundMs, &stopped);
        if (stopped) {
            // Ending, the program says so; stopped by the clerk, so it says.
            found.cause = asked_to_stop() ? Cause::ConnectionLost : Cause::WaitStopped;
            found.words = QString::fromUtf8(asked_to_stop() ? kWorkStopped : kConnectStopped);
            return found;
        }
        // A host whose computer had not taken the connection when another
        // answered is asked after the others next time, as one that did not
        // answer within the timeout: a computer that is on takes it within
        // the moment the other's whole sign-in takes.
        for (const HostAsked &h : *round)
            noteAnswer(QString::fromUtf8(h.host + ':' + h.port), h.reached);
        if (chosen >= 0) {
            found.host = QString::fromUtf8(round->at(size_t(chosen)).host);
            found.port = round->at(size_t(chosen)).port.toInt();
            found.cause = Cause::Other;
            return found;
        }
        for (const HostAsked &h : *round) {
            if (h.answer == HostAnswer::ReadOnly)
                found.cause = Cause::ReadOnly;
            else if (found.words.isEmpty())
                found.words = h.words;
        }
    }
    return found;
}

namespace {

// Why a server connection could not be made, asked of libpq itself: the
// driver hands on only its words, and those are in the server's language;
// the SQLSTATE is not. Cause::Other when the second attempt got through:
// the first failure was passing. Each asking is a connect a stop ends.
Cause classifyConnectFailure(const QString &host, int port, const QString &database, const QString &user,
                             const QString &password, QString *words)
{
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port), d = database.toUtf8(), u = user.toUtf8(),
                     w = password.toUtf8();
    const qint64 timeoutMs = qint64(std::max(1, serverSetting("connect_timeout_s"))) * 1000;
    const auto stoppedHere = [words] {
        const bool ending = asked_to_stop();
        if (words)
            *words = QString::fromUtf8(ending ? kWorkStopped : kConnectStopped);
        return ending ? Cause::ConnectionLost : Cause::WaitStopped;
    };
    // As a ping: did a server answer at all, and does it take logins now?
    const char *keys[] = {"host", "port", "dbname", "user", password.isEmpty() ? nullptr : "password", nullptr};
    const char *values[] = {h.constData(), p.constData(), d.constData(), u.constData(),
                            password.isEmpty() ? nullptr : w.constData(), nullptr};
    bool stopped = false;
    PGconn *asked = connect_verbose(keys, values, timeoutMs, &stopped);
    const QString answered = asked ? QString::fromUtf8(PQerrorMessage(asked)) : QString();
    const auto askedCode = serverCoded().match(answered);
    const bool reached = asked && (PQstatus(asked) == CONNECTION_OK || askedCode.hasMatch() || PQconnectionNeedsPassword(asked)
                                   || PQconnectionUsedPassword(asked));
    if (asked)
        PQfinish(asked);
    if (stopped)
        return stoppedHere();
    if (!reached)
        return Cause::Unreachable;
    // Refused only with cannot_connect_now: a server starting up, recovering
    // after a crash or shutting down.
    if (askedCode.hasMatch() && askedCode.captured(1) == QLatin1String("57P03"))
        return Cause::ServerStarting;
    // Only a server that takes writes will do; one that answers but takes
    // none (a standby, a server still becoming the primary) is said so.
    const char *writeKeys[] = {"host", "port", "dbname", "user", "target_session_attrs",
                               password.isEmpty() ? nullptr : "password", nullptr};
    const char *writeValues[] = {h.constData(), p.constData(), d.constData(), u.constData(),
                                 "read-write", password.isEmpty() ? nullptr : w.constData(), nullptr};
    PGconn *pg = connect_verbose(writeKeys, writeValues, timeoutMs, &stopped);
    if (stopped) {
        PQfinish(pg);
        return stoppedHere();
    }
    const QString said = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    // "…failed: FATAL:  3D000: database … does not exist" (the severity in the
    // server's language); the last attempt's code decides.
    QString code, message;
    for (auto it = serverCoded().globalMatch(said); it.hasNext();) {
        const auto m = it.next();
        code = m.captured(1);
        message = m.captured(2).trimmed();
    }
    Cause cause = Cause::LoginRefused;
    if (PQstatus(pg) == CONNECTION_OK)
        cause = Cause::Other;
    else if (code == QLatin1String("57P03"))
        cause = Cause::ServerStarting; // it was ready for the ping, not yet (or no longer) for the login
    else if (code == QLatin1String("3D000"))
        cause = Cause::DatabaseMissing;
    else if (code == QLatin1String("42501"))
        cause = Cause::NoConnectRight;
    else if (code == QLatin1String("28P01"))
        cause = Cause::WrongPassword;
    else if (code == QLatin1String("28000"))
        cause = Cause::LoginRefused; // pg_hba refuses, or the role may not log in
    else if (PQconnectionNeedsPassword(pg))
        cause = Cause::NoPassword;
    else if (code.isEmpty() && PQconnectionUsedPassword(pg))
        cause = Cause::WrongPassword;
    if (words && cause != Cause::Other)
        *words = message.isEmpty() ? said : message;
    PQfinish(pg);
    return cause;
}

} // namespace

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
    // Keepalives find a connection whose server or network went away while
    // the desk waits for an answer, and the user timeout one that stopped
    // carrying what the desk sent (a COMMIT unacknowledged), instead of the
    // desk waiting on it until TCP gives up after many minutes.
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
    const Route to = route();
    if (to.host.isEmpty()) {
        // No host takes writes: one that answered read-only is said so, by
        // what the server said of its session.
        if (m_lost) {
            m_connectCause = to.cause == Cause::ReadOnly || to.cause == Cause::WaitStopped ? to.cause : Cause::Unreachable;
            throw Error(Cause::ConnectionLost, cannot, to.words);
        }
        throw Error(to.cause, cannot, to.words);
    }
    db.setHostName(to.host);
    db.setPort(to.port);
    if (!db.open())
        failedConnect(db);
    QSqlQuery session(db);
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const auto &[sql, values] = statements.at(i);
        if (m_connectFault == i + 1) {
            m_connectFault = 0;
            if (PGconn *pg = serverHandle(db))
                ::shutdown(PQsocket(pg), SHUT_RDWR);
        }
        bool ok;
        if (values.isEmpty()) {
            ok = session.exec(sql);
        } else {
            ok = session.prepare(sql);
            for (qsizetype v = 0; ok && v < values.size(); ++v)
                session.bindValue(int(v), values.at(v));
            ok = ok && session.exec();
        }
        if (ok)
            continue;
        const QSqlError why = session.lastError();
        PGconn *pg = serverHandle(db);
        // A zone the server does not know (invalid_parameter_value) leaves
        // it at its own; any other failure, a broken connection above all,
        // is no session to work on.
        if (sql.contains(QLatin1String("TimeZone")) && why.nativeErrorCode() == QLatin1String("22023") && pg
            && PQstatus(pg) == CONNECTION_OK)
            continue;
        session.finish();
        db.close();
        throw Error(m_lost ? Cause::ConnectionLost : Cause::Other, cannot, why.text());
    }
    // The server's timeline: a standby promoted to primary starts a new one,
    // so the desk knows it met another server than the one it wrote to.
    m_timeline = 0;
    if (session.exec(QStringLiteral("select case when pg_is_in_recovery() then null "
                                    "else substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8) end"))
        && session.next())
        m_timeline = session.value(0).toString().toInt(nullptr, 16);
    session.finish();
    m_backend = Backend::PostgreSQL;
    m_filePath.clear();
    m_depth = 0;
    m_lost = false;
}

void Connection::failedConnect(QSqlDatabase &db)
{
    const ServerLogin &login = m_login;
    const QString driverWords = db.lastError().text();
    const QString cannot = QStringLiteral("无法连接服务器：%1").arg(login.host);
    // Connecting again after a loss: the host answered a moment ago, so the
    // desk asks nothing more and the next action tries again.
    if (m_lost) {
        m_connectCause = Cause::ConnectionLost;
        throw Error(Cause::ConnectionLost, cannot, driverWords);
    }
    QString words;
    const Cause cause = classifyConnectFailure(db.hostName(), db.port(), login.database, login.user, login.password, &words);
    // The asking got through (a server that has just finished starting up):
    // so does the desk, with one more try.
    if (cause == Cause::Other && !asked_to_stop() && !Wait::currentStopped() && db.open())
        return;
    throw Error(cause == Cause::Other ? Cause::LoginRefused : cause, cannot, words.isEmpty() ? driverWords : words);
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
    if (!pg || PQstatus(pg) == CONNECTION_BAD) {
        m_lost = true;
        ++m_losses;
        m_cache->forgetStatements();
    }
    return m_lost;
}

void Connection::giveUp()
{
    if (m_backend != Backend::PostgreSQL || m_lost)
        return;
    const QSqlDatabase db = database();
    if (PGconn *pg = db.isValid() && db.isOpen() ? serverHandle(db) : nullptr)
        ::shutdown(PQsocket(pg), SHUT_RDWR);
    m_lost = true;
    ++m_losses;
    m_cache->forgetStatements();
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

} // namespace db
