#pragma once
// Rows a statement selects without an order come in its plan's order. A file
// reads a table in entry order; a server reads it in storage order, where a
// rewritten row moves to the end, and hands a hash join's or aggregate's rows
// on in hash order. A report table filled by such a statement numbers its rows
// (the ids that break its list's ties) in that order. These make the server
// show it, so such a statement fails a test on the server.
#include "account_set_fixture.h"

#include "db/connection.h"

#include <QString>
#include <QVariantList>

namespace testsupport {

// Rewrites each row of `table` whose `key` is given, in the order given: on a
// server a scan of the table then meets them last; a file keeps them in place.
inline void rewrite_rows(db::Connection &conn, const QString &table, const QString &key, const QVariantList &keys)
{
    for (const QVariant &k : keys)
        conn.execute(QStringLiteral("update %1 set %2 = %2 where %2 = ?").arg(table, key), {k});
}

// Steers the server's planner of this session away from sorts, index scans and
// merge joins: tables are read in storage order, groups and joins hashed.
inline void prefer_unsorted_plans(db::Connection &conn)
{
    if (!on_server())
        return;
    for (const char *setting : {"enable_sort", "enable_indexscan", "enable_indexonlyscan", "enable_bitmapscan",
                                "enable_mergejoin", "enable_incremental_sort"})
        conn.scalar(QStringLiteral("select set_config(?, 'off', false)"), {QString::fromLatin1(setting)});
}

} // namespace testsupport
