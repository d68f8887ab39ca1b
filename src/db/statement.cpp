#include "db/statement.h"

#include "db/binding.h"
#include "db/dialect.h"

#include "db/connection.h"
#include "db/error.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>

namespace db {

namespace {

// More texts than a run of the program uses; past it the cache starts again.
constexpr int kMostStatements = 512;

bool changesSchema(const QString &sql)
{
    static const QRegularExpression ddl(QStringLiteral(R"(^\s*(create|drop|alter)\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch();
}

} // namespace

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

void StatementCache::giveBack(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        it->second.busy = false;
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
        m_conn.statementCache().giveBack(m_sql);
}

bool Statement::exec(const QVariantList &params)
{
    if (!m_conn.isOpen()) {
        m_error = QString::fromUtf8(kClosedObject);
        return false;
    }
    const QSqlDatabase db = m_conn.database();
    if (!m_query) {
        // A server cannot prepare every statement (DDL); without parameters
        // there is nothing to bind, so the text runs as it is.
        m_direct = m_conn.backend() == Backend::PostgreSQL && params.isEmpty();
        if (!m_direct) {
            m_query = m_conn.statementCache().borrow(db, m_sql, &m_error);
            m_cached = m_query != nullptr;
            if (!m_query && m_error.isEmpty()) {
                m_own = std::make_unique<QSqlQuery>(db);
                m_own->setForwardOnly(true);
                if (!m_own->prepare(m_sql)) {
                    m_sqlError = m_own->lastError();
                    m_error = m_sqlError.text();
                }
                else
                    m_query = m_own.get();
            }
            if (!m_query) {
                m_prepareFailed = true;
                return false;
            }
        } else {
            m_own = std::make_unique<QSqlQuery>(db);
            m_own->setForwardOnly(true);
            m_query = m_own.get();
        }
    } else if (m_query->isActive()) {
        m_query->finish();
    }

    bool ok;
    if (m_direct) {
        ok = m_query->exec(m_sql);
    } else {
        const bool server = m_conn.backend() == Backend::PostgreSQL;
        for (int i = 0; i < params.size(); ++i)
            m_query->bindValue(i, bound_value(params.at(i), server));
        ok = m_query->exec();
    }
    if (!ok) {
        m_sqlError = m_query->lastError();
        m_error = m_sqlError.text();
    }
    if (changesSchema(m_sql))
        m_conn.statementCache().clear();
    return ok;
}

void Statement::run(const QVariantList &params)
{
    if (exec(params))
        return;
    if (!m_conn.isOpen())
        throw Error(m_error);
    // Without parameters a text that does not compile fails to run, as before.
    if (m_prepareFailed && !params.isEmpty())
        throw Error(QStringLiteral("SQL 语句错误。"), lastError());
    throw Error(QStringLiteral("SQL 语句执行失败。"), lastError());
}

} // namespace db
