/*
 * Runs one list query whole, cut to a page by limit and offset, or wrapped as a subquery for its
 * totals, which need no order.
 */
#include "db/listquery.h"

#include "db/moneytotals.h"

#include <algorithm>

namespace db {

namespace {

QString ordered(const ListQuery &q)
{
    return q.select + QLatin1Char(' ') + q.order;
}

} // namespace

QueryRows list_rows(Connection &conn, const ListQuery &q)
{
    return query_rows(conn, ordered(q), q.params);
}

QueryRows list_page(Connection &conn, const ListQuery &q, int offset, int limit)
{
    QVariantList params = q.params;
    // Bound after the query's own parameters, in the order of the placeholders. A negative limit
    // becomes 0 and gives no rows; a negative offset starts at the first.
    params << std::max(limit, 0) << std::max(offset, 0);
    return query_rows(conn, ordered(q) + QStringLiteral(" limit ? offset ?"), params);
}

QueryRows list_totals(Connection &conn, const ListQuery &q)
{
    // With no column to sum, the row count is the whole result.
    if (q.summed.isEmpty())
        return query_rows(conn, QStringLiteral("select count(*) as 行数 from (") + q.select + QStringLiteral(") listed"),
                          q.params);
    QStringList columns;
    for (const QString &c : q.summed)
        columns << QLatin1Char('"') + c + QLatin1Char('"');
    return money_totals(conn, QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" from (")
                                  + q.select + QStringLiteral(") listed"),
                        q.params);
}

} // namespace db
