// The connection every engine uses: opening by connection string, statements
// with bound parameters, nested transactions. Files open in file_engine.cpp,
// servers in server_engine.cpp.
#include "db/connection_parts.h"

#include "common/textlimit.h"

#include "db/binding.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/fileguard/filehold.h"
#include "db/sqlfunctions.h"
#include "db/lists/queryrows.h"
#include "db/session/standby.h"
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
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, bound_value(params.at(i), server));
    if (!q.exec())
        throw Error(QStringLiteral("SQL 语句执行失败。"), q.lastError());
}

QVariant bound_value(const QVariant &v, bool server)
{
    QVariant out = to_db_value(v);
    if (out.typeId() != QMetaType::QString)
        return out;
    QString text = out.toString();
    if (common::has_unstorable(text)) {
        text = common::storable_text(text);
        out = text;
    }
    if (!server && !text.isEmpty() && text.front() == QChar(0xFEFF))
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
    forget_file_lock_wait(*this);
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
    if (m_backend != Backend::PostgreSQL || m_cache->knows(table))
        return m_cache->table(database(), m_backend == Backend::SQLite, table);
    noteHandedOver(); // the facts are asked of the server
    if (m_lost)
        return m_cache->table(database(), false, table);
    // By the driver's own statements, which say nothing of a failure: they wait as a statement
    // waits, so the program's end gives their session up, and a session lost meanwhile leaves no
    // fact behind (its loss forgets the session's facts).
    throw_if_stopping(*this);
    const TableInfo *info = nullptr;
    run_waiting_on(*this, [&] { info = &m_cache->table(database(), false, table); });
    throw_if_stopping(*this);
    if (noteFailure())
        throw Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost));
    return *info;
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
        forgetHeld();
        return;
    }
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    QSqlDatabase db = database();
    if (m_depth > 0 && !m_beginHeld) {
        // An unfinished transaction never commits by closing.
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
    forgetHeld();
    m_cache->clear();
    m_serverStatements.clear();
    sqlite3 *h = m_backend == Backend::SQLite ? sqliteHandle(db) : nullptr;
    // A set taken over keeps its log as it lies: nothing may end it here.
    const bool takenOver = h && keep_files_if_taken_over(*this, h);
    const bool readOnly = h && !takenOver && sqlite3_db_readonly(h, "main") == 1;
    db.close();
    if (m_backend == Backend::SQLite) {
        endFileWrite();
        give_hold_back(*this);
    }
    if (readOnly)
        leave_nothing_beside(m_filePath);
    m_guard.reset(); // after the close: the handle's hooks point at it
    m_backend = Backend::None;
    m_filePath.clear();
    m_depth = 0;
    m_saveMarks = false;
}

void Connection::begin()
{
    if (!isOpen())
        throw Error(QString::fromUtf8(kClosedObject));
    // A set another computer took over while this program was paused is
    // not written to again.
    if (m_depth == 0 && m_backend == Backend::SQLite && !m_guard)
        check_hold(*this);
    // A server's BEGIN waits for the transaction's first statement and goes
    // with it. A connection the server has closed meanwhile is known as lost
    // now (its close is read without a round trip), so BEGIN connects again
    // first, as any statement outside a transaction does.
    if (m_depth == 0 && m_backend == Backend::PostgreSQL && !noteFailure()) {
        m_beginHeld = true;
    } else {
        QString sql;
        if (m_depth == 0)
            sql = m_backend == Backend::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
        else
            sql = QStringLiteral("SAVEPOINT sp%1").arg(m_depth);
        Statement q(*this, sql);
        if (!q.exec())
            throw q.failure(QStringLiteral("无法开始事务。"));
    }
    if (m_depth == 0) {
        m_lockWaitedMs = 0;
        m_saveDocument.clear();
        // Readers write nothing: their transactions need no mark. An
        // account-set file marks its saves as a server does; only a
        // transaction that changed a row writes its mark (at COMMIT).
        m_mark.clear();
        m_runRow.clear();
        FileLockWait *file = m_backend == Backend::SQLite && !m_guard ? file_lock_wait(*this) : nullptr;
        if (file) {
            file->changesAtBegin = sqlite3_total_changes64(sqliteHandle(database()));
            file->writing = true;
        }
        if ((m_saveMarks && m_readerTimeoutMs == 0) || (file && tableInfo(QStringLiteral("保存标记")).exists)) {
            m_mark = m_presetMark;
            m_runRow = m_presetRunRow;
        }
        m_presetMark.clear();
        m_presetRunRow.clear();
    }
    ++m_depth;
}

bool Connection::marksSaves()
{
    if (!isOpen() || m_readerTimeoutMs > 0 || m_guard)
        return false;
    if (m_backend == Backend::PostgreSQL)
        return m_saveMarks;
    return file_lock_wait(*this) && tableInfo(QStringLiteral("保存标记")).exists;
}

namespace {

// An account-set file's outermost transaction that changed a row writes its
// mark before COMMIT, in the same transaction.
void writeFileSaveMark(Connection &conn, const QString &document, const QString &runRow)
{
    const FileLockWait *file = file_lock_wait(conn);
    if (!file || sqlite3_total_changes64(sqliteHandle(conn.database())) == file->changesAtBegin)
        return;
    Statement mark(conn, QStringLiteral("insert into 保存标记 (标记码, 保存时间) "
                                        "values (?, strftime('%Y-%m-%d %H:%M:%S', 'now'))"));
    mark.run({QString(conn.saveMark() + QLatin1Char('/') + document)});
    if (runRow.isEmpty())
        return;
    Statement run(conn, QStringLiteral("insert into 保存标记 (标记码, 保存时间) "
                                       "select ?, strftime('%Y-%m-%d %H:%M:%S', 'now') "
                                       "where not exists (select 1 from 保存标记 where 标记码 = ?)"));
    run.run({runRow, runRow});
}

} // namespace

void Connection::commit()
{
    if (m_depth == 0)
        throw Error(QStringLiteral("没有活动的事务。"));
    if (m_lost)
        throw Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost));
    if (m_depth == 1 && m_backend == Backend::PostgreSQL) {
        commitOnServer();
        return;
    }
    // Taken over by another computer since its BEGIN: told so, not as a failed COMMIT.
    if (m_depth == 1 && !m_guard)
        check_hold(*this);
    if (m_depth == 1 && !m_mark.isEmpty())
        writeFileSaveMark(*this, m_saveDocument, m_runRow);
    const QString sql = m_depth == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT sp%1").arg(m_depth - 1);
    Statement q(*this, sql);
    if (!q.exec())
        throw Error(QStringLiteral("无法提交事务。"), q.lastError());
    if (--m_depth == 0)
        endFileWrite();
}

namespace {

// Statements that cannot go together (the driver still reads a result, or a
// value is of a kind only the driver binds), one after another, stopping at
// the first that fails: its index and error; -1 when all ran.
int send_in_turn(Connection &conn, const QList<Together> &batch, QSqlError &failure)
{
    for (int i = 0; i < int(batch.size()); ++i) {
        Statement q(conn, batch.at(i).sql);
        if (!q.exec(batch.at(i).params)) {
            failure = q.lastError();
            return i;
        }
    }
    return -1;
}

} // namespace

void Connection::commitOnServer()
{
    PGconn *pg = serverHandle(database());
    // The server answers COMMIT of a transaction that had a failed statement
    // with a silent rollback: that must never read as saved.
    if (pg && PQtransactionStatus(pg) == PQTRANS_INERROR) {
        rollback();
        throw Error(QStringLiteral("无法提交事务。"), QStringLiteral("事务中有语句失败，已全部回滚。"));
    }
    if (m_beginHeld && m_held.isEmpty()) {
        // Nothing was sent: there is nothing to commit.
        forgetHeld();
        m_commitFault = CommitFault::None;
        --m_depth;
        return;
    }
    // What is held back, the mark and COMMIT go together. Should the answer
    // never come, the mark tells what became of this transaction: it is
    // stored exactly when the rest is. A transaction that wrote nothing
    // writes no mark either.
    QList<Together> batch = heldBack();
    if (!m_mark.isEmpty())
        batch << Together{QStringLiteral("insert into 保存标记 (标记码, 保存时间) select ?, "
                                         "to_char(current_timestamp at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS') "
                                         "where txid_current_if_assigned() is not null"),
                          {QString(m_mark + QLatin1Char('/') + m_saveDocument)}};
    if (!m_mark.isEmpty() && !m_runRow.isEmpty())
        batch << Together{QStringLiteral("insert into 保存标记 (标记码, 保存时间) select ?, "
                                         "to_char(current_timestamp at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS') "
                                         "where txid_current_if_assigned() is not null "
                                         "and not exists (select 1 from 保存标记 where 标记码 = ?)"),
                          {m_runRow, m_runRow}};
    batch << Together{QStringLiteral("COMMIT")};
    const int commitAt = int(batch.size()) - 1;
    const QString mark = m_mark;
    forgetHeld();
    if (m_commitFault == CommitFault::LoseRequest && pg)
        ::shutdown(PQsocket(pg), SHUT_RDWR);
    bool ok = true;
    bool together = false;
    bool escaped = false;
    int failedAt = -1;
    QSqlError failure;
    {
        // Ends with the answer, before a lost connection may close its socket.
        const StandbyWatch standby(pg);
        if (const std::optional<TogetherAnswer> answer = send_together(*this, batch)) {
            together = true;
            ok = answer->ok;
            failedAt = answer->failedAt;
            failure = answer->error;
        } else {
            failedAt = send_in_turn(*this, batch, failure);
            ok = failedAt < 0;
        }
        escaped = standby.stoppedWaiting();
    }
    if (ok && m_commitFault == CommitFault::LoseReply) {
        if (pg)
            ::shutdown(PQsocket(pg), SHUT_RDWR);
        ok = false;
        failedAt = commitAt;
        noteLoss();
    }
    m_commitFault = CommitFault::None;
    if (!ok) {
        if (noteFailure()) {
            // Sent together, any of them may have reached the server, unless
            // the server said it ended the session at one before COMMIT: it
            // runs nothing after that, and its transaction rolled back.
            const bool endedBeforeCommit = m_endedByServer && failedAt >= 0 && failedAt < commitAt;
            if (!endedBeforeCommit && (together || failedAt == commitAt))
                throw Error(Cause::CommitUnknown, QString::fromUtf8(escaped ? kStandbyStopped : kConnectionLost), failure.text())
                    .withCommit(mark, m_session)
                    .withWaitStopped(escaped);
            throw Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost), failure.text());
        }
        if (failedAt == commitAt)
            throw Error(QStringLiteral("无法提交事务。"), failure);
        throw Error(QStringLiteral("SQL 语句执行失败。"), failure);
    }
    --m_depth;
}

QList<Together> Connection::heldBack() const
{
    QList<Together> batch;
    if (m_beginHeld)
        batch << Together{QStringLiteral("BEGIN")};
    for (const auto &[sql, params] : m_held)
        batch << Together{sql, params};
    return batch;
}

bool Connection::sendHeld(QSqlError &failure)
{
    const QList<Together> batch = heldBack();
    if (batch.isEmpty())
        return true;
    forgetHeld();
    if (const std::optional<TogetherAnswer> answer = send_together(*this, batch)) {
        failure = answer->error;
        return answer->ok;
    }
    return send_in_turn(*this, batch, failure) < 0;
}

void Connection::executeHeld(const QString &sql, const QVariantList &params)
{
    if (m_backend == Backend::PostgreSQL && m_depth == 1 && !m_lost) {
        m_held.append({sql, params});
        return;
    }
    execute(sql, params);
}

QueryRows Connection::openingRows(const QString &sql, const QVariantList &params)
{
    if (m_backend == Backend::PostgreSQL && m_beginHeld && !m_lost) {
        QList<Together> batch = heldBack();
        batch << Together{sql, params};
        if (std::optional<TogetherAnswer> answer = send_together(*this, batch)) {
            forgetHeld();
            if (answer->ok)
                return std::move(answer->rows);
            if (answer->lost)
                throw Error(Cause::ConnectionLost, QString::fromUtf8(kConnectionLost), answer->error.text());
            throw Error(QStringLiteral("SQL 语句执行失败。"), answer->error);
        }
    }
    return query_rows(*this, sql, params);
}

void Connection::endFileWrite()
{
    if (FileLockWait *file = m_backend == Backend::SQLite ? file_lock_wait(*this) : nullptr)
        file->writing = false;
}

void Connection::rollback()
{
    if (m_depth == 0)
        throw Error(QStringLiteral("没有活动的事务。"));
    if (m_busy)
        throw Error(QString::fromUtf8(kConnectionBusy));
    if (m_depth == 1 && holdsBack()) {
        // Held writes were never sent; a transaction whose BEGIN was not
        // sent has nothing on the server to roll back.
        const bool sentNothing = m_beginHeld;
        forgetHeld();
        if (sentNothing) {
            --m_depth;
            return;
        }
    }
    if (m_lost) {
        // The server has ended the transaction with the connection. The
        // next statement, or the caller that tells the loss, connects again
        // (after a lost COMMIT only once the save has been looked up).
        --m_depth;
        return;
    }
    // Not counted as handed over: a rollback stores nothing.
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
    if (--m_depth == 0)
        endFileWrite();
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
        // With SQLite's code, so that a full disk or a damaged file is told as such.
        throw Error(QStringLiteral("SQL 脚本执行失败。"),
                    QSqlError(why, {}, QSqlError::StatementError, QString::number(sqlite3_extended_errcode(h))));
    }
}

} // namespace db
