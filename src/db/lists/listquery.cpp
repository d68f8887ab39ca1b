#include "db/lists/listquery.h"

#include "common/textlimit.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/moneytotals.h"

#include <algorithm>
#include <stdexcept>

namespace db {

QList<OrderKey> ascending(const QStringList &exprs)
{
    QList<OrderKey> keys;
    for (const QString &e : exprs)
        keys.append({e});
    return keys;
}

namespace {

QString joined(const QList<OrderKey> &keys, const QStringList &exprs)
{
    QStringList terms;
    for (qsizetype i = 0; i < keys.size(); ++i)
        terms << exprs.at(i) + (keys.at(i).descending ? QStringLiteral(" desc") : QString());
    return QStringLiteral("order by ") + terms.join(QStringLiteral(", "));
}

QStringList expressions(const QList<OrderKey> &keys)
{
    QStringList exprs;
    for (const OrderKey &k : keys)
        exprs << k.expr;
    return exprs;
}

QString key_alias(qsizetype i)
{
    return QStringLiteral("list_key_") + QString::number(i);
}

} // namespace

QString order_by(const QList<OrderKey> &keys)
{
    return joined(keys, expressions(keys));
}

QueryRows list_rows(Connection &conn, const ListQuery &q)
{
    return query_rows(conn, q.select + QLatin1Char(' ') + order_by(q.order), q.params);
}

namespace {

using Slices = std::function<void(QueryRows &&slice, const ListPosition &last)>;

ListPage read_page(Connection &conn, const ListQuery &q, const ListPosition &after, int limit, int sliceRows,
                   const Slices *slices)
{
    const qsizetype n = q.order.size();
    if (n == 0 || !q.select.startsWith(QLatin1String("select "), Qt::CaseInsensitive)
        || (!after.isEmpty() && after.size() != n))
        throw std::invalid_argument("a paged list needs a select, an order and a position in it");
    // The keys are read as the first columns of each row, under names of their
    // own, so the outer query can compare and order by them; then each key once
    // more, as exactly as it is stored. The server's driver drops a leading
    // U+FEFF of a text it reads, so there a text key is read behind a
    // character of its own. A file's driver reads U+FFFE, U+FFFF and broken
    // UTF-8 as U+FFFD, so there a text key is read as its bytes and compared
    // as the text they are; on the server so is a text the binding would
    // mend: a position is a row's keys as stored.
    const bool server = conn.backend() == Backend::PostgreSQL;
    // Read in slices, the server's keys are taken as the bytes it sends
    // (db/lists/queryrows.cpp), which are the keys as stored: no copy of them
    // is computed, sent and held for each row.
    const bool copies = !(server && slices);
    const qsizetype width = copies ? 2 * n : n;
    const QStringList exprs = expressions(q.order);
    QStringList inner, aliases;
    for (qsizetype i = 0; i < n; ++i) {
        aliases << key_alias(i);
        inner << exprs.at(i) + QStringLiteral(" as ") + aliases.last();
    }
    for (qsizetype i = 0; copies && i < n; ++i) {
        const QString &e = exprs.at(i);
        const QString stored = server ? QString(QStringLiteral("'|' || cast(") + e + QStringLiteral(" as text)"))
                                      : QString(QStringLiteral("case when typeof(") + e
                                                + QStringLiteral(") = 'text' then cast(") + e + QStringLiteral(" as blob) end"));
        inner << stored + QStringLiteral(" as list_text_") + QString::number(i);
    }
    // The keys of a row, from its first columns as read.
    const auto position = [&](const QVariantList &row) {
        ListPosition keys = row.mid(0, n);
        for (qsizetype i = 0; !copies && i < n; ++i) {
            if (keys.at(i).typeId() == QMetaType::QString) {
                const QString text = keys.at(i).toString();
                keys[i] = common::has_unstorable(text) ? QVariant(text.toUtf8()) : QVariant(text);
            }
        }
        for (qsizetype i = 0; copies && i < n; ++i) {
            const QVariant &stored = row.value(n + i);
            if (stored.isNull())
                continue;
            if (!server) {
                if (QByteArray bytes = stored.toByteArray(); !bytes.isEmpty())
                    keys[i] = std::move(bytes); // an empty text is read as it is
            } else if (keys.at(i).typeId() == QMetaType::QString) {
                // A text the binding would mend goes as its bytes; any other
                // as the text it is.
                const QString text = stored.toString().mid(1);
                keys[i] = common::has_unstorable(text) ? QVariant(text.toUtf8()) : QVariant(text);
            }
        }
        return keys;
    };
    // A key held as its bytes is compared as the text they are. Bytes are
    // bound as they are, where a text would be bound mended (db/binding.h):
    // a key stored before texts were mended is still the position it is.
    const auto bound = [server](const QVariant &key) {
        if (key.typeId() != QMetaType::QByteArray)
            return QStringLiteral("?");
        return server ? QStringLiteral("convert_from(cast(? as bytea), 'UTF8')") : QStringLiteral("cast(? as text)");
    };
    const auto unkeyed = [&](QueryRows &rows) {
        rows.columns.remove(0, std::min(width, rows.columns.size()));
        for (QVariantList &row : rows.rows)
            row.remove(0, std::min(width, row.size()));
    };
    // A row at the position read after means the keys read back are not the
    // keys stored: each page would start there again.
    const auto progressed = [&](const QVariantList &firstRow, const ListPosition &last) {
        if (!after.isEmpty() && (position(firstRow) == after || last == after))
            throw Error(QString::fromUtf8(kListNoProgress));
    };
    const QString base = QStringLiteral("select * from (select ") + inner.join(QStringLiteral(", ")) + QStringLiteral(", ")
                         + q.select.mid(7) + QStringLiteral(") listed");
    ListPage page;
    QVariantList firstRow;
    // The keys before `from` are equal in what a level reads: the order is the rest.
    const auto read = [&](const QString &where, QVariantList params, qsizetype from) {
        QString sql = base + where + QLatin1Char(' ') + joined(q.order.mid(from), aliases.mid(from));
        if (limit >= 0) {
            sql += QStringLiteral(" limit ?");
            params << qlonglong(limit - page.rows.rows.size());
        }
        if (slices) {
            // The keys are read apart from each slice's rows; its last row's keys are the position.
            query_rows(conn, sql, params, sliceRows, int(width), [&](RowSlice &&slice) {
                page.last = position(slice.lastKeys);
                if (firstRow.isEmpty()) {
                    firstRow = slice.firstKeys;
                    progressed(firstRow, page.last);
                }
                if (page.rows.columns.isEmpty())
                    page.rows.columns = slice.rows.columns;
                (*slices)(std::move(slice.rows), page.last);
            });
            return;
        }
        QueryRows rows = query_rows(conn, sql, params);
        if (page.rows.columns.isEmpty())
            page.rows.columns = rows.columns;
        page.rows.rows << std::move(rows.rows);
    };
    if (after.isEmpty()) {
        read({}, q.params, 0);
    } else {
        // The rows after the position, a level at a time: those that share
        // every key but the last and come after it in that, then those that
        // share one key fewer, and so on. Each level is an equality on its
        // first keys and one range, which both databases seek in an index on
        // the keys, an index on expressions included; a row value or the
        // expanded OR form would let SQLite seek on the first key at most.
        for (qsizetype level = n - 1; level >= 0; --level) {
            if (limit >= 0 && page.rows.rows.size() >= limit)
                break;
            QVariantList params = q.params;
            QStringList terms;
            for (qsizetype i = 0; i < level; ++i) {
                terms << aliases.at(i) + QStringLiteral(" = ") + bound(after.at(i));
                params << after.at(i);
            }
            terms << aliases.at(level) + (q.order.at(level).descending ? QStringLiteral(" < ") : QStringLiteral(" > "))
                         + bound(after.at(level));
            params << after.at(level);
            read(QStringLiteral(" where ") + terms.join(QStringLiteral(" and ")), params, level);
        }
    }
    if (slices) {
        if (page.last.isEmpty())
            page.last = after;
        return page;
    }
    if (!page.rows.empty()) {
        page.last = position(page.rows.rows.last());
        progressed(page.rows.rows.first(), page.last);
    } else {
        page.last = after;
    }
    unkeyed(page.rows);
    return page;
}

} // namespace

ListPage list_page(Connection &conn, const ListQuery &q, const ListPosition &after, int limit)
{
    return read_page(conn, q, after, limit, 0, nullptr);
}

ListPage list_rest(Connection &conn, const ListQuery &q, const ListPosition &after, int sliceRows, const Slices &slices)
{
    return read_page(conn, q, after, -1, sliceRows, &slices);
}

ListRun list_run(Connection &conn, const ListQuery &q)
{
    ListRun run;
    if (q.rebuilt.isEmpty())
        return run;
    QStringList marks;
    QVariantList names;
    for (const QString &table : q.rebuilt) {
        marks << QStringLiteral("?");
        names << table;
    }
    const QueryRows rows = query_rows(conn,
                                      QStringLiteral("select table_name, run from list_runs where table_name in (")
                                          + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                      names);
    const qsizetype name = rows.columns.indexOf(QStringLiteral("table_name"));
    const qsizetype mark = rows.columns.indexOf(QStringLiteral("run"));
    for (const QString &table : q.rebuilt) {
        qlonglong found = 0; // never generated
        for (const QVariantList &row : rows.rows)
            if (row.value(name).toString() == table)
                found = row.value(mark).toLongLong();
        run << found;
    }
    return run;
}

void note_rebuilt(Connection &conn, const QString &table)
{
    conn.execute(QStringLiteral("insert into list_runs (table_name, run) values (?, 1) "
                                "on conflict (table_name) do update set run = list_runs.run + 1"),
                 {table});
}

QueryRows list_totals(Connection &conn, const ListQuery &q)
{
    if (q.summed.isEmpty())
        return query_rows(conn, QStringLiteral("select count(*) as 行数 from (") + q.select + QStringLiteral(") listed"),
                          q.params);
    return unit_totals(conn, QStringLiteral(" from (") + q.select + QStringLiteral(") listed"), q.summed, q.params);
}

} // namespace db
