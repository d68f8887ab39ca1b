// Grids at real sizes, offscreen: from the click that lists to the grid
// painted in the real window, next to a plain QTableView over the same rows
// read by the same engine call, in the same run; with the memory the open
// window adds. The available stock list at 100,000 and 200,000 open cards
// and company stock at 200,000 (both windows list when they open), the
// statement month view at 115,000 rows and the monthly sales list at 30,000
// (查询 clicked); and the resident memory of a desk with twenty windows open.
#include "catalogues.h"
#include "datagen.h"
#include "plainview.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/statistics.h"
#include "db/transaction.h"
#include "inventory/availablestock.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/stocklists.h"
#include "inventory/stockcards.h"
#include "reports/forms/monthlist.h"
#include "reports/monthlists.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "kit/formregistry.h"
#include "shell/rightsadmin.h"
#include "statements/forms/statementwindows.h"
#include "statements/views.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Resident memory of the process in MB.
double resident_mb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The bench user holds the administrator's rights while this lives, so that
// no window refuses to list what it is asked for; its own list after, for
// the benchmarks that run next.
class AdminRights {
public:
    explicit AdminRights(db::Connection &conn) : m_own(shell::app().login.rightsList)
    {
        const QVariant id = conn.scalar(QStringLiteral("select ID from t_rybm where 人员名称=? order by ID"),
                                        {QString::fromLatin1(shell::kAdminName)});
        shell::app().login.rightsList =
            shell::user_right_list(conn, QStringLiteral("%1").arg(id.toLongLong(), 3, 10, QLatin1Char('0')))
                .value_or(QString());
    }
    ~AdminRights() { shell::app().login.rightsList = m_own; }
    AdminRights(const AdminRights &) = delete;
    AdminRights &operator=(const AdminRights &) = delete;

private:
    QString m_own;
};

// The account set as a desk has it: made (once per run) by `made`, then
// opened again on a connection of its own, without the page cache the
// generator's connection was given for the bulk load, and with the planner's
// statistics the program's opening gathers.
db::Connection &as_a_desk_opens(const std::function<db::Connection &()> &made)
{
    made();
    shell::app().reset();
    db::Connection &conn = made();
    db::gather_missing_statistics(conn);
    return conn;
}

// Clicks the tool of that caption on the window's first toolbar.
void click_tool(QWidget *w, const QString &caption)
{
    for (QAction *a : w->findChild<QToolBar *>(QStringLiteral("Toolbar1"))->actions())
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    throw std::runtime_error("no such tool");
}

using bench::plain_ms;

// Times act() (the click, or the opening of a window that lists as it
// opens, then the window painted) on what prepare() made, against the plain
// view in turn; reports plain_ms, ratio, rows and the memory the window added.
void versus_plain(benchmark::State &state, const std::function<QWidget *()> &prepare,
                  const std::function<QWidget *(QWidget *)> &act, const std::function<db::QueryRows()> &read)
{
    double windowTotal = 0, plainTotal = 0, addedMb = 0;
    qsizetype rows = 0;
    int n = 0;
    for (auto _ : state) {
        QApplication::processEvents();
        const double before = resident_mb();
        QWidget *made = prepare();
        const auto t0 = Clock::now();
        std::unique_ptr<QWidget> w(act(made));
        w->grab();
        const double windowMs = ms_since(t0);
        addedMb = std::max(addedMb, resident_mb() - before);
        w.reset();
        QApplication::processEvents();
        const double plain = plain_ms(read, rows);
        state.SetIterationTime(windowMs / 1000.0);
        windowTotal += windowMs;
        plainTotal += plain;
        ++n;
    }
    state.counters["plain_ms"] = plainTotal / n;
    state.counters["ratio"] = windowTotal / plainTotal;
    state.counters["rows"] = double(rows);
    state.counters["added_mb"] = addedMb;
}

// 200,000 cards of 200 products, every `openEvery`-th of them closed or not
// (openEvery 1: all open, 2: every other one).
std::unique_ptr<bench::BenchAccountSet> open_cards(int cards, int openEvery)
{
    auto set = std::make_unique<bench::BenchAccountSet>();
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    conn.execute(QStringLiteral("insert into c_jh (进货号, 分公司, 产品名称, 产品编码, 规格, 材质, 颜色, 仓库, 产地, 数量, "
                                "入库数量, 当前库存, 件重, 开平数, 标记) "
                                "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                                "select printf('K0001%09d-0', i), '总公司', '产品' || (i % 200), "
                                "printf('1.01.%03d.%04d', (i % 200) / 100, i % 100), 'Φ' || (10 + i % 30), 'Q235', '-', "
                                "'一号库', '鞍钢', 12.5, 12.5, (i % 1250) / 100.0, 2.5, i % 3, "
                                "case when i % ? = 0 then 0 else 1 end from n"),
                 {cards, openEvery});
    tx.commit();
    conn.execute(QStringLiteral("analyze"));
    return set;
}

void BM_AvailableStockPainted(benchmark::State &state)
{
    const int open = int(state.range(0));
    const auto set = open_cards(200000, 200000 / open);
    db::Connection &conn = shell::app().mainConnection();
    versus_plain(
        state, [] { return nullptr; }, [](QWidget *) { return new inventory::c_rkd_cx; },
        [&] { return inventory::available_stock(conn, {}, {}); });
}

const QDate kMonth(2021, 6, 1);

// A window whose month picker (DTPicker1) is set to kMonth, shown.
template <class Window>
QWidget *shown_on_month()
{
    auto *w = new Window;
    w->template findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(kMonth);
    w->show();
    return w;
}

void BM_StatementMonthPainted(benchmark::State &state)
{
    bench::BenchAccountSet set;
    db::Connection &conn = shell::app().mainConnection();
    bench::fill_statement_months(conn, kMonth.addMonths(1), 1, int(state.range(0)));
    versus_plain(
        state,
        shown_on_month<statements::qm_jxc_>,
        [](QWidget *w) {
            w->findChild<QPushButton *>(QStringLiteral("Command3"))->click();
            return w;
        },
        [&] { return statements::statement_month(conn, statements::Table::Current, kMonth); });
}

// Company stock at 200,000 cards, every one open and all but one in a
// thousand received: the window lists the stock values as it opens.
void BM_CompanyStockPainted(benchmark::State &state)
{
    const int cards = int(state.range(0));
    db::Connection &conn = as_a_desk_opens([cards]() -> db::Connection & { return bench::cards_account_set({cards}); });
    const AdminRights rights(conn);
    versus_plain(
        state, [] { return nullptr; }, [](QWidget *) { return new inventory::kc_zgs; },
        [&] { return inventory::stock_value_list(conn, {}, {}); });
}

// The monthly sales list of a month of 30,000 sales lines (the report
// benchmarks' account set), built once, then listed by 查询.
void BM_MonthlySalesPainted(benchmark::State &state)
{
    db::Connection &conn = as_a_desk_opens([]() -> db::Connection & { return bench::reports_account_set(1000000); });
    const AdminRights rights(conn);
    const db::Outcome built = reports::rebuild_month_list(conn, reports::Side::Sales, kMonth);
    if (!built.ok())
        throw db::Error(built.text, built.dbWords);
    versus_plain(
        state,
        shown_on_month<reports::qm_month_xs>,
        [](QWidget *w) {
            click_tool(w, QStringLiteral("查询"));
            return w;
        },
        [&] { return reports::month_list(conn, reports::Side::Sales, kMonth); });
}

// The windows a clerk and an accountant keep open all day.
const QStringList kDayWindows = {
    QStringLiteral("kc_zgs"),      QStringLiteral("c_rkd_cx"), QStringLiteral("c_xs"),     QStringLiteral("c_cgd"),
    QStringLiteral("c_rkd"),       QStringLiteral("c_rkd_dy"), QStringLiteral("c_xs_dy"),  QStringLiteral("c_xs_sh"),
    QStringLiteral("c_xs_xg"),     QStringLiteral("cw_xs_sh"), QStringLiteral("cw_jh_sh"), QStringLiteral("qm_month_xs"),
    QStringLiteral("qm_month_jh"), QStringLiteral("qm_jxc_"),  QStringLiteral("xs_bb"),    QStringLiteral("zj_fkd"),
    QStringLiteral("zj_yzf"),      QStringLiteral("zj_cx"),    QStringLiteral("qm_bank"),  QStringLiteral("qm_cw_yszk")};

// The resident memory of a desk of its own (this executable in windows
// mode) on `file` before and after it opened kDayWindows; the time it took.
struct DeskFigures {
    double beforeMb = 0, afterMb = 0, openMs = 0;
};

// nullopt when the desk failed (its words are on stderr).
std::optional<DeskFigures> open_day_windows(const QString &file)
{
    QProcess desk;
    desk.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("windows"), file} + kDayWindows);
    desk.waitForFinished(-1);
    // Each window's figures; not the offscreen platform's notes.
    for (const QByteArray &line : desk.readAllStandardError().split('\n'))
        if (line.startsWith("windows:"))
            std::fprintf(stderr, "%s\n", line.constData());
    const QStringList words = QString::fromUtf8(desk.readAllStandardOutput()).split(QLatin1Char(' '));
    if (desk.exitStatus() != QProcess::NormalExit || desk.exitCode() != 0 || words.size() != 3)
        return std::nullopt;
    return DeskFigures{words.at(0).toDouble(), words.at(1).toDouble(), words.at(2).toDouble()};
}

// 0: an empty account set; else that many stock cards as the list
// benchmarks make them.
void BM_TwentyWindowsResident(benchmark::State &state)
{
    const int cards = int(state.range(0));
    std::unique_ptr<bench::BenchAccountSet> empty;
    QString file;
    if (cards == 0) {
        empty = std::make_unique<bench::BenchAccountSet>();
        file = empty->path();
    } else {
        file = bench::cards_account_set({cards}).filePath();
    }
    DeskFigures f;
    for (auto _ : state) {
        const std::optional<DeskFigures> desk = open_day_windows(file);
        if (!desk) {
            state.SkipWithError("the windows desk failed");
            break;
        }
        f = *desk;
        state.SetIterationTime(f.openMs / 1000.0);
    }
    state.counters["resident_mb"] = f.afterMb;
    state.counters["before_mb"] = f.beforeMb;
    state.counters["windows"] = double(kDayWindows.size());
}

void timing(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

BENCHMARK(BM_AvailableStockPainted)->Apply(timing)->Arg(100000)->Arg(200000);
BENCHMARK(BM_StatementMonthPainted)->Apply(timing)->Arg(115000);
BENCHMARK(BM_CompanyStockPainted)->Apply(timing)->Arg(200000);
BENCHMARK(BM_MonthlySalesPainted)->Apply(timing)->Arg(30000);
BENCHMARK(BM_TwentyWindowsResident)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Arg(0)->Arg(200000);

} // namespace

namespace bench {

int run_windows(const QStringList &args)
{
    if (args.size() < 2)
        return 2;
    try {
        db::Connection &conn = shell::app().mainConnection();
        conn.openFile(args.at(0));
        db::gather_missing_statistics(conn);
        sign_in_bench_user();
        const AdminRights rights(conn);
        for (const shell::FormCatalogue &catalogue : app::kFormCatalogues)
            shell::FormRegistry::instance().add(catalogue.forms());
        QApplication::processEvents();
        const double before = resident_mb();
        const auto t0 = Clock::now();
        for (const QString &form : args.mid(1)) {
            const auto t = Clock::now();
            const double was = resident_mb();
            // Modeless, so that a form that opens modal does not wait for its closing.
            QWidget *w = shell::FormRegistry::instance().open(form, shell::OpenMode::Modeless);
            if (!w) {
                std::fprintf(stderr, "windows: no form %s\n", qPrintable(form));
                return 1;
            }
            QApplication::processEvents();
            w->grab();
            std::fprintf(stderr, "windows: %-12s %8.0f ms %+7.1f MB\n", qPrintable(form), ms_since(t), resident_mb() - was);
        }
        const double openMs = ms_since(t0);
        std::printf("%.1f %.1f %.1f", before, resident_mb(), openMs);
        shell::FormRegistry::instance().closeAll();
        shell::app().reset();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "windows: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace bench
