/*
 * Prepares the central PostgreSQL database that branches exchange rows through, and builds the
 * address a desk reaches it by. The settings are read from the configuration and then joined into
 * a URL, or into the name of the first one missing. For the server side, the table layouts of a
 * model account set are turned into statements, which are run in one transaction together with the
 * creation of a branch's role and its rights. What ties these together is the table
 * exchange_branch: the row policies take a login's organisation code from it, the first upload
 * writes its account set there, and releasing a branch empties that field again.
 */
#include "exchange/central.h"

#include "db/dialect.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/transaction.h"
#include "exchange/datachange.h"
#include "platform/settings.h"

#include <QCryptographicHash>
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

// Reduces the driver's type to the three the central tables are declared with. Whatever is neither
// a whole number, a boolean nor a floating-point number becomes TEXT, dates included.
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
    // Several steps may name one table: the first of them gives its key and its place in the
    // order, later ones are passed over.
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

// Texts are trimmed except the password, whose spaces may belong to it. A port that is no number
// or not above zero, such as "abc" or "0", leaves the default of CentralSettings.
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

// Returns an empty string when a setting is missing. Only the first one missing, in the order
// host, database, uid, pwd, is named in `why`, which may be null.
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
    // QUrl encodes each part by itself, so a password such as "p@ss" goes out as "p%40ss" and its
    // "@" is not read as the end of the login.
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(settings.host);
    url.setPort(settings.port);
    url.setPath(QLatin1Char('/') + settings.database);
    url.setUserName(settings.user);
    url.setPassword(settings.password);
    return url.toString(QUrl::FullyEncoded);
}

// Gives the statements in the order they must run: tables with their columns and indexes first,
// then the functions and policies that refer to them. They are written to be run again on a
// central database that already exists, which then gains new columns and keeps its rows.
QStringList central_schema(db::Connection &model)
{
    const QString flag = u("传送标记"), branch = u(kBranchColumn);
    QStringList tables, rules;
    // Which branch a role is, and the account set that uploads as it: the
    // first upload claims the code, any other account set is refused.
    tables << u("CREATE TABLE IF NOT EXISTS exchange_branch (机构编码 TEXT PRIMARY KEY, 登录名 TEXT NOT NULL UNIQUE, "
                "帐套标识 TEXT)");
    // Runs with its owner's rights because a branch's role may not read exchange_branch itself.
    // Inside such a function current_user would be the owner; session_user is still the login that
    // connected. A login without a row gets null, which equals no row's code, so the policies show
    // it nothing.
    rules << u("CREATE OR REPLACE FUNCTION exchange_branch_code() RETURNS text LANGUAGE sql STABLE SECURITY DEFINER "
               "SET search_path FROM CURRENT AS $$ select 机构编码 from exchange_branch where 登录名 = session_user $$");
    // The update touches only an unclaimed row, and the answer is whoever holds it afterwards. If
    // set A has claimed the code and set B calls, nothing changes and B gets A back, which tells
    // the caller it is not the holder.
    rules << u("CREATE OR REPLACE FUNCTION exchange_claim(account_set text) RETURNS TABLE (code text, holder text) "
               "LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$ BEGIN "
               "UPDATE exchange_branch SET 帐套标识 = account_set WHERE 登录名 = session_user AND 帐套标识 IS NULL; "
               "RETURN QUERY SELECT 机构编码, 帐套标识 FROM exchange_branch WHERE 登录名 = session_user; END $$");
    for (const auto &[table, key] : exchangedTables()) {
        const QSqlRecord record = model.database().record(table);
        if (record.isEmpty())
            throw db::Error(u("账套中没有表 %1。").arg(table));
        const bool products = table == QLatin1String("pc_cp");
        const QSet<QString> home = [&] {
            QSet<QString> names;
            for (const QString &c : home_only_columns(table))
                names.insert(c.toLower());
            return names;
        }();
        QStringList columns, additions;
        // The first column of pc_cp is taken as its identity, so the order of the model's columns
        // matters here.
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField field = record.field(i);
            const QString name = field.name();
            if (home.contains(name.toLower())) {
                // A central database made before it held them: they go.
                additions << QStringLiteral("ALTER TABLE %1 DROP COLUMN IF EXISTS %2").arg(table, name);
                continue;
            }
            QString type = columnType(field);
            // The head office adds products: their identity is the central one.
            if (i == 0 && products)
                type = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
            else if (name.compare(key, Qt::CaseInsensitive) == 0)
                type += QStringLiteral(" NOT NULL");
            else if (name == flag)
                type += QStringLiteral(" DEFAULT 0");
            columns << name + QLatin1Char(' ') + type;
            // An added column carries its bare type: NOT NULL without a default would fail on a
            // table that already has rows. The identity of the products is never added, only
            // created with the table.
            if (i > 0 || !products)
                additions << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                                 .arg(table, name, columnType(field));
        }
        if (products) {
            // The additions run before the indexes, since an index may name a column that an older
            // table gets only now.
            tables << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
            tables += additions;
            tables << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_exchange_key ON %1 (%2)").arg(table, key);
        } else {
            // Each branch's rows are its own: the key is unique per branch,
            // and a branch's role sees and writes only rows of its code.
            columns << branch + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
            tables << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
            tables += additions;
            tables << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 TEXT NOT NULL DEFAULT ''").arg(table, branch);
            // An index on the key alone would stop two branches from each holding a row with the
            // same key; the one on branch and key replaces it.
            tables << QStringLiteral("DROP INDEX IF EXISTS %1_exchange_key").arg(table);
            tables << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_branch_key ON %1 (%2, %3)").arg(table, branch, key);
            rules << QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(table);
            // CREATE POLICY has no IF NOT EXISTS, so the policy is dropped first to let the
            // statements run again. USING limits the rows a role can see and change, WITH CHECK
            // those it may store. The table's owner is not bound by the policy.
            rules << QStringLiteral("DROP POLICY IF EXISTS branch_rows ON %1").arg(table);
            rules << QStringLiteral("CREATE POLICY branch_rows ON %1 USING (%2 = exchange_branch_code()) "
                                    "WITH CHECK (%2 = exchange_branch_code())")
                         .arg(table, branch);
        }
        tables << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_exchange_flag ON %1 (%2)").arg(table, flag);
        // The few rows an older desk stored under a key the set no longer
        // holds, which every upload looks for first: named by the rule, so
        // that a rule of another version has an index of its own.
        const QString test = key_to_mend_sql(key);
        // IF NOT EXISTS compares names only: under a fixed name, a changed rule would silently
        // keep the index of the old one.
        const QString rule =
            QString::fromLatin1(QCryptographicHash::hash(test.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
        tables << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_key_to_mend_%2 ON %1 (%3) WHERE %4")
                      .arg(table, rule, products ? key : branch, test);
    }
    // Product names are unique in every account set; so they are centrally.
    tables << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS pc_cp_exchange_name ON pc_cp (%1)").arg(u("名称"));
    // Only these statements go through the dialect, which takes such forms as AUTOINCREMENT to
    // PostgreSQL. The rules are PostgreSQL's own already and are left as written.
    for (QString &s : tables)
        s = db::dialect::statement_for(db::Backend::PostgreSQL, s);
    return tables + rules;
}

// Safe to repeat for the same role and code, and for further branches on the same server.
// PostgreSQL runs CREATE ROLE and table changes inside a transaction, so the role, its row and its
// rights are stored together at the commit.
void create_central(db::Connection &server, db::Connection &model, const QString &role, const QString &password,
                    const QString &orgCode)
{
    if (server.backend() != db::Backend::PostgreSQL)
        throw db::Error(u("中心数据库只能在 PostgreSQL 服务器上。"));
    if (role.trimmed().isEmpty())
        throw db::Error(u("没有给出交换用的登录名。"));
    if (orgCode.trimmed().isEmpty())
        throw db::Error(u("没有给出分支的机构编码。"));
    const QStringList statements = central_schema(model);
    db::Transaction tx(server);
    for (const QString &s : statements)
        server.execute(s);
    // Names and the password reach the server's own quoting, never the text.
    const auto run = [&](const QString &format, const QVariantList &params) {
        server.execute(server.scalar(format, params).toString());
    };
    // A role that already exists keeps its password; the one given is then not used.
    if (server.scalar(QStringLiteral("select count(*) from pg_roles where rolname = ?"), {role}).toInt() == 0) {
        if (password.isEmpty())
            throw db::Error(u("交换用的登录名需要口令。"));
        run(QStringLiteral("select pg_catalog.format('create role %I login password %L', ?::text, ?::text)"), {role, password});
    }
    // One role per branch, one branch per organisation code.
    const QString code = orgCode.trimmed();
    // Both directions are checked. With code 01 held by login a, asking for 01 with login b fails
    // here, and asking for 02 with login a fails below. Asking for 01 with a again passes both and
    // inserts nothing.
    const QVariant holder = server.scalar(u("select 登录名 from exchange_branch where 机构编码 = ?"), {code});
    if (holder.isValid() && holder.toString() != role)
        throw db::Error(u("中心服务器上机构编码 %1 已经属于登录名 %2：每个分支要有自己的机构编码。"
                          "请为这个分支选用它自己的机构（机构设置 中的机构编码，交换的人员在 人员设置 中属于它），"
                          "再为这个机构编码建立登录名。")
                            .arg(code, holder.toString()));
    const QVariant held = server.scalar(u("select 机构编码 from exchange_branch where 登录名 = ?"), {role});
    if (held.isValid() && held.toString() != code)
        throw db::Error(u("登录名 %1 已经是机构编码 %2 的分支，不能再给机构编码 %3。").arg(role, held.toString(), code));
    if (!held.isValid())
        server.execute(u("insert into exchange_branch (机构编码, 登录名) values (?, ?)"), {code, role});
    // The branch reaches this table only through the two functions granted next, so it cannot give
    // itself another code or account set.
    run(QStringLiteral("select pg_catalog.format('revoke all on exchange_branch from %I', ?::text)"), {role});
    run(QStringLiteral("select pg_catalog.format('grant execute on function exchange_branch_code(), exchange_claim(text) to %I', ?::text)"),
        {role});
    run(QStringLiteral("select pg_catalog.format('grant usage on schema %I to %I', current_schema(), ?::text)"), {role});
    for (const auto &[table, key] : exchangedTables()) {
        Q_UNUSED(key);
        // Revoking first makes a repeated run end with exactly the rights granted below, whatever
        // the role was granted on the table before. No branch is granted delete.
        run(QStringLiteral("select pg_catalog.format('revoke all on %I from %I', ?::text, ?::text)"), {table, role});
        if (table == QLatin1String("pc_cp")) {
            run(QStringLiteral("select pg_catalog.format('grant select on %I to %I', ?::text, ?::text)"), {table, role});
            // Products belong to the head office: a branch reads them and may change nothing but
            // the transfer flag.
            run(QStringLiteral("select pg_catalog.format('grant update (%I) on %I to %I', ?::text, ?::text, ?::text)"),
                {u("传送标记"), table, role});
        } else {
            run(QStringLiteral("select pg_catalog.format('grant select, insert, update on %I to %I', ?::text, ?::text)"),
                {table, role});
        }
    }
    tx.commit();
}

// Empties the claim of a code so that the next account set to upload takes it; the login and its
// rights stay. Returns the login and whether there was a claim to empty.
Release release_branch(db::Connection &server, const QString &orgCode)
{
    const QString code = orgCode.trimmed();
    db::Transaction tx(server);
    // The row stays locked until the commit, so a claim made meanwhile waits and cannot slip in
    // between this reading and the update.
    const db::QueryRows held = db::query_rows(
        server, u("select 登录名, 帐套标识 from exchange_branch where 机构编码 = ? for update"), {code});
    if (held.rows.isEmpty())
        throw db::Error(u("中心服务器上没有机构编码 %1 的分支。").arg(code));
    const Release release{held.rows.at(0).at(0).toString(), !held.rows.at(0).at(1).toString().isEmpty()};
    if (release.wasClaimed)
        server.execute(u("update exchange_branch set 帐套标识 = null where 机构编码 = ?"), {code});
    tx.commit();
    return release;
}

} // namespace exchange
