// Several desks saving purchase orders into one account set at once. Each
// writer is a process of its own, as a workstation is: this executable
// started again in writer mode (run_writer). The engine's writers save
// through purchasing::save_order, the function the order window calls; the
// bare writers write the same rows with plain statements, for the ratio.
#include "datagen.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/transaction.h"
#include "purchasing/purchaseorder.h"
#include "shell/appstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace bench {

namespace {

constexpr int kLines = 10;

// One order line without the engine: counter under the same lock, the card,
// the audit row, one transaction.
void bareLine(db::Connection &conn, int line)
{
    db::Transaction tx(conn);
    conn.execute(QStringLiteral("insert into xh (部门) values ('0001') on conflict (部门) do nothing"));
    const QString stored = conn.scalar(QStringLiteral("select qc_cgdh from xh where 部门='0001'")
                                       + db::dialect::lock_rows(conn.backend()))
                               .toString();
    const qulonglong value = stored.toULongLong();
    conn.execute(QStringLiteral("update xh set qc_cgdh=? where 部门='0001'"),
                 {QStringLiteral("%1").arg(value + 1, 9, 10, QLatin1Char('0'))});
    const QString number = QStringLiteral("K0001%1-0").arg(value, 9, 10, QLatin1Char('0'));
    conn.execute(QStringLiteral("insert into c_jh (进货号, 供应商, 产品名称, 产品编码, 规格, 数量, 件数, 估计进价, 入库金额, "
                                "输入日期, 传送标记) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2)"),
                 {number, QStringLiteral("华东钢厂"), QStringLiteral("螺纹钢"), QStringLiteral("1.01.001.0001"),
                  QStringLiteral("Φ%1").arg(10 + line), 25.125, 12, 3800, 25.125 * 3800, QStringLiteral("2026-03-05")});
    conn.execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', ?, '进货单录入', ?, 0)"),
                 {QStringLiteral("2026-03-05 10:00:00"), QString(QStringLiteral("张三/") + number)});
    tx.commit();
}

struct RunFigures {
    double seconds = 0;
    int saved = 0;
    int failed = 0;
};

RunFigures runWriters(const QString &home, int writers, int orders, bool bare)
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
        if (p->exitCode() != 0 || words.size() != 2) {
            f.failed += orders * kLines;
            continue;
        }
        f.saved += words.at(0).toInt();
        f.failed += words.at(1).toInt();
    }
    f.seconds = clock.nsecsElapsed() / 1e9;
    return f;
}

// Orders per second, failures, lost and duplicate numbers of `writers`
// processes each saving `orders` ten-line orders into one account set.
void parallelOrders(benchmark::State &state, Where where)
{
    const int writers = int(state.range(0));
    const int orders = int(state.range(1));
    for (auto _ : state) {
        RunFigures engine, bare;
        int rows = 0, distinct = 0;
        QString counter;
        {
            BenchAccountSet set(where);
            shell::app().mainConnection().close(); // the writers are the desks
            engine = runWriters(set.home(), writers, orders, false);
            db::Connection &conn = shell::app().mainConnection();
            conn.open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
            rows = conn.scalar(QStringLiteral("select count(*) from c_jh")).toInt();
            distinct = conn.scalar(QStringLiteral("select count(distinct 进货号) from c_jh")).toInt();
            counter = conn.scalar(QStringLiteral("select qc_cgdh from xh where 部门='0001'")).toString();
        }
        {
            BenchAccountSet set(where);
            shell::app().mainConnection().close();
            bare = runWriters(set.home(), writers, orders, true);
        }
        state.SetIterationTime(engine.seconds);
        const double wanted = double(writers) * orders * kLines;
        state.counters["orders_per_s"] = writers * orders / engine.seconds;
        state.counters["failed"] = engine.failed;
        state.counters["lost"] = engine.saved - rows;          // told saved, but not there
        state.counters["duplicates"] = rows - distinct;        // one number on two cards
        state.counters["counter_gap"] = counter.toLongLong() - rows; // numbers handed out twice or skipped
        state.counters["missing"] = wanted - rows;             // failed saves leave no card
        state.counters["bare_orders_per_s"] = writers * orders / bare.seconds;
        state.counters["bare_failed"] = bare.failed;
        state.counters["ratio_to_bare"] = engine.seconds / bare.seconds;
    }
}

void BM_ParallelOrdersFile(benchmark::State &state)
{
    parallelOrders(state, Where::File);
}
// 2 desks x 1,000 saves, then 8 desks x 500 ten-line orders.
BENCHMARK(BM_ParallelOrdersFile)->Args({2, 100})->Args({8, 500})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ParallelOrdersServer(benchmark::State &state)
{
    parallelOrders(state, Where::Server);
}
// Registered only with a server to run on: without one they are simply absent.
const bool serverRegistered = [] {
    if (server_url().isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_ParallelOrdersServer", BM_ParallelOrdersServer)
        ->Args({2, 100})
        ->Args({8, 500})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace

// writer HOME ORDERS engine|bare: prints "saved failed".
int run_writer(const QStringList &args)
{
    if (args.size() != 3)
        return 2;
    open_account_set_at(args.at(0));
    const int orders = args.at(1).toInt();
    const bool bare = args.at(2) == QLatin1String("bare");
    db::Connection &conn = shell::app().mainConnection();
    std::vector<purchasing::OrderEntry> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(order_line(i));
    int saved = 0, failed = 0;
    for (int o = 0; o < orders; ++o) {
        for (int i = 0; i < kLines; ++i) {
            if (bare) {
                try {
                    bareLine(conn, i);
                    ++saved;
                } catch (const std::exception &e) {
                    if (++failed <= 3)
                        std::fprintf(stderr, "bare writer: %s\n", e.what());
                }
                continue;
            }
            const purchasing::SaveResult r = purchasing::save_order(conn, lines[size_t(i)]);
            if (r.status == purchasing::SaveStatus::Saved) {
                ++saved;
            } else if (++failed <= 3) {
                std::fprintf(stderr, "writer: %s\n", qPrintable(r.message()));
            }
        }
    }
    shell::app().reset(); // before Qt's SQL registry goes away at exit
    std::printf("%d %d", saved, failed);
    std::fflush(stdout);
    return 0;
}

} // namespace bench
