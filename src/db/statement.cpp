#include "db/statement.h"

#include "db/binding.h"
#include "db/dialect.h"

#include "db/connection_parts.h"
#include "db/error.h"
#include "db/fileguard/setlocks.h"
#include "db/lists/readsnapshot.h"
#include "db/session/cancels.h"
#include "db/stop.h"
#include "platform/endrequest.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <libpq-fe.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace db {

namespace {

// More texts than a run of the program uses; past it the cache starts again.
constexpr int kMostStatements = 512;
// Statements sent together that the server keeps prepared, per session.
constexpr int kMostServerStatements = 256;

// The server ends the session after these (a shutdown, a crash, the idle
// limit, a broken link); the close that follows may still be on its way.
bool endsSession(const QSqlError &e)
{
    static const QStringList codes{QStringLiteral("57P01"), QStringLiteral("57P02"), QStringLiteral("57P03"),
                                   QStringLiteral("57P05"), QStringLiteral("25P03")};
    const QString code = e.nativeErrorCode();
    return code.startsWith(QLatin1String("08")) || codes.contains(code);
}

// A statement that only reads: a select, with no locking clause (which
// belongs in a transaction) and no function the program knows to write.
bool isPlainRead(const QString &sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*\\(*\\s*select\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression writes(QStringLiteral("\\bfor\\s+(update|share|no\\s+key|key)\\b|\\bnextval\\s*\\(|\\bsetval\\s*\\(|\\bpg_terminate_backend\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return read.match(sql).hasMatch() && !writes.match(sql).hasMatch();
}

// Set while a read runs again, so that it runs again only once.
thread_local bool readingAgain = false;

struct ReadingAgain {
    ReadingAgain() { readingAgain = true; }
    ~ReadingAgain() { readingAgain = false; }
    ReadingAgain(const ReadingAgain &) = delete;
    ReadingAgain &operator=(const ReadingAgain &) = delete;
};

// Connections inside a read snapshot (db/lists/readsnapshot.h).
struct Snapshots {
    std::mutex mutex;
    QSet<const Connection *> open;
};
Snapshots &snapshots()
{
    static Snapshots *all = new Snapshots; // outlives every connection
    return *all;
}
bool inSnapshot(const Connection &conn)
{
    Snapshots &all = snapshots();
    const std::lock_guard<std::mutex> lock(all.mutex);
    return all.open.contains(&conn);
}

// The one decision for every read of every window, list, report and lookup
// (query_rows, recordsets, paged lists, counts, scalars all run here): a
// read outside a transaction changed nothing and saw nothing that a later
// one must agree with, so after a lost connection (a server restarted since
// the desk's last statement) it runs once more on the connection made
// again, as a write that never left is sent again. Inside a transaction
// (the connection's own, or a read snapshot) the loss is the transaction's,
// and told.
bool outsideAnyTransaction(const Connection &conn, PGconn *pg)
{
    if (conn.transactionDepth() != 0 || inSnapshot(conn))
        return false;
    // A read of another statement still open leaves the session active, and
    // a session already broken has no block left: neither is a transaction.
    const PGTransactionStatusType status = pg ? PQtransactionStatus(pg) : PQTRANS_UNKNOWN;
    return status != PQTRANS_INTRANS && status != PQTRANS_INERROR;
}
bool readsAgain(const Connection &conn, const QString &sql, bool sentOutsideTransaction)
{
    return !readingAgain && sentOutsideTransaction && conn.transactionDepth() == 0 && !platform::end_requested()
           && isPlainRead(sql);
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

bool changesSchema(const QString &sql)
{
    static const QRegularExpression ddl(QStringLiteral(R"(^\s*(create|drop|alter)\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

} // namespace

void note_read_snapshot(const Connection &conn, bool open)
{
    Snapshots &all = snapshots();
    const std::lock_guard<std::mutex> lock(all.mutex);
    if (open)
        all.open.insert(&conn);
    else
        all.open.remove(&conn);
}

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

namespace {

// The driver's '?' as the server's $1, $2, … outside quoted text and names.
QByteArray numbered_placeholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 8);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

// A bound value as the server reads it from text, as the driver would bind
// it; false for a kind the text would not carry as typed.
bool server_text(const QVariant &v, QByteArray &text, bool &null)
{
    null = false;
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        null = true;
        return true;
    case QMetaType::QString:
        // The driver binds a null text as NULL.
        null = v.isNull() || v.toString().isNull();
        text = v.toString().toUtf8();
        return true;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        null = v.isNull();
        text = v.toString().toLatin1();
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same number, as the driver writes it.
        null = v.isNull();
        text = v.toString().toLatin1();
        return true;
    default:
        return false;
    }
}

QSqlError answer_error(PGresult *r, PGconn *pg)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString code = QString::fromLatin1(state ? state : "");
    QString words = QString::fromUtf8(r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r) : PQerrorMessage(pg));
    if (!code.isEmpty())
        words += QStringLiteral("(%1)").arg(code);
    return QSqlError(QStringLiteral("QPSQL: Unable to create query"), words, QSqlError::StatementError, code);
}

// What holds the write lock of conn's file: this program's own work on
// another connection, or another program (named, where it is known).
QString fileLockHolder(const Connection &conn)
{
    return held_by_this_program(conn) ? QString::fromLatin1(kThisProgram) : write_lock_holder(conn.filePath());
}

} // namespace

std::optional<TogetherAnswer> send_together(Connection &conn, const QList<Together> &statements)
{
    if (statements.isEmpty() || conn.backend() != Backend::PostgreSQL || conn.lost() || conn.busy() || stopping())
        return std::nullopt;
    const QSqlDatabase db = conn.database();
    PGconn *pg = pgHandle(db);
    if (!pg || PQstatus(pg) != CONNECTION_OK || PQisBusy(pg) || PQtransactionStatus(pg) == PQTRANS_ACTIVE
        || PQpipelineStatus(pg) != PQ_PIPELINE_OFF)
        return std::nullopt;
    struct Prepared {
        QString key;
        QByteArray sql;
        QByteArray name;  // the server's statement; empty: unnamed
        bool prepare = false; // named now, in this pipeline
        std::vector<QByteArray> texts;
        std::vector<const char *> values;
    };
    std::vector<Prepared> batch(size_t(statements.size()));
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const Together &t = statements.at(i);
        Prepared &p = batch[size_t(i)];
        p.key = t.sql;
        p.sql = numbered_placeholders(dialect::server_sql(t.sql));
        // Statements with values are kept prepared: a save's are the same texts each time.
        if (!t.params.isEmpty()) {
            p.name = conn.m_serverStatements.value(t.sql);
            if (p.name.isEmpty() && conn.m_serverStatements.size() < kMostServerStatements) {
                // Never a name used before: a prepare that failed may have left it behind.
                static std::atomic<quint64> named{0};
                p.name = "trevanta_s" + QByteArray::number(++named);
                p.prepare = true;
            }
        }
        p.texts.resize(size_t(t.params.size()));
        for (qsizetype k = 0; k < t.params.size(); ++k) {
            bool null = false;
            if (!server_text(bound_value(t.params.at(k), true), p.texts[size_t(k)], null))
                return std::nullopt;
            p.values.push_back(null ? nullptr : p.texts[size_t(k)].constData());
        }
    }

    TogetherAnswer answer;
    std::optional<WaitDeadline> deadline;
    bool cancelled = false;
    QElapsedTimer waited;
    if (conn.waitingForLocks()) {
        deadline.emplace(pg, conn.lockWaitLeftMs());
        waited.start();
    }
    conn.noteRoundTrip();
    conn.noteHandedOver();
    const auto send = [&] {
        if (PQenterPipelineMode(pg) != 1) {
            answer.failedAt = 0;
            answer.error = answer_error(nullptr, pg);
            return;
        }
        // A statement named now answers twice: its prepare, then its run.
        std::vector<int> answers; // per answer, its statement; -1 - i for the prepare of i
        int queued = 0;
        for (const Prepared &p : batch) {
            if (p.prepare) {
                if (PQsendPrepare(pg, p.name.constData(), p.sql.constData(), int(p.values.size()), nullptr) != 1)
                    break;
                answers.push_back(-1 - queued);
            }
            const int sent = p.name.isEmpty()
                                 ? PQsendQueryParams(pg, p.sql.constData(), int(p.values.size()), nullptr,
                                                     p.values.data(), nullptr, nullptr, 0)
                                 : PQsendQueryPrepared(pg, p.name.constData(), int(p.values.size()), p.values.data(),
                                                       nullptr, nullptr, 0);
            if (sent != 1)
                break;
            answers.push_back(queued);
            ++queued;
        }
        const bool synced = PQpipelineSync(pg) == 1;
        answer.ok = synced && queued == int(batch.size());
        if (!answer.ok && answer.failedAt < 0) {
            answer.failedAt = queued;
            answer.error = answer_error(nullptr, pg);
        }
        // Every answer is read, up to the pipeline's end or the connection's.
        for (size_t a = 0; synced && a < answers.size() && PQstatus(pg) != CONNECTION_BAD; ++a) {
            const bool prepare = answers[a] < 0;
            const int i = prepare ? -1 - answers[a] : answers[a];
            while (PGresult *r = PQgetResult(pg)) {
                const ExecStatusType status = PQresultStatus(r);
                if ((status == PGRES_FATAL_ERROR || status == PGRES_PIPELINE_ABORTED) && answer.ok) {
                    answer.ok = false;
                    answer.failedAt = i;
                    answer.error = answer_error(r, pg);
                } else if (prepare && status == PGRES_COMMAND_OK) {
                    conn.m_serverStatements.insert(batch[size_t(i)].key, batch[size_t(i)].name);
                } else if (status == PGRES_TUPLES_OK && i == int(batch.size()) - 1) {
                    for (int c = 0; c < PQnfields(r); ++c)
                        answer.rows.columns << QString::fromUtf8(PQfname(r, c));
                    for (int row = 0; row < PQntuples(r); ++row) {
                        QVariantList values;
                        for (int c = 0; c < PQnfields(r); ++c)
                            values << (PQgetisnull(r, row, c) ? QVariant()
                                                              : QVariant(QString::fromUtf8(PQgetvalue(r, row, c))));
                        answer.rows.rows << values;
                    }
                }
                PQclear(r);
            }
        }
        for (int guard = 0; synced && guard < 8 && PQstatus(pg) != CONNECTION_BAD; ++guard) {
            PGresult *r = PQgetResult(pg);
            const bool end = r && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (end)
                break;
        }
        if (PQstatus(pg) == CONNECTION_BAD || PQexitPipelineMode(pg) != 1) {
            // The driver cannot go on from a pipeline left open: as a broken connection.
            if (PQstatus(pg) != CONNECTION_BAD) {
                ::shutdown(PQsocket(pg), SHUT_RDWR);
                PQconsumeInput(pg);
            }
            if (answer.ok || answer.failedAt < 0) {
                answer.ok = false;
                answer.failedAt = int(batch.size()) - 1;
                answer.error = answer_error(nullptr, pg);
            }
        }
        if (deadline)
            cancelled = deadline->fired();
    };
    run_waiting_on(conn, send);
    if (deadline) {
        deadline.reset();
        conn.noteLockWait(waited.elapsed());
        // query_canceled by the deadline: told and handled as the server's own lock timeout.
        if (cancelled && answer.error.nativeErrorCode() == QLatin1String("57014"))
            answer.error = QSqlError(answer.error.driverText(), answer.error.databaseText(), answer.error.type(),
                                     QStringLiteral("55P03"));
    }
    if (!answer.ok) {
        if (endsSession(answer.error)) {
            conn.noteEndedByServer(answer.error.nativeErrorCode());
            awaitClose(db);
        }
        answer.lost = conn.noteFailure();
    }
    return answer;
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
    // Whatever this statement meets, the hosts are asked once.
    const Connection::ActionRound round(m_conn);
    if (!mayGo() || !meetLostConnection())
        return false;
    if (m_conn.holdsBack() && !m_conn.sendHeld(m_sqlError)) {
        m_error = m_sqlError.text();
        m_lost = m_conn.lost();
        return false;
    }
    // From here the statement is on its way: its prepare, its run.
    const bool server = m_conn.backend() == Backend::PostgreSQL;
    if (server)
        m_conn.noteHandedOver();
    const bool outsideTransaction = server && outsideAnyTransaction(m_conn, pgHandle(m_conn.database()));
    bool ok = prepare(params);
    if (ok) {
        ok = send(params);
        if (changesSchema(m_sql))
            m_conn.statementCache().clear();
    }
    return ok || !readsAgainAfterLoss(outsideTransaction) ? ok : runAgain(params);
}

bool Statement::mayGo()
{
    // Work that goes on after the program was asked to end starts nothing more.
    if (stopping())
        m_error = QString::fromUtf8(kWorkStopped);
    else if (!m_conn.isOpen())
        m_error = QString::fromUtf8(kClosedObject);
    else if (m_conn.busy())
        m_error = QString::fromUtf8(kConnectionBusy);
    else
        return true;
    return false;
}

// The reconnect and read-again policy, one piece for every statement.
// Before it goes: a connection the driver has closed under it, or whose
// socket libpq has already found closed, is lost, not closed; inside a read
// snapshot nothing runs on a lost one, inside a broken transaction nothing
// either (reconnect says so), and after it the statement connects again
// first (one round per action, Connection::ActionRound).
bool Statement::meetLostConnection()
{
    if (m_conn.backend() == Backend::PostgreSQL && !m_conn.lost()) {
        const QSqlDatabase current = m_conn.database();
        PGconn *pg = current.isOpen() ? pgHandle(current) : nullptr;
        if (!pg || PQstatus(pg) == CONNECTION_BAD)
            m_conn.noteFailure();
    }
    if (!m_conn.lost())
        return true;
    QString why = QString::fromUtf8(kConnectionLost);
    // The snapshot ended with the session: nothing is read outside it.
    if (!inSnapshot(m_conn) && m_conn.reconnect(&why)) {
        if (m_query) { // prepared on the broken connection
            if (m_cached)
                m_conn.statementCache().giveBack(m_sql, m_query);
            m_query = nullptr;
            m_own.reset();
            m_cached = false;
        }
        return true;
    }
    m_lost = true;
    m_error = why;
    return false;
}

// After it failed: a plain read sent outside any transaction that failed
// because the connection was lost runs once more, on the connection made
// again (readsAgain).
bool Statement::readsAgainAfterLoss(bool sentOutsideTransaction) const
{
    return m_lost && readsAgain(m_conn, m_sql, sentOutsideTransaction);
}

bool Statement::runAgain(const QVariantList &params)
{
    const ReadingAgain once;
    m_lost = false;
    m_prepareFailed = false;
    m_error.clear();
    m_sqlError = QSqlError();
    return exec(params);
}

bool Statement::prepare(const QVariantList &params)
{
    if (m_query) {
        if (m_query->isActive())
            m_query->finish();
        return true;
    }
    const QSqlDatabase db = m_conn.database();
    const bool server = m_conn.backend() == Backend::PostgreSQL;
    // A server cannot prepare every statement (DDL); without parameters
    // there is nothing to bind, so the text runs as it is.
    m_direct = server && params.isEmpty();
    if (m_direct) {
        m_own = std::make_unique<QSqlQuery>(db);
        m_own->setForwardOnly(true);
        m_query = m_own.get();
        return true;
    }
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
    if (server)
        run_waiting_on(m_conn, prepare);
    else
        prepare();
    if (m_query)
        return true;
    m_prepareFailed = true;
    m_lost = m_conn.noteFailure();
    return false;
}

bool Statement::send(const QVariantList &params)
{
    bool ok;
    const QSqlDatabase db = m_conn.database();
    const bool server = m_conn.backend() == Backend::PostgreSQL;
    std::optional<WaitDeadline> deadline;
    QElapsedTimer waited;
    if (server && (m_conn.waitingForLocks() || m_sql.endsWith(dialect::lock_rows(Backend::PostgreSQL)))) {
        if (PGconn *pg = pgHandle(db)) {
            deadline.emplace(pg, m_conn.lockWaitLeftMs());
            waited.start();
        }
    }
    m_conn.noteRoundTrip();
    if (!m_direct) {
        for (int i = 0; i < params.size(); ++i)
            m_query->bindValue(i, bound_value(params.at(i), server));
    }
    bool cancelled = false;
    const auto send = [&] {
        ok = m_direct ? m_query->exec(m_sql) : m_query->exec();
        // Behind the wait window: a cancel on its way is never waited for on the window's thread.
        if (deadline)
            cancelled = deadline->fired();
    };
    if (server) {
        // A statement that locks rows waits, when it waits, for another desk's save.
        std::optional<WaitingFor> words;
        if (deadline)
            words.emplace(QStringLiteral("另一台电脑正在保存，正在等它保存完…"));
        run_waiting_on(m_conn, send);
    } else if (FileLockWait *wait = file_lock_wait(m_conn)) {
        // Another desk holds the file's write lock: the statement runs again
        // and waits for it behind the window, one wait per transaction.
        if (m_conn.m_depth == 0)
            wait->waitedMs = 0;
        wait->arm(false);
        send();
        QString holder;
        if (!ok && wait->deferred) {
            // Named while it holds the lock: the wait window says who, and so
            // does the failure should the wait run out.
            holder = fileLockHolder(m_conn);
            const WaitingFor words(lock_holder_text(holder) + QStringLiteral("正在保存这个帐套，正在等它保存完…"));
            wait->arm(true);
            run_waiting_on(m_conn, send);
        }
        const bool gaveUp = !ok && (wait->ranOut || wait->stopped);
        wait->arm(true);
        if (gaveUp) {
            // Told as a lock wait: nothing was written, and the write is not
            // run again (it would wait the whole time again).
            const QSqlError busy = m_query->lastError();
            if (const QString now = fileLockHolder(m_conn); !now.isEmpty())
                holder = now;
            m_sqlError = QSqlError(holder, busy.databaseText(), busy.type(), QString::fromUtf8(kFileLockCode));
            m_error = m_sqlError.text();
            return false;
        }
    } else {
        send();
    }
    if (deadline) {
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
        if (server && endsSession(m_sqlError)) {
            m_conn.noteEndedByServer(m_sqlError.nativeErrorCode());
            awaitClose(db);
        }
        m_lost = m_conn.noteFailure();
    }
    return ok;
}

void Statement::run(const QVariantList &params)
{
    // Its failure's words come from the same round as its exec.
    const Connection::ActionRound round(m_conn);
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
    if (m_conn.backend() == Backend::PostgreSQL && endsSession(m_sqlError)) {
        m_conn.noteEndedByServer(m_sqlError.nativeErrorCode());
        awaitClose(m_conn.database());
    }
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
    return Error(Cause::ConnectionLost, lost_connection_text(false, m_conn.connectCause()), why.isEmpty() ? m_error : why);
}

} // namespace db
