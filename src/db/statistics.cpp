#include "db/statistics.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/sqlname.h"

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

void refresh_statistics(Connection &conn)
{
    if (conn.backend() != Backend::SQLite)
        return;
    conn.execute(QStringLiteral("pragma optimize"));
}

} // namespace db
