#include "admin/servermove.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/lists/queryrows.h"
#include "db/upgrade/schema.h"
#include "db/sqlname.h"
#include "db/transaction.h"
#include "shell/sets/accountset.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <optional>

namespace admin {

namespace {

constexpr qint64 kTellEvery = 10000;
constexpr int kFetchRows = 5000;

// A value as both sides give it, in one form: a number by its value (an
// integer stored as a real is that integer), a text by its bytes.
void canonical(QByteArray &out, const QVariant &v)
{
    out.clear();
    if (v.isNull()) {
        out += '\0';
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        out += 'n' + QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            out += 'n' + QByteArray::number(qint64(d));
        else
            out += 'n' + QByteArray::number(d, 'g', 17);
        return;
    }
    case QMetaType::QByteArray:
        out += 'b' + v.toByteArray();
        return;
    default:
        out += 's' + v.toString().toUtf8();
    }
}

// FNV-1a, then mixed, so that a sum over rows in any order stays a checksum.
quint64 valueHash(const QByteArray &bytes)
{
    quint64 h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ull;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dull;
    return h ^ (h >> 33);
}

class Summer {
public:
    Summer(const QString &table, qsizetype columns)
    {
        m_check.table = table;
        m_check.columns.fill(0, columns);
    }
    void add(const QSqlQuery &row)
    {
        for (qsizetype i = 0; i < m_check.columns.size(); ++i) {
            canonical(m_bytes, row.value(int(i)));
            m_check.columns[i] += valueHash(m_bytes);
        }
        ++m_check.rows;
    }
    const TableCheck &check() const { return m_check; }

private:
    TableCheck m_check;
    QByteArray m_bytes;
};

QStringList quotedNames(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << db::quoted_name(n);
    return quoted;
}

QString quotedColumns(const QStringList &columns)
{
    return quotedNames(columns).join(QLatin1Char(','));
}

QStringList fileTables(db::Connection &file)
{
    QStringList tables;
    QSqlQuery q(file.database());
    q.exec(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite%' order by name"));
    while (q.next())
        tables << q.value(0).toString();
    return tables;
}

QStringList serverTables(db::Connection &server)
{
    const db::QueryRows rows = db::query_rows(
        server, QStringLiteral("select table_name from information_schema.tables where table_schema = current_schema() "
                               "and table_type = 'BASE TABLE' order by table_name"));
    QStringList tables;
    for (const QVariantList &row : rows.rows)
        tables << row.at(0).toString();
    return tables;
}

// Each name of `names` as `among` spells it (the server folds the names the
// steps did not quote to lower case); empty where `among` lacks it.
QStringList spelledAs(const QStringList &names, const QStringList &among)
{
    QStringList spelled;
    for (const QString &name : names) {
        const auto it = std::find_if(among.begin(), among.end(),
                                     [&](const QString &a) { return a.compare(name, Qt::CaseInsensitive) == 0; });
        spelled << (it == among.end() ? QString() : *it);
    }
    return spelled;
}

QStringList readColumns(db::Connection &conn, const QString &table)
{
    QStringList columns;
    if (conn.backend() == db::Backend::SQLite) {
        QSqlQuery q(conn.database());
        q.prepare(QStringLiteral("select name from pragma_table_info(?) order by cid"));
        q.addBindValue(table);
        q.exec();
        while (q.next())
            columns << q.value(0).toString();
        return columns;
    }
    const db::QueryRows rows = db::query_rows(
        conn, QStringLiteral("select column_name from information_schema.columns where table_schema = current_schema() "
                             "and table_name = ? order by ordinal_position"),
        {table});
    for (const QVariantList &row : rows.rows)
        columns << row.at(0).toString();
    return columns;
}

// The table's columns in one order on both sides: by name, case aside.
QStringList columnsOf(db::Connection &conn, const QString &table)
{
    QStringList columns = readColumns(conn, table);
    std::sort(columns.begin(), columns.end(),
              [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return columns;
}

qint64 rowsOf(db::Connection &conn, const QString &table)
{
    QSqlQuery q(conn.database());
    if (!q.exec(QStringLiteral("select count(*) from %1").arg(db::quoted_name(table))) || !q.next())
        throw db::Error(QStringLiteral("无法读取表 %1。").arg(table), q.lastError().text());
    return q.value(0).toLongLong();
}

// Every row of `columns` of the table, a batch at a time; on a server
// through a cursor of the transaction under way.
void eachRow(db::Connection &conn, const QString &table, const QStringList &columns,
             const std::function<void(const QSqlQuery &)> &row)
{
    const QString select = QStringLiteral("select %1 from %2").arg(quotedColumns(columns), db::quoted_name(table));
    QSqlQuery q(conn.database());
    q.setForwardOnly(true);
    const auto failed = [&] { return db::Error(QStringLiteral("无法读取表 %1。").arg(table), q.lastError().text()); };
    if (conn.backend() == db::Backend::SQLite) {
        if (!q.exec(select))
            throw failed();
        while (q.next())
            row(q);
        return;
    }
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
        if (fetched < kFetchRows)
            break;
    }
    if (!q.exec(QStringLiteral("close move_rows")))
        throw failed();
}

void refuseUnlessEmpty(db::Connection &server)
{
    if (server.backend() != db::Backend::PostgreSQL)
        throw db::Error(QStringLiteral("只能把帐套移到服务器数据库中。"));
    if (const QString refusal = shell::collation_refusal(server); !refusal.isEmpty())
        throw db::Error(refusal);
    if (server.scalar(QStringLiteral("select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                     "where n.nspname = current_schema()"))
            .toInt()
        > 0)
        throw db::Error(QStringLiteral("服务器数据库 %1 不是空的：帐套只能移到一个空数据库中。没有写入任何数据。"
                                       "请建立一个新的空数据库（见 trevanta-accountset 的说明），再移一次。")
                            .arg(server.database().databaseName()));
}

void refuseUnlessMovable(const QString &file)
{
    const int version = db::check_account_set_file(file);
    if (version > db::latest_schema_version())
        throw db::file_failure(file, db::newer_set_error(version));
    if (version < db::latest_schema_version())
        throw db::Error(QStringLiteral("帐套文件 %1 是旧版本（版本 %2，本程序的版本是 %3）。请先用本程序打开它一次"
                                       "（打开时会升级它），再把它移到服务器上。没有写入任何数据。")
                            .arg(QDir::toNativeSeparators(file))
                            .arg(version)
                            .arg(db::latest_schema_version()));
    if (const QString who = db::in_use_by(file); !who.isEmpty())
        throw db::Error(QStringLiteral("帐套文件 %1 正由%2使用。请先在每台电脑上退出本程序，再移动帐套："
                                       "移动时还在保存的单据不会到服务器上。没有写入任何数据。")
                            .arg(QDir::toNativeSeparators(file), who));
}

} // namespace

QList<TableCheck> check_tables(db::Connection &conn, const QStringList &tables)
{
    const QStringList spelled =
        conn.backend() == db::Backend::SQLite ? tables : spelledAs(tables, serverTables(conn));
    // A server's rows are read through a cursor, which lives in a transaction.
    std::optional<db::Transaction> reading;
    if (conn.backend() == db::Backend::PostgreSQL && !conn.inTransaction()) {
        reading.emplace(conn);
        conn.scalar(QStringLiteral("select 1"));
    }
    QList<TableCheck> checks;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const QStringList columns = columnsOf(conn, spelled.at(i));
        Summer sums(tables.at(i), columns.size());
        eachRow(conn, spelled.at(i), columns, [&](const QSqlQuery &row) { sums.add(row); });
        checks << sums.check();
    }
    return checks;
}

QList<TableCheck> move_to_server(const QString &file, db::Connection &server, const MoveListener &told)
{
    refuseUnlessEmpty(server);
    refuseUnlessMovable(file);
    db::Connection source;
    db::open_account_set_to_read(source, file);
    // One snapshot of the file for the whole move.
    QSqlQuery snapshot(source.database());
    snapshot.exec(QStringLiteral("begin"));
    const QStringList tables = fileTables(source);
    qint64 total = 0;
    for (const QString &table : tables)
        total += rowsOf(source, table);

    shell::create_server_account_set(server);
    const QStringList there = spelledAs(tables, serverTables(server));
    QStringList missing;
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (there.at(i).isEmpty())
            missing << tables.at(i);
    if (!missing.isEmpty())
        throw db::Error(QStringLiteral("服务器上的帐套没有这些表：%1，帐套没有移过去。").arg(missing.join(QStringLiteral("、"))));

    QList<TableCheck> fromFile;
    QList<QStringList> serverColumns;
    db::Transaction tx(server);
    // The rows the new set's steps seeded give way to the file's own.
    server.execute(QStringLiteral("truncate table %1").arg(quotedNames(there).join(QLatin1Char(','))));
    qint64 done = 0;
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        const QStringList columns = columnsOf(source, table);
        const QStringList onServer = spelledAs(columns, columnsOf(server, there.at(i)));
        for (qsizetype c = 0; c < columns.size(); ++c)
            if (onServer.at(c).isEmpty())
                throw db::Error(QStringLiteral("服务器上的表 %1 没有列 %2，帐套没有移过去。").arg(table, columns.at(c)));
        serverColumns << onServer;
        if (told)
            told({MoveProgress::Stage::Copying, table, i + 1, int(tables.size()), done, total});
        Summer sums(table, columns.size());
        QSqlQuery rows(source.database());
        rows.setForwardOnly(true);
        if (!rows.exec(QStringLiteral("select %1 from %2").arg(quotedColumns(columns), db::quoted_name(table))))
            throw db::Error(QStringLiteral("无法读取表 %1。").arg(table), rows.lastError().text());
        server.copyIn(db::quoted_name(there.at(i)), quotedNames(onServer), [&](QVariantList &row) {
            if (!rows.next())
                return false;
            for (int c = 0; c < columns.size(); ++c)
                row << rows.value(c);
            sums.add(rows);
            if (++done % kTellEvery == 0 && told)
                told({MoveProgress::Stage::Copying, table, i + 1, int(tables.size()), done, total});
            return true;
        });
        fromFile << sums.check();
    }
    db::dialect::sync_identities(server);

    // Each table read back from the server and compared with what was read
    // from the file, before anything is kept.
    done = 0;
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        const QStringList &columns = serverColumns.at(i);
        if (told)
            told({MoveProgress::Stage::Checking, table, i + 1, int(tables.size()), done, total});
        Summer sums(table, columns.size());
        eachRow(server, there.at(i), columns, [&](const QSqlQuery &row) {
            sums.add(row);
            if (++done % kTellEvery == 0 && told)
                told({MoveProgress::Stage::Checking, table, i + 1, int(tables.size()), done, total});
        });
        if (!(sums.check() == fromFile.at(i))) {
            QStringList differ;
            for (int c = 0; c < columns.size(); ++c)
                if (sums.check().columns.value(c) != fromFile.at(i).columns.value(c))
                    differ << columns.at(c);
            throw db::Error(QStringLiteral("移到服务器上的表 %1 与帐套文件中的不同（文件 %2 行，服务器 %3 行；不同的列：%4），"
                                           "移动没有完成，服务器上没有留下这些数据。")
                                .arg(table)
                                .arg(fromFile.at(i).rows)
                                .arg(sums.check().rows)
                                .arg(differ.isEmpty() ? QStringLiteral("无") : differ.join(QStringLiteral("、"))));
        }
    }
    if (told)
        told({MoveProgress::Stage::Checking, tables.value(tables.size() - 1), int(tables.size()), int(tables.size()), total, total});
    tx.commit();
    snapshot.exec(QStringLiteral("rollback"));
    snapshot.finish();
    source.close();
    return fromFile;
}

} // namespace admin
