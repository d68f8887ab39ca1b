#include "ledger/marks.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/statement.h"

#include <QRandomGenerator>

#include <atomic>

namespace ledger {

namespace {

constexpr qsizetype kSeriesDigits = 24;
constexpr qsizetype kMarkDigits = 32;
// Sorts after every digit and '/': a series' tombstone follows its marks.
const QChar kTombstone = QLatin1Char('~');

std::atomic<quint32> marksGiven{0};

QString tombstoneOf(const QString &series)
{
    return series + kTombstone;
}

// The database's own "now", less `days`, as stored text (UTC).
QString storedMoment(const db::Connection &conn, int days)
{
    if (conn.backend() == db::Backend::PostgreSQL)
        return QStringLiteral("to_char((current_timestamp at time zone 'UTC') - interval '%1 days', 'YYYY-MM-DD HH24:MI:SS')")
            .arg(days);
    return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', '-%1 days')").arg(days);
}

} // namespace

QString mark_series()
{
    static const QString series = [] {
        quint32 words[3];
        QRandomGenerator::system()->fillRange(words);
        QString s;
        for (quint32 w : words)
            s += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
        return s;
    }();
    return series;
}

QString next_mark()
{
    return mark_series() + QStringLiteral("%1").arg(marksGiven.fetch_add(1) + 1, 8, 16, QLatin1Char('0'));
}

QString series_of(const QString &mark)
{
    return mark.left(kSeriesDigits);
}

quint32 number_of(const QString &mark)
{
    bool ok = false;
    const quint32 n = mark.mid(kSeriesDigits, kMarkDigits - kSeriesDigits).toUInt(&ok, 16);
    return ok && mark.size() >= kMarkDigits ? n : 0;
}

QStringList lookup_bounds(const QString &mark)
{
    // '/' and '0' are neighbours: every row of the mark lies between.
    return {mark + QLatin1Char('/'), mark + QLatin1Char('0'), tombstoneOf(series_of(mark))};
}

QString lookup_sql()
{
    return QStringLiteral("select 标记码 from 保存标记 where (标记码 >= ? and 标记码 < ?) or 标记码 = ? "
                          "order by 标记码");
}

SaveFate fate_of_row(const QString &firstRow, QString *document)
{
    if (firstRow.isEmpty())
        return SaveFate::NotSaved;
    if (firstRow.endsWith(kTombstone))
        return SaveFate::Unknown;
    if (document)
        *document = firstRow.mid(firstRow.indexOf(QLatin1Char('/')) + 1);
    return SaveFate::Saved;
}

SaveFate fate_of(db::Connection &conn, const QString &mark, QString *document)
{
    QVariantList bounds;
    for (const QString &b : lookup_bounds(mark))
        bounds << b;
    const db::QueryRows rows = db::query_rows(conn, lookup_sql(), bounds);
    return fate_of_row(rows.rows.isEmpty() ? QString() : rows.rows.first().value(0).toString(), document);
}

QHash<QString, MarkFound> find_series(db::Connection &conn, const QString &series, bool *pruned)
{
    QHash<QString, MarkFound> found;
    // Hex digits and '/' sort below '~': the range ends with the tombstone.
    const db::QueryRows rows = db::query_rows(
        conn, QStringLiteral("select 标记码, 保存时间 from 保存标记 where 标记码 >= ? and 标记码 <= ?"),
        QVariantList{series, tombstoneOf(series)});
    const qsizetype markAt = rows.columns.indexOf(QStringLiteral("标记码"));
    const qsizetype timeAt = rows.columns.indexOf(QStringLiteral("保存时间"));
    if (pruned)
        *pruned = false;
    for (const QVariantList &row : rows.rows) {
        const QString stored = row.value(markAt).toString();
        if (stored == tombstoneOf(series)) {
            if (pruned)
                *pruned = true;
            continue;
        }
        const qsizetype slash = stored.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        const QString mark = stored.left(slash);
        found.insert(mark, {true, stored.mid(slash + 1), row.value(timeAt).toString(), number_of(mark)});
    }
    return found;
}

void prune_marks(db::Connection &conn, const QStringList &kept)
{
    if (!conn.tableInfo(QStringLiteral("保存标记")).exists)
        return;
    QString spared;
    QVariantList params;
    for (const QString &series : kept) {
        spared += QStringLiteral(" and not (标记码 >= ? and 标记码 <= ?)");
        params << series << tombstoneOf(series);
    }
    const QString old = QStringLiteral("保存时间 < %1 and 标记码 not like '%~'").arg(storedMoment(conn, kMarkKeptDays));
    conn.begin();
    try {
        // The tombstone first, in the same transaction: no moment shows a
        // series short of a mark without it.
        conn.execute(QStringLiteral("insert into 保存标记 (标记码, 保存时间) select distinct substr(m.标记码, 1, 24) || '~', "
                                    "%1 from 保存标记 m where m.%2%3 and not exists (select 1 from 保存标记 t "
                                    "where t.标记码 = substr(m.标记码, 1, 24) || '~')")
                         .arg(storedMoment(conn, 0), old, QString(spared).replace(QStringLiteral("标记码"), QStringLiteral("m.标记码"))),
                     params);
        conn.execute(QStringLiteral("delete from 保存标记 where %1%2").arg(old, spared), params);
        conn.commit();
    } catch (...) {
        conn.rollback();
        throw;
    }
}

} // namespace ledger
