#include "db/upgrade/schema.h"

#include "db/connection.h"
#include "db/connection_parts.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/upgrade/keycounters.h"
#include "db/lists/queryrows.h"
#include "db/session/plainsession.h"
#include "db/statistics.h"
#include "db/stop.h"
#include "db/upgrade/storedtexts.h"
#include "db/transaction.h"
#include "platform/ticker.h"

#include <QElapsedTimer>
#include <QMap>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <sqlite3.h>

namespace db {

namespace {

// How much a step has written so far, told as it grows: a step that rewrites
// a table shows how far it has come within its one long statement. A file
// counts the pages its engine writes (to the write-ahead log), told from
// SQLite's own progress handler, which also keeps stopping the statement when
// asked to. A server counts the bytes of write-ahead log written since the
// step began, read by a session of its own every 200 ms: the step's own
// session is busy inside the statement.
class Written {
public:
    Written(Connection &conn, std::function<void(qint64)> told) : m_told(std::move(told))
    {
        if (conn.backend() == Backend::SQLite) {
            m_handle = sqliteHandle(conn.database());
            m_interrupted.emplace(m_handle);
            m_base = pagesWritten();
            m_clock.start();
            sqlite3_progress_handler(m_handle, 4000, onProgress, this);
            return;
        }
        if (conn.backend() != Backend::PostgreSQL)
            return;
        try {
            m_base = conn.scalar(QLatin1String(kWalBytes)).toLongLong();
        } catch (const Error &) {
            return; // a server that keeps its log position to itself: the statements still count
        }
        // A session that cannot be opened or asked leaves the progress to the statements.
        // It is opened at the second tick: most steps are over before it, and
        // the opening would cost them more than their statements. Each look
        // is bounded by a tick's share (kLookMs); the program's end gives it
        // up at once.
        m_ticker.emplace(
            std::chrono::milliseconds(200),
            [this, login = conn.place().login(), own = std::shared_ptr<PlainSession>(), ticked = false,
             failed = false]() mutable {
                if (failed || !std::exchange(ticked, true))
                    return;
                if (!own)
                    own = std::make_shared<PlainSession>(login, "trevanta-progress", kLookMs);
                own->renew(kLookMs);
                const std::optional<QString> bytes = own->ask(kWalBytes);
                if (!bytes) {
                    failed = true;
                    return;
                }
                m_serverBytes = std::max<qint64>(bytes->toLongLong() - m_base, 0);
                m_told(m_serverBytes);
            });
    }
    ~Written()
    {
        if (m_handle)
            stop_statements_when_stopping(m_handle);
    }
    Written(const Written &) = delete;
    Written &operator=(const Written &) = delete;

    // So far, in the step's units: a file's pages, a server's bytes.
    qint64 sofar() const { return m_handle ? pagesWritten() - m_base : m_serverBytes.load(); }

private:
    static constexpr const char *kWalBytes = "select cast(pg_wal_lsn_diff(pg_current_wal_insert_lsn(), '0/0') as bigint)";
    // A look at the server's log position waits no longer.
    static constexpr qint64 kLookMs = 1000;

    qint64 pagesWritten() const
    {
        int current = 0, highest = 0;
        sqlite3_db_status(m_handle, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
        return current;
    }
    // Inside the engine: nothing here throws, and a stop stops the statement.
    static int onProgress(void *self)
    {
        auto *p = static_cast<Written *>(self);
        if (stopping())
            return 1;
        if (p->m_clock.elapsed() >= 50) {
            p->m_clock.restart();
            p->m_told(p->sofar());
        }
        return 0;
    }

    std::function<void(qint64)> m_told;
    sqlite3 *m_handle = nullptr;
    std::optional<InterruptedWhenAskedToEnd> m_interrupted;
    qint64 m_base = 0;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_serverBytes{0};
    std::optional<platform::Ticker> m_ticker; // last: it ends before what its ticks read
};

// How much a step may write at most, in the units Written counts: it
// rewrites no more than the set holds (a step that rebuilds a table writes
// about that table).
qint64 setSize(Connection &conn)
{
    return conn.backend() == Backend::SQLite ? conn.scalar(QStringLiteral("pragma page_count")).toLongLong()
                                             : conn.scalar(QStringLiteral("select pg_database_size(current_database())")).toLongLong();
}

// One statement of a step's script: a file runs it as the script would; a
// server gets it in its terms.
void runStatement(Connection &conn, const QString &statement)
{
    if (conn.backend() == Backend::SQLite)
        conn.executeScript(statement);
    else
        conn.execute(dialect::statement_for(conn.backend(), statement));
}

// The account set's tables and views on a server, by oid: a step may drop
// one and make it again under the same name.
QMap<qint64, QString> serverTables(Connection &conn)
{
    QMap<qint64, QString> tables;
    const QueryRows rows = query_rows(conn, QStringLiteral("select c.oid::bigint as id, c.relname as name from pg_class c "
                                                           "join pg_namespace n on n.oid = c.relnamespace "
                                                           "where n.nspname = current_schema() and c.relkind in ('r', 'p', 'v')"));
    for (const QVariantList &row : rows.rows)
        tables.insert(row.at(0).toLongLong(), row.at(1).toString());
    return tables;
}

// A table or view a step adds gets every right that a role holds on the
// counters' table (which every save writes): the owner grants a second login
// once, on all tables, and the tables and views of later steps carry the same
// rights. So does the owner of the counters, should another login have run
// the step.
void grantLikeCounters(Connection &conn, const QMap<qint64, QString> &before)
{
    const QMap<qint64, QString> after = serverTables(conn);
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()))
            continue;
        const QueryRows grants = query_rows(
            conn,
            QStringLiteral("select pg_catalog.format('grant %s on table %I to %s', "
                           "string_agg(a.privilege_type, ', ' order by a.privilege_type), t.relname, "
                           "case when a.grantee = 0 then 'public' else quote_ident(g.rolname) end) as statement "
                           "from pg_class x join pg_namespace n on n.oid = x.relnamespace "
                           "cross join lateral aclexplode(x.relacl) a "
                           "left join pg_roles g on g.oid = a.grantee "
                           "join pg_class t on t.oid = ?::bigint::oid "
                           "where n.nspname = current_schema() and x.relname = 'xh' and a.grantee <> t.relowner "
                           "group by t.relname, a.grantee, g.rolname"),
            {it.key()});
        for (const QVariantList &row : grants.rows)
            conn.execute(row.at(0).toString());
    }
}

// Steps whose work SQL cannot say, run after their script in its transaction:
// the work and how much there is of it (in the units it reports), read once
// the script has run, as the work will find the set.
struct CodeStep {
    int number;
    CountedWork (*work)(Connection &);
};

constexpr CodeStep kCodeSteps[] = {
    {121, stored_texts_mending},
    {124, [](Connection &c) -> CountedWork {
         return {1, [&c](const MendProgress &p) {
                     name_key_counters(c);
                     p(1, 1);
                     return 0;
                 }};
     }},
    {126, typeable_renames},
};

const CodeStep *code_of(int step)
{
    const auto it = std::find_if(std::begin(kCodeSteps), std::end(kCodeSteps), [&](const CodeStep &c) { return c.number == step; });
    return it == std::end(kCodeSteps) ? nullptr : it;
}

} // namespace

namespace {

// Holds the server's upgrade lock for the whole of an upgrade: a session
// holds it again for each step, which never waits on itself. A file needs
// none: each step's BEGIN IMMEDIATE keeps other writers out, and the copy
// and the whole upgrade are guarded by the program that opens the file.
class ServerUpgradeLock {
public:
    ServerUpgradeLock(Connection &conn, int have, const UpgradeListener &told) : m_conn(conn)
    {
        if (conn.backend() != Backend::PostgreSQL)
            return;
        if (!conn.scalar(QStringLiteral("select pg_try_advisory_lock(?)"), {dialect::kUpgradeLockKey}).toBool()) {
            if (told)
                told({UpgradeProgress::Stage::Waiting, have, 0, 0, 0, 0});
            // However long the other desk's upgrade takes.
            const QVariant limit = conn.scalar(QStringLiteral("select current_setting('lock_timeout')"));
            conn.scalar(QStringLiteral("select set_config('lock_timeout', '0', false)"));
            try {
                conn.scalar(QStringLiteral("select pg_advisory_lock(?)"), {dialect::kUpgradeLockKey});
            } catch (...) {
                restoreLimit(limit);
                throw;
            }
            restoreLimit(limit);
        }
        m_held = true;
    }
    ~ServerUpgradeLock()
    {
        if (!m_held)
            return;
        try {
            m_conn.scalar(QStringLiteral("select pg_advisory_unlock(?)"), {dialect::kUpgradeLockKey});
        } catch (...) {
            // A session given up or lost lets its locks go with it.
        }
    }
    ServerUpgradeLock(const ServerUpgradeLock &) = delete;
    ServerUpgradeLock &operator=(const ServerUpgradeLock &) = delete;

private:
    void restoreLimit(const QVariant &limit)
    {
        try {
            m_conn.scalar(QStringLiteral("select set_config('lock_timeout', ?, false)"), {limit.toString()});
        } catch (...) {
        }
    }
    Connection &m_conn;
    bool m_held = false;
};

// A file's engine is built to write zeros over every page a statement frees,
// so a step that drops a big table writes its whole size again, inside one
// statement that nothing stops. The upgrade's copy beside the set holds
// every row a step frees, so the zeros hide nothing: for the upgrade the
// engine zeros only where it writes the page anyway.
class FreedPagesLeft {
public:
    explicit FreedPagesLeft(Connection &conn) : m_conn(conn)
    {
        if (conn.backend() != Backend::SQLite)
            return;
        m_before = conn.scalar(QStringLiteral("pragma secure_delete"));
        conn.scalar(QStringLiteral("pragma secure_delete = fast"));
    }
    ~FreedPagesLeft()
    {
        if (m_before.isNull())
            return;
        try {
            m_conn.scalar(QStringLiteral("pragma secure_delete = %1").arg(m_before.toInt()));
        } catch (...) {
            // A connection stopped or lost is closed as it is.
        }
    }
    FreedPagesLeft(const FreedPagesLeft &) = delete;
    FreedPagesLeft &operator=(const FreedPagesLeft &) = delete;

private:
    Connection &m_conn;
    QVariant m_before;
};

// A step that failed, told by the version it was to bring the set to (the
// number the progress shows) and the version the set keeps. A full disk, a
// lost connection or a stop keep their cause, so each is told as itself.
Error stepFailure(int version, int kept, const Error &e)
{
    const QString keptText = QStringLiteral("帐套仍是版本 %1，这一步的改动都已撤销。").arg(kept);
    if (e.diskFull() || e.cause() == Cause::DiskFull)
        return e.retold(Cause::UpgradeFailed,
                        QStringLiteral("帐套升级到版本 %1 时磁盘空间满了。").arg(version) + keptText
                            + QStringLiteral("请在帐套所在的磁盘上腾出空间。"),
                        e.detail().isEmpty() ? e.message() : e.detail());
    if (e.cause() != Cause::Other)
        return e;
    return e.retold(Cause::UpgradeFailed, QStringLiteral("帐套升级到版本 %1 时出错。").arg(version) + keptText, e.logged());
}

} // namespace

int upgrade_schema(Connection &conn, int last, const UpgradeListener &told)
{
    return upgrade_schema(conn, schema_steps(), last, told);
}

int upgrade_schema(Connection &conn, const QList<SchemaStep> &steps, int last, const UpgradeListener &told)
{
    const int have = schema_version(conn);
    const int latest = steps.isEmpty() ? 0 : steps.last().number;
    if (have > latest)
        throw newer_set_error(have);
    int count = 0;
    for (const SchemaStep &step : steps)
        count += step.number > have && step.number <= last ? 1 : 0;
    if (count == 0)
        return 0;
    const ServerUpgradeLock locked(conn, have, told);
    const FreedPagesLeft freed(conn);
    int applied = 0;
    int index = 0;
    int kept = have;
    for (const SchemaStep &step : steps) {
        if (step.number <= have)
            continue;
        if (step.number > last)
            break;
        ++index;
        // How far the step has come, told from its first moment: what its
        // statements write (a file's pages, a server's log), the units of its
        // code's work (rows, pages) and its commit, so that it reads 100% only
        // once it is stored.
        const QStringList statements = dialect::split_statements(step.schemaSql) + dialect::split_statements(step.seedSql);
        const CodeStep *code = code_of(step.number);
        qint64 codeUnits = 0, codeDone = 0, done = 0, committed = 0, scriptUnits = 0;
        // The session watching a server's step tells from a thread of its own.
        std::mutex telling;
        const auto report = [&] {
            const std::lock_guard<std::mutex> lock(telling);
            if (told)
                told({UpgradeProgress::Stage::Step, step.number, index, count, std::min(done, scriptUnits) + codeDone + committed,
                      scriptUnits + codeUnits + 1});
        };
        const auto tell = [&] {
            throw_if_stopping(conn);
            report();
        };
        Transaction tx(conn);
        try {
            tell();
            // Two workstations may open an older set at once: one upgrades, the other waits and skips.
            dialect::lock_schema(conn);
            kept = schema_version(conn);
            if (kept >= step.number) {
                tx.commit();
                continue;
            }
            if (applied == 0)
                dialect::install_server_functions(conn);
            const bool server = conn.backend() == Backend::PostgreSQL;
            const QMap<qint64, QString> before = server ? serverTables(conn) : QMap<qint64, QString>();
            if (!statements.isEmpty())
                scriptUnits = std::max<qint64>(setSize(conn), qint64(statements.size()));
            tell();
            {
                qint64 ran = 0;
                // Short of the whole until the last statement has run; each
                // statement run moves it at least by its share. A script of
                // comments alone has nothing to watch and no share.
                const auto advance = [&](qint64 written) {
                    const std::lock_guard<std::mutex> lock(telling);
                    const qint64 share = statements.isEmpty() ? 0 : ran * scriptUnits / qint64(statements.size());
                    done = std::max<qint64>(std::min(std::max({done, written, share}), scriptUnits - 1), 0);
                };
                std::optional<Written> written;
                if (!statements.isEmpty())
                    written.emplace(conn, [&](qint64 sofar) {
                        advance(sofar);
                        report();
                    });
                for (const QString &statement : statements) {
                    runStatement(conn, statement);
                    ++ran;
                    advance(written->sofar());
                    tell();
                }
            }
            done = scriptUnits;
            if (code) {
                const CountedWork work = code->work(conn);
                codeUnits = work.units;
                tell();
                work.run([&](qint64 unitsDone, qint64 unitsTotal) {
                    codeDone = unitsTotal > 0 ? std::min(unitsDone * codeUnits / unitsTotal, codeUnits) : codeUnits;
                    tell();
                });
            }
            codeDone = codeUnits;
            if (server)
                grantLikeCounters(conn, before);
            dialect::sync_identities(conn);
            keep_expression_statistics(conn);
            dialect::store_version(conn, step.number);
            tx.commit();
            committed = 1;
            report(); // stored: a stop asked for now ends the upgrade after it
        } catch (const Error &e) {
            if (e.cause() == Cause::UpgradeFailed || e.cause() == Cause::TooNew)
                throw;
            // A statement stopped inside the engine fails as its read did: told as the stop it is.
            throw stepFailure(step.number, kept, stopping() ? Error(QString::fromUtf8(kWorkStopped)) : e);
        }
        ++applied;
    }
    return applied;
}

} // namespace db
