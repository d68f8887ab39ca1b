#include "db/schema.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/keycounters.h"
#include "db/queryrows.h"
#include "db/storedtexts.h"
#include "db/transaction.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace db {

namespace {

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

QList<SchemaStep> schema_steps()
{
    static const QRegularExpression numbered(QStringLiteral(R"(^(\d+)-.*\.sql$)"));
    QMap<int, SchemaStep> steps;
    const QString schemaDir = QStringLiteral(":/accountset/schema");
    for (const QString &file : QDir(schemaDir).entryList(QDir::Files, QDir::Name)) {
        const auto m = numbered.match(file);
        if (!m.hasMatch())
            continue;
        SchemaStep s;
        s.number = m.captured(1).toInt();
        s.name = file.left(file.size() - 4);
        s.schemaSql = readResource(schemaDir + QLatin1Char('/') + file);
        steps.insert(s.number, s);
    }
    const QString seedDir = QStringLiteral(":/accountset/seed");
    for (const QString &file : QDir(seedDir).entryList(QDir::Files, QDir::Name)) {
        const auto m = numbered.match(file);
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        if (steps.contains(n))
            steps[n].seedSql = readResource(seedDir + QLatin1Char('/') + file);
    }
    return steps.values();
}

int latest_schema_version()
{
    const auto steps = schema_steps();
    return steps.isEmpty() ? 0 : steps.last().number;
}

int schema_version(Connection &conn)
{
    return dialect::stored_version(conn);
}

namespace {

void runScript(Connection &conn, const QString &script)
{
    if (conn.backend() == Backend::SQLite) {
        conn.executeScript(script);
        return;
    }
    for (const QString &statement : dialect::split_statements(script))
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
            QStringLiteral("select format('grant %s on table %I to %s', "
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

// Steps whose work SQL cannot say, run after their script in its transaction.
// `refusal` runs before the first step of an upgrade that reaches the step, so
// a set it refuses is left at the step it had.
struct CodeStep {
    int number;
    void (*refusal)(Connection &);
    void (*work)(Connection &);
};

constexpr CodeStep kCodeSteps[] = {
    {121, nullptr, [](Connection &c) { mend_stored_texts(c); }},
    {124, nullptr, name_key_counters},
};

} // namespace

int upgrade_schema(Connection &conn, int last)
{
    const int have = schema_version(conn);
    const auto steps = schema_steps();
    const int latest = steps.isEmpty() ? 0 : steps.last().number;
    if (have > latest)
        throw Error(Cause::TooNew, QStringLiteral("帐套的版本（%1）比本程序新（%2），请使用新版本的程序。").arg(have).arg(latest));
    int applied = 0;
    for (const SchemaStep &step : steps) {
        if (step.number <= have)
            continue;
        if (step.number > last)
            break;
        Transaction tx(conn);
        try {
            // Two workstations may open an older set at once: one upgrades, the other waits and skips.
            dialect::lock_schema(conn);
            if (schema_version(conn) >= step.number) {
                tx.commit();
                continue;
            }
            if (applied == 0) {
                dialect::install_server_functions(conn);
                for (const CodeStep &code : kCodeSteps)
                    if (code.number >= step.number && code.refusal)
                        code.refusal(conn);
            }
            const bool server = conn.backend() == Backend::PostgreSQL;
            const QMap<qint64, QString> before = server ? serverTables(conn) : QMap<qint64, QString>();
            runScript(conn, step.schemaSql);
            if (!step.seedSql.isEmpty())
                runScript(conn, step.seedSql);
            for (const CodeStep &code : kCodeSteps)
                if (code.number == step.number)
                    code.work(conn);
            if (server)
                grantLikeCounters(conn, before);
            dialect::sync_identities(conn);
            dialect::store_version(conn, step.number);
        } catch (const Error &e) {
            throw Error(QStringLiteral("帐套升级到第 %1 步（%2）失败。").arg(step.number).arg(step.name), e.text());
        }
        tx.commit();
        ++applied;
    }
    return applied;
}

} // namespace db
