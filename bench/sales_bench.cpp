#include "datagen.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "sales/salesnote.h"
#include "shell/appstate.h"

#include <QDateTime>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kCards = 200000;
constexpr int kLines = 10;

// 200,000 cards, each received card priced, so every product offers its cards.
db::Connection &priced_cards()
{
    bench::fill_stock_cards(kCards);
    db::Connection &conn = shell::app().mainConnection();
    conn.execute(QStringLiteral("update c_jh set 销售限价=估计进价+200 where 入库数量>0"));
    return conn;
}

sales::SalesNote ten_line_note(int first)
{
    sales::SalesNote n;
    n.header.customer = QStringLiteral("宏达商贸");
    n.header.customerCode = QStringLiteral("0001000007");
    n.header.category = QStringLiteral("合同");
    n.header.payment = QStringLiteral("电汇");
    n.header.salesperson = QStringLiteral("李四");
    n.header.noteDate = QDate(2026, 5, 6);
    n.header.validDate = QDate(2026, 5, 7);
    for (int i = 0; i < kLines; ++i) {
        sales::NoteLine l;
        const int card = (first + i * 997) % kCards;
        l.cell[sales::CardCol] = QStringLiteral("K0001%1-0").arg(card, 9, 10, QLatin1Char('0'));
        l.cell[sales::NameCol] = QStringLiteral("产品%1").arg(card % 200);
        l.cell[sales::CodeCol] = QStringLiteral("1.01.001.0001");
        l.cell[sales::SpecCol] = QStringLiteral("Φ20");
        l.cell[sales::GradeCol] = QStringLiteral("Q235");
        l.cell[sales::QuantityCol] = QStringLiteral("1.25");
        l.cell[sales::PriceCol] = QStringLiteral("4100");
        l.cell[sales::UnitCol] = QStringLiteral("吨");
        n.lines.append(l);
    }
    return n;
}

// The same rows written by hand with statements prepared once: the counter
// step (on an organisation of its own), the lines, the card movements and
// the audit row in one transaction.
class BareNote {
public:
    explicit BareNote(db::Connection &conn)
        : m_db(conn.database()), m_counter(m_db), m_line(m_db), m_card(m_db), m_audit(m_db)
    {
        m_counter.prepare(QStringLiteral("update xh set qc_xsdh=? where 部门=?"));
        m_line.prepare(QStringLiteral(
            "insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 购货单位编码, 销售类别, 开单日期, "
            "有效日期, 开单人员, 业务员, 付款方式, 进货单号, 产品名称, 产品编码, 规格, 材质, 颜色, 调拨数量, 销售价格, "
            "总金额, 产地, 仓库, 计重单位, 运费, 吊费, 备注, 型号) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        m_card.prepare(
            QStringLiteral("update c_jh set 当前库存=当前库存-?, 已销数量=已销数量+?, 传送标记=0 where 进货号=?"));
        m_audit.prepare(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values (?, ?, ?, ?, 0)"));
    }

    void write(const sales::SalesNote &n, int serial)
    {
        const QString number = QStringLiteral("B0001%1").arg(serial, 9, 10, QLatin1Char('0'));
        m_db.transaction();
        bind(m_counter, {QStringLiteral("%1").arg(serial + 1, 9, 10, QLatin1Char('0')), QStringLiteral("9999")});
        for (int i = 0; i < n.lines.size(); ++i) {
            const auto &c = n.lines.at(i).cell;
            const double q = c[sales::QuantityCol].toDouble();
            const double p = c[sales::PriceCol].toDouble();
            bind(m_line, {number, i + 1, QString(number + QStringLiteral("-%1").arg(i + 1)), QStringLiteral("总公司"),
                          n.header.customer, n.header.customerCode, n.header.category, QStringLiteral("2026-05-06"),
                          QStringLiteral("2026-05-07"), QStringLiteral("张三"), n.header.salesperson,
                          n.header.payment, c[sales::CardCol], c[sales::NameCol], c[sales::CodeCol],
                          c[sales::SpecCol], c[sales::GradeCol], QString(), q, p, q * p, QString(), QString(),
                          c[sales::UnitCol], 0.0, 0.0, QString(), QVariant()});
            bind(m_card, {q, q, c[sales::CardCol]});
        }
        bind(m_audit, {QStringLiteral("002"), QDateTime::currentDateTime().toString(Qt::ISODate),
                       QStringLiteral("销售单录入"), QString(QStringLiteral("张三/") + number)});
        m_db.commit();
    }

private:
    static void bind(QSqlQuery &q, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        q.exec();
    }

    QSqlDatabase m_db;
    QSqlQuery m_counter, m_line, m_card, m_audit;
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Saving a ten-line note through the engine the window calls; each iteration
// also writes the same rows bare, and the counter "ratio" is engine / bare.
void BM_SaveTenLineSalesNote(benchmark::State &state)
{
    bench::BenchAccountSet set;
    db::Connection &conn = priced_cards();
    // Past the notes the generator wrote for every tenth card.
    conn.execute(QStringLiteral("update xh set qc_xsdh='001000000' where 部门='0001'"));
    conn.execute(QStringLiteral("insert into xh (部门, qc_xsdh) values ('9999', '000000000')"));
    BareNote bare(conn);
    double engine = 0, plain = 0;
    int serial = 0;
    for (auto _ : state) {
        const sales::SalesNote note = ten_line_note(serial * 13);
        Clock::time_point start = Clock::now();
        const db::Outcome r = sales::save_sales_note(conn, note);
        const double took = seconds_since(start);
        engine += took;
        state.SetIterationTime(took);
        if (!r.ok())
            state.SkipWithError(QString(r.text + r.dbWords).toStdString().c_str());
        start = Clock::now();
        bare.write(note, serial);
        plain += seconds_since(start);
        ++serial;
    }
    state.counters["bare_ms"] = benchmark::Counter(plain * 1000 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(plain > 0 ? engine / plain : 0);
}
BENCHMARK(BM_SaveTenLineSalesNote)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The card pick list of one product (1,000 of the 200,000 cards), against
// the same query read bare.
void BM_CardPickList(benchmark::State &state)
{
    bench::BenchAccountSet set;
    db::Connection &conn = priced_cards();
    QSqlQuery bare(conn.database());
    bare.setForwardOnly(true);
    double engine = 0, plain = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const db::QueryRows list = sales::card_list(conn, QStringLiteral("产品7"), QString());
        const double took = seconds_since(start);
        engine += took;
        state.SetIterationTime(took);
        rows = list.rows.size();
        start = Clock::now();
        bare.prepare(QStringLiteral("select 进货号, 产品名称, 产品编码, 规格, 材质, 颜色, 当前库存, 销售限价, 产地, 仓库, "
                                    "单位, 入库日期 from c_jh where 标记=0 and 产品名称=? and 销售限价>0 "
                                    "order by 规格, 材质, 入库日期"));
        bare.addBindValue(QStringLiteral("产品7"));
        bare.exec();
        QVector<QVariantList> read;
        while (bare.next()) {
            QVariantList row;
            for (int c = 0; c < 12; ++c)
                row << bare.value(c);
            read.append(row);
        }
        plain += seconds_since(start);
        benchmark::DoNotOptimize(read.size());
    }
    state.counters["rows"] = benchmark::Counter(double(rows));
    state.counters["bare_ms"] = benchmark::Counter(plain * 1000 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(plain > 0 ? engine / plain : 0);
}
BENCHMARK(BM_CardPickList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
