#include "db/statistics.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/sqlname.h"

#include <QSet>

namespace db {

void gather_missing_statistics(Connection &conn, const std::function<void(int done, int total)> &progress)
{
    if (conn.backend() != Backend::SQLite)
        return;
    const bool kept = conn.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name='sqlite_stat1'"))
                          .toInt()
                      > 0;
    const QueryRows tables = query_rows(
        conn, QStringLiteral("select name from sqlite_master m where type='table' and name not like 'sqlite_%'")
                  + (kept ? QStringLiteral(" and not exists (select 1 from sqlite_stat1 s where s.tbl=m.name)") : QString()));
    // Whole, not sampled: a sample of an index on a flag that most rows share
    // reads as if the flag picked a thousand rows.
    int done = 0;
    for (const QVariantList &row : tables.rows) {
        const QString table = quoted_name(row.value(0).toString());
        // An empty table gets none: they would only be wrong once it fills.
        if (conn.scalar(QStringLiteral("select exists (select 1 from ") + table + QLatin1Char(')')).toInt() != 0)
            conn.execute(QStringLiteral("analyze ") + table);
        if (progress)
            progress(++done, int(tables.rows.size()));
    }
}

void keep_expression_statistics(Connection &conn)
{
    if (conn.backend() != Backend::PostgreSQL
        || conn.scalar(QStringLiteral("select current_setting('server_version_num')::int")).toInt() < 140000)
        return;
    // Named by the digest of the table and the expression: one per
    // expression however many indexes share it, the same name in every run.
    const QueryRows missing = query_rows(
        conn, QStringLiteral("select e.table_name, e.expression, 'expr_' || left(md5(e.table_name || '|' || e.expression), 12) "
                             "as statistics_name from (select distinct t.relname::text as table_name, t.relnamespace, "
                             "pg_get_indexdef(x.indexrelid, k.n::int, true) as expression "
                             "from pg_index x join pg_class t on t.oid = x.indrelid "
                             "cross join lateral unnest(x.indkey::int2[]) with ordinality as k(attnum, n) "
                             "where t.relnamespace = current_schema()::regnamespace and x.indpred is not null "
                             "and k.attnum = 0) e where not exists (select 1 from pg_statistic_ext s "
                             "where s.stxnamespace = e.relnamespace "
                             "and s.stxname = 'expr_' || left(md5(e.table_name || '|' || e.expression), 12))"));
    const qsizetype table = missing.columns.indexOf(QStringLiteral("table_name"));
    const qsizetype expression = missing.columns.indexOf(QStringLiteral("expression"));
    const qsizetype named = missing.columns.indexOf(QStringLiteral("statistics_name"));
    QSet<QString> tables;
    for (const QVariantList &row : missing.rows) {
        const QString name = row.value(table).toString();
        // The expression is the server's own text of its index.
        conn.execute(QStringLiteral("create statistics if not exists ") + quoted_name(row.value(named).toString())
                     + QStringLiteral(" on (") + row.value(expression).toString() + QStringLiteral(") from ")
                     + quoted_name(name));
        tables.insert(name);
    }
    for (const QString &name : std::as_const(tables))
        conn.execute(QStringLiteral("analyze ") + quoted_name(name));
}

void refresh_statistics(Connection &conn)
{
    if (conn.backend() != Backend::SQLite)
        return;
    conn.execute(QStringLiteral("pragma optimize"));
}

} // namespace db
