#include "db/lists/queryrows.h"

#include "db/recordset.h"
#include "db/connection_parts.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/stop.h"
#include "db/sqlname.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

namespace {

// The texts a column has read, each kept once, looked up by the text as the
// database hands it over, before any conversion: a text met before costs no
// conversion at all. A column whose texts seldom repeat (a key) is no longer
// looked up once that shows.
class SharedTexts {
public:
    template <class Convert>
    QVariant value(std::string_view stored, const Convert &convert)
    {
        if (m_off || stored.empty())
            return convert();
        ++m_seen;
        QVariant value;
        if (const auto kept = m_texts.find(stored); kept != m_texts.end()) {
            ++m_hits;
            value = kept->second;
        } else {
            std::string key(stored); // the conversion may move what `stored` sees
            value = convert();
            if (m_texts.size() < kMostTexts)
                m_texts.emplace(std::move(key), value);
        }
        if (m_seen == kTrial && m_hits * 2 < m_seen) {
            m_off = true;
            m_texts.clear();
        }
        return value;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static constexpr size_t kMostTexts = 4096;
    static constexpr qsizetype kTrial = 1000;
    std::unordered_map<std::string, QVariant, Hash, std::equal_to<>> m_texts;
    qsizetype m_seen = 0, m_hits = 0;
    bool m_off = false;
};

// A statement's rows as its driver holds them, read here column by column:
// the driver converts every column of a row (a file's as it steps, a
// server's as it is asked), where a list read whole needs its order keys only
// where a slice begins and ends, and a text repeated down a column once.
// Without the driver's handle (another driver, numbers rounded) every value
// is the driver's own.
class DriverRows {
public:
    DriverRows(Connection &conn, QSqlQuery &q) : m_q(q)
    {
        const QSql::NumericalPrecisionPolicy p = q.numericalPrecisionPolicy();
        const QVariant handle = q.result() ? q.result()->handle() : QVariant();
        if (!handle.isValid())
            return;
        if (conn.backend() == Backend::SQLite && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0
            && (p == QSql::LowPrecisionDouble || p == QSql::HighPrecision))
            m_file = *static_cast<sqlite3_stmt *const *>(handle.constData());
        m_server = conn.backend() == Backend::PostgreSQL && qstrcmp(handle.typeName(), "PGresult*") == 0;
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            m_text.push_back(m_server && record.field(i).metaType().id() == QMetaType::QString);
    }

    // The driver's first row, then the next; a file's rows after the first,
    // which the driver stepped to, are stepped here.
    bool next()
    {
        if (!m_file || !m_started) {
            m_started = true;
            const bool read = m_q.next();
            if (read && m_server) {
                // One result a row when the driver reads a row at a time, else the whole.
                m_res = static_cast<PGresult *>(*static_cast<void *const *>(m_q.result()->handle().constData()));
                m_row = m_res && PQntuples(m_res) == 1 ? 0 : m_q.at();
            }
            return read;
        }
        const int rc = sqlite3_step(m_file);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        const QString words = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_file)));
        sqlite3_reset(m_file);
        throw Error(QStringLiteral("无法读取全部数据。"),
                    QSqlError(QStringLiteral("Unable to fetch row"), words, QSqlError::ConnectionError, QString::number(rc)));
    }

    QVariant value(int i) const
    {
        if (!m_file)
            return m_q.value(i);
        switch (sqlite3_column_type(m_file, i)) {
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_file, i)), sqlite3_column_bytes(m_file, i));
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_file, i)));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_file, i);
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return QString(static_cast<const QChar *>(sqlite3_column_text16(m_file, i)),
                           sqlite3_column_bytes16(m_file, i) / qsizetype(sizeof(QChar)));
        }
    }

    // The column's text as stored, without converting it; none when the
    // value is no text.
    std::optional<std::string_view> stored(int i) const
    {
        if (m_file) {
            if (sqlite3_column_type(m_file, i) != SQLITE_TEXT)
                return std::nullopt;
            const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_file, i));
            return std::string_view(bytes ? bytes : "", size_t(sqlite3_column_bytes(m_file, i)));
        }
        if (!m_res || !m_text.at(size_t(i)) || PQgetisnull(m_res, m_row, i))
            return std::nullopt;
        return std::string_view(PQgetvalue(m_res, m_row, i), size_t(PQgetlength(m_res, m_row, i)));
    }

    // A value kept as stored until it is needed, then made as the driver
    // makes it: a file's text but for its U+FFFE, U+FFFF and broken UTF-8,
    // which the driver reads as U+FFFD (a list's text key is taken as its
    // bytes then, db/lists/listquery.cpp).
    struct Kept {
        int type = SQLITE_NULL;
        sqlite3_int64 integer = 0;
        double real = 0;
        std::string bytes;
        QVariant value; // the driver's own
    };
    void keep(int i, Kept &k) const
    {
        if (const std::optional<std::string_view> text = stored(i)) {
            k.type = SQLITE_TEXT;
            k.bytes.assign(text->data(), text->size());
            return;
        }
        k.type = m_file ? sqlite3_column_type(m_file, i) : 0;
        if (k.type == SQLITE_INTEGER)
            k.integer = sqlite3_column_int64(m_file, i);
        else if (k.type == SQLITE_FLOAT)
            k.real = sqlite3_column_double(m_file, i);
        else if (k.type == SQLITE_BLOB)
            k.bytes.assign(static_cast<const char *>(sqlite3_column_blob(m_file, i)), size_t(sqlite3_column_bytes(m_file, i)));
        else if (k.type != SQLITE_NULL)
            k.value = value(i);
    }
    QVariant made(const Kept &k) const
    {
        switch (k.type) {
        case SQLITE_TEXT:
            if (m_server)
                return QString::fromUtf8(k.bytes.c_str());
            return k.bytes.empty() ? QString(reinterpret_cast<const QChar *>(u""), 0)
                                   : QString::fromUtf8(k.bytes.data(), qsizetype(k.bytes.size()));
        case SQLITE_INTEGER:
            return QVariant(qlonglong(k.integer));
        case SQLITE_FLOAT:
            return k.real;
        case SQLITE_BLOB:
            return QByteArray(k.bytes.data(), qsizetype(k.bytes.size()));
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return k.value;
        }
    }

private:
    QSqlQuery &m_q;
    sqlite3_stmt *m_file = nullptr;
    bool m_server = false;
    bool m_started = false;
    std::vector<bool> m_text; // a server's text columns
    PGresult *m_res = nullptr;
    int m_row = 0;
};

} // namespace

QueryRows query_rows(Connection &conn, const QString &sql, const QVariantList &params, int sliceRows, int keyColumns,
                     const RowSlices &slices)
{
    sliceRows = std::max(1, sliceRows);
    std::optional<ServerWait> reading;
    Statement st(conn, sql);
    const QStringList columns = run_query(st, params);
    reading.emplace(conn);
    QSqlQuery &q = st.query();
    DriverRows driver(conn, q);
    const int n = int(columns.size());
    const int keys = std::clamp(keyColumns, 0, n);
    QueryRows out;
    out.columns = columns.mid(keys);
    std::vector<SharedTexts> texts(size_t(n - keys));
    std::vector<DriverRows::Kept> rowKeys(static_cast<size_t>(keys)); // the last row's
    const auto keyValues = [&] {
        QVariantList values;
        values.reserve(keys);
        for (const DriverRows::Kept &k : rowKeys)
            values.append(driver.made(k));
        return values;
    };
    RowSlice slice;
    const auto handOn = [&] {
        // Work told to stop hands on nothing more.
        throw_if_stopping(conn);
        slice.rows.columns = out.columns;
        slice.lastKeys = keyValues();
        slices(std::exchange(slice, {}));
    };
    while (driver.next()) {
        for (int i = 0; i < keys; ++i)
            driver.keep(i, rowKeys[size_t(i)]);
        if (slice.rows.rows.isEmpty()) {
            slice.firstKeys = keyValues();
            slice.rows.rows.reserve(sliceRows);
        }
        QVariantList row;
        row.reserve(n - keys);
        for (int i = keys; i < n; ++i) {
            const std::optional<std::string_view> text = driver.stored(i);
            if (text) {
                row.append(texts[size_t(i - keys)].value(*text, [&] { return driver.value(i); }));
                continue;
            }
            QVariant value = driver.value(i);
            if (value.typeId() == QMetaType::QString) {
                // A text the driver made already: looked up as its UTF-16.
                const QString &made = *static_cast<const QString *>(value.constData());
                const std::string_view utf16(reinterpret_cast<const char *>(made.constData()),
                                             size_t(made.size()) * sizeof(QChar));
                value = texts[size_t(i - keys)].value(utf16, [&] { return value; });
            }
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
