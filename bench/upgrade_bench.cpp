// The upgrade of an older set of 200,000 and 1,000,000 sales lines, with no
// line to mend and with one, next to the bare work in the same run. A file
// set as the program opens it (its lock, the room check, the copy, every step
// with its progress, the statistics) against SQLite alone making the copy
// with VACUUM INTO and running the same step scripts, each in its own
// transaction, and the disk each takes at its peak beside the set (SQLite's
// temporary files included); a server set as the owner's desk upgrades it
// against libpq alone running the same statements.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/upgrade/schema.h"
#include "shell/sets/accountset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point from, clock_type::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Every file of the folder, in bytes, and the files this process holds open
// there that are already removed (SQLite's temporary files).
qint64 folder_bytes(const QString &folder)
{
    qint64 sum = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        sum += f.size();
    const QString removed = QStringLiteral(" (deleted)");
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(folder + QLatin1Char('/')) && target.endsWith(removed)) {
            struct stat st = {};
            if (::stat(QFile::encodeName(fd.absoluteFilePath()).constData(), &st) == 0)
                sum += st.st_size;
        }
    }
    return sum;
}

// The whole disk's use, for what lies outside the folder (the bare side's
// temporary files go to the system's folder).
qint64 disk_used(const QString &folder)
{
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return 0;
    return qint64(fs.f_blocks - fs.f_bfree) * qint64(fs.f_frsize);
}

// The most the folder held while run() ran, sampled every 20 ms, and the
// most the disk's use grew meanwhile.
std::pair<qint64, qint64> peak_bytes(const QString &folder, const std::function<void()> &run)
{
    std::atomic<bool> done = false;
    std::atomic<qint64> peak = folder_bytes(folder);
    const qint64 usedBefore = disk_used(folder);
    std::atomic<qint64> diskPeak = 0;
    std::thread watch([&] {
        while (!done) {
            const qint64 now = folder_bytes(folder);
            if (now > peak)
                peak = now;
            const qint64 grown = disk_used(folder) - usedBefore;
            if (grown > diskPeak)
                diskPeak = grown;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    run();
    done = true;
    watch.join();
    return {std::max<qint64>(peak, folder_bytes(folder)), diskPeak.load()};
}

// One line of the sales lines holds a character no set stores: the upgrade
// mends it (the file's bytes as an older program left them).
void mend_one_line(db::Connection &conn)
{
    conn.execute(QStringLiteral("update c_xs set 备注 = %1 where 销售调单 = (select min(销售调单) from c_xs)")
                     .arg(conn.backend() == db::Backend::PostgreSQL ? QStringLiteral("convert_from(decode('e5a487e6b3a801', 'hex'), 'UTF8')")
                                                                    : QStringLiteral("cast(X'e5a487e6b3a801' as text)")));
}

void exec(sqlite3 *h, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bare upgrade: %s\n", err ? err : "?");
        sqlite3_free(err);
        std::abort();
    }
}

// The copy and the step scripts above `from` through SQLite alone.
void bare_upgrade(const QString &file, const QString &copy, int from)
{
    sqlite3 *h = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &h);
    exec(h, QStringLiteral("vacuum into '%1'").arg(copy));
    for (const db::SchemaStep &step : db::schema_steps()) {
        if (step.number <= from)
            continue;
        exec(h, QStringLiteral("begin immediate"));
        exec(h, step.schemaSql);
        if (!step.seedSql.isEmpty())
            exec(h, step.seedSql);
        exec(h, QStringLiteral("pragma user_version = %1").arg(step.number));
        exec(h, QStringLiteral("commit"));
    }
    sqlite3_close(h);
}

void BM_UpgradeFile(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const bool mended = state.range(1) != 0;
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    auto &dir = made[lines];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        std::fprintf(stderr, "generating an older set of %d sales lines…\n", lines);
        bench::make_older_sales_set(dir->filePath(QStringLiteral("older.dat")), lines, bench::kOlderVersion);
    }
    const QString older = dir->filePath(QStringLiteral("older.dat"));
    const qint64 setBytes = QFileInfo(older).size();
    bench::Versus versus;
    double peakEngine = 0, peakBare = 0, diskEngine = 0, diskBare = 0;
    std::map<std::string, double> stageMs;
    for (auto _ : state) {
        QTemporaryDir own(dir->filePath(QStringLiteral("run-XXXXXX")));
        QTemporaryDir bare(dir->filePath(QStringLiteral("bare-XXXXXX")));
        const QString set = own.filePath(QStringLiteral("vq_datax.dat"));
        const QString bareSet = bare.filePath(QStringLiteral("vq_datax.dat"));
        QFile::copy(older, set);
        QFile::copy(older, bareSet);
        if (mended)
            for (const QString &file : {set, bareSet}) {
                db::Connection conn;
                conn.openFile(file);
                mend_one_line(conn);
                conn.close();
            }

        clock_type::time_point t0, t1, t2, t3;
        // Where the time goes: each stage from its first report to the next one's.
        std::vector<std::pair<std::string, clock_type::time_point>> stages;
        shell::set_upgrade_runner([&stages](const shell::UpgradeWork &work, bool) {
            work([&stages](const db::UpgradeProgress &p) {
                const std::string name = p.stage == db::UpgradeProgress::Stage::Copying   ? "copy_ms"
                                         : p.stage == db::UpgradeProgress::Stage::Tidying ? "statistics_ms"
                                                                                          : "step" + std::to_string(p.version) + "_ms";
                if (stages.empty() || stages.back().first != name)
                    stages.emplace_back(name, clock_type::now());
            });
            stages.emplace_back("", clock_type::now());
        });
        const auto [enginePeak, engineDisk] = peak_bytes(own.path(), [&] {
            t0 = clock_type::now();
            db::Connection conn;
            shell::open_account_set_file(conn, set);
            conn.close();
            t1 = clock_type::now();
        });
        shell::set_upgrade_runner({});
        for (std::size_t i = 0; i + 1 < stages.size(); ++i)
            stageMs[stages[i].first] += seconds(stages[i].second, stages[i + 1].second) * 1000;
        if (!stages.empty())
            stageMs["before_and_after_ms"] +=
                seconds(t0, stages.front().second) * 1000 + seconds(stages.back().second, t1) * 1000;
        const auto [barePeak, bareDisk] = peak_bytes(bare.path(), [&] {
            t2 = clock_type::now();
            bare_upgrade(bareSet, bare.filePath(QStringLiteral("vq_datax.step.dat")), bench::kOlderVersion);
            t3 = clock_type::now();
        });
        versus.add(state, seconds(t0, t1) * 1000, seconds(t2, t3) * 1000);
        peakEngine = std::max(peakEngine, double(enginePeak));
        peakBare = std::max(peakBare, double(barePeak));
        diskEngine = std::max(diskEngine, double(engineDisk));
        diskBare = std::max(diskBare, double(bareDisk));
    }
    versus.report(state, "upgrade_ms", "bare_ms", lines, lines);
    state.counters["set_mb"] = double(setBytes) / (1024 * 1024);
    state.counters["peak_mb"] = peakEngine / (1024 * 1024);
    state.counters["peak_x_set"] = setBytes > 0 ? peakEngine / double(setBytes) : 0;
    state.counters["bare_peak_x_set"] = setBytes > 0 ? peakBare / double(setBytes) : 0;
    // The disk's use grown at its most (other programs' writes included): the bare side's temporary files
    // lie outside its folder.
    state.counters["disk_x_set"] = setBytes > 0 ? diskEngine / double(setBytes) : 0;
    state.counters["bare_disk_x_set"] = setBytes > 0 ? diskBare / double(setBytes) : 0;
    for (const auto &[name, ms] : stageMs)
        state.counters[name] = state.iterations() > 0 ? ms / double(state.iterations()) : 0;
}

// The step scripts above `from` in the server's terms, each step in one
// transaction, through libpq alone; each step's time added to `stepMs`.
void bare_server_upgrade(const QString &url, int from, std::map<std::string, double> &stepMs)
{
    PGconn *pg = PQconnectdb(url.toUtf8().constData());
    const auto run = [pg](const QString &sql) {
        PGresult *r = PQexec(pg, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "bare server upgrade: %s\n", PQerrorMessage(pg));
            std::abort();
        }
        PQclear(r);
    };
    for (const db::SchemaStep &step : db::schema_steps()) {
        if (step.number <= from)
            continue;
        const auto began = clock_type::now();
        run(QStringLiteral("begin"));
        for (const QString &script : {step.schemaSql, step.seedSql})
            for (const QString &statement : db::dialect::split_statements(script))
                run(db::dialect::statement_for(db::Backend::PostgreSQL, statement));
        run(QStringLiteral("update schema_version set version = %1").arg(step.number));
        run(QStringLiteral("commit"));
        stepMs["bare_step" + std::to_string(step.number) + "_ms"] += seconds(began, clock_type::now()) * 1000;
    }
    PQfinish(pg);
}

// The same on a server set at step 120 (the server sets of the older
// program were): the upgrade the owner's desk runs on its own connection,
// next to libpq running the same statements.
void BM_UpgradeServer(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const bool mended = state.range(1) != 0;
    constexpr int kFrom = 120;
    static std::map<int, QString> made;
    QString &older = made[lines];
    if (older.isEmpty()) {
        std::fprintf(stderr, "generating an older server set of %d sales lines…\n", lines);
        older = bench::make_older_sales_server_set(lines, kFrom);
    }
    bench::Versus versus;
    std::map<std::string, double> stageMs;
    for (auto _ : state) {
        const QString own = bench::server_copy_of(older, QStringLiteral("upgrade"));
        const QString bare = bench::server_copy_of(older, QStringLiteral("bare"));
        if (mended)
            for (const QString &url : {own, bare}) {
                db::Connection conn;
                conn.open(url);
                mend_one_line(conn);
                conn.close();
            }
        // Where the time goes: each step from its first report to the next one's.
        std::vector<std::pair<std::string, clock_type::time_point>> stages;
        const auto t0 = clock_type::now();
        {
            db::Connection conn;
            conn.open(own);
            shell::upgrade_account_set(conn, [&stages](const db::UpgradeProgress &p) {
                const std::string name = "step" + std::to_string(p.version) + "_ms";
                if (stages.empty() || stages.back().first != name)
                    stages.emplace_back(name, clock_type::now());
            });
            stages.emplace_back("", clock_type::now());
            conn.close();
        }
        const auto t1 = clock_type::now();
        for (std::size_t i = 0; i + 1 < stages.size(); ++i)
            stageMs[stages[i].first] += seconds(stages[i].second, stages[i + 1].second) * 1000;
        if (!stages.empty())
            stageMs["before_and_after_ms"] +=
                seconds(t0, stages.front().second) * 1000 + seconds(stages.back().second, t1) * 1000;
        bare_server_upgrade(bare, kFrom, stageMs);
        const auto t2 = clock_type::now();
        versus.add(state, seconds(t0, t1) * 1000, seconds(t1, t2) * 1000);
        bench::drop_server_database(QStringLiteral("upgrade"));
        bench::drop_server_database(QStringLiteral("bare"));
    }
    versus.report(state, "upgrade_ms", "bare_ms", lines, lines);
    for (const auto &[name, ms] : stageMs)
        state.counters[name] = state.iterations() > 0 ? ms / double(state.iterations()) : 0;
}

const bool registered = [] {
    // Without a line to mend and with one; the largest size once each: its copy alone writes a gigabyte.
    for (const int mended : {0, 1}) {
        benchmark::RegisterBenchmark("BM_UpgradeFile", BM_UpgradeFile)
            ->Args({200000, mended})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark("BM_UpgradeFile", BM_UpgradeFile)
            ->Args({bench::kLargeCards, mended})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        if (!bench::server_url().isEmpty()) {
            benchmark::RegisterBenchmark("BM_UpgradeServer", BM_UpgradeServer)
                ->Args({200000, mended})
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(3);
            benchmark::RegisterBenchmark("BM_UpgradeServer", BM_UpgradeServer)
                ->Args({bench::kLargeCards, mended})
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
    return true;
}();

} // namespace
