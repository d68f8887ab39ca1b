#include "exchange/central.h"

#include "db/dialect.h"
#include "db/error.h"
#include "db/transaction.h"
#include "exchange/datachange.h"
#include "platform/settings.h"

#include <QSet>
#include <QSqlField>
#include <QSqlRecord>
#include <QUrl>

namespace exchange {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QString columnType(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return QStringLiteral("INTEGER");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("TEXT");
    }
}

// The exchanged tables, each once, with its key.
QList<QPair<QString, QString>> exchangedTables()
{
    QList<QPair<QString, QString>> tables;
    QSet<QString> seen;
    for (const ExchangeStep &step : exchange_steps()) {
        const QString table = u(step.table);
        if (!seen.contains(table)) {
            seen.insert(table);
            tables.append({table, u(step.key)});
        }
    }
    return tables;
}

} // namespace

CentralSettings central_settings()
{
    CentralSettings s;
    s.host = platform::config_value(QStringLiteral("central/host")).trimmed();
    s.database = platform::config_value(QStringLiteral("central/database")).trimmed();
    s.user = platform::config_value(QStringLiteral("central/uid")).trimmed();
    s.password = platform::config_value(QStringLiteral("central/pwd"));
    bool ok = false;
    const int port = platform::config_value(QStringLiteral("central/port")).toInt(&ok);
    if (ok && port > 0)
        s.port = port;
    return s;
}

QString central_connection_string(const CentralSettings &settings, QString *why)
{
    QString missing;
    if (settings.host.isEmpty())
        missing = QStringLiteral("host");
    else if (settings.database.isEmpty())
        missing = QStringLiteral("database");
    else if (settings.user.isEmpty())
        missing = QStringLiteral("uid");
    else if (settings.password.isEmpty())
        missing = QStringLiteral("pwd");
    if (!missing.isEmpty()) {
        if (why)
            *why = u("没有设置中心服务器（trevanta.conf 的 [central] %1）。").arg(missing);
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(settings.host);
    url.setPort(settings.port);
    url.setPath(QLatin1Char('/') + settings.database);
    url.setUserName(settings.user);
    url.setPassword(settings.password);
    return url.toString(QUrl::FullyEncoded);
}

QStringList central_schema(db::Connection &model)
{
    const QString flag = u("传送标记");
    QStringList statements;
    for (const auto &[table, key] : exchangedTables()) {
        const QSqlRecord record = model.database().record(table);
        if (record.isEmpty())
            throw db::Error(u("账套中没有表 %1。").arg(table));
        QStringList columns, additions;
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField field = record.field(i);
            const QString name = field.name();
            QString type = columnType(field);
            // The head office adds products: their identity is the central one.
            if (i == 0 && table == QLatin1String("pc_cp"))
                type = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
            else if (name.compare(key, Qt::CaseInsensitive) == 0)
                type += QStringLiteral(" NOT NULL");
            else if (name == flag)
                type += QStringLiteral(" DEFAULT 0");
            columns << name + QLatin1Char(' ') + type;
            if (i > 0 || table != QLatin1String("pc_cp"))
                additions << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                                 .arg(table, name, columnType(field));
        }
        statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
        statements += additions;
        statements << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_exchange_key ON %1 (%2)").arg(table, key);
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_exchange_flag ON %1 (%2)").arg(table, flag);
    }
    // Product names are unique in every account set; so they are centrally.
    statements << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS pc_cp_exchange_name ON pc_cp (%1)").arg(u("名称"));
    for (QString &s : statements)
        s = db::dialect::statement_for(db::Backend::PostgreSQL, s);
    return statements;
}

void create_central(db::Connection &server, db::Connection &model, const QString &role, const QString &password)
{
    if (server.backend() != db::Backend::PostgreSQL)
        throw db::Error(u("中心数据库只能在 PostgreSQL 服务器上。"));
    if (role.trimmed().isEmpty())
        throw db::Error(u("没有给出交换用的登录名。"));
    const QStringList statements = central_schema(model);
    db::Transaction tx(server);
    for (const QString &s : statements)
        server.execute(s);
    // Names and the password reach the server's own quoting, never the text.
    const auto run = [&](const QString &format, const QVariantList &params) {
        server.execute(server.scalar(format, params).toString());
    };
    if (server.scalar(QStringLiteral("select count(*) from pg_roles where rolname = ?"), {role}).toInt() == 0) {
        if (password.isEmpty())
            throw db::Error(u("交换用的登录名需要口令。"));
        run(QStringLiteral("select format('create role %I login password %L', ?::text, ?::text)"), {role, password});
    }
    run(QStringLiteral("select format('grant usage on schema %I to %I', current_schema(), ?::text)"), {role});
    for (const auto &[table, key] : exchangedTables()) {
        Q_UNUSED(key);
        run(QStringLiteral("select format('revoke all on %I from %I', ?::text, ?::text)"), {table, role});
        if (table == QLatin1String("pc_cp")) {
            run(QStringLiteral("select format('grant select on %I to %I', ?::text, ?::text)"), {table, role});
            run(QStringLiteral("select format('grant update (%I) on %I to %I', ?::text, ?::text, ?::text)"),
                {u("传送标记"), table, role});
        } else {
            run(QStringLiteral("select format('grant select, insert, update on %I to %I', ?::text, ?::text)"),
                {table, role});
        }
    }
    tx.commit();
}

} // namespace exchange
