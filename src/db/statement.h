#pragma once
// Prepared statements kept per connection, keyed by their SQL text: a text is
// compiled once and then only bound and run again. Table facts (is it a table,
// its columns, its primary key) are read once per connection and table.
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <unordered_map>
#include <vector>

namespace db {

class Connection;
class Error;

struct TableInfo {
    bool exists = false;
    bool isTable = false;   // a table, not a view
    QStringList columns;
    QStringList primaryKey; // empty when the table has none
};

// The cache behind one connection. Emptied when the connection closes and
// when a statement through it changes the schema.
class StatementCache {
public:
    // Borrows the prepared statement of the text, or returns nullptr when
    // it is in use already (the caller then prepares one of its own).
    QSqlQuery *borrow(const QSqlDatabase &db, const QString &sql, QString *error);
    void giveBack(const QString &sql, const QSqlQuery *query);
    const TableInfo &table(const QSqlDatabase &db, bool sqlite, const QString &name);
    // Whether the table's facts are kept, so that table() reads nothing.
    bool knows(const QString &name) const { return m_tables.contains(name.toLower()); }
    void clear();
    // The connection broke: no statement is handed out again; those in use
    // stay until they are given back and the next clear.
    void forgetStatements();

private:
    struct Entry {
        std::unique_ptr<QSqlQuery> query;
        bool busy = false;
    };
    std::unordered_map<QString, Entry> m_statements;
    std::vector<Entry> m_retired; // of a broken connection
    QHash<QString, TableInfo> m_tables; // by lower-cased name
};

// One run of a statement through its connection's cache. The statement is
// reset when this object goes, ready for the next run of the same text.
class Statement {
public:
    Statement(Connection &conn, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binds the parameters in order and runs; false with errorText() on failure.
    bool exec(const QVariantList &params = {});
    // exec, throwing db::Error with the layer's words on failure.
    void run(const QVariantList &params = {});
    QString errorText() const { return m_error; }
    // The error run() throws for the failed step, with `message` as the
    // layer's words; a lost server connection gives Cause::ConnectionLost.
    Error failure(const QString &message) const;
    // The error of a read whose rows stopped part-way (a restart cut it):
    // a broken connection is noted as lost first.
    Error readFailure();
    // The driver's own error of the failed step (its codes tell a retryable one).
    QSqlError lastError() const { return m_sqlError.isValid() ? m_sqlError : QSqlError(m_error); }
    bool prepared() const { return m_prepareFailed == false; }
    QSqlQuery &query() { return *m_query; }

private:
    // Not asked to end, open, not busy; else false with the words.
    bool mayGo();
    bool meetLostConnection();
    bool readsAgainAfterLoss(bool sentOutsideTransaction) const;
    bool runAgain(const QVariantList &params);
    // Takes the prepared statement (its prepare a round trip on a server).
    bool prepare(const QVariantList &params);
    // Binds and runs, behind the wait window on a server, waiting for a
    // file's write lock where another program holds it.
    bool send(const QVariantList &params);

    Connection &m_conn;
    QString m_sql;
    QSqlQuery *m_query = nullptr;
    std::unique_ptr<QSqlQuery> m_own; // when the cached one is busy, or not cached
    bool m_cached = false;
    bool m_direct = false;            // run as text, unprepared
    bool m_prepareFailed = false;
    bool m_lost = false;              // failed because the server connection broke
    QString m_error;
    QSqlError m_sqlError;
};

} // namespace db
