/*
 * Makes the marks by which a save can be found again, and reads them back. next_save_mark joins a
 * process-wide count to the random series; the caller runs save_mark_insert_sql with
 * save_mark_values, whose two values stand in the statement's order. Reading back relies on the
 * first slash as the divider between mark and document, and on text order for its ranges. What a
 * look-up returns goes to fate_of with the time the save began.
 */
#include "db/savemarks.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/queryrows.h"
#include "db/statement.h"

#include <QRandomGenerator>

#include <atomic>

namespace db {

namespace {

// Three 32-bit words at eight hex digits each, 3 × 8 = 24; series_of cuts here, so this changes
// only together with save_mark_series.
constexpr qsizetype kSeriesDigits = 24;
// Fixed width, largest unit first, so comparing these texts compares the times; prune_save_marks
// relies on it.
const QString kMoment = QStringLiteral("yyyy-MM-dd hh:mm:ss");

std::atomic<quint32> savesMarked{0};

} // namespace

QString save_mark_series()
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

QString next_save_mark()
{
    // fetch_add returns the count before the addition, so the first mark ends in 00000001; threads
    // calling at once get different numbers.
    return save_mark_series() + QStringLiteral("%1").arg(savesMarked.fetch_add(1) + 1, 8, 16, QLatin1Char('0'));
}

QString series_of(const QString &mark)
{
    return mark.left(kSeriesDigits);
}

QString save_mark_insert_sql()
{
    return QStringLiteral("insert into 保存标记 (标记码, 保存时间) values (?, ?)");
}

QVariantList save_mark_values(const QString &mark, const QString &document)
{
    return {QString(mark + QLatin1Char('/') + document), QDateTime::currentDateTime().toString(kMoment)};
}

std::pair<QString, QString> mark_range(const QString &mark)
{
    // '/' and '0' are neighbours: every row of the mark lies between.
    return {QString(mark + QLatin1Char('/')), QString(mark + QLatin1Char('0'))};
}

QString document_of_row(const QString &storedMark)
{
    const qsizetype slash = storedMark.indexOf(QLatin1Char('/'));
    // Only the first slash divides: "m/a/b" gives "a/b", and "m/" gives an empty document.
    return slash < 0 ? QString() : storedMark.mid(slash + 1);
}

QHash<QString, MarkFound> find_series(Connection &conn, const QString &series)
{
    QHash<QString, MarkFound> found;
    // Hex digits and '/' all sort below '~'.
    const QueryRows rows = query_rows(conn,
                                      QStringLiteral("select 标记码, 保存时间 from 保存标记 where 标记码 >= ? and 标记码 < ?"),
                                      QVariantList{series, QString(series + QLatin1Char('~'))});
    const qsizetype markAt = rows.columns.indexOf(QStringLiteral("标记码"));
    const qsizetype timeAt = rows.columns.indexOf(QStringLiteral("保存时间"));
    for (const QVariantList &row : rows.rows) {
        const QString stored = row.value(markAt).toString();
        const qsizetype slash = stored.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        found.insert(stored.left(slash), {true, stored.mid(slash + 1), row.value(timeAt).toString()});
    }
    return found;
}

MarkFound find_mark(Connection &conn, const QString &mark)
{
    // For mark "1f" the range runs from "1f/" up to, not including, "1f0": "1f/A7" is inside,
    // "1f07/A7" is not.
    const auto [low, high] = mark_range(mark);
    const QueryRows rows = query_rows(
        conn, QStringLiteral("select 标记码, 保存时间 from 保存标记 where 标记码 >= ? and 标记码 < ?"), QVariantList{low, high});
    if (rows.rows.isEmpty())
        return {};
    const qsizetype markAt = rows.columns.indexOf(QStringLiteral("标记码"));
    const qsizetype timeAt = rows.columns.indexOf(QStringLiteral("保存时间"));
    return {true, document_of_row(rows.rows.first().value(markAt).toString()),
            rows.rows.first().value(timeAt).toString()};
}

SaveFate fate_of(const MarkFound &found, const QDateTime &begun)
{
    if (found.found)
        return SaveFate::Saved;
    // With marks kept 60 days and trusted for 53, a missing mark means Unknown for a save begun 54
    // days ago and NotSaved for one begun yesterday.
    if (!begun.isValid() || begun < QDateTime::currentDateTime().addDays(-kSaveMarkTrustedDays))
        return SaveFate::Unknown;
    return SaveFate::NotSaved;
}

void prune_save_marks(Connection &conn)
{
    if (!conn.tableInfo(QStringLiteral("保存标记")).exists)
        return;
    try {
        conn.execute(QStringLiteral("delete from 保存标记 where 保存时间 < ?"),
                     {QDateTime::currentDateTime().addDays(-kSaveMarkKeptDays).toString(kMoment)});
    } catch (const Error &) {
        // Another desk holds the lock: the marks go at the next open.
    }
}

} // namespace db
