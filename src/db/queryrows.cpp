#include "db/queryrows.h"

#include "db/recordset.h"

namespace db {

QueryRows read_rows(Recordset &rs)
{
    QueryRows out;
    out.columns = rs.fieldNames();
    const int n = rs.fieldCount();
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(rs.value(i));
        out.rows.append(row);
    }
    return out;
}

QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params)
{
    Recordset rs;
    rs.open(sql, conn, Recordset::Lock::ReadOnly, params);
    QueryRows out = read_rows(rs);
    rs.close();
    return out;
}

} // namespace db
