/*
 * Rewrites the texts of a whole set into the form storable_text gives them, without letting two
 * records that differ only in what mending changes become one. mend_stored_texts first finds the
 * tables that change, then collects new names for identity values that would meet, and only then
 * writes the rows. The names go through a temporary table from raw old value to new value, which
 * the updates look up for each text column. Two further tables stay in the set: the renames, read
 * by renamed_values, and the notes for the user, which take_upgrade_notes hands out and clears.
 */
#include "db/storedtexts.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/queryrows.h"
#include "db/sqlname.h"
#include "db/transaction.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace db {

namespace {

QVariant at(const QueryRows &rows, const QVariantList &row, const char *column)
{
    // A column the result does not have gives index -1, for which value() returns an invalid
    // QVariant; it then reads as an empty text or 0.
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
        // The underscore is escaped because it stands for any one character in LIKE: only names
        // that begin with sqlite_ are left out, not one such as sqlitex.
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
        // The rows come ordered by table, so a name unlike the last one starts a new table.
        // Without that order a table would be listed in several pieces.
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
            // One expression drops the whole key here. On a server an expression has attnum 0 and
            // joins no attribute, so it is merely absent and the key's other columns are kept.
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
        // The rows are ordered by index and position, so a change of idx is where the next key
        // begins.
        if (keys.isEmpty() || at(columns, row, "idx") != last)
            keys << QStringList();
        last = at(columns, row, "idx");
        keys.last() << at(columns, row, "col").toString();
    }
    return keys;
}

// Rows of the table that mending changes.
QString changing(const TextTable &t)
{
    // For columns a and b this gives: a <> storable_text(a) or b <> storable_text(b). A null
    // compares as null, so it never makes a row count as changing. Without columns the text is
    // empty and no valid condition.
    QStringList terms;
    for (const QString &c : t.columns)
        terms << quoted_name(c) + QStringLiteral(" <> ") + storable_text_sql(quoted_name(c));
    return terms.join(QStringLiteral(" or "));
}

bool changes(Connection &conn, const TextTable &t)
{
    // A server table without text columns is not listed at all, but a list without columns would
    // leave the where clause below empty.
    if (t.columns.isEmpty())
        return false;
    return !query_rows(conn, QStringLiteral("select 1 as one from %1 where %2 limit 1").arg(quoted_name(t.name), changing(t)))
                .rows.isEmpty();
}

// A column whose value tells its record apart: the one a window looks the
// record up by, or a unique one. Its name as the windows give it.
struct IdentityName {
    const char *table;
    const char *column;
    const char *what;
};

// The order counts: identities() takes these first and in this order, so their values are renamed
// and noted before those of other unique keys. The strings are UTF-8 bytes and have to be read
// with fromUtf8.
constexpr IdentityName kIdentities[] = {
    {"t_yhda", "用户编码", "客户编码"},
    {"t_yhda", "用户名称", "客户名称"},
    {"t_rybm", "login", "登录名"},
    {"t_rybm", "人员名称", "人员名称"},
    {"t_jgsz", "机构名称", "机构名称"},
    {"pc_fk", "分库名称", "仓库名称"},
    {"pc_cd", "产地", "产地"},
    {"qm_bank", "bank", "银行"},
    {"pc_cp", "编码", "产品编码"},
    {"pc_cp", "名称", "产品名称"},
    {"pc_yhda", "编码", "客户分类编码"},
    {"pc_yhda", "名称", "客户分类名称"},
    {"c_jh", "进货号", "进货号"},
    {"c_xs", "销售调单", "销售单号"},
    {"cw_hsk_jh", "进货核算卡号", "进货核算卡号"},
    {"cw_hsk_xs", "销售核算卡号", "销售核算卡号"},
    {"qm_b_dw", "单位名称", "计量单位"},
    {"qm_b_fyxm", "费用名称", "费用名称"},
    {"qm_b_pjxm", "票据名称", "票据名称"},
    {"qm_bank", "bh", "银行帐户编号"},
    {"sksj", "收款单号", "收款单号"},
    {"cw_yzf", "费用登记号", "费用登记号"},
    {"cw_zj_ini", "用户名", "资金帐户"},
    {"qm_tzd", "jhh", "调价的进货号"},
    {"qm_ykd", "ykdh", "移库单号"},
    {"x_quanxian", "编号", "权限编号"},
    {"x_sysmenu", "编号", "菜单编号"},
};

// An identity column that the set really has, from the list above or from a unique key; `what` is
// how the notes call it.
struct Identity {
    QString table;
    QString column;
    QString what;
};

QString what_of(const QString &table, const QString &column)
{
    for (const IdentityName &n : kIdentities)
        if (table == QString::fromUtf8(n.table) && column == QString::fromUtf8(n.column))
            return QString::fromUtf8(n.what);
    // A unique key's column that is not in the list goes by its own name in the notes.
    return column;
}

// Every identity column of the set that holds text: those of the catalogue,
// and each text column of a unique key of a table that mending changes, where
// equal values would break it.
QList<Identity> identities(Connection &conn, const QList<TextTable> &tables, const QSet<QString> &mendedTables)
{
    QList<Identity> out;
    // Keeps the first entry of a column, so one that is both in the list and in a unique key, or
    // in two keys, is handled once.
    const auto add = [&](const QString &table, const QString &column) {
        for (const Identity &i : out)
            if (i.table == table && i.column == column)
                return;
        out << Identity{table, column, what_of(table, column)};
    };
    // Listed columns are taken even from tables that mending leaves alone: nothing is renamed
    // there, but value_taken() must see their values so that a new name does not equal one of
    // them.
    for (const IdentityName &n : kIdentities)
        for (const TextTable &t : tables)
            if (t.name == QString::fromUtf8(n.table) && t.columns.contains(QString::fromUtf8(n.column)))
                add(t.name, QString::fromUtf8(n.column));
    for (const TextTable &t : tables)
        for (const QStringList &key : mendedTables.contains(t.name) ? unique_keys(conn, t.name) : QList<QStringList>())
            for (const QString &c : key)
                if (t.columns.contains(c))
                    add(t.name, c);
    return out;
}

// A row's address for as long as the transaction runs, as text.
QString position(Connection &conn)
{
    // The renames are all collected before the first row of these tables is written. That matters
    // on a server, where an update gives a row another ctid.
    return conn.backend() == Backend::PostgreSQL ? QStringLiteral("cast(ctid as text)") : QStringLiteral("rowid");
}

QString at_position(Connection &conn)
{
    // Takes the value position() selected as its one bound parameter; on a server that is text and
    // is cast back to a tid.
    return conn.backend() == Backend::PostgreSQL ? QStringLiteral("ctid = cast(? as tid)") : QStringLiteral("rowid = ?");
}

// A column's value as stored, which the driver would read mended: bytes.
QString raw_sql(Connection &conn, const QString &column)
{
    // The '|' in front on a server is taken off again by raw_bytes(), so the two must change
    // together: a stored ab arrives as |ab and mid(1) leaves ab.
    return (conn.backend() == Backend::PostgreSQL ? QStringLiteral("'|' || cast(%1 as text)") : QStringLiteral("cast(%1 as blob)"))
        .arg(quoted_name(column));
}

QByteArray raw_bytes(Connection &conn, const QVariant &v)
{
    return conn.backend() == Backend::PostgreSQL ? v.toString().mid(1).toUtf8() : v.toByteArray();
}

// Raw old value to new value, for one run only: emptied at its start, and gone at the commit on a
// server or at the end of the run on a file.
const QString kRenames = QStringLiteral("升级改名值");
// Numbered lines for the user, kept in the set until take_upgrade_notes() has handed them out.
const QString kNotes = QStringLiteral("升级说明");
// The renames kept with the set: table and column (none: every one), the
// old value's UTF-8 bytes in hexadecimal digits, the new value.
const QString kKeptRenames = QStringLiteral("升级改名记录");

// A column's stored bytes as lower-case hexadecimal digits.
QString hex_sql(Connection &conn, const QString &column)
{
    // SQLite's hex() writes capitals, so lower() brings it to the form the server's encode()
    // gives. Digits carry bytes that are no valid text through a text column unchanged.
    return (conn.backend() == Backend::PostgreSQL ? QStringLiteral("encode(convert_to(%1, 'UTF8'), 'hex')")
                                                  : QStringLiteral("lower(hex(cast(%1 as blob)))"))
        .arg(quoted_name(column));
}

// The mended value with the n-th mark of a renamed record, within the limit
// of a typed text.
QString renamed_value(const QString &mended, int n)
{
    // AB with n = 2 becomes AB～2. Where that is too long the base is shortened from its end, never
    // the mark, or the numbers would no longer tell the values apart. A surrogate pair goes as a
    // whole, two units at once, so no half of a character remains.
    const QString mark = QStringLiteral("～%1").arg(n);
    QString base = mended;
    while (!base.isEmpty() && common::stored_length(QString(base + mark)) > common::kIndexedTextMax)
        base.chop(base.size() > 1 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    return QString(base + mark);
}

bool value_taken(Connection &conn, const Identity &own, const QList<Identity> &all, const QString &value)
{
    // Names already given in this run count whatever column they came from, because a rename
    // applies to every text column of the tables being mended.
    if (conn.scalar(QStringLiteral("select count(*) from %1 where %2 = ?").arg(kRenames, quoted_name(QStringLiteral("新值"))),
                    {value})
            .toInt() > 0)
        return true;
    // Compared as mended: a value of this column may still be stored in another form and turn into
    // the candidate when the rows are written.
    if (conn.scalar(QStringLiteral("select count(*) from %1 where %2 = ?")
                        .arg(quoted_name(own.table), storable_text_sql(quoted_name(own.column))),
                    {value})
            .toInt() > 0)
        return true;
    // The other identity columns are compared as they are stored now, so a new name does not look
    // like a record of another table either.
    for (const Identity &i : all)
        if (conn.scalar(QStringLiteral("select count(*) from %1 where %2 = ?").arg(quoted_name(i.table), quoted_name(i.column)),
                        {value})
                .toInt() > 0)
            return true;
    return false;
}

// Where the values of an identity column that differ as stored meet once
// mended, the first (one that mending leaves as it is, else the first
// stored) keeps the mended value and each other one is given it with "～2",
// "～3"… : noted in the renames table, raw value to new, and in the notes.
void rename_meeting_values(Connection &conn, const Identity &id, const QList<Identity> &all, int &noted)
{
    const QString column = quoted_name(id.column), table = quoted_name(id.table);
    // Values can only meet if mending changes at least one of them, so a column without such a
    // value needs no grouping.
    if (query_rows(conn, QStringLiteral("select 1 as one from %1 where %2 <> %3 limit 1")
                             .arg(table, column, storable_text_sql(column)))
            .rows.isEmpty())
        return;
    // The inner grouping makes one row of each distinct stored value, the outer one counts how
    // many of them share a mended form. If mending turns Ax into A, the rows A, A and Ax give the
    // inner rows A and A, so a count of 2; the rows A and A alone give 1 and are no meeting.
    const QueryRows meeting = query_rows(
        conn, QStringLiteral("select m from (select %1 as m from %2 where %3 is not null group by %3) g "
                             "group by m having count(*) > 1 order by m")
                  .arg(storable_text_sql(column), table, column));
    for (const QVariantList &group : meeting.rows) {
        const QString mended = group.value(0).toString();
        const QueryRows members = query_rows(
            conn, QStringLiteral("select %1 as pos, %2 as raw from %3 where %4 = ? "
                                 "order by case when %5 = %4 then 0 else 1 end, %6")
                      .arg(position(conn), raw_sql(conn, id.column), table, storable_text_sql(column), column,
                           dialect::stored_order(conn.backend())),
            {mended});
        // Several rows may hold the same raw value; it is dealt with at its first row only. The
        // first raw value of all keeps the mended form, and the query's order has put an unchanged
        // one there if it exists.
        QList<QByteArray> seen;
        for (const QVariantList &row : members.rows) {
            const QByteArray raw = raw_bytes(conn, at(members, row, "raw"));
            if (seen.contains(raw))
                continue;
            seen << raw;
            if (seen.size() == 1)
                continue;
            const QVariant pos = at(members, row, "pos");
            // Looks the raw value up by the row's position instead of binding it, so that the
            // comparison is made on what is stored and not on what the driver read.
            const QString mapped = QStringLiteral("select %1 from %2 where %3 = (select %4 from %5 where %6)")
                                       .arg(quoted_name(QStringLiteral("新值")), kRenames, quoted_name(QStringLiteral("旧值")),
                                            column, table, at_position(conn));
            // An earlier identity column has already renamed this raw value. It keeps that one
            // name, so that records and the places that mention them still agree.
            if (!query_rows(conn, mapped, {pos}).rows.isEmpty())
                continue;
            QString value;
            // The empty value lets the first pass in. If Ax and Ay both mend to A beside a stored
            // A, Ax gets A～2; for Ay that name is taken by the renames table, so it gets A～3.
            for (int n = 2; value.isEmpty() || value_taken(conn, id, all, value); ++n)
                value = renamed_value(mended, n);
            // The old value is copied by the select from the row itself, since the update later
            // finds it by comparing with the stored column. The parameters follow the order of the
            // marks: new value, then position.
            conn.execute(QStringLiteral("insert into %1 (%2, %3) select %4, ? from %5 where %6")
                             .arg(kRenames, quoted_name(QStringLiteral("旧值")), quoted_name(QStringLiteral("新值")), column,
                                  table, at_position(conn)),
                         {value, pos});
            // Renamed wherever the value is stored: kept for every table and column.
            conn.execute(QStringLiteral("insert into %1 (原值, 新值) select %2, ? from %3 where %4")
                             .arg(kKeptRenames, hex_sql(conn, id.column), table, at_position(conn)),
                         {value, pos});
            // The number goes on from the highest one in the table, so the notes read in the order
            // the renames were made.
            conn.execute(QStringLiteral("insert into %1 (次序, 说明) values (?, ?)").arg(kNotes),
                         {++noted, QStringLiteral("%1“%2”改为“%3”").arg(id.what, common::shown_unstorable(raw), value)});
        }
    }
}

// The tables a later step numbers in the order their rows are stored: on a
// server an update moves a row behind the others, so these are written anew
// in the order they had.
const QStringList kNumberedInStoredOrder = {QStringLiteral("c_xs"), QStringLiteral("qm_b_dw"), QStringLiteral("qm_b_fyxm"),
                                            QStringLiteral("qm_b_pjxm"), QStringLiteral("x_quanxian")};

QStringList all_columns(Connection &conn, const QString &table)
{
    // Every column, not just the text ones of TextTable: a rewritten table must get all its values
    // back.
    QStringList columns;
    const QueryRows rows = query_rows(conn, QStringLiteral("select column_name as col from information_schema.columns "
                                                           "where table_schema = current_schema() and table_name = ? "
                                                           "order by ordinal_position"),
                                      {table});
    for (const QVariantList &row : rows.rows)
        columns << at(rows, row, "col").toString();
    return columns;
}

int rewrite_in_stored_order(Connection &conn, const TextTable &t, const QMap<QString, QString> &mendedColumns)
{
    // For a server only, as it relies on ctid and on a temporary table dropped at commit. It
    // returns the rows that mending changes, as an update would, though it writes all of them.
    const QStringList columns = all_columns(conn, t.name);
    QStringList quoted, values;
    for (const QString &c : columns) {
        quoted << quoted_name(c);
        // A column without a mended expression is copied as it is. The alias gives the copy the
        // table's own column names, by which the insert below selects.
        values << mendedColumns.value(c, quoted_name(c)) + QStringLiteral(" as ") + quoted_name(c);
    }
    // Counted before the rows are replaced; afterwards no row would differ from its mended form.
    const int changed = conn.scalar(QStringLiteral("select count(*) from %1 where %2").arg(quoted_name(t.name), changing(t))).toInt();
    const QString copy = QStringLiteral("升级重写");
    // The order of these steps carries the result: the copy is filled in the table's stored order,
    // the table is emptied, and the rows go back in the copy's order. PostgreSQL undoes a truncate
    // with its transaction, so a failure in between loses no rows once that is rolled back.
    conn.execute(QStringLiteral("create temp table %1 on commit drop as select %2 from %3 order by ctid")
                     .arg(copy, values.join(QStringLiteral(", ")), quoted_name(t.name)));
    conn.execute(QStringLiteral("truncate table %1").arg(quoted_name(t.name)));
    conn.execute(QStringLiteral("insert into %1 (%2) select %2 from %3 order by ctid")
                     .arg(quoted_name(t.name), quoted.join(QStringLiteral(", ")), copy));
    // Dropped at once and not left to the commit, because the next table rewritten in the same
    // transaction uses the same name.
    conn.execute(QStringLiteral("drop table %1").arg(copy));
    return changed;
}

} // namespace

// Mends rows already read, in memory. Only values held as a QString are looked at; numbers, nulls
// and byte arrays stay as they are, and so does a text with nothing to mend.
void mend_rows(QueryRows &rows)
{
    for (QVariantList &row : rows.rows)
        for (QVariant &v : row)
            if (v.typeId() == QMetaType::QString && common::has_unstorable(v.toString()))
                v = common::storable_text(v.toString());
}

QString storable_text_sql(const QString &expr)
{
    // The connection must know an SQL function of this name. Finding, grouping and writing all go
    // through this expression, so they agree on what a mended value is.
    return QStringLiteral("storable_text(%1)").arg(expr);
}

// Needs a transaction open around it: on a server the renames table is dropped at commit, so
// outside one it would be gone after the statement that made it. Returns the number of rows
// changed.
int mend_stored_texts(Connection &conn)
{
    const QList<TextTable> tables = text_tables(conn);
    const bool server = conn.backend() == Backend::PostgreSQL;
    conn.execute(QStringLiteral("create table if not exists %1 (次序 INTEGER, 说明 TEXT)").arg(kNotes));
    conn.execute(QStringLiteral("create table if not exists %1 (表名 TEXT, 列名 TEXT, 原值 TEXT, 新值 TEXT)").arg(kKeptRenames));
    // Notes of an earlier run that were not handed out yet stay, and new ones are numbered after
    // them; an empty table starts from 0.
    int noted = conn.scalar(QStringLiteral("select coalesce(max(次序), 0) from %1").arg(kNotes)).toInt();
    // On a file the columns have no type and so no affinity: an old value keeps the storage class
    // it had, and compares as the stored one does.
    conn.execute(server ? QStringLiteral("create temp table if not exists %1 (旧值 text, 新值 text) on commit drop").arg(kRenames)
                        : QStringLiteral("create temp table if not exists %1 (旧值, 新值)").arg(kRenames));
    // The table may be left from an earlier run on this connection, whose renames must not be
    // applied again.
    conn.execute(QStringLiteral("delete from %1").arg(kRenames));
    QSet<QString> mendedTables;
    for (const TextTable &t : tables)
        if (changes(conn, t))
            mendedTables.insert(t.name);
    const QList<Identity> all = identities(conn, tables, mendedTables);
    // All columns are gone through before any row is written, as both the search for meeting
    // values and value_taken() read the values as first stored.
    for (const Identity &id : all)
        if (mendedTables.contains(id.table))
            rename_meeting_values(conn, id, all, noted);
    const bool renames = conn.scalar(QStringLiteral("select count(*) from %1").arg(kRenames)).toInt() > 0;

    int changed = 0;
    for (const TextTable &t : tables) {
        if (!mendedTables.contains(t.name))
            continue;
        QMap<QString, QString> mendedColumns;
        QStringList sets;
        for (const QString &c : t.columns) {
            // The name carries its table because inside the subselect a bare one could be taken
            // for a column of the renames table.
            const QString own = quoted_name(t.name) + QLatin1Char('.') + quoted_name(c);
            // A value noted in the renames gets its new name, any other its mended form: with Ax
            // noted as A～2, Ax becomes A～2, while Bx, which met nothing, becomes B. Without
            // renames the lookup is spared.
            const QString value = renames ? QStringLiteral("coalesce((select 新值 from %1 where 旧值 = %2), %3)")
                                                .arg(kRenames, own, storable_text_sql(own))
                                          : storable_text_sql(quoted_name(c));
            mendedColumns.insert(c, value);
            sets << quoted_name(c) + QStringLiteral(" = ") + value;
        }
        if (server && kNumberedInStoredOrder.contains(t.name)) {
            changed += rewrite_in_stored_order(conn, t, mendedColumns);
            continue;
        }
        // The condition also covers each renamed value: only one that differs from its mended form
        // is ever renamed, so its row is among those that change.
        changed += conn.execute(
            QStringLiteral("update %1 set %2 where %3").arg(quoted_name(t.name), sets.join(QStringLiteral(", ")), changing(t)));
    }
    // A file's temporary table lasts as long as the connection, so it is dropped here; the temp
    // prefix makes sure no table of the set is meant.
    if (!server)
        conn.execute(QStringLiteral("drop table temp.%1").arg(kRenames));
    return changed;
}

QHash<QByteArray, QString> renamed_values(Connection &conn, const QString &table, const QString &column)
{
    QHash<QByteArray, QString> renamed;
    // A set that never went through the mending has no such table, and so no renames.
    if (!dialect::has_table(conn, kKeptRenames))
        return renamed;
    // A rename of the column itself before one of every column.
    const QueryRows rows = query_rows(conn, QStringLiteral("select 原值 as was, 新值 as became from %1 "
                                                           "where (表名 = ? and 列名 = ?) or 表名 is null "
                                                           "order by case when 表名 is null then 0 else 1 end")
                                                .arg(kKeptRenames),
                                      {table, column});
    // Entries without a table name come first in the result and insert() replaces an equal key, so
    // a rename of this very column wins over a general one. The key is the raw bytes again: the
    // digits 41 give the one byte A.
    for (const QVariantList &row : rows.rows)
        renamed.insert(QByteArray::fromHex(at(rows, row, "was").toString().toLatin1()), at(rows, row, "became").toString());
    return renamed;
}

QStringList take_upgrade_notes(Connection &conn)
{
    if (!dialect::has_table(conn, kNotes))
        return {};
    QStringList lines;
    const QueryRows rows = query_rows(conn, QStringLiteral("select 说明 from %1 order by 次序").arg(kNotes));
    for (const QVariantList &row : rows.rows)
        lines << row.value(0).toString();
    if (lines.isEmpty())
        return {};
    // Cleared only after the lines are read, and in a transaction of its own. A db::Error here is
    // swallowed, so the notes are still returned.
    try {
        Transaction tx(conn);
        conn.execute(QStringLiteral("delete from %1").arg(kNotes));
        tx.commit();
    } catch (const Error &) {
        // A login that may not clear them is told all the same; the next start tells them again.
    }
    // One message with all the lines in it, not an entry for each; without notes the list is
    // empty.
    return {QStringLiteral("帐套升级到新版本时，有几条记录的编码或名称去掉其中无法保存的字符后，会和另一条记录的相同。"
                           "为了不把两条记录并成一条，下面这些记录改了名字（后面加上了“～2”这样的序号），"
                           "单据上写着它们的地方也一起改了：\n\n%1\n\n"
                           "以后请用新的名字查找这些记录、登录。")
                .arg(lines.join(QLatin1Char('\n')))};
}

} // namespace db
