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
#include <QSqlResult>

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

namespace {

// A file's statement as its driver holds it, read here column by column: the
// driver converts every column of a row as it steps, where a list read whole
// needs its order keys only where a slice begins and ends. Null where the
// driver is not SQLite's or rounds its numbers.
sqlite3_stmt *file_statement(Connection &conn, const QSqlQuery &q)
{
    const QSql::NumericalPrecisionPolicy p = q.numericalPrecisionPolicy();
    if (conn.backend() != Backend::SQLite || !q.result()
        || (p != QSql::LowPrecisionDouble && p != QSql::HighPrecision))
        return nullptr;
    const QVariant handle = q.result()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// The values the driver makes of a file's column, made the same way.
QString file_text(sqlite3_stmt *st, int i)
{
    const auto *text = static_cast<const QChar *>(sqlite3_column_text16(st, i));
    return QString(text, sqlite3_column_bytes16(st, i) / qsizetype(sizeof(QChar)));
}

QVariant file_value(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return file_text(st, i);
    }
}

// SharedTexts for a file's column, looked up by the text's stored bytes
// before any conversion: a text met before costs no conversion at all.
class SharedFileTexts {
public:
    QVariant value(sqlite3_stmt *st, int i)
    {
        if (m_off || sqlite3_column_type(st, i) != SQLITE_TEXT)
            return file_value(st, i);
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        const std::string_view stored(bytes ? bytes : "", size_t(sqlite3_column_bytes(st, i)));
        if (stored.empty())
            return file_value(st, i);
        ++m_seen;
        QVariant value;
        if (const auto kept = m_texts.find(stored); kept != m_texts.end()) {
            ++m_hits;
            value = kept->second;
        } else {
            std::string key(stored);
            value = file_text(st, i);
            if (m_texts.size() < kMostTexts)
                m_texts.emplace(std::move(key), value.toString());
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
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    qsizetype m_seen = 0, m_hits = 0;
    bool m_off = false;
};

// A row's order keys on a file, kept as stored until a slice's first or last
// row needs them as values.
class FileKeys {
public:
    explicit FileKeys(int keys) : m_cells(size_t(keys)) {}
    void keep(sqlite3_stmt *st)
    {
        for (size_t i = 0; i < m_cells.size(); ++i) {
            Cell &c = m_cells[i];
            c.type = sqlite3_column_type(st, int(i));
            if (c.type == SQLITE_INTEGER) {
                c.integer = sqlite3_column_int64(st, int(i));
            } else if (c.type == SQLITE_FLOAT) {
                c.real = sqlite3_column_double(st, int(i));
            } else if (c.type != SQLITE_NULL) {
                const void *bytes = c.type == SQLITE_BLOB ? sqlite3_column_blob(st, int(i)) : sqlite3_column_text(st, int(i));
                c.bytes.assign(bytes ? static_cast<const char *>(bytes) : "", size_t(sqlite3_column_bytes(st, int(i))));
            }
        }
    }
    // As the driver reads them, but a text's U+FFFE, U+FFFF and broken
    // UTF-8, which it reads as U+FFFD: a text key is taken as its bytes
    // (db/listquery.cpp), the text as read only when it is empty.
    QVariantList values() const
    {
        QVariantList out;
        out.reserve(qsizetype(m_cells.size()));
        for (const Cell &c : m_cells) {
            switch (c.type) {
            case SQLITE_INTEGER:
                out.append(QVariant(qlonglong(c.integer)));
                break;
            case SQLITE_FLOAT:
                out.append(c.real);
                break;
            case SQLITE_NULL:
                out.append(QVariant(QMetaType::fromType<QString>()));
                break;
            case SQLITE_BLOB:
                out.append(QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
                break;
            default:
                out.append(c.bytes.empty() ? QString(reinterpret_cast<const QChar *>(u""), 0) : QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size())));
                break;
            }
        }
        return out;
    }

private:
    struct Cell {
        int type = SQLITE_NULL;
        sqlite3_int64 integer = 0;
        double real = 0;
        std::string bytes;
    };
    std::vector<Cell> m_cells;
};

// The next row of a file's statement the driver has stepped to its first row.
bool file_next(sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString words = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st)));
    sqlite3_reset(st);
    throw Error(QStringLiteral("无法读取全部数据。"),
                QSqlError(QStringLiteral("Unable to fetch row"), words, QSqlError::ConnectionError, QString::number(rc)));
}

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
    const int n = int(columns.size());
    const int keys = std::clamp(keyColumns, 0, n);
    QueryRows out;
    out.columns = columns.mid(keys);
    // The driver's first row is the statement's current one; a file's rows
    // after it are stepped here.
    sqlite3_stmt *const file = file_statement(conn, q);
    std::vector<SharedTexts> texts(size_t(n - keys));
    std::vector<SharedFileTexts> fileTexts(file ? size_t(n - keys) : 0);
    FileKeys fileKeys(keys);
    RowSlice slice;
    QVariantList rowKeys(keys);
    const auto currentKeys = [&] { return file ? fileKeys.values() : rowKeys; };
    const auto handOn = [&] {
        // Work told to stop hands on nothing more.
        throw_if_stopping(conn);
        slice.rows.columns = out.columns;
        slice.lastKeys = currentKeys();
        slices(std::exchange(slice, {}));
    };
    bool more = q.next();
    while (more) {
        if (file) {
            fileKeys.keep(file);
        } else {
            for (int i = 0; i < keys; ++i)
                rowKeys[i] = q.value(i);
        }
        if (slice.rows.rows.isEmpty()) {
            slice.firstKeys = currentKeys();
            slice.rows.rows.reserve(sliceRows);
        }
        QVariantList row;
        row.reserve(n - keys);
        for (int i = keys; i < n; ++i) {
            if (file) {
                row.append(fileTexts[size_t(i - keys)].value(file, i));
                continue;
            }
            QVariant value = q.value(i);
            texts[size_t(i - keys)].share(value);
            row.append(std::move(value));
        }
        slice.rows.rows.append(std::move(row));
        if (slice.rows.rows.size() >= sliceRows)
            handOn();
        more = file ? file_next(file) : q.next();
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
