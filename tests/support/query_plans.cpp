/*
 * Records the statements a piece of work runs on a connection, then asks SQLite on that same
 * connection how it would carry out each one. record() gathers the texts as a trace callback, and
 * query_plans() ends the trace before plan_of() prepares its own statements, so those are not
 * recorded.
 */
#include "query_plans.h"

#include "db/connection.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <sqlite3.h>

namespace testsupport {

namespace {

sqlite3 *handle(db::Connection &conn)
{
    // The QVariant stores the sqlite3 pointer itself, so its data is a pointer to that pointer.
    return *static_cast<sqlite3 *const *>(conn.database().driver()->handle().constData());
}

int record(unsigned, void *context, void *statement, void *)
{
    char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
    if (sql) {
        static_cast<QStringList *>(context)->append(QString::fromUtf8(sql));
        sqlite3_free(sql);
    }
    return 0;
}

QStringList plan_of(sqlite3 *h, const QString &sql)
{
    QStringList steps;
    sqlite3_stmt *st = nullptr;
    const QByteArray text = QStringLiteral("explain query plan %1").arg(sql).toUtf8();
    // A statement that can't be prepared yields one step with the error, which scans() never
    // matches.
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("(no plan: %1)").arg(QString::fromUtf8(sqlite3_errmsg(h)))};
    while (sqlite3_step(st) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return steps;
}

} // namespace

bool StatementPlan::scans(const QString &table) const
{
    // "SCAN t" reads every row; "SCAN t USING … INDEX" reads every index entry.
    const QRegularExpression whole(QStringLiteral("^SCAN %1( |$)").arg(QRegularExpression::escape(table)));
    for (const QString &step : steps)
        if (whole.match(step).hasMatch())
            return true;
    return false;
}

std::vector<StatementPlan> query_plans(db::Connection &conn, const std::function<void()> &work)
{
    sqlite3 *h = handle(conn);
    QStringList run;
    sqlite3_trace_v2(h, SQLITE_TRACE_STMT, record, &run);
    try {
        work();
    } catch (...) {
        // The callback writes into the local list, so the trace must end before an exception
        // leaves.
        sqlite3_trace_v2(h, 0, nullptr, nullptr);
        throw;
    }
    sqlite3_trace_v2(h, 0, nullptr, nullptr);

    static const QRegularExpression reads(QStringLiteral(R"(^\s*(select|update|delete|with)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Explaining doesn't execute, so updates and deletes are not repeated.
    std::vector<StatementPlan> plans;
    for (const QString &sql : std::as_const(run))
        if (reads.match(sql).hasMatch())
            plans.push_back({sql, plan_of(h, sql)});
    return plans;
}

} // namespace testsupport
