// Grids at real sizes, offscreen: from the click that lists to the grid
// painted in the real window, next to a plain QTableView over the same rows
// read by the same engine call, in the same run; with the memory the open
// window adds. The available stock list at 100,000 and 200,000 open cards
// (the window lists when it opens), the statement month view at 115,000
// rows (查询 clicked).
#include "datagen.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "inventory/availablestock.h"
#include "inventory/forms/stocklists.h"
#include "shell/appstate.h"
#include "statements/forms/statementwindows.h"
#include "statements/views.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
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

// What a program without the list base shows: the rows as read, as text.
class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(db::QueryRows rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex &) const override { return int(m_rows.rows.size()); }
    int columnCount(const QModelIndex &) const override { return int(m_rows.columns.size()); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        return role == Qt::DisplayRole ? m_rows.rows.at(i.row()).at(i.column()) : QVariant();
    }

private:
    db::QueryRows m_rows;
};

// The plain view: the engine call, the model, the view shown and painted.
double plain_ms(const std::function<db::QueryRows()> &read, qsizetype &rows)
{
    const auto t0 = Clock::now();
    PlainModel model(read());
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
    view.grab();
    rows = model.rowCount({});
    return ms_since(t0);
}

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

void BM_StatementMonthPainted(benchmark::State &state)
{
    bench::BenchAccountSet set;
    db::Connection &conn = shell::app().mainConnection();
    bench::fill_statement_months(conn, kMonth.addMonths(1), 1, int(state.range(0)));
    versus_plain(
        state,
        [] {
            auto *w = new statements::qm_jxc_;
            w->findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(kMonth);
            w->show();
            return w;
        },
        [](QWidget *w) {
            w->findChild<QPushButton *>(QStringLiteral("Command3"))->click();
            return w;
        },
        [&] { return statements::statement_month(conn, statements::Table::Current, kMonth); });
}

void timing(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

BENCHMARK(BM_AvailableStockPainted)->Apply(timing)->Arg(100000)->Arg(200000);
BENCHMARK(BM_StatementMonthPainted)->Apply(timing)->Arg(115000);

} // namespace
