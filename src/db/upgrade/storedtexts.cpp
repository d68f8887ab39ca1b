#include "db/upgrade/storedtexts.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/sqlfunctions.h"
#include "db/sqlname.h"
#include "db/transaction.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace db {

namespace {

QVariant at(const QueryRows &rows, const QVariantList &row, const char *column)
{
    return row.value(rows.columns.indexOf(QLatin1String(column)));
}

bool on_server(Connection &conn)
{
    return conn.backend() == Backend::PostgreSQL;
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
    if (!on_server(conn)) {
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
    if (!on_server(conn)) {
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

// Whether a row holds a text that mending changes: one test of the row, not
// one of each column, so that a set with nothing to mend costs one read.
QString row_changes(Connection &conn, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << quoted_name(c);
    if (on_server(conn))
        return QStringLiteral("concat_ws('', %1) ~ '%2'").arg(quoted.join(QStringLiteral(", ")), unstorable_class_sql());
    QStringList parts;
    for (qsizetype i = 0; i < quoted.size(); i += 100) // a function takes at most 127 arguments
        parts << QStringLiteral("mends_any(%1)").arg(quoted.mid(i, 100).join(QStringLiteral(", ")));
    return parts.join(QStringLiteral(" or "));
}

QString column_changes(const QString &column)
{
    return quoted_name(column) + QStringLiteral(" <> ") + storable_text_sql(quoted_name(column));
}

// Whether a row holds a character that an older upgrade left in what a clerk
// types: its mark or U+FFFD.
QString row_holds_untypeable(Connection &conn, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QStringLiteral("coalesce(cast(%1 as text), '')").arg(quoted_name(c));
    if (on_server(conn))
        return QStringLiteral("concat_ws('', %1) ~ '[\uFFFD\uFF5E]'").arg(quoted.join(QStringLiteral(", ")));
    QStringList parts;
    for (qsizetype i = 0; i < quoted.size(); i += 100) {
        const QString all = quoted.mid(i, 100).join(QStringLiteral(" || "));
        parts << QStringLiteral("instr(%1, char(65533)) > 0 or instr(%1, char(65374)) > 0").arg(all);
    }
    return parts.join(QStringLiteral(" or "));
}

// A row's address for as long as the transaction runs.
QString position(Connection &conn)
{
    return on_server(conn) ? QStringLiteral("cast(ctid as text)") : QStringLiteral("rowid");
}

QString at_position(Connection &conn)
{
    return on_server(conn) ? QStringLiteral("ctid = cast(? as tid)") : QStringLiteral("rowid = ?");
}

QString at_positions(Connection &conn)
{
    return on_server(conn) ? QStringLiteral("ctid = any(cast(? as tid[]))")
                           : QStringLiteral("rowid in (select value from json_each(?))");
}

QString positions_value(Connection &conn, const QList<QVariant> &positions)
{
    QStringList items;
    for (const QVariant &p : positions)
        items << (on_server(conn) ? QLatin1Char('"') + p.toString() + QLatin1Char('"') : QString::number(p.toLongLong()));
    return on_server(conn) ? QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}')
                           : QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The order rows are stored in, from a position: a file's rowid, a server's (page, item).
qint64 stored_rank(const QVariant &position)
{
    const QString text = position.toString();
    if (!text.startsWith(QLatin1Char('(')))
        return position.toLongLong();
    const QStringList parts = text.mid(1, text.size() - 2).split(QLatin1Char(','));
    return parts.value(0).toLongLong() * 65536 + parts.value(1).toLongLong();
}

// A column's value as stored, which the driver would read mended: bytes.
QString raw_sql(Connection &conn, const QString &column)
{
    return (on_server(conn) ? QStringLiteral("'|' || cast(%1 as text)") : QStringLiteral("cast(%1 as blob)"))
        .arg(quoted_name(column));
}

QByteArray raw_bytes(Connection &conn, const QVariant &v)
{
    return on_server(conn) ? v.toString().mid(1).toUtf8() : v.toByteArray();
}

QString plain_mended(const QByteArray &raw)
{
    QByteArray mended;
    return QString::fromUtf8(common::storable_utf8(raw.constData(), raw.size(), mended) ? mended : raw);
}

// A part of a table read at once, so that a long read reports as it goes:
// a file's rows by rowid, a server's pages by their address.
struct Range {
    QString condition;
    QVariantList params;
    qint64 units = 0;
};

constexpr qint64 kRangeRows = 50000;
constexpr qint64 kRangePages = 2048;

// A file's table by its rowids.
QList<Range> file_ranges(Connection &conn, const QString &table)
{
    QList<Range> out;
    const QueryRows bounds =
        query_rows(conn, QStringLiteral("select min(rowid) as lo, max(rowid) as hi from %1").arg(quoted_name(table)));
    const QVariant lo = at(bounds, bounds.rows.value(0), "lo"), hi = at(bounds, bounds.rows.value(0), "hi");
    if (lo.isNull())
        return out;
    for (qint64 from = lo.toLongLong(); from <= hi.toLongLong(); from += kRangeRows) {
        const qint64 to = std::min(from + kRangeRows - 1, hi.toLongLong());
        out << Range{QStringLiteral("rowid >= ? and rowid <= ?"), {from, to}, to - from + 1};
    }
    return out;
}

// A server's table of `pages` pages by their addresses, or at once where a
// range of addresses is no index (before version 14).
QList<Range> server_ranges(qint64 pages, bool byAddress)
{
    QList<Range> out;
    if (pages == 0)
        return out;
    if (!byAddress)
        return {Range{QStringLiteral("1 = 1"), {}, pages}};
    for (qint64 from = 0; from < pages; from += kRangePages) {
        const bool last = from + kRangePages >= pages;
        out << Range{last ? QStringLiteral("ctid >= cast(? as tid)") : QStringLiteral("ctid >= cast(? as tid) and ctid < cast(? as tid)"),
                     last ? QVariantList{QStringLiteral("(%1,0)").arg(from)}
                          : QVariantList{QStringLiteral("(%1,0)").arg(from), QStringLiteral("(%1,0)").arg(from + kRangePages)},
                     std::min(kRangePages, pages - from)};
    }
    return out;
}

qint64 units_of(const QList<Range> &ranges)
{
    qint64 sum = 0;
    for (const Range &r : ranges)
        sum += r.units;
    return sum;
}

// The set's text tables, each with the parts it is read in: read from the
// catalogue once for a whole mending.
struct Catalogue {
    QList<TextTable> tables;
    QList<QList<Range>> ranges; // each table's, in the order of `tables`

    qint64 units() const
    {
        qint64 sum = 0;
        for (const QList<Range> &r : ranges)
            sum += units_of(r);
        return sum;
    }
};

Catalogue catalogue_of(Connection &conn)
{
    Catalogue c;
    for (const TextTable &t : text_tables(conn))
        if (!t.columns.isEmpty())
            c.tables << t;
    if (!on_server(conn)) {
        for (const TextTable &t : c.tables)
            c.ranges << file_ranges(conn, t.name);
        return c;
    }
    const QueryRows sizes = query_rows(
        conn, QStringLiteral("select c.relname as tbl, pg_relation_size(c.oid) / current_setting('block_size')::bigint as pages, "
                             "current_setting('server_version_num')::int >= 140000 as by_address "
                             "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                             "where n.nspname = current_schema() and c.relkind in ('r', 'p')"));
    QHash<QString, qint64> pages;
    bool byAddress = false;
    for (const QVariantList &row : sizes.rows) {
        pages.insert(at(sizes, row, "tbl").toString(), at(sizes, row, "pages").toLongLong());
        byAddress = at(sizes, row, "by_address").toBool();
    }
    for (const TextTable &t : c.tables)
        c.ranges << server_ranges(pages.value(t.name), byAddress);
    return c;
}

// A column whose value tells its record apart: the one a window looks the
// record up by, or a unique one. Its name as the windows give it; whether a
// clerk types it (a code, a login, a number: then it loses what no keyboard
// types); the longest value its box takes; and, for a line key, the column of
// the same row whose document number it begins with, followed by "-".
struct IdentityName {
    const char *table;
    const char *column;
    const char *what;
    bool typed;
    int box = 0;
    const char *embeds = nullptr;
};

constexpr IdentityName kIdentities[] = {
    {"t_yhda", "用户编码", "客户编码", true},
    {"t_yhda", "用户名称", "客户名称", false},
    {"t_rybm", "login", "登录名", true, 10}, // 人员管理's 登录号 box
    {"t_rybm", "人员名称", "人员名称", false},
    {"t_jgsz", "机构编码", "机构编码", true},
    {"t_jgsz", "机构名称", "机构名称", false},
    {"pc_fk", "分库名称", "仓库名称", false},
    {"pc_cd", "产地", "产地", false},
    {"qm_bank", "bank", "银行", false, 12}, // 收付款's 银行 box
    {"qm_bank", "bh", "银行帐户编号", true},
    {"pc_cp", "编码", "产品编码", true},
    {"pc_cp", "名称", "产品名称", false},
    {"pc_yhda", "编码", "客户分类编码", true},
    {"pc_yhda", "名称", "客户分类名称", false},
    {"c_jh", "进货号", "进货号", true},
    {"c_jh", "原进货合同", "进货合同号", true},
    {"c_xs", "销售调拨单号", "销售单号", true},
    {"c_xs", "销售调单", "销售调单", true, 0, "销售调拨单号"},
    {"cw_hsk_jh", "进货核算卡号", "进货核算卡号", true},
    {"cw_hsk_xs", "销售核算卡号", "销售核算卡号", true},
    {"qm_cgfp", "cgfpsqh", "进货发票序号", true},
    {"qm_cgfp", "fph", "进货发票号", true},
    {"qm_xsfp", "xsfpsqh", "销售发票序号", true},
    {"qm_xsfp", "fph", "销售发票号", true},
    {"sksj", "收款单号", "收款单号", true},
    {"cw_yzf", "费用登记号", "费用登记号", true},
    {"qm_ykd", "ykdh", "移库单号", true},
    {"qm_jg", "jgdh", "加工单号", true},
    {"qm_tzd", "jhh", "调价的进货号", true},
    {"qm_b_dw", "单位名称", "计量单位", false},
    {"qm_b_fyxm", "费用名称", "费用名称", false},
    {"qm_b_pjxm", "票据名称", "票据名称", false},
    {"cw_zj_ini", "用户名", "资金帐户", false},
    {"x_quanxian", "编号", "权限编号", true},
    {"x_sysmenu", "编号", "菜单编号", true},
};

struct Identity {
    QString table;
    QString column;
    QString what;
    bool typed = false;
    int limit = common::kIndexedTextMax;
    QString embeds;
};

// Every identity column of the set that holds text: those of the catalogue,
// and each text column of a unique key of a table that mending changes, where
// equal values would break it.
QList<Identity> identities(Connection &conn, const QList<TextTable> &tables, const QSet<QString> &mendedTables)
{
    QList<Identity> out;
    const auto known = [&](const QString &table, const QString &column) {
        return std::any_of(out.begin(), out.end(), [&](const Identity &i) { return i.table == table && i.column == column; });
    };
    for (const IdentityName &n : kIdentities)
        for (const TextTable &t : tables)
            if (t.name == QString::fromUtf8(n.table) && t.columns.contains(QString::fromUtf8(n.column))
                && !known(t.name, QString::fromUtf8(n.column)))
                out << Identity{t.name, QString::fromUtf8(n.column), QString::fromUtf8(n.what), n.typed,
                                n.box > 0 ? n.box : common::kIndexedTextMax,
                                n.embeds && t.columns.contains(QString::fromUtf8(n.embeds)) ? QString::fromUtf8(n.embeds)
                                                                                           : QString()};
    for (const TextTable &t : tables)
        for (const QStringList &key : mendedTables.contains(t.name) ? unique_keys(conn, t.name) : QList<QStringList>())
            for (const QString &c : key)
                if (t.columns.contains(c) && !known(t.name, c))
                    out << Identity{t.name, c, c, false, common::kIndexedTextMax, {}};
    // A line key follows its document's number, which is settled first.
    std::stable_partition(out.begin(), out.end(), [](const Identity &i) { return i.embeds.isEmpty(); });
    return out;
}

const QString kRenames = QStringLiteral("升级改名值");
const QString kRecords = QString::fromUtf8(kRenameRecords);

// The mark a renamed value gets: a tilde and a number, as a plain keyboard
// types them, in every kind of value alike ("clerk~2", "华东~2").
QString rename_mark(int n)
{
    return QStringLiteral("~%1").arg(n);
}

// The mark an older upgrade gave: the full-width tilde, which a plain
// keyboard does not type, and a number.
const QString kOlderMark = QStringLiteral("\uFF5E");

// `value` cut at its end to `limit` characters, then `mark` behind it.
QString fitted(const QString &value, int limit, const QString &mark = {})
{
    QString base = value;
    while (!base.isEmpty() && common::stored_length(QString(base + mark)) > limit)
        base.chop(base.size() > 1 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    return base.trimmed() + mark;
}

// One value of an identity column that mending changes: where it is first
// stored, and for a line key the number of its document as stored.
struct Changing {
    QVariant position;
    qint64 rank = 0;
    QByteArray document;
};

// The upgrade's decisions, value by value: a stored value (its bytes) keeps
// one new value wherever it is stored, in every column alike.
class Renaming {
public:
    // `marked`: each value an older upgrade gave its mark, with the value as
    // stored before it; such a value is settled again from that one.
    Renaming(Connection &conn, const QList<Identity> &all, const QHash<QString, QByteArray> &marked = {})
        : m_conn(conn), m_all(all), m_marked(marked)
    {
    }

    // Settles every changing value of one identity column.
    void settle(const Identity &id, const QMap<QByteArray, Changing> &values)
    {
        QList<Candidate> open;
        QSet<QString> occupied;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!m_where.contains(it.key()))
                m_where.insert(it.key(), {id.table, id.column, it.value().position});
            if (m_final.contains(it.key())) {
                occupied.insert(m_final.value(it.key()));
                continue;
            }
            const QString becomes = target(id, it.key(), it.value());
            // Settled anew as it is stored: it keeps its value.
            if (common::utf8_storable_as_is(it.key().constData(), it.key().size()) && becomes == QString::fromUtf8(it.key())) {
                decide(it.key(), becomes);
                occupied.insert(becomes);
                continue;
            }
            open << Candidate{it.key(), it.value(), becomes};
        }
        if (open.isEmpty())
            return;
        occupied.unite(heldAmong(id, open));
        // Group by what they become; the groups and their members in the order they were stored, so
        // that the marks follow the order the records were entered in.
        QHash<QString, qint64> firstOf;
        for (const Candidate &c : open)
            if (!firstOf.contains(c.target) || c.where.rank < firstOf.value(c.target))
                firstOf.insert(c.target, c.where.rank);
        std::sort(open.begin(), open.end(), [&](const Candidate &a, const Candidate &b) {
            if (a.target != b.target)
                return firstOf.value(a.target) != firstOf.value(b.target) ? firstOf.value(a.target) < firstOf.value(b.target)
                                                                          : a.target < b.target;
            return a.where.rank < b.where.rank;
        });
        QSet<QString> targets;
        for (const Candidate &c : open)
            targets.insert(c.target);
        for (qsizetype i = 0; i < open.size();) {
            qsizetype end = i;
            while (end < open.size() && open.at(end).target == open.at(i).target)
                ++end;
            const QString &t = open.at(i).target;
            const bool keeps = !t.isEmpty() && !occupied.contains(t);
            for (qsizetype k = i; k < end; ++k) {
                if (k == i && keeps) {
                    decide(open.at(k).raw, t);
                    continue;
                }
                QString renamed;
                for (int n = t.isEmpty() ? 1 : 2; renamed.isEmpty() || taken(renamed, targets); ++n)
                    renamed = fitted(t, id.limit, rename_mark(n));
                decide(open.at(k).raw, renamed);
                m_renamed.insert(open.at(k).raw);
            }
            i = end;
        }
    }

    bool decided(const QByteArray &raw) const { return m_final.contains(raw); }
    QString finalOf(const QByteArray &raw) const { return m_final.value(raw, plain_mended(raw)); }
    bool renamed(const QByteArray &raw) const { return m_renamed.contains(raw); }
    bool follows(const QByteArray &raw) const { return m_follows.contains(raw); }

    // Each decided value that differs from what mending alone makes of it,
    // noted raw to new; the raw value is copied from a row that holds it.
    void note(const QString &renames)
    {
        for (auto it = m_final.begin(); it != m_final.end(); ++it) {
            if (it.value() == plain_mended(it.key()))
                continue;
            const Where w = m_where.value(it.key());
            m_conn.execute(QStringLiteral("insert into %1 (旧值, 新值) select %2, ? from %3 where %4")
                               .arg(renames, quoted_name(w.column), quoted_name(w.table), at_position(m_conn)),
                           {it.value(), w.position});
        }
    }
    bool any() const
    {
        return std::any_of(m_final.keyValueBegin(), m_final.keyValueEnd(),
                           [](const auto &kv) { return kv.second != plain_mended(kv.first); });
    }

private:
    struct Where {
        QString table, column;
        QVariant position;
    };
    struct Candidate {
        QByteArray raw;
        Changing where;
        QString target;
    };

    // What a changing value becomes where nothing else claims it.
    QString target(const Identity &id, const QByteArray &raw, const Changing &where)
    {
        if (!id.embeds.isEmpty() && !where.document.isEmpty() && raw.startsWith(QByteArray(where.document + '-'))) {
            m_follows.insert(raw);
            return fitted(finalOf(where.document) + common::typeable_text(raw.mid(where.document.size())), id.limit);
        }
        const QByteArray before = m_marked.value(QString::fromUtf8(raw), raw);
        // A box that takes fewer characters than it holds (the bank's) gets
        // what it can show, a name as a code.
        return id.typed ? fitted(common::typeable_text(before), id.limit)
                        : id.limit < common::kIndexedTextMax ? fitted(plain_mended(before), id.limit) : plain_mended(before);
    }

    // The targets that a value stored as it is already holds in the column.
    QSet<QString> heldAmong(const Identity &id, const QList<Candidate> &open)
    {
        QSet<QString> held;
        QStringList targets;
        for (const Candidate &c : open)
            if (!c.target.isEmpty() && !targets.contains(c.target))
                targets << c.target;
        for (qsizetype i = 0; i < targets.size(); i += 500) {
            const QStringList part = targets.mid(i, 500);
            QStringList marks(part.size(), QStringLiteral("?"));
            QVariantList params;
            for (const QString &t : part)
                params << t;
            const QueryRows rows = query_rows(m_conn, QStringLiteral("select distinct %1 as v from %2 where %1 in (%3)")
                                                          .arg(quoted_name(id.column), quoted_name(id.table),
                                                               marks.join(QStringLiteral(", "))),
                                              params);
            for (const QVariantList &row : rows.rows)
                held.insert(row.value(0).toString());
        }
        return held;
    }

    // A new value no identity column holds and no value is given.
    bool taken(const QString &value, const QSet<QString> &targets)
    {
        if (targets.contains(value) || m_given.contains(value))
            return true;
        for (const Identity &i : m_all)
            if (!query_rows(m_conn, QStringLiteral("select 1 as one from %1 where %2 = ? limit 1")
                                        .arg(quoted_name(i.table), quoted_name(i.column)),
                            {value})
                     .rows.isEmpty())
                return true;
        return false;
    }

    void decide(const QByteArray &raw, const QString &value)
    {
        m_final.insert(raw, value);
        m_given.insert(value);
    }

    Connection &m_conn;
    const QList<Identity> &m_all;
    const QHash<QString, QByteArray> m_marked;
    QHash<QByteArray, QString> m_final;
    QHash<QByteArray, Where> m_where;
    QSet<QString> m_given;
    QSet<QByteArray> m_renamed;
    QSet<QByteArray> m_follows;
};

// The tables a later step numbers in the order their rows are stored: on a
// server an update moves a row behind the others, so these short lists are
// written anew in the order they had. (The sales lines are numbered by their
// notes and lines there, dialect::statement_for.)
const QStringList kNumberedInStoredOrder = {QStringLiteral("qm_b_dw"), QStringLiteral("qm_b_fyxm"),
                                            QStringLiteral("qm_b_pjxm"), QStringLiteral("x_quanxian")};

QStringList all_columns(Connection &conn, const QString &table)
{
    QStringList columns;
    const QueryRows rows = query_rows(conn, QStringLiteral("select column_name as col from information_schema.columns "
                                                           "where table_schema = current_schema() and table_name = ? "
                                                           "order by ordinal_position"),
                                      {table});
    for (const QVariantList &row : rows.rows)
        columns << at(rows, row, "col").toString();
    return columns;
}

int rewrite_in_stored_order(Connection &conn, const TextTable &t, const QMap<QString, QString> &mendedColumns, int changed)
{
    const QStringList columns = all_columns(conn, t.name);
    QStringList quoted, values;
    for (const QString &c : columns) {
        quoted << quoted_name(c);
        values << mendedColumns.value(c, quoted_name(c)) + QStringLiteral(" as ") + quoted_name(c);
    }
    const QString copy = QStringLiteral("升级重写");
    conn.execute(QStringLiteral("create temp table %1 on commit drop as select %2 from %3 order by ctid")
                     .arg(copy, values.join(QStringLiteral(", ")), quoted_name(t.name)));
    conn.execute(QStringLiteral("truncate table %1").arg(quoted_name(t.name)));
    conn.execute(QStringLiteral("insert into %1 (%2) select %2 from %3 order by ctid")
                     .arg(quoted_name(t.name), quoted.join(QStringLiteral(", ")), copy));
    conn.execute(QStringLiteral("drop table %1").arg(copy));
    return changed;
}

// The rows of a table that mending changes, found a range at a time: their
// positions while they are few, else only that there are many.
struct Mending {
    TextTable table;
    QList<Range> ranges;
    QList<QVariant> positions;
    bool many = false;
    int rows = 0;
};

constexpr int kPositionsKept = 20000;

// Reports units done as the work goes; the second half is the writing.
class Reporter {
public:
    Reporter(const MendProgress &progress, qint64 total) : m_progress(progress), m_total(std::max<qint64>(total, 1)) {}
    void add(qint64 units)
    {
        m_done = std::min(m_done + units, m_total);
        if (m_progress)
            m_progress(m_done, m_total);
    }

private:
    const MendProgress &m_progress;
    qint64 m_total;
    qint64 m_done = 0;
};

const QString kLogged = QString::fromUtf8(kRenameLogged);

void create_records_table(Connection &conn)
{
    conn.execute(QStringLiteral("create table if not exists %1 (次序 INTEGER, 升级号 TEXT, 表名 TEXT, 列名 TEXT, 原值 TEXT, "
                                "旧值 TEXT, 新值 TEXT, 说明 TEXT, %2 INTEGER DEFAULT 0)")
                     .arg(kRecords, kLogged));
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

namespace {

// What one upgrade settles anew: the rows it reads again (an SQL condition
// over a table's text columns), the values of an identity column it settles
// (one over the column), and the values an older upgrade marked, each with
// the value as stored before that upgrade.
struct Pass {
    QString (*rows)(Connection &, const QStringList &columns);
    QString (*values)(Connection &, const Identity &);
    QHash<QString, QByteArray> marked;
};

int settle_anew(Connection &conn, const MendProgress &progress, const Pass &pass, const Catalogue &catalogue);

// Each value an older upgrade gave its full-width mark (a rename, or a line
// key that followed one), with its value before, read from its record.
QHash<QString, QByteArray> older_marks(Connection &conn)
{
    QHash<QString, QByteArray> marked;
    static const QRegularExpression mark(kOlderMark + QStringLiteral("[0-9]+(-|$)"));
    const QueryRows rows = query_rows(conn, QStringLiteral("select 原值 as was, 新值 as became from %1 "
                                                           "where 原值 is not null and 新值 like ? order by 次序")
                                                .arg(kRecords),
                                      {QString(QLatin1Char('%') + kOlderMark + QLatin1Char('%'))});
    for (const QVariantList &row : rows.rows) {
        const QString became = at(rows, row, "became").toString();
        if (became.contains(mark))
            marked.insert(became, QByteArray::fromHex(at(rows, row, "was").toString().toLatin1()));
    }
    return marked;
}

// Whether a typed column holds a value the pass settles: one read of each
// table that has such columns, however many it has.
bool any_typed_to_settle(Connection &conn, const Pass &pass, const QList<TextTable> &tables)
{
    QMap<QString, QStringList> byTable;
    for (const Identity &id : identities(conn, tables, {}))
        if (id.typed)
            byTable[id.table] << pass.values(conn, id);
    for (auto it = byTable.begin(); it != byTable.end(); ++it)
        if (!query_rows(conn, QStringLiteral("select 1 as one from %1 where %2 limit 1")
                                  .arg(quoted_name(it.key()), it.value().join(QStringLiteral(" or "))))
                 .rows.isEmpty())
            return true;
    return false;
}

} // namespace

CountedWork stored_texts_mending(Connection &conn)
{
    const Catalogue catalogue = catalogue_of(conn);
    return {2 * catalogue.units(), [&conn, catalogue](const MendProgress &progress) {
                return settle_anew(conn, progress,
                                   {row_changes, [](Connection &, const Identity &id) { return column_changes(id.column); }, {}},
                                   catalogue);
            }};
}

int mend_stored_texts(Connection &conn, const MendProgress &progress)
{
    return stored_texts_mending(conn).run(progress);
}

CountedWork typeable_renames(Connection &conn)
{
    create_records_table(conn);
    const Catalogue catalogue = catalogue_of(conn);
    Pass pass{row_holds_untypeable,
              [](Connection &, const Identity &id) {
                  const QString column = quoted_name(id.column);
                  const QString marked = QStringLiteral("%1 in (select 新值 from %2 where 新值 like '%%3%')")
                                             .arg(column, kRecords, kOlderMark);
                  if (!id.typed)
                      return marked;
                  return QStringLiteral("(%1 or %2 like '%\uFFFD%')").arg(marked, column);
              },
              older_marks(conn)};
    return {2 * catalogue.units(), [&conn, catalogue, pass](const MendProgress &progress) {
                // Most sets hold neither: they cost a look at the typed columns alone.
                if (pass.marked.isEmpty() && !any_typed_to_settle(conn, pass, catalogue.tables))
                    return 0;
                return settle_anew(conn, progress, pass, catalogue);
            }};
}

int make_renames_typeable(Connection &conn, const MendProgress &progress)
{
    return typeable_renames(conn).run(progress);
}

namespace {

int settle_anew(Connection &conn, const MendProgress &progress, const Pass &pass, const Catalogue &catalogue)
{
    const QList<TextTable> &tables = catalogue.tables;
    const bool server = on_server(conn);
    create_records_table(conn);

    // The rows that change, table by table.
    QList<Mending> mendings;
    for (qsizetype i = 0; i < tables.size(); ++i)
        mendings << Mending{tables.at(i), catalogue.ranges.at(i), {}, false, 0};
    const qint64 total = catalogue.units();
    Reporter report(progress, 2 * total);
    QSet<QString> mendedTables;
    for (Mending &m : mendings) {
        const QString changes = pass.rows(conn, m.table.columns);
        for (const Range &r : m.ranges) {
            if (!m.many) {
                const QueryRows found =
                    query_rows(conn, QStringLiteral("select %1 as pos from %2 where (%3) and (%4)")
                                         .arg(position(conn), quoted_name(m.table.name), r.condition, changes),
                               r.params);
                for (const QVariantList &row : found.rows)
                    m.positions << row.value(0);
                if (m.positions.size() > kPositionsKept) {
                    m.many = true;
                    m.positions.clear();
                }
            }
            report.add(r.units);
        }
        if (m.many || !m.positions.isEmpty())
            mendedTables.insert(m.table.name);
    }

    // Each identity's changing values, then what each becomes.
    const QList<Identity> all = identities(conn, tables, mendedTables);
    Renaming renaming(conn, all, pass.marked);
    QList<std::pair<Identity, QMap<QByteArray, Changing>>> changed;
    for (const Identity &id : all) {
        if (!mendedTables.contains(id.table))
            continue;
        const auto mending = std::find_if(mendings.begin(), mendings.end(), [&](const Mending &m) { return m.table.name == id.table; });
        QMap<QByteArray, Changing> values;
        const QString select = QStringLiteral("select %1 as pos, %2 as raw, %3 as document from %4 where %5 and ")
                                   .arg(position(conn), raw_sql(conn, id.column),
                                        id.embeds.isEmpty() ? QStringLiteral("null") : raw_sql(conn, id.embeds),
                                        quoted_name(id.table), pass.values(conn, id));
        const auto read = [&](const QString &where, const QVariantList &params) {
            const QueryRows rows = query_rows(conn, select + where, params);
            for (const QVariantList &row : rows.rows) {
                const QByteArray raw = raw_bytes(conn, at(rows, row, "raw"));
                const QVariant pos = at(rows, row, "pos");
                const qint64 rank = stored_rank(pos);
                auto it = values.find(raw);
                if (it == values.end() || rank < it->rank) {
                    const QVariant document = at(rows, row, "document");
                    values.insert(raw, Changing{pos, rank, document.isNull() ? QByteArray() : raw_bytes(conn, document)});
                }
            }
        };
        if (mending->many) {
            for (const Range &r : mending->ranges)
                read(QLatin1Char('(') + r.condition + QLatin1Char(')'), r.params);
        } else {
            read(at_positions(conn), {positions_value(conn, mending->positions)});
        }
        renaming.settle(id, values);
        changed << std::pair{id, values};
    }

    // Renames apply to the value wherever it is stored, in the same update as the mending.
    conn.execute(server ? QStringLiteral("create temp table if not exists %1 (旧值 text, 新值 text) on commit drop").arg(kRenames)
                        : QStringLiteral("create temp table if not exists %1 (旧值, 新值)").arg(kRenames));
    conn.execute(QStringLiteral("delete from %1").arg(kRenames));
    renaming.note(kRenames);
    const bool renames = renaming.any();
    if (renames)
        conn.execute(QStringLiteral("create index if not exists %1 on %2 (旧值)")
                         .arg(quoted_name(kRenames + QStringLiteral("_旧值")), kRenames));

    // Kept for good: what each identity became, the lines to tell.
    const QString upgrade = QStringLiteral("%1-%2")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")))
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    int order = conn.scalar(QStringLiteral("select coalesce(max(次序), 0) from %1").arg(kRecords)).toInt();
    QSet<QString> toldLines;
    for (const auto &[id, values] : changed) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QString now = renaming.finalOf(it.key());
            const bool told = (id.typed || renaming.renamed(it.key()) || now != plain_mended(it.key())) && !renaming.follows(it.key());
            if (!told && now == plain_mended(it.key()))
                continue;
            QString line = rename_line(id.what, common::shown_unstorable(it.key()), now);
            if (told && toldLines.contains(line))
                continue;
            if (told)
                toldLines.insert(line);
            conn.execute(QStringLiteral("insert into %1 (次序, 升级号, 表名, 列名, 原值, 旧值, 新值, 说明, %2) "
                                        "values (?, ?, ?, ?, ?, ?, ?, ?, 0)")
                             .arg(kRecords, kLogged),
                         {++order, upgrade, id.table, id.column, QString::fromLatin1(it.key().toHex()),
                          common::shown_unstorable(it.key()), now, told ? QVariant(line) : QVariant(QMetaType(QMetaType::QString))});
        }
    }

    int rows = 0;
    for (const Mending &m : mendings) {
        if (!mendedTables.contains(m.table.name)) {
            report.add(units_of(m.ranges));
            continue;
        }
        QMap<QString, QString> mendedColumns;
        QStringList sets;
        for (const QString &c : m.table.columns) {
            const QString own = quoted_name(m.table.name) + QLatin1Char('.') + quoted_name(c);
            const QString value = renames ? QStringLiteral("coalesce((select 新值 from %1 where 旧值 = %2), %3)")
                                                .arg(kRenames, own, storable_text_sql(own))
                                          : storable_text_sql(quoted_name(c));
            mendedColumns.insert(c, value);
            sets << quoted_name(c) + QStringLiteral(" = ") + value;
        }
        const QString update = QStringLiteral("update %1 set %2 where ").arg(quoted_name(m.table.name), sets.join(QStringLiteral(", ")));
        if (server && kNumberedInStoredOrder.contains(m.table.name)) {
            rows += rewrite_in_stored_order(conn, m.table, mendedColumns, int(m.positions.size()));
            report.add(units_of(m.ranges));
            continue;
        }
        if (!m.many) {
            rows += conn.execute(update + at_positions(conn), {positions_value(conn, m.positions)});
            report.add(units_of(m.ranges));
            continue;
        }
        const QString changes = pass.rows(conn, m.table.columns);
        for (const Range &r : m.ranges) {
            rows += conn.execute(update + QStringLiteral("(%1) and (%2)").arg(r.condition, changes), r.params);
            report.add(r.units);
        }
    }
    if (!server)
        conn.execute(QStringLiteral("drop table temp.%1").arg(kRenames));
    return rows;
}

} // namespace

} // namespace db
