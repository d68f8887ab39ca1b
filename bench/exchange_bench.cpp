// The central exchange against the test server: 10,000 lots changed locally
// go up while 10,000 changed products come down, and a run with nothing to
// do; each next to bare drivers moving the same rows (statements written
// here). Counters: the round trips of each step to the central server and
// to the account set.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/transaction.h"
#include "exchange/central.h"
#include "exchange/datachange.h"
#include "shell/appstate.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <chrono>
#include <memory>

namespace {

// Times exchange::run_exchange between a temporary local account set and a central PostgreSQL
// database and, in the same loop, plain Qt SQL statements doing the same job. Exchange builds both
// sides and owns their connections; a benchmark hands timeAgainstBare a prepare step and a bare
// step. Prepare runs before each side, since a run uses up the rows whose 传送标记 is 0. Only the
// engine's time becomes the benchmark time; the bare time and the ratio go into counters. Nothing
// is registered when server_url() is empty.
constexpr int kRows = 10000;

// Replaces only the path of the server URL, so host, login and options stay: a path of /postgres
// becomes /xc_bench_4711 for process 4711.
QString url_of(const QString &database)
{
    QUrl url(bench::server_url());
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

// A branch with kRows lots and a central database with kRows products.
struct Exchange {
    // Declared first and so destroyed last: the account set outlives the three connections below.
    std::unique_ptr<bench::BenchAccountSet> set = std::make_unique<bench::BenchAccountSet>();
    QString database = QStringLiteral("xc_bench_%1").arg(QCoreApplication::applicationPid());
    db::Connection admin, central, branch; // central as its owner, branch as the branch's role

    Exchange()
    {
        admin.open(bench::server_url());
        // PostgreSQL cannot create or drop a database inside a transaction block, nor drop the one
        // a session is connected to, hence the separate admin connection. "with (force)" ends
        // sessions still connected to a leftover of the same name.
        admin.execute(QStringLiteral("drop database if exists ") + database + QStringLiteral(" with (force)"));
        admin.execute(QStringLiteral("create database ") + database);
        central.open(url_of(database));
        // Has to come before the branch login below, which uses the role name and password passed
        // here.
        exchange::create_central(central, local(), QStringLiteral("xc_bench_role"), QStringLiteral("bench"),
                                 QStringLiteral("0001"));
        QUrl asRole(url_of(database));
        asRole.setUserName(QStringLiteral("xc_bench_role"));
        asRole.setPassword(QStringLiteral("bench"));
        branch.open(asRole.toString());
        db::Transaction tx(local());
        // The recursion stops at i = kRows - 1, so the lots run from K0001000000000-0 to
        // K0001000009999-0. Lot 8, for example, gets supplier 供应商8, quantity 10 + 8 % 7 = 11 and
        // price 3208. 传送标记 0 marks a lot as due.
        local().execute(QStringLiteral(
                            "insert into c_jh (进货号, 供应商, 产品名称, 产品编码, 规格, 数量, 件数, 估计进价, 入库日期, "
                            "入库数量, 当前库存, 当前件数, 仓库, 备注, 传送标记) "
                            "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                            "select printf('K0001%09d-0', i), '供应商' || (i % 300), '热轧板', '1.01.' || (i % 200), "
                            "'2*1250', 10 + i % 7, 3, 3200 + i % 50, '2020-03-01', 10 + i % 7, 10 + i % 7, 3, '一号库', "
                            "'', 0 from n"),
                        {kRows});
        tx.commit();
        // Codes run from C000001 to C010000. The fixture does not put them into the local set, so
        // there they first appear through an exchange.
        central.execute(QStringLiteral("insert into pc_cp (编码, 名称, 规格, 属性, 传送标记) "
                                       "select 'C' || lpad(i::text, 6, '0'), '产品' || i, '0', 1, 0 "
                                       "from generate_series(1, ?) as i"),
                        {kRows});
    }
    ~Exchange()
    {
        // Both sessions close before their database goes, and the role goes after the database:
        // PostgreSQL refuses to drop a role that still owns objects or holds rights somewhere.
        branch.close();
        central.close();
        admin.execute(QStringLiteral("drop database if exists ") + database + QStringLiteral(" with (force)"));
        admin.execute(QStringLiteral("drop role if exists xc_bench_role"));
        admin.close();
        shell::app().reset();
    }
    db::Connection &local() { return shell::app().mainConnection(); }

    // Every lot due again, every product changed centrally.
    void change(int round)
    {
        // The round number becomes the new 规格, so a product differs from what the previous round
        // sent and not just in its flag.
        local().execute(QStringLiteral("update c_jh set 传送标记=0"));
        central.execute(QStringLiteral("update pc_cp set 规格=?, 传送标记=0"), {QString::number(round)});
    }
};

// Binds by position and throws on a failed prepare or execute, so such a failure ends the run and
// is not timed as a fast statement.
void exec(QSqlQuery &q, const QString &sql, const QVariantList &params = {})
{
    if (!q.prepare(sql))
        throw db::Error(QStringLiteral("bare"), q.lastError().text());
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec())
        throw db::Error(QStringLiteral("bare"), q.lastError().text());
}

// The same rows through bare drivers: the due lots read and sent up as
// multi-row inserts that replace, flagged in one statement; the products
// read and written locally one prepared update each.
qsizetype bare_exchange(db::Connection &local, db::Connection &central)
{
    QSqlQuery in(local.database());
    in.setForwardOnly(true);
    // The read and the flagging further down share this transaction, so the update marks the same
    // lots that were read.
    local.database().transaction();
    exec(in, QStringLiteral("select * from c_jh where 传送标记=0"));
    QStringList columns;
    const QSqlRecord rec = in.record();
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    QStringList sets;
    // The first column of "select *" is left out of the update list: columns a, b, c give
    // "b=excluded.b,c=excluded.c".
    for (const QString &c : columns.mid(1))
        sets << c + QStringLiteral("=excluded.") + c;
    central.database().transaction();
    // about the engine's statement size
    qsizetype rows = bench::bare_insert_rows(
        in, central.database(), QStringLiteral("c_jh"), 200,
        QStringLiteral(" on conflict (分支, 进货号) do update set %1").arg(sets.join(QLatin1Char(','))));
    central.database().commit();
    // Runs after the central commit, so lots are not marked as sent while their central rows are
    // still uncommitted.
    exec(in, QStringLiteral("update c_jh set 传送标记=1 where 传送标记=0"));
    local.database().commit();

    QSqlQuery products(central.database());
    products.setForwardOnly(true);
    exec(products, QStringLiteral("select 编码, 名称, 规格, 属性 from pc_cp"));
    local.database().transaction();
    QSqlQuery write(local.database());
    write.prepare(QStringLiteral("update pc_cp set 名称=?, 规格=?, 属性=?, 传送标记=1 where 编码=?"));
    QSqlQuery add(local.database());
    add.prepare(QStringLiteral("insert into pc_cp (编码, 名称, 规格, 属性, 传送标记) values (?, ?, ?, ?, 1)"));
    while (products.next()) {
        // The select has the code first but the update takes it last, so the bind positions shift
        // by one; the insert below keeps the select's order.
        write.bindValue(0, products.value(1));
        write.bindValue(1, products.value(2));
        write.bindValue(2, products.value(3));
        write.bindValue(3, products.value(0));
        write.exec();
        // No row matched the code, so the product is new here and is inserted.
        if (write.numRowsAffected() == 0) {
            for (int i = 0; i < 4; ++i)
                add.bindValue(i, products.value(i));
            add.exec();
        }
        ++rows;
    }
    local.database().commit();
    QSqlQuery flag(central.database());
    exec(flag, QStringLiteral("update pc_cp set 传送标记=1 where 传送标记<>1"));
    return rows;
}

void report_round_trips(benchmark::State &state, const exchange::RunResult &run)
{
    for (const exchange::StepResult &s : run.steps) {
        // Step numbers are padded to two digits (step 3 on c_jh gives rt_central_03_c_jh) because
        // counters are listed by name, and 10 would otherwise come before 2.
        const std::string name = QStringLiteral("%1_%2").arg(s.step, 2, 10, QLatin1Char('0')).arg(s.table).toStdString();
        state.counters["rt_central_" + name] = s.centralStatements;
        state.counters["rt_local_" + name] = s.localStatements;
    }
}

template <typename Prepare, typename Bare>
void timeAgainstBare(benchmark::State &state, Exchange &x, Prepare &&prepare, Bare &&bare)
{
    using clock = std::chrono::steady_clock;
    double engineSeconds = 0, bareSeconds = 0;
    int round = 0;
    exchange::RunResult last;
    qsizetype written = 0, bareRows = 0;
    for (auto _ : state) {
        // Preparation stays outside both timed spans. The round moves on twice per iteration, so
        // three iterations use rounds 1 to 6.
        prepare(++round);
        const auto t0 = clock::now();
        last = exchange::run_exchange(x.local(), x.branch, QStringLiteral("0001"));
        const auto t1 = clock::now();
        if (!last.ok()) {
            state.SkipWithError(last.failure.toStdString().c_str());
            return;
        }
        // The engine's run has used up the due rows, so the bare side needs them set again.
        prepare(++round);
        const auto t2 = clock::now();
        bareRows = bare();
        const auto t3 = clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Row and round-trip counters describe the last iteration only, while bare_ms and ratio cover
    // the whole loop; a ratio below 1 means the engine was faster.
    for (const auto &s : last.steps)
        written += s.written;
    report_round_trips(state, last);
    const double n = double(state.iterations());
    state.counters["rows"] = double(written);
    state.counters["bare_rows"] = double(bareRows);
    state.counters["bare_ms"] = n > 0 ? bareSeconds * 1000 / n : 0;
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0;
}

// 10,000 lots up and 10,000 changed products down.
void BM_ExchangeChanged(benchmark::State &state)
{
    Exchange x;
    timeAgainstBare(state, x, [&](int round) { x.change(round); },
                    [&] { return bare_exchange(x.local(), x.central); });
}

// Everything exchanged already: the run reads and writes nothing else. The
// bare side reads what it takes to know that: the due rows of the ten tables
// and both product tables.
void BM_ExchangeNothingChanged(benchmark::State &state)
{
    Exchange x;
    x.change(0);
    // This untimed first run clears what change(0) made due, and the empty prepare step below
    // makes nothing due again.
    if (!exchange::run_exchange(x.local(), x.branch, QStringLiteral("0001")).ok()) {
        state.SkipWithError("the first run failed");
        return;
    }
    timeAgainstBare(state, x, [](int) {}, [&] {
        qsizetype rows = 0;
        for (const exchange::ExchangeStep &step : exchange::exchange_steps())
            if (step.direction == exchange::Direction::Up)
                rows += bench::bare_rows(x.local(), QStringLiteral("select * from %1 where 传送标记=0").arg(step.table));
        rows += bench::bare_rows(x.central, QStringLiteral("select * from pc_cp"));
        rows += bench::bare_rows(x.local(), QStringLiteral("select * from pc_cp"));
        // Takes off the kRows products expected on each side, so with nothing due the result is 0
        // + 10,000 + 10,000 - 20,000 = 0.
        return rows - 2 * kRows;
    });
}

// The initialiser runs before main, which is what registers the benchmarks; the constant itself
// only gives the lambda a place to run.
const bool onServer = [] {
    if (bench::server_url().isEmpty())
        return false;
    benchmark::RegisterBenchmark("BM_ExchangeChanged", BM_ExchangeChanged)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_ExchangeNothingChanged", BM_ExchangeNothingChanged)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    return true;
}();

} // namespace
