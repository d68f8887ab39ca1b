// One purchase order saved as its window saves it, four ways in one loop on
// one desk: on a file with its fate noted in the desk's record before BEGIN
// and its mark stored with its rows; the baseline, the same engine call with
// the records switched off on a copy of the set without the marks' table (no
// mark is written); bare statements writing the same rows; and on a server
// of the bench's own with fsync on, with record and mark.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "purchasing/purchaseorder.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "ledger/ledger.h"
#include "ledger/marks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

// A PostgreSQL server of the bench's own, which flushes every COMMIT to its
// disk as a branch's server does (the tests' servers do not).
class FlushingServer {
public:
    bool start()
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        if (versions.isEmpty() || !m_dir.isValid())
            return false;
        m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(versions.last());
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0)
            m_port = ntohs(a.sin_port);
        ::close(fd);
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()});
        m_started = tool(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-A"), QStringLiteral("trust"),
                                                    QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                                                    QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")})
                    && tool(QStringLiteral("pg_ctl"),
                            {QStringLiteral("-D"), data(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                             QStringLiteral("-w"), QStringLiteral("-o"),
                             QStringLiteral("-c listen_addresses=127.0.0.1 -c port=%1 -c unix_socket_directories=%2 "
                                            "-c fsync=on -c synchronous_commit=on")
                                 .arg(m_port)
                                 .arg(m_dir.path()),
                             QStringLiteral("start")});
        return m_started;
    }
    ~FlushingServer()
    {
        if (m_started)
            tool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                            QStringLiteral("stop")});
    }
    QString url(const QString &database) const
    {
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(m_port).arg(database);
    }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    bool tool(const QString &name, const QStringList &args) const
    {
        const QStringList runAs = ::geteuid() == 0 ? QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                                  QStringLiteral("--"), m_bin + name}
                                                   : QStringList{};
        return (::geteuid() == 0 ? QProcess::execute(QStringLiteral("runuser"), runAs + args)
                                 : QProcess::execute(m_bin + name, args))
               == 0;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_started = false;
};

// Ten orders of one line each: what a clerk's ten saves cost.
double tenSaves(db::Connection &conn, const std::vector<purchasing::OrderEntry> &lines)
{
    QElapsedTimer clock;
    clock.start();
    for (const auto &line : lines) {
        const db::Outcome r = purchasing::save_order(conn, line);
        if (!r.ok())
            throw db::Error(r.text, r.dbWords);
        // The window shows each answer: its note goes then.
        ledger::answers_shown(ledger::answers_given());
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_OneSave(benchmark::State &state)
{
    bench::BenchAccountSet set;
    bench::sign_in_bench_user();
    db::Connection &now = shell::app().mainConnection();
    // The set as the program had it before it marked its saves.
    const QString before = set.path() + QStringLiteral(".before.dat");
    QFile::remove(before);
    QFile::copy(set.path(), before);
    db::Connection previous;
    previous.openFile(before);
    previous.execute(QStringLiteral("drop table 保存标记"));
    db::Connection bareSide;
    bareSide.openFile(before);
    bench::BareOrderLine bare(bareSide);

    FlushingServer server;
    std::unique_ptr<db::Connection> onServer;
    if (server.start()) {
        db::Connection admin;
        admin.open(server.url(QStringLiteral("postgres")));
        admin.execute(QStringLiteral("create database books"));
        admin.close();
        onServer = std::make_unique<db::Connection>();
        onServer->open(server.url(QStringLiteral("books")));
        shell::create_server_account_set(*onServer);
        onServer->useSaveMarks();
    }

    std::vector<purchasing::OrderEntry> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(bench::order_line(i));
    bench::Spread previousMs, bareMs, serverMs, toPrevious, toBare, serverToFile;
    for (auto _ : state) {
        ledger::keep_records(true);
        const double file = tenSaves(now, lines);
        ledger::keep_records(false);
        const double old = tenSaves(previous, lines);
        ledger::keep_records(true);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i)
            bare.save(i);
        const double plain = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(file / 1000.0 / 10.0);
        previousMs.add(old / 10.0);
        bareMs.add(plain / 10.0);
        toPrevious.add(file / old);
        toBare.add(file / plain);
        if (onServer) {
            const double served = tenSaves(*onServer, lines);
            serverMs.add(served / 10.0);
            serverToFile.add(served / file);
        }
    }
    previousMs.report(state, "previous_ms");
    bareMs.report(state, "bare_ms");
    toPrevious.report(state, "x_previous");
    toBare.report(state, "x_bare");
    if (onServer) {
        serverMs.report(state, "server_ms");
        serverToFile.report(state, "server_x_file");
    }
    previous.close();
    bareSide.close();
    QFile::remove(before);
}
// A fixed count: every round saves forty orders, ten on a flushing server.
BENCHMARK(BM_OneSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// The set's table of marks made to hold `all` marks of runs long ended, 100
// to a series, `old` of them saved 61 days ago by the set's clock and the
// rest today.
void fillMarks(db::Connection &conn, int all, int old)
{
    conn.execute(QStringLiteral("delete from 保存标记"));
    conn.execute(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                                "insert into 保存标记 (标记码, 保存时间) "
                                "select printf('%024x%08x/D', 1000000 + i / 100, i % 100 + 1), "
                                "strftime('%Y-%m-%d %H:%M:%S', 'now', case when i < ? then '-61 days' else '0 days' end) "
                                "from n"),
                 {all - 1, old});
}

// The first save of a start on a file set holding `range(0)` marks of ended
// runs, `range(1)` of them old: the settler, woken as the set opens, prunes
// the old ones while the clerk's first order is saved through
// purchasing::save_order, timed from the moment the pruning's first slice
// begins. Beside it in the same loop: the same first save on the set once
// pruned (`quiet_ms`, `x_quiet`) and bare statements writing the same rows
// (`bare_ms`, `x_bare`); `prune_ms`, how long the whole pruning took.
void BM_FirstSaveBesidePruning(benchmark::State &state)
{
    bench::BenchAccountSet set;
    bench::sign_in_bench_user();
    db::Connection &now = shell::app().mainConnection();
    db::Connection bareSide;
    bareSide.openFile(set.path());
    bench::BareOrderLine bare(bareSide);
    db::Connection reader;
    reader.openFile(set.path());
    const purchasing::OrderEntry line = bench::order_line(0);
    const auto firstSave = [&] {
        ledger::close();
        QElapsedTimer clock;
        clock.start();
        const db::Outcome r = purchasing::save_order(now, line);
        if (!r.ok())
            throw db::Error(r.text, r.dbWords);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        ledger::answers_shown(ledger::answers_given());
        return ms;
    };
    bench::Spread quietMs, bareMs, pruneMs, toQuiet, toBare;
    for (auto _ : state) {
        fillMarks(now, int(state.range(0)), int(state.range(1)));
        ledger::close();
        QElapsedTimer since;
        since.start();
        std::atomic<qint64> begunAt{-1};
        ledger::set_prune_gate_for_tests([&] {
            qint64 none = -1;
            begunAt.compare_exchange_strong(none, since.nsecsElapsed());
        });
        ledger::start_settling();
        ledger::open_set(now);
        const QDeadlineTimer guard(120000);
        while (begunAt < 0 && !guard.hasExpired())
            QThread::usleep(200);
        QElapsedTimer clock;
        clock.start();
        const db::Outcome r = purchasing::save_order(now, line);
        const double saved = double(clock.nsecsElapsed()) / 1e6;
        if (!r.ok())
            throw db::Error(r.text, r.dbWords);
        ledger::answers_shown(ledger::answers_given());
        while (!ledger::prunable_series(reader).isEmpty() && !guard.hasExpired())
            QThread::msleep(5);
        const double pruned = double(since.nsecsElapsed() - begunAt) / 1e6;
        ledger::stop_settling();
        ledger::set_prune_gate_for_tests({});
        const double quiet = firstSave();
        clock.restart();
        bare.save(0);
        const double plain = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(saved / 1000.0);
        quietMs.add(quiet);
        bareMs.add(plain);
        pruneMs.add(pruned);
        toQuiet.add(saved / quiet);
        toBare.add(saved / plain);
    }
    quietMs.report(state, "quiet_ms");
    bareMs.report(state, "bare_ms");
    pruneMs.report(state, "prune_ms");
    toQuiet.report(state, "x_quiet");
    toBare.report(state, "x_bare");
    ledger::close();
    reader.close();
    bareSide.close();
}
// A set opened as the start opens it (`shell::open_account_set_file`, whose
// `ledger::open_set` makes the set's record) and its first order saved through purchasing::save_order once the settler's first
// round flushed the record; beside it in the same loop, the way before: an
// open that makes no record and a first save that makes and flushes it
// (`open_before_ms`, `first_before_ms`, `x_open`, `x_first`).
void BM_OpenThenFirstSave(benchmark::State &state)
{
    bench::BenchAccountSet set;
    bench::sign_in_bench_user();
    db::Connection &now = shell::app().mainConnection();
    const purchasing::OrderEntry line = bench::order_line(0);
    const auto timed = [](const std::function<void()> &step) {
        QElapsedTimer clock;
        clock.start();
        step();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const auto save = [&] {
        const db::Outcome r = purchasing::save_order(now, line);
        if (!r.ok())
            throw db::Error(r.text, r.dbWords);
    };
    std::map<std::string, bench::Spread> figures;
    for (auto _ : state) {
        ledger::close();
        now.close();
        const double open = timed([&] { shell::open_account_set_file(now, set.path()); });
        const quint64 rounds = ledger::settler_rounds();
        ledger::start_settling();
        const QDeadlineTimer guard(60000);
        while (ledger::settler_rounds() == rounds && !guard.hasExpired())
            QThread::usleep(200);
        const double first = timed(save);
        ledger::answers_shown(ledger::answers_given());

        ledger::close();
        now.close();
        ledger::keep_records(false);
        const double openThen = timed([&] { shell::open_account_set_file(now, set.path()); });
        ledger::keep_records(true);
        const double firstThen = timed(save);
        ledger::answers_shown(ledger::answers_given());

        state.SetIterationTime(first / 1000.0);
        for (const auto &[name, value] : {std::pair{"open_ms", open}, {"open_before_ms", openThen},
                                          {"first_before_ms", firstThen}, {"x_open", open / openThen},
                                          {"x_first", first / firstThen}})
            figures[name].add(value);
    }
    for (const auto &[name, figure] : figures)
        figure.report(state, name);
    ledger::close();
}
BENCHMARK(BM_OpenThenFirstSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// 30,000 marks of which 500 old, and 100,000 old ones.
BENCHMARK(BM_FirstSaveBesidePruning)
    ->Args({30000, 500})
    ->Args({100000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace
