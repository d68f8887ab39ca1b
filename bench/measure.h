#pragma once
// What every list benchmark measures: the engine call the window makes, timed
// next to the bare SELECT of the same rows through the driver alone, in the
// same loop on the same data; the ratio is the layer's cost.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace db {
class Connection;
struct QueryRows;
}

namespace bench {

// Runs the SELECT forward-only and reads every value of every row, as a bare
// program would; returns the number of rows.
qsizetype bare_rows(db::Connection &conn, const QString &sql, const QVariantList &params = {});
// The same rows kept, under the columns' names (what a bare program would show).
db::QueryRows bare_query_rows(db::Connection &conn, const QString &sql, const QVariantList &params = {});

// The resident memory run() adds at its peak, in MB.
double peak_added_mb(const std::function<void()> &run);

// Sends every row left in `in` (an executed forward-only SELECT) to `table`
// of `out` as multi-row inserts of `perStatement` rows, under the same column
// names, through the driver alone; `tail` follows each VALUES list (an
// upsert's ON CONFLICT clause). The caller runs the transaction.
qsizetype bare_insert_rows(QSqlQuery &in, const QSqlDatabase &out, const QString &table, int perStatement,
                           const QString &tail = {});

// The same on a server, through libpq's COPY … FROM STDIN of the whole rest
// of `in` in one go (text format).
qsizetype bare_copy_rows(QSqlQuery &in, const QSqlDatabase &out, const QString &table);

// Times engine() (the benchmark's time, set as manual time) and bare()
// alternately; both return their row count, which must agree. Reports the
// rows, bare_ms and ratio (engine time / bare time).
void versus_bare(benchmark::State &state, const std::function<qsizetype()> &engine,
                 const std::function<qsizetype()> &bare);

// SQL statements compiled by SQLite so far in this process (every prepare
// the driver makes).
long long sqlite_prepares();

// One figure over runs alternated with its baseline: reported as its
// median and range (`name`, `name_min`, `name_max`).
class Spread {
public:
    void add(double v) { m_values.push_back(v); }
    double median() const;
    void report(benchmark::State &state, const std::string &name) const;

private:
    std::vector<double> m_values;
};

// A figure of the program next to its baseline's, run after run: each
// run's ratio, and both times (`ownName`, `baseName`), as spreads; the row
// counts must agree.
class Versus {
public:
    void add(benchmark::State &state, double ownMs, double baseMs);
    void report(benchmark::State &state, const std::string &ownName, const std::string &baseName, qsizetype rows,
                qsizetype baseRows) const;

private:
    Spread m_ratio, m_own, m_base;
};

// The longest gap, in ms, between the ticks of a 5 ms timer of the window's
// thread while run() runs there: how long the window stood still.
double longest_gap_ms(const std::function<void()> &run);

// Card counts every list is measured at; the largest runs only when a
// --benchmark_filter names it.
inline constexpr int kLargeCards = 1000000;

} // namespace bench
