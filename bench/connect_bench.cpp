// A server connection opened as the desk opens its account set's (through
// data source vq: the hosts' question, the session's settings sent with the
// sign-in, its one statement, the session handed to the driver), against a
// bare libpq connect to the same database, thirty of each, alternated round
// by round; and the desk's whole open of the set (its checks, the ledger's
// record) beside them.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "ledger/ledger.h"
#include "shell/appstate.h"
#include "shell/sets/accountset.h"

#include <QElapsedTimer>
#include <QUrl>

#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>

#include <benchmark/benchmark.h>

namespace {

constexpr int kOpens = 30;

double msOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_ServerConnect(benchmark::State &state)
{
    const bench::BenchAccountSet set(bench::Where::Server);
    const QUrl url(bench::server_url());
    const QString database = shell::app().mainConnection().database().databaseName();
    const QByteArray bare = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                                .arg(url.host())
                                .arg(url.port(5432))
                                .arg(database, url.userName())
                                .toUtf8()
                            + (url.password().isEmpty() ? QByteArray() : " password=" + url.password().toUtf8());
    bench::Spread opens, bares, desks, ratio, deskRatio;
    for (auto _ : state) {
        const double program = msOf([] {
            for (int i = 0; i < kOpens; ++i) {
                db::Connection desk;
                desk.open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
                desk.close();
            }
        });
        const double plain = msOf([&bare] {
            for (int i = 0; i < kOpens; ++i) {
                PGconn *pg = PQconnectdb(bare.constData());
                if (PQstatus(pg) != CONNECTION_OK)
                    throw std::runtime_error(PQerrorMessage(pg));
                PQfinish(pg);
            }
        });
        const double whole = msOf([] {
            for (int i = 0; i < kOpens; ++i) {
                db::Connection desk;
                shell::open_account_set(desk, QStringLiteral("dsn=vq"), QStringLiteral("B"));
                ledger::leave_set(desk);
                desk.close();
            }
        });
        state.SetIterationTime(program / 1000.0 / kOpens);
        opens.add(program / kOpens);
        bares.add(plain / kOpens);
        desks.add(whole / kOpens);
        ratio.add(program / plain);
        deskRatio.add(whole / plain);
    }
    opens.report(state, "open_ms");
    bares.report(state, "bare_ms");
    desks.report(state, "desk_open_ms");
    ratio.report(state, "ratio");
    deskRatio.report(state, "desk_open_x_bare");
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1)
        state.counters["load"] = load[0];
}

// Registered only with a server to run on.
const bool connectOnServer = [] {
    if (bench::server_url().isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_ServerConnect", BM_ServerConnect)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(9);
    return true;
}();

} // namespace
