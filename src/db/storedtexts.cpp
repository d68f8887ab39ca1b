#include "db/storedtexts.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/queryrows.h"
#include "db/sqlname.h"

#include <algorithm>

namespace db {

namespace {

QVariant at(const QueryRows &rows, const QVariantList &row, const char *column)
{
    return row.value(rows.columns.indexOf(QLatin1String(column)));
}

// A table and its columns that may hold text: on a file any column may, and
// storable_text leaves every other value as it is; on a server the text ones.
struct TextTable {
    QString name;
    QStringList columns;
};

QList<TextTable> text_tables(Connection &conn)
{
    QList<TextTable> tables;
    if (conn.backend() == Backend::SQLite) {
        const QueryRows names = query_rows(conn, QStringLiteral("select name from sqlite_master where type = 'table' "
                                                                "and name not like 'sqlite!_%' escape '!' order by name"));
        for (const QVariantList &row : names.rows) {
            TextTable t{at(names, row, "name").toString(), {}};
            const QueryRows columns =
                query_rows(conn, QStringLiteral("select name from pragma_table_info(?) order by cid"), {t.name});
            for (const QVariantList &c : columns.rows)
                t.columns << at(columns, c, "name").toString();
            tables << t;
        }
        return tables;
    }
    const QueryRows columns = query_rows(
        conn, QStringLiteral("select c.table_name as tbl, c.column_name as col from information_schema.columns c "
                             "join information_schema.tables t on t.table_schema = c.table_schema "
                             "and t.table_name = c.table_name "
                             "where c.table_schema = current_schema() and t.table_type = 'BASE TABLE' "
                             "and c.data_type in ('text', 'character varying', 'character') "
                             "order by c.table_name, c.ordinal_position"));
    for (const QVariantList &row : columns.rows) {
        const QString table = at(columns, row, "tbl").toString();
        if (tables.isEmpty() || tables.last().name != table)
            tables << TextTable{table, {}};
        tables.last().columns << at(columns, row, "col").toString();
    }
    return tables;
}

// The columns of each unique index of a table (its primary key included).
QList<QStringList> unique_keys(Connection &conn, const QString &table)
{
    QList<QStringList> keys;
    if (conn.backend() == Backend::SQLite) {
        const QueryRows indexes =
            query_rows(conn, QStringLiteral("select name from pragma_index_list(?) where \"unique\" = 1"), {table});
        for (const QVariantList &index : indexes.rows) {
            const QueryRows columns = query_rows(
                conn, QStringLiteral("select name from pragma_index_info(?) order by seqno"), {at(indexes, index, "name")});
            QStringList key;
            for (const QVariantList &c : columns.rows)
                key << at(columns, c, "name").toString(); // empty: an expression, never equal by mending alone
            if (!key.contains(QString()))
                keys << key;
        }
        return keys;
    }
    const QueryRows columns = query_rows(
        conn, QStringLiteral("select i.indexrelid::bigint as idx, a.attname as col from pg_index i "
                             "join pg_class c on c.oid = i.indrelid "
                             "join pg_namespace n on n.oid = c.relnamespace "
                             "cross join lateral unnest(i.indkey::int2[]) with ordinality as k(attnum, pos) "
                             "join pg_attribute a on a.attrelid = c.oid and a.attnum = k.attnum "
                             "where n.nspname = current_schema() and c.relname = ? and i.indisunique "
                             "order by i.indexrelid, k.pos"),
        {table});
    QVariant last;
    for (const QVariantList &row : columns.rows) {
        if (keys.isEmpty() || at(columns, row, "idx") != last)
            keys << QStringList();
        last = at(columns, row, "idx");
        keys.last() << at(columns, row, "col").toString();
    }
    return keys;
}

// A column as mending makes it: every text column, and on a file every column.
QString mended(const TextTable &t, const QString &column)
{
    return t.columns.contains(column) ? storable_text_sql(quoted_name(column)) : quoted_name(column);
}

// Rows of the table that mending changes.
QString changing(const TextTable &t)
{
    QStringList terms;
    for (const QString &c : t.columns)
        terms << quoted_name(c) + QStringLiteral(" <> ") + storable_text_sql(quoted_name(c));
    return terms.join(QStringLiteral(" or "));
}

bool changes(Connection &conn, const TextTable &t)
{
    if (t.columns.isEmpty())
        return false;
    return !query_rows(conn, QStringLiteral("select 1 as one from %1 where %2 limit 1").arg(quoted_name(t.name), changing(t)))
                .rows.isEmpty();
}

// The values of a key as stored, each told apart from the others.
QString shown_values(Connection &conn, const TextTable &t, const QStringList &key, const QVariantList &mendedValues)
{
    const bool server = conn.backend() == Backend::PostgreSQL;
    QStringList raw, where;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QString c = quoted_name(key.at(i));
        raw << (server ? QStringLiteral("'|' || cast(%1 as text)") : QStringLiteral("cast(%1 as blob)")).arg(c)
                   + QStringLiteral(" as r%1").arg(i);
        where << mended(t, key.at(i)) + QStringLiteral(" = ?");
    }
    const QueryRows rows = query_rows(conn,
                                      QStringLiteral("select %1 from %2 where %3")
                                          .arg(raw.join(QStringLiteral(", ")), quoted_name(t.name), where.join(QStringLiteral(" and "))),
                                      mendedValues);
    QStringList values;
    for (const QVariantList &row : rows.rows) {
        QStringList parts;
        for (const QVariant &v : row)
            parts << common::shown_unstorable(server ? v.toString().mid(1).toUtf8() : v.toByteArray());
        values << QStringLiteral("“%1”").arg(parts.join(QStringLiteral("，")));
    }
    return values.join(QStringLiteral("、"));
}

} // namespace

void mend_rows(QueryRows &rows)
{
    for (QVariantList &row : rows.rows)
        for (QVariant &v : row)
            if (v.typeId() == QMetaType::QString && common::has_unstorable(v.toString()))
                v = common::storable_text(v.toString());
}

QString storable_text_sql(const QString &expr)
{
    return QStringLiteral("storable_text(%1)").arg(expr);
}

void refuse_mend_clashes(Connection &conn)
{
    for (const TextTable &t : text_tables(conn)) {
        if (!changes(conn, t))
            continue;
        for (const QStringList &key : unique_keys(conn, t.name)) {
            if (std::none_of(key.begin(), key.end(), [&](const QString &c) { return t.columns.contains(c); }))
                continue;
            QStringList exprs, present;
            for (qsizetype i = 0; i < key.size(); ++i) {
                exprs << mended(t, key.at(i));
                present << quoted_name(key.at(i)) + QStringLiteral(" is not null");
            }
            QStringList selected;
            for (qsizetype i = 0; i < exprs.size(); ++i)
                selected << exprs.at(i) + QStringLiteral(" as m%1").arg(i);
            const QueryRows clash = query_rows(
                conn, QStringLiteral("select %1 from %2 where %3 group by %4 having count(*) > 1 order by %4 limit 1")
                          .arg(selected.join(QStringLiteral(", ")), quoted_name(t.name), present.join(QStringLiteral(" and ")),
                               exprs.join(QStringLiteral(", "))));
            if (clash.rows.isEmpty())
                continue;
            throw Error(QStringLiteral("表 %1 的 %2 中有几个值，把无法保存的字符换成 U+FFFD 后会相同：%3。"
                                       "帐套没有改动。请先把这些值改为互不相同，再打开帐套。")
                            .arg(t.name, key.join(QStringLiteral("、")), shown_values(conn, t, key, clash.rows.first())));
        }
    }
}

int mend_stored_texts(Connection &conn)
{
    refuse_mend_clashes(conn);
    int changed = 0;
    for (const TextTable &t : text_tables(conn)) {
        if (t.columns.isEmpty())
            continue;
        QStringList sets;
        for (const QString &c : t.columns)
            sets << quoted_name(c) + QStringLiteral(" = ") + storable_text_sql(quoted_name(c));
        changed += conn.execute(
            QStringLiteral("update %1 set %2 where %3").arg(quoted_name(t.name), sets.join(QStringLiteral(", ")), changing(t)));
    }
    return changed;
}

} // namespace db
