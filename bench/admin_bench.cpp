// The administrator's tools at the sizes they meet: 200,000 sales lines
// imported from a backup into a set that holds 20,000 of them (on a file and
// on the server), next to the same rows moved bare; the backup of a set of
// about 70 MB while another desk keeps committing; and a file set of 200,000
// sales lines moved whole to an empty server database, next to the same lines
// sent by COPY alone.
#include "datagen.h"
#include "measure.h"

#include "admin/backup.h"
#include "admin/backupimport.h"
#include "admin/servermove.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int kBackupLines = 200000;
constexpr int kPresentLines = 20000;
// Sales lines that make an account set of about 70 MB.
constexpr int kSeventyMegabytes = 125000;

double seconds(clock_type::time_point from, clock_type::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Sales lines `from` … `to` - 1 as the sales note writes them (line key
// XS0001000000001-k), in one statement on a file account set.
void add_sales_lines(db::Connection &conn, int from, int to)
{
    conn.begin();
    conn.execute(QStringLiteral(
                     "insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 购货单位编码, 销售类别, 开单日期, "
                     "开单人员, 业务员, 付款方式, 进货单号, 产品名称, 产品编码, 规格, 材质, 调拨数量, 销售价格, 总金额, 产地, "
                     "仓库, 计重单位, 备注, 打印, 报表日期, 实发数量, 成本价, 成本金额, 作废标记, 传送标记, 发票金额) "
                     "with recursive n(i) as (select ? union all select i + 1 from n where i + 1 < ?) "
                     "select printf('X0001%09d', i / 5), i % 5, printf('X0001%09d-%d', i / 5, i % 5), '总公司', "
                     "'客户' || (i % 3000), printf('0001%06d', i % 3000), '销售', "
                     "date('2020-01-01', '+' || (i % 1000) || ' days'), '张三', '李四', '现金', "
                     "printf('K0001%09d-0', i % 200000), '热轧板', '1.01.' || (i % 200), '2*1250*C', 'Q235', "
                     "1 + i % 9, 3200 + i % 400, (1 + i % 9) * (3200 + i % 400), '鞍钢', '一号库', '吨', '', 1, "
                     "date('2020-01-05', '+' || (i % 1000) || ' days'), 1 + i % 9, 3100, (1 + i % 9) * 3100, 0, 0, 0 "
                     "from n"),
                 {from, to});
    conn.commit();
}

// A backup file holding kBackupLines sales lines, made once per run.
const QString &backup_file()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/vq_data.obn");
        shell::create_account_set(path);
        db::Connection conn;
        conn.openFile(path);
        add_sales_lines(conn, 0, kBackupLines);
        conn.close();
    }
    return path;
}

// The line keys below this one are the kPresentLines the import starts from.
QString present_bound()
{
    return QStringLiteral("X0001%1").arg(kPresentLines / 5, 9, 10, QLatin1Char('0'));
}

void reset_lines(db::Connection &conn)
{
    conn.execute(QStringLiteral("delete from c_xs where 销售调单 >= ?"), {present_bound()});
}

// The same missing rows with the driver alone on a file: the backup
// attached, one INSERT … SELECT whose key test uses the line index.
qsizetype bare_import_file(db::Connection &conn, const QString &backup)
{
    QSqlQuery q(conn.database());
    db::run(q, QStringLiteral("attach database ? as bk"), {backup});
    db::run(q, QStringLiteral("begin immediate"), {});
    db::run(q,
            QStringLiteral("insert into main.c_xs select * from bk.c_xs s "
                           "where not exists (select 1 from main.c_xs d where d.销售调单 = s.销售调单)"),
            {});
    const qsizetype rows = q.numRowsAffected();
    db::run(q, QStringLiteral("commit"), {});
    db::run(q, QStringLiteral("detach database bk"), {});
    return rows;
}

// The backup's lines on one side of the bound (the bare side knows which
// are missing), read forward-only and written in one transaction: through
// COPY on a server, in multi-row inserts on a file.
qsizetype bare_copy_lines(db::Connection &conn, const QString &backup, const char *side)
{
    db::Connection source;
    source.openFileReadOnly(backup);
    QSqlQuery in(source.database());
    in.setForwardOnly(true);
    db::run(in, QStringLiteral("select * from c_xs where 销售调单 %1 ?").arg(QLatin1String(side)), {present_bound()});
    conn.database().transaction();
    const qsizetype rows =
        conn.backend() == db::Backend::PostgreSQL
            ? bench::bare_copy_rows(in, conn.database(), QStringLiteral("c_xs"))
            : bench::bare_insert_rows(in, conn.database(), QStringLiteral("c_xs"), 12000 / in.record().count());
    conn.database().commit();
    in.finish();
    // The copied lines carry their numbers: the server's counter goes on above them.
    db::dialect::sync_identities(conn);
    return rows;
}

void import_versus_bare(benchmark::State &state, bench::Where where)
{
    const QString backup = backup_file();
    bench::BenchAccountSet set(where);
    db::Connection &conn = shell::app().mainConnection();
    bare_copy_lines(conn, backup, "<");
    const QSet<QString> sales{QStringLiteral("Check11")};
    double engineSeconds = 0, bareSeconds = 0;
    qsizetype added = 0, bareAdded = 0;
    for (auto _ : state) {
        reset_lines(conn);
        const auto t0 = clock_type::now();
        const db::Outcome outcome = admin::import_backup(conn, backup, sales);
        const auto t1 = clock_type::now();
        if (!outcome.ok()) {
            state.SkipWithError(QString(outcome.text + QLatin1Char(' ') + outcome.dbWords).toStdString().c_str());
            return;
        }
        added = bench::bare_rows(conn, QStringLiteral("select 销售调单 from c_xs")) - kPresentLines;
        reset_lines(conn);
        const auto t2 = clock_type::now();
        bareAdded = where == bench::Where::File ? bare_import_file(conn, backup) : bare_copy_lines(conn, backup, ">=");
        const auto t3 = clock_type::now();
        engineSeconds += seconds(t0, t1);
        bareSeconds += seconds(t2, t3);
        state.SetIterationTime(seconds(t0, t1));
    }
    if (added != bareAdded)
        state.SkipWithError("the engine and the bare copy added different row counts");
    const double n = double(state.iterations());
    state.counters["rows"] = double(added);
    state.counters["bare_ms"] = n > 0 ? bareSeconds * 1000 / n : 0;
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0;
}

void BM_ImportSalesFile(benchmark::State &state)
{
    import_versus_bare(state, bench::Where::File);
}

void BM_ImportSalesServer(benchmark::State &state)
{
    import_versus_bare(state, bench::Where::Server);
}

// The backup of a set of about 70 MB while another desk commits one audit
// row after another: the copy's time (with its check) next to a plain byte
// copy of the file, the commits made during the copy and the longest.
void BM_BackupWhileWriting(benchmark::State &state)
{
    bench::BenchAccountSet set;
    db::Connection &conn = shell::app().mainConnection();
    add_sales_lines(conn, 0, kSeventyMegabytes);
    const QString file = conn.filePath();
    const QString target = QFileInfo(file).dir().filePath(QStringLiteral("backup.obn"));
    double engineSeconds = 0, bareSeconds = 0, longest = 0;
    int commits = 0;
    for (auto _ : state) {
        std::atomic<bool> stop = false, copying = false;
        std::atomic<int> during = 0;
        std::atomic<long long> longestNs = 0;
        std::thread desk([&] {
            db::Connection other;
            other.openFile(file);
            while (!stop) {
                const auto t = clock_type::now();
                other.execute(QStringLiteral("insert into rz (工号, 功能, 号码, 标记) values ('002', 'bench', 'x', 0)"));
                const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now() - t).count();
                if (copying) {
                    ++during;
                    if (ns > longestNs)
                        longestNs = ns;
                }
                // A busy desk, yet one that leaves others a turn at the lock.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            other.close();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        copying = true;
        const auto t0 = clock_type::now();
        const db::Outcome outcome = admin::backup_account_set(conn, target);
        const auto t1 = clock_type::now();
        copying = false;
        stop = true;
        desk.join();
        if (!outcome.ok()) {
            state.SkipWithError(outcome.dbWords.toStdString().c_str());
            return;
        }
        QFile::remove(target + QStringLiteral(".bytes"));
        const auto t2 = clock_type::now();
        QFile::copy(file, target + QStringLiteral(".bytes"));
        const auto t3 = clock_type::now();
        engineSeconds += seconds(t0, t1);
        bareSeconds += seconds(t2, t3);
        commits += during;
        longest = qMax(longest, double(longestNs) / 1e6);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = double(state.iterations());
    state.counters["mb"] = double(QFileInfo(file).size()) / (1024 * 1024);
    state.counters["bare_ms"] = n > 0 ? bareSeconds * 1000 / n : 0;
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0;
    state.counters["commits_during_copy"] = n > 0 ? commits / n : 0;
    state.counters["longest_commit_ms"] = longest;
}

// The whole set (made, copied, its counters set, every table read back and
// compared) against its sales lines sent by COPY alone into a set that
// server-create made beforehand.
void BM_ServerMove(benchmark::State &state)
{
    const QString file = backup_file();
    double engineSeconds = 0, bareSeconds = 0;
    qint64 moved = 0, bareMoved = 0;
    for (auto _ : state) {
        {
            db::Connection server;
            server.open(bench::server_copy_of(QStringLiteral("template0"), QStringLiteral("move")));
            const auto t0 = clock_type::now();
            admin::move_to_server(file, server);
            const auto t1 = clock_type::now();
            engineSeconds += seconds(t0, t1);
            state.SetIterationTime(seconds(t0, t1));
            moved = server.scalar(QStringLiteral("select count(*) from c_xs")).toLongLong();
            server.close();
        }
        bench::drop_server_database(QStringLiteral("move"));
        {
            db::Connection plain;
            plain.open(bench::server_copy_of(QStringLiteral("template0"), QStringLiteral("plain")));
            shell::create_server_account_set(plain);
            db::Connection source;
            source.openFileReadOnly(file);
            QSqlQuery in(source.database());
            in.setForwardOnly(true);
            const auto t2 = clock_type::now();
            db::run(in, QStringLiteral("select * from c_xs"), {});
            plain.database().transaction();
            bareMoved = bench::bare_copy_rows(in, plain.database(), QStringLiteral("c_xs"));
            plain.database().commit();
            const auto t3 = clock_type::now();
            bareSeconds += seconds(t2, t3);
            in.finish();
            source.close();
            plain.close();
        }
        bench::drop_server_database(QStringLiteral("plain"));
    }
    if (moved != bareMoved || moved != kBackupLines)
        state.SkipWithError("the move and the bare copy carried different sales lines");
    const double n = double(state.iterations());
    state.counters["rows"] = double(moved);
    state.counters["bare_ms"] = n > 0 ? bareSeconds * 1000 / n : 0;
    state.counters["ratio"] = bareSeconds > 0 ? engineSeconds / bareSeconds : 0;
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_ImportSalesFile", BM_ImportSalesFile)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_BackupWhileWriting", BM_BackupWhileWriting)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    if (!bench::server_url().isEmpty()) {
        benchmark::RegisterBenchmark("BM_ImportSalesServer", BM_ImportSalesServer)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(2);
        benchmark::RegisterBenchmark("BM_ServerMove", BM_ServerMove)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(2);
    }
    return true;
}();

} // namespace
