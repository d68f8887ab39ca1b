/*
 * Runs a query through a read-only recordset and copies the column names and all rows out before
 * closing it; a result without rows still has its headings.
 */
#include "shell/queryrows.h"

#include "db/connection.h"
#include "db/recordset.h"

namespace shell {

QueryRows query_rows(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    QueryRows out;
    db::Recordset rs;
    rs.open(sql, conn, db::Recordset::Lock::ReadOnly, params);
    out.headings = rs.fieldNames();
    const int n = rs.fieldCount();
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(rs.value(i));
        out.rows.append(row);
    }
    rs.close();
    return out;
}

} // namespace shell
