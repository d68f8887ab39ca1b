/*
 * Names saves by marks, reads a save's fate back from 保存标记 and deletes marks grown old. A stored
 * row is the mark, '/' and the document; a series' run row and tombstone share its first 24
 * characters, so look-ups and deletions are plain ranges in text order. Pruning picks its series
 * with prunable_series, then prune_slice deletes their marks piece by piece. The tombstone stored
 * in the same transaction is what makes fate_of_row answer Unknown, not NotSaved, for a mark that
 * is gone.
 */
#include "ledger/marks.h"

#include "common/testgate.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace ledger {

namespace {

constexpr qsizetype kSeriesDigits = 24;
constexpr qsizetype kMarkDigits = 32;
// Sorts after every digit and '/': a series' tombstone follows its marks.
const QChar kTombstone = QLatin1Char('~');
// Sorts before every digit: a series' run row comes before its marks.
const QLatin1Char kRunRow('+');

common::TestGate<> &pruneGate()
{
    static common::TestGate<> gate;
    return gate;
}

// Not reset when a new series is drawn. next_mark adds 1 to the old value, so the first save is
// number 1; number_of keeps 0 for text that is no mark.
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

namespace {

QString drawnSeries()
{
    // Three 32-bit words, each padded to 8 hex digits, make 24. Unpadded, a word such as 0xab
    // would shorten the series and series_of would cut its marks in the wrong place.
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    QString s;
    for (quint32 w : words)
        s += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return s;
}

// The mutex guards `drawn`, which a test may replace while another thread reads it; mark_series
// hands out a copy taken under the lock.
struct Series {
    std::mutex mutex;
    QString drawn = drawnSeries();
};

Series &series()
{
    static Series s;
    return s;
}

} // namespace

QString mark_series()
{
    Series &s = series();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.drawn;
}

void draw_series_for_tests()
{
    Series &s = series();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.drawn = drawnSeries();
}

QString next_mark()
{
    return mark_series() + QStringLiteral("%1").arg(marksGiven.fetch_add(1) + 1, 8, 16, QLatin1Char('0'));
}

QString series_of(const QString &mark)
{
    return mark.left(kSeriesDigits);
}

// Reads the last 8 of the 32 digits as hex: a mark ending in 0000001f gives 31. Text too short or
// not hex there gives 0.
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

// The order matters while a series is partly pruned and both rows exist: the mark's row has a hex
// digit where the tombstone has '~', so it comes first and the save counts as saved.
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
        // The run row has no '/' and drops out here.
        const qsizetype slash = stored.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        const QString mark = stored.left(slash);
        found.insert(mark, {true, stored.mid(slash + 1), row.value(timeAt).toString(), number_of(mark)});
    }
    return found;
}

QString run_row(const QString &series)
{
    return series + kRunRow;
}

void end_run(db::Connection &conn, const QString &series)
{
    if (conn.tableInfo(QStringLiteral("保存标记")).exists)
        conn.execute(QStringLiteral("delete from 保存标记 where 标记码 = ?"), {run_row(series)});
}

// The run row and the tombstone are 25 characters long, so only marks count towards the age. A
// series left with its tombstone alone has a null maximum, which fails the comparison, and is not
// offered again.
QStringList prunable_series(db::Connection &conn)
{
    if (!conn.tableInfo(QStringLiteral("保存标记")).exists)
        return {};
    // Marks are longer than a series' run row and tombstone; a series' age
    // is its newest mark's.
    const db::QueryRows rows = db::query_rows(
        conn, QStringLiteral("select substr(标记码, 1, 24) as 系列 from 保存标记 group by substr(标记码, 1, 24) "
                             "having max(case when length(标记码) > 25 then 保存时间 end) < %1 "
                             "and sum(case when 标记码 = substr(标记码, 1, 24) || '%2' then 1 else 0 end) = 0")
                  .arg(storedMoment(conn, kMarkKeptDays), QString(kRunRow)));
    static const QRegularExpression seriesForm(QStringLiteral("^[0-9a-f]{24}$"));
    QStringList series;
    for (const QVariantList &row : rows.rows)
        if (const QString s = row.value(0).toString(); seriesForm.match(s).hasMatch())
            series << s;
    return series;
}

// With 200 marks in the first series and 900 in the second, one slice reads 200, drops the first
// series from the list, reads 300 of the second and stops at 500; the second stays in front for
// the next call.
int prune_slice(db::Connection &conn, QStringList &series)
{
    struct Cut {
        QString series;
        QVariant first, last;
    };
    QList<Cut> cuts;
    int taken = 0;
    while (!series.isEmpty() && taken < kPruneSlice) {
        // A series' marks lie between its 24 digits followed by '0' and by 'g'.
        const QString &front = series.first();
        const int most = kPruneSlice - taken;
        const db::QueryRows rows = db::query_rows(
            conn, QStringLiteral("select 标记码 from 保存标记 where 标记码 >= ? and 标记码 < ? order by 标记码 limit %1").arg(most),
            {QString(front + QLatin1Char('0')), QString(front + QLatin1Char('g'))});
        if (!rows.rows.isEmpty()) {
            cuts << Cut{front, rows.rows.first().value(0), rows.rows.last().value(0)};
            taken += int(rows.rows.size());
        }
        if (rows.rows.size() == most)
            break; // more of it, perhaps: the next slice reads on
        series.removeFirst();
    }
    // No marks read does not mean no progress: a series whose last marks went in the slice before
    // is taken off the list here. Callers loop until the list is empty, not until 0 comes back.
    if (cuts.isEmpty())
        return 0;
    pruneGate().pass();
    db::Transaction tx(conn);
    for (const Cut &cut : cuts) {
        // The tombstone with the series' first slice: no moment shows a
        // series short of a mark without it.
        const QString tombstone = tombstoneOf(cut.series);
        conn.execute(QStringLiteral("insert into 保存标记 (标记码, 保存时间) select ?, %1 "
                                    "where not exists (select 1 from 保存标记 where 标记码 = ?)")
                         .arg(storedMoment(conn, 0)),
                     {tombstone, tombstone});
        // Both ends are marks read above, so the run row ('+') and the tombstone ('~') lie outside
        // the range.
        conn.execute(QStringLiteral("delete from 保存标记 where 标记码 >= ? and 标记码 <= ?"), {cut.first, cut.last});
    }
    tx.commit();
    return taken;
}

void prune_marks(db::Connection &conn)
{
    QStringList left = prunable_series(conn);
    while (!left.isEmpty())
        prune_slice(conn, left);
}

void set_prune_gate_for_tests(std::function<void()> gate)
{
    pruneGate().set(std::move(gate));
}

} // namespace ledger
