#include "datagen.h"

#include "db/transaction.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/counters.h"
#include "shell/passwords.h"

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

} // namespace
