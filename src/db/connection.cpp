#include "db/connection.h"

#include "common/textlimit.h"

#include "db/binding.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/sqlfunctions.h"
#include "db/statement.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include <QAtomicInteger>
#include <algorithm>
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

namespace db {

// What a reader may do: read the tables of one source until its deadline.
struct ReadGuard {
    QElapsedTimer clock;
    qint64 limitMs = 0;
    bool collecting = false;  // while `select * from source` is prepared: note what it reads
    QSet<QString> readable;   // lower-cased table names
};

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("trevanta-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

PGconn *serverHandle(const QSqlDatabase &db)
{
    QVariant v = db.driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

int reader_authorizer(void *data, int action, const char *object, const char *, const char *, const char *)
{
    auto *guard = static_cast<ReadGuard *>(data);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    case SQLITE_READ: {
        const QString table = QString::fromUtf8(object ? object : "").toLower();
        if (guard->collecting) {
            guard->readable.insert(table);
            return SQLITE_OK;
        }
        return guard->readable.contains(table) ? SQLITE_OK : SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

int reader_deadline(void *data)
{
    const auto *guard = static_cast<const ReadGuard *>(data);
    return guard->clock.elapsed() > guard->limitMs ? 1 : 0;
}

// How long a writer waits for another one's transaction on a shared file
// before its statement fails (and db::retrying runs it again).
constexpr int kSqliteBusyMs = 10000;

} // namespace

void run(QSqlQuery &q, const QString &statement, const QVariantList &params)
{
    const bool server = q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL;
    const QString sql = server ? dialect::server_sql(statement) : statement;
    // Without parameters the text runs as it is: servers cannot prepare
    // every statement (DDL), and there is nothing to bind.
    if (params.isEmpty()) {
        if (!q.exec(sql))
            throw Error(QStringLiteral("SQL 语句执行失败。"), q.lastError());
        return;
    }
    if (!q.prepare(sql))
        throw Error(QStringLiteral("SQL 语句错误。"), q.lastError());
    const bool stored = stores_values(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, bound_value(params.at(i), server, stored));
    if (!q.exec())
        throw Error(QStringLiteral("SQL 语句执行失败。"), q.lastError());
}

bool stores_values(const QString &sql)
{
    const QStringView s = QStringView(sql).trimmed();
    return s.startsWith(QLatin1String("insert"), Qt::CaseInsensitive)
           || s.startsWith(QLatin1String("update"), Qt::CaseInsensitive);
}

QVariant bound_value(const QVariant &v, bool server, bool stored)
{
    QVariant out = to_db_value(v);
    if (out.typeId() != QMetaType::QString)
        return out;
    QString text = out.toString();
    if (stored && common::has_unstorable(text)) {
        text = common::storable_text(text);
        out = text;
    }
    if (server) {
        if (!text.contains(QChar(u'\0')))
            return out;
        return QString(text.replace(QChar(u'\0'), QChar(0xFFFD)));
    }
    if (!text.isEmpty() && (text.front() == QChar(0xFEFF) || text.front() == QChar(0xFFFE)))
        return QString(QChar(0xFEFF) + text);
    return out;
}

QVariant to_db_value(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

QMap<QString, QString> parse_connection_string(const QString &s)
{
    QMap<QString, QString> out;
    const QStringList parts = s.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        out.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    return out;
}

Connection::Connection() : m_name(nextConnectionName()), m_cache(std::make_unique<StatementCache>()) {}

Connection::~Connection()
{
    if (isOpen()) {
        try {
            close();
        } catch (...) {
        }
    }
    m_cache.reset();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

const TableInfo &Connection::tableInfo(const QString &table)
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    return m_cache->table(database(), m_backend == Backend::SQLite, table);
}

bool Connection::isOpen() const
{
    // A server connection stays open until close(): one the driver or the
    // server has dropped is lost, and the next statement connects again.
    if (m_backend == Backend::PostgreSQL)
        return true;
    return m_backend != Backend::None && database().isOpen();
}

void Connection::fail(const QString &what) const
{
    throw Error(what, database().lastError().text());
}

void Connection::open(const QString &connectionString, const QString &osFamily)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));

    const QString trimmed = connectionString.trimmed();
    if (trimmed.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl url(trimmed);
        openServer(url.host(), url.port(5432), url.path(QUrl::FullyDecoded).mid(1), url.userName(QUrl::FullyDecoded),
                   url.password(QUrl::FullyDecoded));
        return;
    }

    const auto parts = parse_connection_string(trimmed);
    const QString user = parts.value(QStringLiteral("uid"));
    const QString password = parts.value(QStringLiteral("pwd"));
    if (parts.contains(QStringLiteral("dsn"))) {
        const QString dsn = parts.value(QStringLiteral("dsn"));
        const auto record = platform::read_data_source(dsn, osFamily);
        if (!record)
            throw Error(QStringLiteral("数据源“%1”不存在。").arg(dsn));
        if (record->isAccess()) {
            if (record->dbq.isEmpty())
                throw Error(QStringLiteral("数据源“%1”没有指定数据库文件。").arg(dsn));
            openSqlite(record->dbq, FileMode::ReadWrite);
            return;
        }
        if (record->isServer()) {
            // The record names the server, the database and the login; the
            // password is a setting of this user ([passwords] NAME= in
            // trevanta.conf), or libpq's own PGPASSWORD / ~/.pgpass when unset.
            openServer(record->server, record->port > 0 ? record->port : 5432, record->database,
                       record->uid.isEmpty() ? user : record->uid,
                       platform::config_value(QStringLiteral("passwords/") + dsn));
            return;
        }
        throw Error(QStringLiteral("数据源“%1”的驱动程序无法识别。").arg(dsn));
    }
    if (parts.contains(QStringLiteral("server"))) {
        bool ok = false;
        int port = parts.value(QStringLiteral("port")).toInt(&ok);
        openServer(parts.value(QStringLiteral("server")), ok && port > 0 ? port : 5432,
                   parts.value(QStringLiteral("database")), user, password);
        return;
    }
    throw Error(QStringLiteral("连接字符串无法识别。"));
}

void Connection::openFile(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    openSqlite(path, FileMode::ReadWrite);
}

void Connection::openFileReadOnly(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    openSqlite(path, FileMode::ReadOnly);
}

void Connection::openFileToInspect(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    openSqlite(path, FileMode::Inspect);
}

void Connection::openReader(const Connection &source, int timeoutMs)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    if (!source.isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    auto guard = std::make_unique<ReadGuard>();
    guard->limitMs = timeoutMs;
    guard->clock.start();
    if (source.backend() == Backend::SQLite) {
        openSqlite(source.filePath(), FileMode::ReadOnly);
        sqlite3 *h = sqliteHandle(database());
        // Checked every few thousand steps of the engine: a query past the deadline stops.
        sqlite3_progress_handler(h, 4000, reader_deadline, guard.get());
        m_guard = std::move(guard);
        return;
    }
    m_readerTimeoutMs = std::max(timeoutMs, 1);
    try {
        openServer(source.m_login.host, source.m_login.port, source.m_login.database, source.m_login.user,
                   source.m_login.password);
    } catch (...) {
        m_readerTimeoutMs = 0;
        throw;
    }
    m_guard = std::move(guard);
}

Connection::Place Connection::place() const
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    if (m_backend == Backend::SQLite)
        return {.backend = m_backend, .file = m_filePath};
    return {.backend = m_backend,
            .file = {},
            .host = m_login.host,
            .port = m_login.port,
            .database = m_login.database,
            .user = m_login.user,
            .password = m_login.password,
            .saveMarks = m_saveMarks};
}

void Connection::openAt(const Place &place)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    switch (place.backend) {
    case Backend::SQLite:
        openSqlite(place.file, FileMode::ReadWrite);
        return;
    case Backend::PostgreSQL:
        openServer(place.host, place.port, place.database, place.user, place.password);
        m_saveMarks = place.saveMarks;
        return;
    case Backend::None:
        break;
    }
    throw Error(QString::fromUtf8(kClosedObject));
}

void Connection::limitReadsTo(const QString &source)
{
    if (!isOpen() || !m_guard)
        throw Error(QStringLiteral("只读连接没有打开。"));
    if (m_backend != Backend::SQLite)
        return;
    sqlite3 *h = sqliteHandle(database());
    m_guard->readable.clear();
    m_guard->collecting = true;
    sqlite3_set_authorizer(h, reader_authorizer, m_guard.get());
    QSqlQuery probe(database());
    const bool known = probe.prepare(QStringLiteral("select * from \"%1\"").arg(QString(source).replace(u'"', QLatin1String("\"\""))));
    const QString why = known ? QString() : probe.lastError().text();
    probe.finish();
    m_guard->collecting = false;
    if (!known)
        throw Error(QStringLiteral("无法读取“%1”。").arg(source), why);
}

void Connection::createFile(const QString &path)
{
    if (isOpen())
        throw Error(QString::fromUtf8(kOpenObject));
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("文件已存在：%1").arg(path));
    openSqlite(path, FileMode::Create);
    platform::make_owner_only(path);
}

void Connection::openSqlite(const QString &path, FileMode mode)
{
    // The URI form with mode=rw refuses a missing file instead of creating an empty one.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (mode != FileMode::Create && !QFileInfo(absolute).isFile())
        throw Error(QStringLiteral("数据库文件不存在：%1").arg(absolute));
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    const bool readOnly = mode == FileMode::ReadOnly || mode == FileMode::Inspect;
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1%2")
                             .arg(kSqliteBusyMs)
                             .arg(readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    // Even a read-only open makes the -wal and -shm files of a WAL file. A
    // file that has neither, so that no one has it open in WAL mode, is read
    // as it lies (immutable) and nothing appears beside it.
    const bool asItLies = mode == FileMode::Inspect && !QFileInfo::exists(absolute + QStringLiteral("-wal"))
                          && !QFileInfo::exists(absolute + QStringLiteral("-shm"));
    const char *uriMode = mode == FileMode::Create ? "?mode=rwc"
                          : asItLies               ? "?mode=ro&immutable=1"
                          : readOnly               ? "?mode=ro"
                                                   : "?mode=rw";
    db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
                       + QLatin1String(uriMode));
    if (!db.open())
        throw Error(QStringLiteral("无法打开数据库文件：%1").arg(absolute), db.lastError());
    sqlite3 *h = sqliteHandle(db);
    if (!h) {
        db.close();
        throw Error(QStringLiteral("无法打开数据库文件：%1").arg(absolute));
    }
    // A file that is not a database fails here rather than at the first query.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        const QSqlError why = probe.lastError();
        probe.finish();
        db.close();
        throw Error(QStringLiteral("无法打开数据库文件：%1").arg(absolute), why);
    }
    probe.finish();
    if (readOnly) {
        // A second guard beside the open flags: even a statement the driver
        // would run through another path cannot write.
        probe.exec(QStringLiteral("pragma query_only=1"));
    } else {
        // Readers never block the writer and writers queue on the busy timeout
        // instead of failing; a file that cannot switch (read-only) keeps its journal.
        probe.exec(QStringLiteral("pragma journal_mode=wal"));
    }
    probe.finish();
    register_sql_functions(h);
    m_backend = Backend::SQLite;
    m_filePath = absolute;
    m_depth = 0;
}

namespace {

// A [server] setting in whole numbers; `fallback` when unset or not a number.
int serverSetting(const char *key, int fallback)
{
    bool ok = false;
    const int v = platform::config_value(QStringLiteral("server/") + QLatin1String(key)).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : fallback;
}

// Connects as PQconnectdbParams does, with the server's error code in the
// words (verbose errors must be asked for before the first answer comes).
PGconn *connectVerbose(const char *const *keys, const char *const *values, int timeoutS)
{
    PGconn *pg = PQconnectStartParams(keys, values, 0);
    if (!pg || PQstatus(pg) == CONNECTION_BAD)
        return pg;
    PQsetErrorVerbosity(pg, PQERRORS_VERBOSE);
    QElapsedTimer clock;
    clock.start();
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        const qint64 left = qint64(timeoutS) * 1000 - clock.elapsed();
        if (left <= 0)
            break;
        pollfd fd{PQsocket(pg), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (fd.fd < 0 || ::poll(&fd, 1, int(left)) < 0)
            break;
        state = PQconnectPoll(pg);
    }
    return pg;
}

// Why a server connection could not be made, asked of libpq itself: the
// driver hands on only its words, and those are in the server's language;
// the SQLSTATE is not. Cause::Other when the second attempt got through:
// the first failure was passing.
Cause classifyConnectFailure(const QString &host, int port, const QString &database, const QString &user,
                             const QString &password, QString *words)
{
    const QByteArray h = host.toUtf8(), p = QByteArray::number(port), d = database.toUtf8(), u = user.toUtf8(),
                     w = password.toUtf8(), timeout = QByteArray::number(serverSetting("connect_timeout_s", 10));
    const char *keys[] = {"host", "port", "dbname", "user", "connect_timeout", password.isEmpty() ? nullptr : "password", nullptr};
    const char *values[] = {h.constData(), p.constData(), d.constData(), u.constData(), timeout.constData(),
                            password.isEmpty() ? nullptr : w.constData(), nullptr};
    const PGPing ping = PQpingParams(keys, values, 0);
    if (ping == PQPING_NO_RESPONSE)
        return Cause::Unreachable;
    // libpq rejects a ping only with cannot_connect_now: a server starting
    // up, recovering after a crash or shutting down.
    if (ping == PQPING_REJECT)
        return Cause::ServerStarting;
    PGconn *pg = connectVerbose(keys, values, serverSetting("connect_timeout_s", 10));
    const QString said = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    // "…failed: FATAL:  3D000: database … does not exist" (the severity in the
    // server's language); the last attempt's code decides.
    static const QRegularExpression coded(QStringLiteral(":\\s+([0-9][0-9A-Z]{4}):\\s*([^\\n]*)"));
    QString code, message;
    for (auto it = coded.globalMatch(said); it.hasNext();) {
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
    // The account set's own functions come before the built-in ones (its now()
    // gives text, as stored moments are), and its moments are the desk's local
    // time. A desk never waits on another desk's lock, nor holds its own in an
    // idle transaction, for longer than the [server] settings say.
    QList<std::pair<QString, QVariantList>> statements{
        {QStringLiteral("set search_path to public, pg_catalog"), {}},
        {QStringLiteral("set client_min_messages to warning"), {}},
        {QStringLiteral("set lock_timeout = %1").arg(serverSetting("lock_timeout_ms", 10000)), {}},
        {QStringLiteral("set idle_in_transaction_session_timeout = %1").arg(serverSetting("idle_in_transaction_ms", 120000)),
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
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!db.isValid())
        throw Error(QStringLiteral("服务器数据库驱动程序不可用。"));
    const ServerLogin &login = m_login;
    m_session = newSessionName();
    db.setHostName(login.host);
    db.setPort(login.port);
    db.setDatabaseName(login.database);
    db.setUserName(login.user);
    db.setPassword(login.password);
    // Keepalives find a connection whose server or network went away while
    // the desk waits for an answer, and the user timeout one that stopped
    // carrying what the desk sent (a COMMIT unacknowledged), instead of the
    // desk waiting on it until TCP gives up after many minutes.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;"
                                        "keepalives_interval=%3;keepalives_count=%4;tcp_user_timeout=%5;"
                                        "application_name=%6")
                             .arg(serverSetting("connect_timeout_s", 10))
                             .arg(serverSetting("keepalives_idle_s", 30))
                             .arg(serverSetting("keepalives_interval_s", 10))
                             .arg(serverSetting("keepalives_count", 3))
                             .arg(serverSetting("tcp_user_timeout_ms", 30000))
                             .arg(m_session));
    if (!db.open())
        failedConnect(db);
    m_lockTimeoutMs = serverSetting("lock_timeout_ms", 10000);
    const auto statements = sessionStatements();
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
        throw Error(m_lost ? Cause::ConnectionLost : Cause::Other, QStringLiteral("无法连接服务器：%1").arg(login.host),
                    why.text());
    }
    session.finish();
    m_backend = Backend::PostgreSQL;
    m_filePath.clear();
    m_depth = 0;
    m_markDepth = 0;
    m_lost = false;
}

void Connection::failedConnect(QSqlDatabase &db)
{
    const ServerLogin &login = m_login;
    const QString driverWords = db.lastError().text();
    // Connecting again after a loss: the desk waits for no second and third try.
    if (m_lost)
        throw Error(Cause::ConnectionLost, QStringLiteral("无法连接服务器：%1").arg(login.host), driverWords);
    QString words;
    const Cause cause = classifyConnectFailure(login.host, login.port, login.database, login.user, login.password, &words);
    // The asking got through (a server that has just finished starting up):
    // so does the desk, with one more try.
    if (cause == Cause::Other && db.open())
        return;
    throw Error(cause == Cause::Other ? Cause::LoginRefused : cause, QStringLiteral("无法连接服务器：%1").arg(login.host),
                words.isEmpty() ? driverWords : words);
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
    // A server that ended the session sent its reason and closed the socket:
    // the connection looks good until the close has been read too.
    if (pg && PQstatus(pg) != CONNECTION_BAD)
        PQconsumeInput(pg);
    // A connection the driver closed, or has none of, is as lost.
    if (!pg || PQstatus(pg) == CONNECTION_BAD) {
        m_lost = true;
        ++m_losses;
        m_cache->forgetStatements();
    }
    return m_lost;
}

// The broken connection goes with its driver, so that the statements still
// prepared on it are dropped without a word to any server; a fresh name
// takes the new one.
void Connection::dropServerConnection()
{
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
    if (m_depth > 0) {
        if (why)
            *why = QString::fromUtf8(kConnectionLost);
        return false;
    }
    dropServerConnection();
    try {
        connectServer();
    } catch (const Error &e) {
        m_backend = Backend::PostgreSQL; // still this server's connection: the next action tries again
        m_lost = true;
        if (why)
            *why = e.detail().isEmpty() ? e.text() : e.detail();
        return false;
    }
    return true;
}

QString Connection::saveMarkToWrite() const
{
    return m_depth > 0 && m_markDepth == 0 ? m_mark : QString();
}

QString Connection::saveMarkInsert()
{
    return QStringLiteral("insert into 保存标记 (标记码, 保存时间) values (?, ?)");
}

QVariantList Connection::saveMarkValues() const
{
    return {m_mark, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
}

namespace {

// One statement on a plain libpq session: the first value of its first row,
// or an invalid QVariant when it failed.
QVariant askServer(PGconn *pg, const char *sql, const QByteArray &value)
{
    const char *values[] = {value.constData()};
    PGresult *r = PQexecParams(pg, sql, 1, nullptr, values, nullptr, nullptr, 0);
    QVariant out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return out;
}

} // namespace

Connection::CommitFate Connection::lostCommitFate(const Error &lostCommit, int boundMs) const
{
    const QString mark = lostCommit.saveMark();
    const QByteArray session = lostCommit.serverSession().toUtf8();
    if (mark.isEmpty())
        return CommitFate::Unknown;
    const QByteArray h = m_login.host.toUtf8(), p = QByteArray::number(m_login.port), d = m_login.database.toUtf8(),
                     u = m_login.user.toUtf8(), w = m_login.password.toUtf8(), m = mark.toUtf8(),
                     userTimeout = QByteArray::number(serverSetting("tcp_user_timeout_ms", 30000));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = boundMs - clock.elapsed();
        const QByteArray timeout = QByteArray::number(std::clamp<qint64>((left + 999) / 1000, 1,
                                                                         serverSetting("connect_timeout_s", 10)));
        const bool password = !m_login.password.isEmpty();
        const char *keys[] = {"host", "port", "dbname", "user", "connect_timeout", "tcp_user_timeout", "application_name",
                              password ? "password" : nullptr, nullptr};
        const char *values[] = {h.constData(), p.constData(), d.constData(), u.constData(), timeout.constData(),
                                userTimeout.constData(), "trevanta-lookup", password ? w.constData() : nullptr, nullptr};
        PGconn *pg = PQconnectdbParams(keys, values, 0);
        if (pg && PQstatus(pg) == CONNECTION_OK) {
            // The old session may still hold the transaction (the COMMIT
            // never reached it) or be at its COMMIT: once it has ended, the
            // mark is there exactly when the save's rows are.
            askServer(pg, "select count(pg_terminate_backend(pid)) from pg_stat_activity where application_name = $1",
                      session);
            while (clock.elapsed() < boundMs) {
                const QVariant still = askServer(pg, "select count(*) from pg_stat_activity where application_name = $1",
                                                 session);
                if (!still.isValid())
                    break; // the server went away again
                if (still.toInt() == 0) {
                    const QVariant found = askServer(pg, "select count(*) from 保存标记 where 标记码 = $1", m);
                    if (!found.isValid())
                        break;
                    PQfinish(pg);
                    return found.toInt() > 0 ? CommitFate::Committed : CommitFate::RolledBack;
                }
                QThread::msleep(50);
            }
        }
        if (pg)
            PQfinish(pg);
        if (clock.elapsed() >= boundMs)
            return CommitFate::Unknown;
        // A server that is restarting: asked again in a moment.
        QThread::msleep(std::min<qint64>(500, std::max<qint64>(0, boundMs - clock.elapsed())));
    }
}

void Connection::close()
{
    if (m_backend == Backend::PostgreSQL)
        noteFailure(); // a server that has gone: nothing is said to it
    if (m_lost) {
        dropServerConnection();
        m_guard.reset();
        m_backend = Backend::None;
        m_depth = 0;
        m_lost = false;
        m_saveMarks = false;
        return;
    }
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    QSqlDatabase db = database();
    if (m_depth > 0) {
        // An unfinished transaction never commits by closing.
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    m_cache->clear();
    db.close();
    m_guard.reset(); // after the close: the handle's hooks point at it
    m_backend = Backend::None;
    m_filePath.clear();
    m_depth = 0;
    m_saveMarks = false;
}

namespace {

// One value in COPY's text format: \N for null, the escapes of backslash,
// tab, newline and carriage return, numbers at full precision.
void append_copy_value(QByteArray &out, const QVariant &v)
{
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
        out += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        out += QByteArray::number(v.toLongLong());
        return;
    default:
        break;
    }
    const QByteArray text = to_db_value(v).toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

QString server_error(PGconn *pg)
{
    return QString::fromUtf8(PQerrorMessage(pg)).trimmed();
}

} // namespace

qsizetype Connection::copyIn(const QString &table, const QStringList &columns,
                             const std::function<bool(QVariantList &)> &next)
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    PGconn *pg = m_backend == Backend::PostgreSQL ? serverHandle(database()) : nullptr;
    if (!pg)
        throw Error(QStringLiteral("只有服务器帐套能成批写入。"));
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(',')));
    PGresult *started = PQexec(pg, sql.toUtf8().constData());
    const bool ready = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!ready)
        throw Error(QStringLiteral("无法写入表 %1。").arg(table), server_error(pg));
    QByteArray chunk;
    QVariantList row;
    qsizetype rows = 0;
    QString failure;
    const auto send = [&] {
        if (!chunk.isEmpty() && PQputCopyData(pg, chunk.constData(), int(chunk.size())) != 1)
            failure = server_error(pg);
        chunk.clear();
    };
    try {
        while (failure.isEmpty()) {
            row.clear();
            if (!next(row))
                break;
            for (qsizetype i = 0; i < row.size(); ++i) {
                if (i)
                    chunk += '\t';
                append_copy_value(chunk, row.at(i));
            }
            chunk += '\n';
            ++rows;
            if (chunk.size() > (1 << 20))
                send();
        }
        send();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Ending with an error message makes the server refuse the whole COPY.
    PQputCopyEnd(pg, failure.isEmpty() ? nullptr : "aborted");
    bool ok = failure.isEmpty();
    while (PGresult *r = PQgetResult(pg)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            ok = false;
            if (failure.isEmpty())
                failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        }
        PQclear(r);
    }
    if (!ok)
        throw Error(QStringLiteral("无法写入表 %1。").arg(table), failure);
    return rows;
}

void Connection::begin()
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    QString sql;
    if (m_depth == 0)
        sql = m_backend == Backend::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    else
        sql = QStringLiteral("SAVEPOINT sp%1").arg(m_depth);
    Statement q(*this, sql);
    if (!q.exec())
        throw q.failure(QStringLiteral("无法开始事务。"));
    if (m_depth == 0) {
        m_lockWaitedMs = 0;
        m_markDepth = 0;
        // Readers write nothing: their transactions need no mark.
        m_mark.clear();
        if (m_saveMarks && m_readerTimeoutMs == 0) {
            quint32 words[4];
            QRandomGenerator::system()->fillRange(words);
            for (quint32 w : words)
                m_mark += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
        }
    }
    ++m_depth;
}

void Connection::commit()
{
    if (m_depth == 0)
        throw Error(QStringLiteral("没有活动的事务。"));
    if (m_lost)
        throw Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost));
    QString mark;
    if (m_depth == 1 && m_backend == Backend::PostgreSQL) {
        // The server answers COMMIT of a transaction that had a failed
        // statement with a silent rollback: that must never read as saved.
        PGconn *pg = serverHandle(database());
        if (pg && PQtransactionStatus(pg) == PQTRANS_INERROR) {
            rollback();
            throw Error(QStringLiteral("无法提交事务。"), QStringLiteral("事务中有语句失败，已全部回滚。"));
        }
        // Should the answer to COMMIT never come, the mark tells what became
        // of this transaction: it is stored exactly when the rest is. A
        // transaction that wrote nothing writes no mark either.
        if (!m_mark.isEmpty() && m_markDepth == 0) {
            execute(QStringLiteral("insert into 保存标记 (标记码, 保存时间) select ?, ? where txid_current_if_assigned() is not null"),
                    saveMarkValues());
            m_markDepth = 1;
        }
        mark = m_mark;
        if (m_commitFault == CommitFault::LoseRequest && pg)
            ::shutdown(PQsocket(pg), SHUT_RDWR);
    }
    const QString sql = m_depth == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_depth - 1);
    Statement q(*this, sql);
    bool ok = q.exec();
    if (ok && m_depth == 1 && m_commitFault == CommitFault::LoseReply) {
        if (PGconn *pg = serverHandle(database()))
            ::shutdown(PQsocket(pg), SHUT_RDWR);
        ok = false;
        m_lost = true;
        ++m_losses;
        m_cache->forgetStatements();
    }
    if (m_depth == 1)
        m_commitFault = CommitFault::None;
    if (!ok) {
        if (m_depth == 1 && noteFailure())
            throw Error(Cause::CommitUnknown, QString::fromUtf8(kConnectionLost), q.errorText()).withCommit(mark, m_session);
        throw Error(QStringLiteral("无法提交事务。"), q.lastError());
    }
    // A released savepoint's work, the mark with it, belongs to the level above.
    if (m_markDepth >= m_depth)
        m_markDepth = m_depth - 1;
    --m_depth;
}

void Connection::rollback()
{
    if (m_depth == 0)
        throw Error(QStringLiteral("没有活动的事务。"));
    if (m_busy)
        throw Error(QString::fromUtf8(kConnectionBusy));
    // The work rolled back takes its mark with it.
    if (m_markDepth >= m_depth)
        m_markDepth = 0;
    if (m_lost) {
        // The server has ended the transaction with the connection. The
        // next statement, or the caller that tells the loss, connects again
        // (after a lost COMMIT only once the save has been looked up).
        --m_depth;
        return;
    }
    QSqlQuery q(database());
    bool ok;
    const auto send = [&] {
        if (m_depth == 1) {
            ok = q.exec(QStringLiteral("ROLLBACK"));
        } else {
            const QString sp = QStringLiteral("sp%1").arg(m_depth - 1);
            ok = q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp)
                 && q.exec(QStringLiteral("RELEASE SAVEPOINT ") + sp);
        }
    };
    if (m_backend == Backend::PostgreSQL)
        run_waiting_on(*this, send);
    else
        send();
    --m_depth;
    if (!ok) {
        q.finish();
        if (noteFailure())
            return;
        throw Error(QStringLiteral("无法回滚事务。"), q.lastError());
    }
}

int Connection::execute(const QString &sql, const QVariantList &params)
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    Statement q(*this, sql);
    q.run(params);
    return q.query().numRowsAffected();
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params)
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    Statement q(*this, sql);
    q.run(params);
    if (!q.query().next())
        return {};
    return q.query().value(0);
}

void Connection::executeScript(const QString &script)
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    if (m_backend != Backend::SQLite) {
        for (const QString &statement : dialect::split_statements(script))
            execute(statement);
        return;
    }
    sqlite3 *h = sqliteHandle(database());
    char *err = nullptr;
    const QByteArray utf8 = script.toUtf8();
    const int rc = sqlite3_exec(h, utf8.constData(), nullptr, nullptr, &err);
    m_cache->clear(); // the script may have changed the tables whose facts were read
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        throw Error(QStringLiteral("SQL 脚本执行失败。"), why);
    }
}

namespace {

WaitRunner &waitRunner()
{
    static WaitRunner runner;
    return runner;
}

} // namespace

void set_wait_runner(WaitRunner runner)
{
    waitRunner() = std::move(runner);
}

void run_waiting(const std::function<void()> &blocking)
{
    if (const WaitRunner &runner = waitRunner())
        runner(blocking);
    else
        blocking();
}

void run_waiting_on(Connection &conn, const std::function<void()> &step)
{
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
