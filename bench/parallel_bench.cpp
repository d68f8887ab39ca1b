// Several desks saving purchase orders into one account set at once. Each
// writer is a process of its own, as a workstation is: this executable
// started again in writer mode (run_writer). The engine's writers save
// through purchasing::save_order, the function the order window calls; the
// bare writers write the same rows with plain prepared statements, for the
// ratio.
#include "datagen.h"

#include "db/connection.h"
#include "purchasing/purchaseorder.h"
#include "shell/appstate.h"
#include "kit/background.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace bench {

namespace {

constexpr int kLines = 10;

struct RunFigures {
    double seconds = 0;
    int saved = 0;
    int failed = 0;
    qint64 roundTrips = 0; // of the desks' connections
};

RunFigures run_writers(const QString &home, int writers, int orders, bool bare)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer clock;
    clock.start();
    for (int w = 0; w < writers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("writer"), home, QString::number(orders),
                  bare ? QStringLiteral("bare") : QStringLiteral("engine")});
        procs.push_back(std::move(p));
    }
    RunFigures f;
    for (auto &p : procs) {
        p->waitForFinished(-1);
        const QStringList words = QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char(' '));
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0 || words.size() != 3) {
            f.failed += orders * kLines;
            continue;
        }
        f.saved += words.at(0).toInt();
        f.failed += words.at(1).toInt();
        f.roundTrips += words.at(2).toLongLong();
    }
    f.seconds = double(clock.nsecsElapsed()) / 1e9;
    return f;
}

// A fresh account set whose purchase counter row exists, so that the bare
// writers, which only move it on, number from the same start as the engine.
std::unique_ptr<BenchAccountSet> writers_account_set(Where where)
{
    auto set = std::make_unique<BenchAccountSet>(where);
    db::Connection &conn = shell::app().mainConnection();
    if (conn.scalar(QStringLiteral("select count(*) from xh where 部门='0001'")).toInt() == 0)
        conn.execute(QStringLiteral("insert into xh (部门, qc_cgdh) values ('0001', '000000000')"));
    shell::app().reset(); // the writers are the desks
    return set;
}

// Orders per second, failures, lost and duplicate numbers of `writers`
// processes each saving `orders` ten-line orders into one account set, and
// the same writers inserting the same rows bare.
void parallel_orders(benchmark::State &state, Where where)
{
    const int writers = int(state.range(0));
    const int orders = int(state.range(1));
    for (auto _ : state) {
        RunFigures engine, bare;
        int rows = 0, distinct = 0, logged = 0;
        {
            const auto set = writers_account_set(where);
            engine = run_writers(set->home(), writers, orders, false);
            open_account_set_at(set->home());
            db::Connection &conn = shell::app().mainConnection();
            rows = conn.scalar(QStringLiteral("select count(*) from c_jh")).toInt();
            distinct = conn.scalar(QStringLiteral("select count(distinct 进货号) from c_jh")).toInt();
            logged = conn.scalar(QStringLiteral("select count(*) from rz where 功能='进货单录入'")).toInt();
        }
        {
            const auto set = writers_account_set(where);
            bare = run_writers(set->home(), writers, orders, true);
        }
        state.SetIterationTime(engine.seconds);
        state.counters["orders_per_s"] = writers * orders / engine.seconds;
        state.counters["failed"] = engine.failed;
        state.counters["lost"] = engine.saved - rows;         // told saved, but no card
        state.counters["duplicates"] = rows - distinct;       // one number on two cards
        state.counters["unlogged"] = rows - logged;           // a card without its audit row
        state.counters["bare_orders_per_s"] = writers * orders / bare.seconds;
        state.counters["bare_failed"] = bare.failed;
        state.counters["ratio"] = engine.seconds / bare.seconds;
    }
}

void BM_ParallelOrdersFile(benchmark::State &state)
{
    parallel_orders(state, Where::File);
}
// 2 desks x 1,000 saves, then 8 desks x 500 ten-line orders.
BENCHMARK(BM_ParallelOrdersFile)
    ->Args({2, 100})
    ->Args({8, 500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_ParallelOrdersServer(benchmark::State &state)
{
    parallel_orders(state, Where::Server);
}

// What a run of the desks left: cards, distinct numbers, audit rows.
struct Written {
    int rows = 0, distinct = 0, logged = 0;
};

Written engine_run(Where where, int writers, int orders, RunFigures &figures)
{
    const auto set = writers_account_set(where);
    figures = run_writers(set->home(), writers, orders, false);
    open_account_set_at(set->home());
    db::Connection &conn = shell::app().mainConnection();
    Written w;
    w.rows = conn.scalar(QStringLiteral("select count(*) from c_jh")).toInt();
    w.distinct = conn.scalar(QStringLiteral("select count(distinct 进货号) from c_jh")).toInt();
    w.logged = conn.scalar(QStringLiteral("select count(*) from rz where 功能='进货单录入'")).toInt();
    return w;
}

// The same desks through the engine on a server account set and on a SQLite
// WAL file, one after the other in one run: the server's time over the file's.
void BM_ParallelOrdersServerVsFile(benchmark::State &state)
{
    const int writers = int(state.range(0));
    const int orders = int(state.range(1));
    for (auto _ : state) {
        RunFigures onFile, onServer;
        const Written file = engine_run(Where::File, writers, orders, onFile);
        const Written server = engine_run(Where::Server, writers, orders, onServer);
        state.SetIterationTime(onServer.seconds);
        state.counters["server_s"] = onServer.seconds;
        state.counters["server_round_trips_per_save"] = double(onServer.roundTrips) / (writers * orders * kLines);
        state.counters["file_s"] = onFile.seconds;
        state.counters["ratio"] = onServer.seconds / onFile.seconds;
        state.counters["server_failed"] = onServer.failed;
        state.counters["server_lost"] = onServer.saved - server.rows;
        state.counters["server_duplicates"] = server.rows - server.distinct;
        state.counters["server_unlogged"] = server.rows - server.logged;
        state.counters["file_failed"] = onFile.failed;
        state.counters["file_lost"] = onFile.saved - file.rows;
        state.counters["file_duplicates"] = file.rows - file.distinct;
    }
}
// Registered only with a server to run on: without one it is simply absent.
const bool serverRegistered = [] {
    if (server_url().isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_ParallelOrdersServer", BM_ParallelOrdersServer)
        ->Args({8, 500})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    // One desk x 100 and 8 desks x 45 ten-line orders each way.
    benchmark::RegisterBenchmark("BM_ParallelOrdersServerVsFile", BM_ParallelOrdersServerVsFile)
        ->Args({1, 100})
        ->Args({8, 45})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace

// writer HOME ORDERS engine|bare: prints "saved failed roundtrips" (the
// round trips to the database while saving).
int run_writer(const QStringList &args)
{
    if (args.size() != 3)
        return 2;
    const int orders = args.at(1).toInt();
    const bool bare = args.at(2) == QLatin1String("bare");
    int saved = 0, failed = 0;
    qint64 roundTrips = 0;
    // The desk's statements wait behind its window, as in the program.
    db::set_wait_runner(shell::wait_behind_window);
    try {
        open_account_set_at(args.at(0));
        db::Connection &conn = shell::app().mainConnection();
        std::vector<purchasing::OrderEntry> lines;
        for (int i = 0; i < kLines; ++i)
            lines.push_back(order_line(i));
        std::unique_ptr<BareOrderLine> bareLine;
        if (bare)
            bareLine = std::make_unique<BareOrderLine>(conn);
        const qint64 before = conn.roundTrips();
        for (int o = 0; o < orders; ++o) {
            for (int i = 0; i < kLines; ++i) {
                if (bare) {
                    try {
                        bareLine->save(i);
                        ++saved;
                    } catch (const std::exception &e) {
                        if (++failed <= 3)
                            std::fprintf(stderr, "bare writer: %s\n", e.what());
                    }
                    continue;
                }
                const db::Outcome r = purchasing::save_order(conn, lines[size_t(i)]);
                if (r.ok()) {
                    ++saved;
                } else if (++failed <= 3) {
                    std::fprintf(stderr, "writer: %s %s\n", qPrintable(r.text), qPrintable(r.dbWords));
                }
            }
        }
        roundTrips = conn.roundTrips() - before;
        bareLine.reset();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "writer: %s\n", e.what());
        shell::app().reset();
        return 1;
    }
    shell::app().reset(); // before Qt's SQL registry goes away at exit
    std::printf("%d %d %lld", saved, failed, static_cast<long long>(roundTrips));
    std::fflush(stdout);
    return 0;
}

} // namespace bench
