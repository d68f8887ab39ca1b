/*
 * Reads the table of renames that upgrades recorded and serves it in three forms: lines to show
 * the user, lines to log once, and the present value for an old one. Old values are matched as the
 * hex of their UTF-8 bytes, 次序 gives the order of the changes and 升级号 the upgrade each belongs to.
 * Where one upgrade renames what an earlier one gave, the readers follow the chain to its end.
 * Without the table the readers return empty and the logging does nothing.
 */
#include "db/upgrade/renamenotes.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/lists/queryrows.h"
#include "db/transaction.h"

#include <algorithm>

namespace db {

namespace {

const QString kRecords = QString::fromUtf8(kRenameRecords);
const QString kLogged = QString::fromUtf8(kRenameLogged);
// What comes before and after the value a line gives.
const QString kAfter = QStringLiteral("”改为“");
const QString kClose = QStringLiteral("”");

// A column the query did not name gives index -1, for which value() returns an invalid QVariant,
// read as empty text.
QVariant at(const QueryRows &rows, const QVariantList &row, const char *column)
{
    return row.value(rows.columns.indexOf(QLatin1String(column)));
}

} // namespace

// The new value stands last, between kAfter and kClose; upgrade_notes_as_now cuts it out of the
// stored line by these marks, so a change of wording here must keep to them.
QString rename_line(const QString &what, const QString &before, const QString &after)
{
    return what + QStringLiteral("“") + before + kAfter + after + kClose;
}

QList<UpgradeNotes> upgrade_notes(Connection &conn)
{
    if (!dialect::has_table(conn, kRecords))
        return {};
    QList<UpgradeNotes> out;
    const QueryRows rows = query_rows(conn, QStringLiteral("select 升级号 as id, 说明 as line from %1 where 说明 is not null "
                                                           "order by 次序")
                                                .arg(kRecords));
    for (const QVariantList &row : rows.rows) {
        const QString id = at(rows, row, "id").toString();
        // A linear search keeps the upgrades in the order of their first line, and gathers an
        // upgrade's lines even if others lie between them.
        auto it = std::find_if(out.begin(), out.end(), [&](const UpgradeNotes &n) { return n.id == id; });
        if (it == out.end()) {
            out << UpgradeNotes{id, {}};
            // Appending may move the list's storage, so the iterator is taken afresh.
            it = out.end() - 1;
        }
        it->lines << at(rows, row, "line").toString();
    }
    return out;
}

// Joins renames of one value across the given upgrades into one line: X to A~2 in the first and
// A~2 to A~3 in the second are told as X to A~3.
QStringList upgrade_notes_as_now(Connection &conn, const QStringList &ids)
{
    if (!dialect::has_table(conn, kRecords))
        return {};
    const QueryRows rows = query_rows(conn, QStringLiteral("select 升级号 as upgrade, 表名 as tbl, 列名 as col, 原值 as was, "
                                                           "说明 as line from %1 where 说明 is not null order by 次序")
                                                .arg(kRecords));
    struct Told {
        QString upgrade, table, column, line;
        // The value the line gives, as it was told: a later upgrade may
        // have renamed it since wherever it is stored, these records too.
        QString value() const
        {
            // Without kAfter, lastIndexOf gives -1 and `from` ends one short of kAfter's length,
            // which the next line's test turns into an empty value.
            const qsizetype from = line.lastIndexOf(kAfter) + kAfter.size();
            return line.endsWith(kClose) && from >= kAfter.size() ? line.mid(from, line.size() - from - kClose.size()) : QString();
        }
    };
    QList<Told> told;
    for (const QVariantList &row : rows.rows) {
        const Told t{at(rows, row, "upgrade").toString(), at(rows, row, "tbl").toString(), at(rows, row, "col").toString(),
                     at(rows, row, "line").toString()};
        if (!ids.contains(t.upgrade))
            continue;
        // A value an earlier of these upgrades gave, settled anew: that line tells what it is now.
        const QString was = at(rows, row, "was").toString();
        // Only a different upgrade continues a chain: within one upgrade, A to B and B to C are
        // told as two changes. A row without an old value starts a line of its own.
        const auto earlier = std::find_if(told.begin(), told.end(), [&](const Told &e) {
            return !was.isEmpty() && e.upgrade != t.upgrade && e.table == t.table && e.column == t.column
                   && QString::fromLatin1(e.value().toUtf8().toHex()) == was;
        });
        if (earlier == told.end()) {
            told << t;
            continue;
        }
        // The match proves the line holds a value after kAfter, so only that tail is replaced. The
        // entry keeps its first upgrade, and a third one can match the new tail in turn.
        const qsizetype from = earlier->line.lastIndexOf(kAfter) + kAfter.size();
        earlier->line = earlier->line.left(from) + t.value() + kClose;
    }
    QStringList lines;
    // The same rename recorded for several tables or columns can give the same line; it is told
    // once.
    for (const Told &t : told)
        if (!lines.contains(t.line))
            lines << t.line;
    return lines;
}

QString upgrade_notes_text(const QStringList &lines)
{
    return QStringLiteral("帐套升级到新版本时，下面这些编码、单号、登录名和名称有了新的值：其中无法保存、也无法用键盘输入的字符"
                          "（这里写作 <U+0001> 这样的样子）已经去掉；去掉以后会和另一条记录相同的，为了不把两条记录并成一条，"
                          "后面加上了“~2”这样的序号（太长的先截短）。单据上写着它们的地方也一起改了：\n\n%1\n\n"
                          "以后请用新的值查找这些记录、登录。这些改动也记在系统日志中（项目“帐套升级改名”）。")
        .arg(lines.join(QLatin1Char('\n')));
}

// Hands each line not yet marked to `log` in order, and marks it so that the next call passes over
// it.
void log_upgrade_notes(Connection &conn, const std::function<void(const QString &line)> &log)
{
    if (!dialect::has_table(conn, kRecords))
        return;
    const QueryRows rows = query_rows(
        conn, QStringLiteral("select 次序 as n, 说明 as line from %1 where 说明 is not null and %2 = 0 order by 次序").arg(kRecords, kLogged));
    if (rows.rows.isEmpty())
        return;
    // The marks are committed together: if `log` throws halfway, they are all rolled back and the
    // next call starts again from the first of these lines.
    Transaction tx(conn);
    for (const QVariantList &row : rows.rows) {
        log(at(rows, row, "line").toString());
        conn.execute(QStringLiteral("update %1 set %2 = 1 where 次序 = ?").arg(kRecords, kLogged), {at(rows, row, "n")});
    }
    tx.commit();
}

// Gives nullopt when no rename of these bytes is recorded for this table and column, so a caller
// can tell that from a new value.
std::optional<QString> value_after_upgrade(Connection &conn, const QString &table, const QString &column, const QByteArray &raw)
{
    if (!dialect::has_table(conn, kRecords))
        return std::nullopt;
    std::optional<QString> now;
    QByteArray was = raw;
    QVariant after = -1, upgrade;
    // A value a later upgrade settled anew is followed to what it is now.
    for (int upgrades = 0; upgrades < 16; ++upgrades) {
        // The newest row for the value comes first. Since 次序 must exceed that of the step before,
        // the chain only moves forward and cannot circle.
        const QueryRows rows = query_rows(conn, QStringLiteral("select 次序 as n, 新值 as v, 升级号 as upgrade from %1 "
                                                               "where 表名 = ? and 列名 = ? and 原值 = ? and 次序 > ? "
                                                               "order by 次序 desc")
                                                    .arg(kRecords),
                                          {table, column, QString::fromLatin1(was.toHex()), after});
        // With A to B in upgrade 1 and B to C in upgrade 2, A ends at C; were both in upgrade 1,
        // it would stop at B.
        if (rows.rows.isEmpty() || (now && at(rows, rows.rows.first(), "upgrade") == upgrade))
            break;
        now = at(rows, rows.rows.first(), "v").toString();
        after = at(rows, rows.rows.first(), "n");
        upgrade = at(rows, rows.rows.first(), "upgrade");
        was = now->toUtf8();
    }
    return now;
}

QHash<QByteArray, QString> renamed_values(Connection &conn, const QString &table, const QString &column)
{
    QHash<QByteArray, QString> renamed;
    if (!dialect::has_table(conn, kRecords))
        return renamed;
    // Rows of the asked table and column sort last, and a later insert into the hash replaces an
    // earlier one: their rename wins over one from elsewhere, and within each group the latest
    // wins.
    const QueryRows rows = query_rows(conn, QStringLiteral("select 原值 as was, 新值 as became, 次序 as n, 升级号 as upgrade from %1 "
                                                           "where 原值 is not null and 新值 is not null "
                                                           "order by case when 表名 = ? and 列名 = ? then 1 else 0 end, 次序")
                                                .arg(kRecords),
                                      {table, column});
    struct Change {
        QString became;
        qint64 order;
        QString upgrade;
    };
    QHash<QByteArray, Change> changes;
    for (const QVariantList &row : rows.rows)
        changes.insert(QByteArray::fromHex(at(rows, row, "was").toString().toLatin1()),
                       {at(rows, row, "became").toString(), at(rows, row, "n").toLongLong(), at(rows, row, "upgrade").toString()});
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // A value a later upgrade settled anew is followed to what it is now.
        Change now = it.value();
        for (int upgrades = 0; upgrades < 16; ++upgrades) {
            const auto later = changes.constFind(now.became.toUtf8());
            // Only a later change from another upgrade is followed. A to B at 1 and B to A at 2
            // therefore ends at A, since the change at 1 is not later than 2.
            if (later == changes.cend() || later->order <= now.order || later->upgrade == now.upgrade)
                break;
            now = later.value();
        }
        renamed.insert(it.key(), now.became);
    }
    return renamed;
}

} // namespace db
