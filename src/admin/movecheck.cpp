/*
 * Computes comparable checksums for a table in a SQLite file and on a server, and finds a row in
 * which the two differ. A value is first turned into tagged bytes, by storedForm for the file and
 * by readForm for the server; TableSums then hashes it into its column's sum and its row's hash.
 * check_tables returns the sums of one side, while first_differing_row counts the server's row
 * hashes and strikes the file's rows off against them. Tags and column order must agree on both
 * sides, or equal data gives different hashes.
 */
#include "admin/movecheck.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/sqlname.h"
#include "db/statement.h"
#include "db/storedrows.h"
#include "db/transaction.h"

#include <QHash>
#include <QSqlError>

#include <algorithm>
#include <cmath>
#include <optional>

namespace admin {

namespace moving {

namespace {

constexpr int kFetchRows = 5000;

// A number in one form on both sides: an integer stored as a real is that
// integer; any other real at full precision.
void numberForm(QByteArray &out, double d)
{
    // A real 3.0 gives n3, the same bytes as the integer 3, while 2.5 gives n2.5. Below 9e15,
    // which is less than 2 to the power 53, whole doubles are exact and fit the cast; infinities
    // and NaN must not reach it. Seventeen significant digits keep two different doubles apart.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
        out += 'n' + QByteArray::number(qint64(d));
    else
        out += 'n' + QByteArray::number(d, 'g', 17);
}

// A server's value as the driver gives it. The server holds only valid
// UTF-8, which a decoded text gives back byte for byte.
void readForm(QByteArray &out, const QVariant &v)
{
    out.clear();
    if (v.isNull()) {
        // A lone zero byte marks null. The other forms start with n, b or s, so null stays
        // distinct from an empty text, which is a bare s.
        out += '\0';
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    // True becomes n1, which equals the form of a stored integer 1.
    case QMetaType::Bool:
        out += 'n' + QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double:
        numberForm(out, v.toDouble());
        return;
    case QMetaType::QByteArray:
        out += 'b' + v.toByteArray();
        return;
    // Types without a case of their own, not just texts, are compared by their string form under
    // the text tag.
    default:
        out += 's' + v.toString().toUtf8();
    }
}

// A file's value as it is stored.
void storedForm(QByteArray &out, const db::StoredValue &v)
{
    out.clear();
    switch (v.kind) {
    case db::StoredValue::Kind::Null:
        out += '\0';
        return;
    case db::StoredValue::Kind::Integer:
        out += 'n' + QByteArray::number(v.integer);
        return;
    case db::StoredValue::Kind::Real:
        numberForm(out, v.real);
        return;
    case db::StoredValue::Kind::Text:
        // The bytes go in undecoded. Decoding and encoding again could replace invalid sequences
        // and so hide a difference.
        out += 's';
        out.append(v.bytes);
        return;
    case db::StoredValue::Kind::Blob:
        out += 'b';
        out.append(v.bytes);
        return;
    }
}

// FNV-1a, then mixed, so that a sum over rows in any order stays a checksum.
quint64 mixed(quint64 h)
{
    // Each of these steps can be undone, the multipliers being odd, so two different inputs never
    // become equal here.
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ull;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dull;
    return h ^ (h >> 33);
}

quint64 valueHash(const QByteArray &bytes)
{
    quint64 h = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast keeps a negative char from spreading its sign into the upper bits, which would
        // make the hash depend on the platform's char type.
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    return mixed(h);
}

QString shownKeyValue(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::QString)
        return QStringLiteral("“%1”").arg(common::shown_unstorable(v.toString().toUtf8()).left(40));
    return v.toString();
}

} // namespace

QStringList quoted_names(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << db::quoted_name(n);
    return quoted;
}

QStringList file_tables(db::Connection &file)
{
    QStringList tables;
    // The name filter leaves out SQLite's internal tables, such as sqlite_sequence.
    for (const QVariantList &row :
         db::query_rows(file, QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite%' "
                                             "order by name"))
             .rows)
        tables << row.at(0).toString();
    return tables;
}

QStringList server_tables(db::Connection &server)
{
    const db::QueryRows rows = db::query_rows(
        server, QStringLiteral("select table_name from information_schema.tables where table_schema = current_schema() "
                               "and table_type = 'BASE TABLE' order by table_name"));
    QStringList tables;
    for (const QVariantList &row : rows.rows)
        tables << row.at(0).toString();
    return tables;
}

QStringList spelled_as(const QStringList &names, const QStringList &among)
{
    QStringList spelled;
    for (const QString &name : names) {
        const auto it = std::find_if(among.begin(), among.end(),
                                     [&](const QString &a) { return a.compare(name, Qt::CaseInsensitive) == 0; });
        // One entry is added per name, found or not, so the result can be indexed in step with
        // names: C_XS and ab among c_xs alone give c_xs and an empty string.
        spelled << (it == among.end() ? QString() : *it);
    }
    return spelled;
}

QStringList columns_of(db::Connection &conn, const QString &table)
{
    QStringList columns;
    const db::QueryRows rows =
        conn.backend() == db::Backend::SQLite
            ? db::query_rows(conn, QStringLiteral("select name from pragma_table_info(?) order by cid"), {table})
            : db::query_rows(conn,
                             QStringLiteral("select column_name from information_schema.columns "
                                            "where table_schema = current_schema() and table_name = ? order by ordinal_position"),
                             {table});
    for (const QVariantList &row : rows.rows)
        columns << row.at(0).toString();
    // This replaces the order of the queries, since the two sides may hold their columns in
    // different orders. B, a in the file and a, b on the server both come out with a first, so
    // position i means the same column on either side.
    std::sort(columns.begin(), columns.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return columns;
}

QString stored_rows_select(const QString &table, const QStringList &columns)
{
    // Without columns the comma is dropped too, which leaves a valid select of the rowid alone.
    // The rowid takes position 0, so the values start at 1.
    return QStringLiteral("select rowid%1%2 from %3 order by rowid")
        .arg(columns.isEmpty() ? QString() : QStringLiteral(","), quoted_names(columns).join(QLatin1Char(',')),
             db::quoted_name(table));
}

void each_server_row(db::Connection &server, const QString &table, const QStringList &columns,
                     const std::function<void(const QSqlQuery &)> &row)
{
    const QString select =
        QStringLiteral("select %1 from %2").arg(quoted_names(columns).join(QLatin1Char(',')), db::quoted_name(table));
    QSqlQuery q(server.database());
    q.setForwardOnly(true);
    const auto failed = [&] { return db::Error(QStringLiteral("无法读取服务器上的表 %1。").arg(table), q.lastError().text()); };
    // The cursor's name is fixed, so the row callback must not start another walk on the same
    // connection. After an error the cursor is not closed here; it ends with its transaction.
    if (!q.exec(QStringLiteral("declare move_rows no scroll cursor for ") + select))
        throw failed();
    for (;;) {
        if (!q.exec(QStringLiteral("fetch forward %1 from move_rows").arg(kFetchRows)))
            throw failed();
        int fetched = 0;
        while (q.next()) {
            row(q);
            ++fetched;
        }
        // A short batch is the last one. 12000 rows come as 5000, 5000 and 2000; exactly 10000
        // need a third, empty fetch to end the loop.
        if (fetched < kFetchRows)
            break;
    }
    if (!q.exec(QStringLiteral("close move_rows")))
        throw failed();
}

TableSums::TableSums(const QString &table, qsizetype columns)
{
    m_check.table = table;
    m_check.columns.fill(0, columns);
}

quint64 TableSums::addValue(qsizetype column, quint64 row)
{
    // The caller must have put the value's form into m_bytes, a buffer reused from value to value.
    const quint64 h = valueHash(m_bytes);
    // Unsigned addition wraps at 64 bits and gives the same sum in whatever order the rows arrive.
    m_check.columns[column] += h;
    // Unlike the column sum, the row hash chains on what came before and takes in the column's
    // position, so the values 1, 2 and 2, 1 lead to different inputs.
    return mixed(row * 0x9e3779b97f4a7c15ull + h + quint64(column));
}

quint64 TableSums::addStored(const db::StoredRows &row, int first)
{
    quint64 hash = 0;
    for (qsizetype i = 0; i < m_check.columns.size(); ++i) {
        storedForm(m_bytes, row.value(first + int(i)));
        hash = addValue(i, hash);
    }
    ++m_check.rows;
    return hash;
}

quint64 TableSums::addRead(const QSqlQuery &row)
{
    quint64 hash = 0;
    for (qsizetype i = 0; i < m_check.columns.size(); ++i) {
        readForm(m_bytes, row.value(int(i)));
        hash = addValue(i, hash);
    }
    ++m_check.rows;
    return hash;
}

QString row_named(db::Connection &file, const QString &table, qint64 rowid)
{
    const QString row = QStringLiteral("rowid 为 %1 的一行").arg(rowid);
    QStringList key;
    try {
        key = file.tableInfo(table).primaryKey;
        // Without a primary key the rowid is the only name the row has.
        if (key.isEmpty())
            return row;
        const db::QueryRows values = db::query_rows(
            file, QStringLiteral("select %1 from %2 where rowid = ?").arg(quoted_names(key).join(QLatin1Char(',')), db::quoted_name(table)),
            {rowid});
        if (values.rows.isEmpty())
            return row;
        QStringList shown;
        for (qsizetype i = 0; i < key.size(); ++i)
            shown << QStringLiteral("%1 %2").arg(key.at(i), shownKeyValue(values.rows.first().value(i)));
        // Row 12 with the key column id holding 7 reads "rowid 为 12 的一行（id 7）".
        return QStringLiteral("%1（%2）").arg(row, shown.join(QStringLiteral("，")));
    } catch (const db::Error &) {
        return row; // the row is named by its place alone
    }
}

} // namespace moving

using namespace moving;

QList<TableCheck> check_tables(db::Connection &conn, const QStringList &tables)
{
    const bool file = conn.backend() == db::Backend::SQLite;
    const QStringList spelled = file ? tables : spelled_as(tables, server_tables(conn));
    // A server's rows are read through a cursor, which lives in a transaction.
    std::optional<db::Transaction> reading;
    // A transaction already under way is used as it is. Otherwise reading holds one until the
    // function returns, so it outlasts the cursors of all the tables below.
    if (!file && !conn.inTransaction()) {
        reading.emplace(conn);
        conn.scalar(QStringLiteral("select 1"));
    }
    QList<TableCheck> checks;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const QStringList columns = columns_of(conn, spelled.at(i));
        // The sums carry the caller's spelling of the table, not the server's, so the checks of
        // both sides can be matched by name.
        TableSums sums(tables.at(i), columns.size());
        if (file) {
            db::StoredRows rows(conn, stored_rows_select(spelled.at(i), columns), QStringLiteral("无法读取表 %1。").arg(tables.at(i)));
            // The values start at 1 because stored_rows_select puts the rowid at 0.
            while (rows.next())
                sums.addStored(rows, 1);
        } else {
            each_server_row(conn, spelled.at(i), columns, [&](const QSqlQuery &row) { sums.addRead(row); });
        }
        checks << sums.check();
    }
    return checks;
}

QString first_differing_row(db::Connection &file, db::Connection &server, const QString &table)
{
    const QString there = spelled_as({table}, server_tables(server)).first();
    const QStringList columns = columns_of(file, table);
    // The file's columns set the order and the server's spelling is fitted to it, so both row
    // hashes take their values in the same sequence. Columns that exist only on the server are not
    // compared.
    const QStringList onServer = spelled_as(columns, columns_of(server, there));
    std::optional<db::Transaction> reading;
    if (!server.inTransaction()) {
        reading.emplace(server);
        server.scalar(QStringLiteral("select 1"));
    }
    // The server's rows by their hash, each as often as it is there.
    QHash<quint64, qint64> left;
    TableSums serverSums(table, columns.size());
    each_server_row(server, there, onServer, [&](const QSqlQuery &row) { ++left[serverSums.addRead(row)]; });
    TableSums fileSums(table, columns.size());
    db::StoredRows rows(file, stored_rows_select(table, columns), QStringLiteral("无法读取表 %1。").arg(table));
    while (rows.next()) {
        const auto it = left.find(fileSums.addStored(rows, 1));
        // Counts make duplicates matter: if the file holds a row twice and the server once, the
        // first takes the count from 1 to 0 and the second is reported.
        if (it == left.end() || it.value() == 0)
            return QStringLiteral("帐套文件中表 %1 %2，在服务器上没有一模一样的一行").arg(table, row_named(file, table, rows.value(0).integer));
        --it.value();
    }
    // With the file's rows used up, the remaining counts are the server's surplus: 0, 2 and 1 make
    // 3 extra rows. A total of 0 returns a null string, meaning that no difference was found.
    qint64 more = 0;
    for (const qint64 n : std::as_const(left))
        more += n;
    return more == 0 ? QString()
                     : QStringLiteral("服务器上的表 %1 比帐套文件中多出 %2 行").arg(table).arg(more);
}

} // namespace admin
