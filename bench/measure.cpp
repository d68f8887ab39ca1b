/*
 * Provides the timing, statement-counting and memory probes for the benchmarks, plus the plain
 * reads and writes that the program is compared with. versus_bare times both sides itself and
 * works from totals, while Versus takes timings its caller made and keeps them as samples in
 * Spread, so that medians and extremes can be reported. Both turn a benchmark into an error when
 * the two sides differ in rows. The prepare counter is shared by the whole process and fed by the
 * two SQLite entry points defined here.
 */
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <vector>

// Opaque declarations are enough because the wrappers only pass these pointers on, so no SQLite
// header is needed.
struct sqlite3;
struct sqlite3_stmt;

namespace {

// Atomic because statements may be prepared on more than one thread.
std::atomic<long long> g_prepares{0};

template <typename Fn>
Fn next_symbol(const char *name)
{
    // RTLD_NEXT searches the objects loaded after this one. A plain lookup would find the wrapper
    // defined here, and it would call itself without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The driver compiles every statement through one of these; this executable
// exports them (ENABLE_EXPORTS), so the driver plugin's calls land here
// first and are counted before they go on to SQLite.
extern "C" int sqlite3_prepare16_v2(sqlite3 *db, const void *sql, int bytes, sqlite3_stmt **stmt, const void **tail)
{
    using Fn = int (*)(sqlite3 *, const void *, int, sqlite3_stmt **, const void **);
    static const Fn real = next_symbol<Fn>("sqlite3_prepare16_v2");
    // Counted before the call is passed on, so a statement that SQLite rejects counts as well.
    ++g_prepares;
    return real(db, sql, bytes, stmt, tail);
}

extern "C" int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **stmt, const char **tail)
{
    using Fn = int (*)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **);
    static const Fn real = next_symbol<Fn>("sqlite3_prepare_v2");
    ++g_prepares;
    return real(db, sql, bytes, stmt, tail);
}

namespace bench {

// Sorts a copy, so the samples keep their order. With an even count the two middle values are
// averaged: 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5. No samples give 0.
double Spread::median() const
{
    if (m_values.empty())
        return 0;
    std::vector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

void Spread::report(benchmark::State &state, const std::string &name) const
{
    // Without samples no counter is set, and min_element would have nothing to point at.
    if (m_values.empty())
        return;
    state.counters[name] = median();
    state.counters[name + "_min"] = *std::min_element(m_values.begin(), m_values.end());
    state.counters[name + "_max"] = *std::max_element(m_values.begin(), m_values.end());
}

void Versus::add(benchmark::State &state, double ownMs, double baseMs)
{
    m_own.add(ownMs);
    m_base.add(baseMs);
    // The ratio is taken pair by pair, so 30 ms against 20 ms adds 1.5. The reported figure is the
    // median of these ratios, which need not equal the ratio of the two medians.
    m_ratio.add(ownMs / baseMs);
    state.SetIterationTime(ownMs / 1000.0);
}

void Versus::report(benchmark::State &state, const std::string &ownName, const std::string &baseName, qsizetype rows,
                    qsizetype baseRows) const
{
    if (rows != baseRows)
        state.SkipWithError("the program and its baseline differ in rows");
    state.counters["rows"] = double(rows);
    m_ratio.report(state, "ratio");
    m_own.report(state, ownName);
    m_base.report(state, baseName);
}

// Ticks arrive only while run processes events on the calling thread. Work that blocks it for 80
// ms lets no tick through, and the measurement after run then records those 80 ms.
double longest_gap_ms(const std::function<void()> &run)
{
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.nsecsElapsed()); sinceTick.restart(); });
    sinceTick.start();
    ticker.start();
    run();
    // A run that held the thread to its end shows as one gap at the next tick.
    longest = std::max(longest, sinceTick.nsecsElapsed());
    ticker.stop();
    return double(longest) / 1e6;
}

// A running total that is never reset; the cost of one piece of work is the difference between two
// readings.
long long sqlite_prepares()
{
    return g_prepares.load();
}

qsizetype bare_insert_rows(QSqlQuery &in, const QSqlDatabase &out, const QString &table, int perStatement,
                           const QString &tail)
{
    const QSqlRecord rec = in.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    // One placeholder per column: three columns give (?,?,?).
    const QString one = QStringLiteral("(?") + QStringLiteral(",?").repeated(int(columns.size()) - 1) + QLatin1Char(')');
    const QString head = QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')));
    QSqlQuery write(out);
    QVariantList params;
    QStringList tuples;
    qsizetype rows = 0;
    // Sends the gathered tuples as one statement. The parameters were appended row by row in
    // column order, which is the order of the placeholders. An empty batch sends nothing, so the
    // closing call is harmless when the last batch was full.
    const auto flush = [&] {
        if (tuples.isEmpty())
            return;
        db::run(write, head + tuples.join(QLatin1Char(',')) + tail, params);
        params.clear();
        tuples.clear();
    };
    while (in.next()) {
        for (int i = 0; i < columns.size(); ++i)
            params << in.value(i);
        tuples << one;
        ++rows;
        // With 500 per statement, 1200 rows go out as 500, 500 and, through the flush after the
        // loop, 200.
        if (tuples.size() == perStatement)
            flush();
    }
    flush();
    return rows;
}

qsizetype bare_copy_rows(QSqlQuery &in, const QSqlDatabase &out, const QString &table)
{
    // The driver's handle holds a PGconn pointer, so out must be an open connection of Qt's
    // PostgreSQL driver. The connection stays the driver's property and is not closed here.
    PGconn *pg = *static_cast<PGconn *const *>(out.driver()->handle().constData());
    const QSqlRecord rec = in.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    PGresult *r = PQexec(pg, QStringLiteral("copy %1 (%2) from stdin").arg(table, columns.join(QLatin1Char(','))).toUtf8());
    if (PQresultStatus(r) != PGRES_COPY_IN)
        throw db::Error(QStringLiteral("bare copy"), QString::fromUtf8(PQerrorMessage(pg)));
    PQclear(r);
    // In COPY's text format tab separates fields and newline ends a row, so both are escaped
    // inside values. Escaping the backslash also keeps a text of \N distinct from the null marker.
    static const QHash<QChar, QString> escapes{{u'\\', QStringLiteral("\\\\")}, {u'\t', QStringLiteral("\\t")},
                                               {u'\n', QStringLiteral("\\n")}, {u'\r', QStringLiteral("\\r")}};
    qsizetype rows = 0;
    QString line;
    while (in.next()) {
        line.clear();
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = in.value(i);
            if (i)
                line += u'\t';
            if (v.isNull()) {
                line += QStringLiteral("\\N");
            } else if (v.typeId() == QMetaType::Double) {
                // Seventeen significant digits are enough for a double to read back as the same
                // value.
                line += QString::number(v.toDouble(), 'g', 17);
            } else {
                for (const QChar c : v.toString())
                    line += escapes.value(c, QString(c));
            }
        }
        line += u'\n';
        const QByteArray bytes = line.toUtf8();
        PQputCopyData(pg, bytes.constData(), int(bytes.size()));
        ++rows;
    }
    PQputCopyEnd(pg, nullptr);
    // The outcome of the copy arrives only after its end is sent, and libpq wants results read
    // until null before the connection takes another command.
    while (PGresult *done = PQgetResult(pg)) {
        const bool ok = PQresultStatus(done) == PGRES_COMMAND_OK;
        PQclear(done);
        if (!ok)
            throw db::Error(QStringLiteral("bare copy"), QString::fromUtf8(PQerrorMessage(pg)));
    }
    return rows;
}

db::QueryRows bare_query_rows(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(conn.database());
    // Must be set before exec; it spares the driver from caching rows already passed.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::Error(QStringLiteral("bare select"), q.lastError().text());
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec())
        throw db::Error(QStringLiteral("bare select"), q.lastError().text());
    db::QueryRows out;
    const QSqlRecord record = q.record();
    const int columns = record.count();
    for (int i = 0; i < columns; ++i)
        out.columns << record.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(q.value(i));
        out.rows.append(std::move(row));
    }
    return out;
}

qsizetype bare_rows(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    const db::QueryRows rows = bare_query_rows(conn, sql, params);
    // Keeps the compiler from discarding the fetched rows as unused.
    benchmark::DoNotOptimize(rows.rows.constData());
    return rows.rows.size();
}

namespace {

// Reads one figure in kB. The field name includes its colon: for "VmRSS:", a line ending in "1234
// kB" yields 1234. An unreadable file or an absent field yields 0.
qint64 status_kb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

double peak_added_mb(const std::function<void()> &run)
{
    // Writing 5 resets the peak to what is resident now.
    if (QFile f(QStringLiteral("/proc/self/clear_refs")); f.open(QIODevice::WriteOnly))
        f.write("5");
    // The QFile above is closed at the end of its if statement, which flushes the buffered write,
    // so the reset takes effect before this reading. From 204800 kB here to a peak of 256000 kB,
    // the result is 50 MB.
    const qint64 before = status_kb("VmRSS:");
    run();
    return double(status_kb("VmHWM:") - before) / 1024.0;
}

void versus_bare(benchmark::State &state, const std::function<qsizetype()> &engine,
                 const std::function<qsizetype()> &bare)
{
    using clock = std::chrono::steady_clock;
    double engineSeconds = 0;
    double bareSeconds = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        rows = engine();
        const auto t1 = clock::now();
        const qsizetype bareCount = bare();
        const auto t2 = clock::now();
        if (rows != bareCount) {
            state.SkipWithError("the engine and the bare SELECT return different rows");
            return;
        }
        const double e = std::chrono::duration<double>(t1 - t0).count();
        engineSeconds += e;
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        // Only the engine's seconds become the iteration time, so the benchmark has to be
        // registered with UseManualTime.
        state.SetIterationTime(e);
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["bare_ms"] = n > 0 ? bareSeconds * 1000 / n : 0;
    // A ratio of totals: 30 ms of engine time against 20 ms of bare time gives 1.5, and 0 stands
    // for no bare time measured.
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0;
}

} // namespace bench
