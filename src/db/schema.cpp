#include "db/schema.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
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

} // namespace

int upgrade_schema(Connection &conn)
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
        Transaction tx(conn);
        try {
            // Two workstations may open an older set at once: one upgrades, the other waits and skips.
            dialect::lock_schema(conn);
            if (schema_version(conn) >= step.number) {
                tx.commit();
                continue;
            }
            if (applied == 0)
                dialect::install_server_functions(conn);
            runScript(conn, step.schemaSql);
            if (!step.seedSql.isEmpty())
                runScript(conn, step.seedSql);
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
