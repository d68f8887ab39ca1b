#include "db/queryrows.h"

#include "db/recordset.h"
#include "db/connection_parts.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/stop.h"
#include "db/sqlname.h"

#include <QSqlError>
#include <QSet>
#include <QSqlRecord>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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

// Opens the query; its column names.
QStringList run_query(Statement &st, const QVariantList &params)
{
    st.run(params);
    QStringList columns;
    const QSqlRecord rec = st.query().record();
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    return columns;
}

// The texts a column has read, each kept once. A column whose texts seldom
// repeat (a key) is no longer looked up once that shows.
class SharedTexts {
public:
    void share(QVariant &value)
    {
        if (m_off || value.typeId() != QMetaType::QString)
            return;
        const QString &text = *static_cast<const QString *>(value.constData());
        if (text.isEmpty())
            return;
        ++m_seen;
        if (const auto kept = m_texts.constFind(text); kept != m_texts.cend()) {
            ++m_hits;
            value = QVariant(*kept);
        } else if (m_texts.size() < kMostTexts) {
            m_texts.insert(text);
        }
        if (m_seen == kTrial && m_hits * 2 < m_seen) {
            m_off = true;
            m_texts.clear();
        }
    }

private:
    static constexpr qsizetype kMostTexts = 4096;
    static constexpr qsizetype kTrial = 1000;
    QSet<QString> m_texts;
    qsizetype m_seen = 0, m_hits = 0;
    bool m_off = false;
};

} // namespace

QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params)
{
    // Read once, straight into the result: no cursor is needed for a list.
    std::optional<ServerWait> reading; // outlives the statement, whose end may still read
    Statement st(conn, sql);
    QueryRows out;
    out.columns = run_query(st, params);
    reading.emplace(conn);
    QSqlQuery &q = st.query();
    const int n = int(out.columns.size());
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        out.rows.append(std::move(row));
    }
    // A step that failed part-way ends the loop like the last row would.
    if (q.lastError().isValid())
        throw st.readFailure();
    return out;
}

QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params, int sliceRows, int keyColumns,
                     const RowSlices &slices)
{
    sliceRows = std::max(1, sliceRows);
    std::optional<ServerWait> reading;
    Statement st(conn, sql);
    const QStringList columns = run_query(st, params);
    reading.emplace(conn);
    QSqlQuery &q = st.query();
    const int n = int(columns.size());
    const int keys = std::clamp(keyColumns, 0, n);
    QueryRows out;
    out.columns = columns.mid(keys);
    std::vector<SharedTexts> texts(size_t(n - keys));
    RowSlice slice;
    QVariantList rowKeys(keys);
    const auto handOn = [&] {
        // Work told to stop hands on nothing more.
        throw_if_stopping(conn);
        slice.rows.columns = out.columns;
        slice.lastKeys = rowKeys;
        slices(std::exchange(slice, {}));
    };
    while (q.next()) {
        for (int i = 0; i < keys; ++i)
            rowKeys[i] = q.value(i);
        if (slice.rows.rows.isEmpty()) {
            slice.firstKeys = rowKeys;
            slice.rows.rows.reserve(sliceRows);
        }
        QVariantList row;
        row.reserve(n - keys);
        for (int i = keys; i < n; ++i) {
            QVariant value = q.value(i);
            texts[size_t(i - keys)].share(value);
            row.append(std::move(value));
        }
        slice.rows.rows.append(std::move(row));
        if (slice.rows.rows.size() >= sliceRows)
            handOn();
    }
    if (q.lastError().isValid())
        throw st.readFailure();
    if (!slice.rows.rows.isEmpty())
        handOn();
    return out;
}

QString shown_columns(Connection &conn, const QString &table)
{
    const TableInfo &info = conn.tableInfo(table);
    QStringList shown;
    for (const QString &c : info.columns)
        if (info.primaryKey.size() != 1 || c.compare(info.primaryKey.first(), Qt::CaseInsensitive) != 0)
            shown << quoted_name(c);
    return shown.join(QStringLiteral(", "));
}

} // namespace db
