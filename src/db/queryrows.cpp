#include "db/queryrows.h"

#include "db/recordset.h"
#include "db/error.h"
#include "db/statement.h"

#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <utility>

namespace db {

QueryRows read_rows(Recordset &rs)
{
    QueryRows out;
    out.columns = rs.fieldNames();
    out.rows.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext())
        out.rows.append(rs.rowValues());
    return out;
}

namespace {

QueryRows read_query(Connection &conn, const QString &sql, const QVariantList &params, int sliceRows,
                     const RowSlices *slices)
{
    // Read once, straight into the result: no cursor is needed for a list.
    Statement st(conn, sql);
    st.run(params);
    QSqlQuery &q = st.query();
    QueryRows out;
    const QSqlRecord rec = q.record();
    const int n = int(rec.count());
    for (int i = 0; i < n; ++i)
        out.columns << rec.fieldName(i);
    const auto handOn = [&] {
        QueryRows slice{out.columns, std::exchange(out.rows, {})};
        (*slices)(std::move(slice));
    };
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        out.rows.append(std::move(row));
        if (slices && out.rows.size() >= sliceRows)
            handOn();
    }
    // A step that failed part-way ends the loop like the last row would.
    if (q.lastError().isValid())
        throw st.readFailure();
    if (slices && !out.rows.isEmpty())
        handOn();
    return out;
}

} // namespace

QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params)
{
    return read_query(conn, sql, params, 0, nullptr);
}

QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params, int sliceRows,
                     const RowSlices &slices)
{
    return read_query(conn, sql, params, std::max(1, sliceRows), &slices);
}

} // namespace db
