#include "datagen.h"

#include "db/connection.h"
#include "db/fileguard/filecause.h"
#include "db/upgrade/schema.h"
#include "db/transaction.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"
#include "shell/passwords.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

// What every document save does besides its own rows: take a number and
// write the audit record, in one transaction.
void BM_DocumentNumberWithAuditRecord(benchmark::State &state)
{
    bench::BenchAccountSet set;
    auto &a = shell::app();
    for (auto _ : state) {
        db::Transaction tx(a.mainConnection());
        const QString no = QStringLiteral("K0001")
                           + shell::next_purchase_order_no(a.login.orgCode, a.mainConnection())
                           + QStringLiteral("-0");
        shell::write_log(a.mainConnection(), QStringLiteral("进货单录入"), a.login.userName + QLatin1Char('/') + no, 0);
        tx.commit();
        benchmark::DoNotOptimize(no);
    }
}
BENCHMARK(BM_DocumentNumberWithAuditRecord)->Unit(benchmark::kMicrosecond);

void BM_PasswordCheck(benchmark::State &state)
{
    const QString stored = shell::hash_password(QStringLiteral("correct horse"));
    for (auto _ : state)
        benchmark::DoNotOptimize(shell::match_password(stored, QStringLiteral("correct horse")));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(20);

// The look at an account-set file before it is opened for work (the start,
// the options' switch, file-dsn; the print program's opening reads the same
// pages): SQLite's quick check of every page is its cost. `bare_ms` is the
// same look without the pages (open to inspect, read the version), `pages_ms`
// the quick check alone, `mb` the file's size. Arguments: cards, settlement.
void BM_AccountSetCheck(benchmark::State &state)
{
    const QString path =
        bench::cards_account_set({int(state.range(0)), 500, 1000, state.range(1) != 0}).filePath();
    double bare = 0, pages = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shell::check_account_set_file(path));
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        db::Connection look;
        look.openFileToInspect(path);
        benchmark::DoNotOptimize(db::schema_version(look));
        bare += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        db::check_pages(look, 600000);
        pages += double(clock.nsecsElapsed()) / 1e6;
        look.close();
        state.ResumeTiming();
    }
    state.counters["bare_ms"] = bare / double(state.iterations());
    state.counters["pages_ms"] = pages / double(state.iterations());
    state.counters["mb"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_AccountSetCheck)
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
