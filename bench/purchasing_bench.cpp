#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "purchasing/purchaseorder.h"
#include "shell/appstate.h"

#include <QSqlError>
#include <QVariant>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLots = 200000;

purchasing::OrderEntry order_line(int i)
{
    using namespace purchasing;
    OrderEntry e = new_entry(QDate(2026, 3, 5));
    const std::pair<int, QString> boxes[] = {
        {SupplierBox, QStringLiteral("华东钢厂")}, {ProductNameBox, QStringLiteral("螺纹钢")},
        {ProductCodeBox, QStringLiteral("1.01.001.0001")}, {CertificateBox, QStringLiteral("ZB-7")},
        {SpecBox, QStringLiteral("Φ%1").arg(10 + i)}, {GradeBox, QStringLiteral("HRB400")},
        {ContractBox, QStringLiteral("HT2026-1")}, {ColourBox, QStringLiteral("黑")},
        {ClassBox, QStringLiteral("一级")}, {QuantityBox, QStringLiteral("25.125")},
        {PiecesBox, QStringLiteral("12")}, {PriceBox, QStringLiteral("3800")},
    };
    for (const auto &[box, value] : boxes)
        e.text[box] = value;
    e.combo[KindCombo] = QStringLiteral("买断");
    return e;
}

// The rows one order line writes, as a bare program writes them: in one
// transaction the counter read and moved on, the stock card and the audit
// row, each statement prepared once.
class BareOrderLine {
public:
    explicit BareOrderLine(db::Connection &conn)
        : m_begin(conn.database()), m_commit(conn.database()), m_counter(conn.database()), m_move(conn.database()),
          m_card(conn.database()), m_log(conn.database())
    {
        prepare(m_begin, QStringLiteral("begin immediate"));
        prepare(m_commit, QStringLiteral("commit"));
        prepare(m_counter, QStringLiteral("select qc_cgdh from xh where 部门=?"));
        prepare(m_move, QStringLiteral("update xh set qc_cgdh=? where 部门=?"));
        prepare(m_card, QStringLiteral("insert into c_jh (进货号, 原进货合同, 进货方式, 输入日期, 发货日期, 供应商, 分公司, "
                                       "质保书号, 产品名称, 产品编码, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, 单位, "
                                       "估计运费, 杂费, 进货员, 产地, 生产日期, 备注, 入库金额, 传送标记) values "
                                       "(?, 'HT2026-1', '买断', '2026-03-05', '2026-03-05', '华东钢厂', '', 'ZB-7', "
                                       "'螺纹钢', '1.01.001.0001', ?, 'HRB400', '黑', '一级', 25.125, 12, 3800, '', "
                                       "0, 0, '', '', '2026-03-05', '', 95475, 2)"));
        prepare(m_log, QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', ?, '进货单录入', ?, 0)"));
    }

    void save(int i)
    {
        run(m_begin, {});
        m_counter.bindValue(0, QStringLiteral("0001"));
        run(m_counter, {});
        const qlonglong value = m_counter.next() ? m_counter.value(0).toLongLong() : 0;
        m_counter.finish();
        const QString counter = QStringLiteral("%1").arg(value + 1, 9, 10, QLatin1Char('0'));
        run(m_move, {counter, QStringLiteral("0001")});
        const QString number = QStringLiteral("B0001") + counter + QStringLiteral("-0");
        run(m_card, {number, QStringLiteral("Φ%1").arg(10 + i)});
        run(m_log, {QStringLiteral("2026-03-05 08:30:00"), QString(QStringLiteral("张三/") + number)});
        run(m_commit, {});
    }

private:
    static void prepare(QSqlQuery &q, const QString &sql)
    {
        if (!q.prepare(sql))
            throw db::Error(QStringLiteral("bare order"), q.lastError().text());
    }
    static void run(QSqlQuery &q, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw db::Error(QStringLiteral("bare order"), q.lastError().text());
    }

    QSqlQuery m_begin, m_commit, m_counter, m_move, m_card, m_log;
};

// A ten-line purchase order (ten saves, each taking its number, inserting
// its stock card and writing its audit record in one transaction) next to
// the same rows written bare; also the statements SQLite compiles per line.
void BM_SaveTenLinePurchaseOrder(benchmark::State &state)
{
    db::Connection &conn = bench::cards_account_set({kLots});
    std::vector<purchasing::OrderEntry> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(order_line(i));
    BareOrderLine bare(conn);
    long long prepares = 0;
    bench::versus_bare(
        state,
        [&] {
            const long long before = bench::sqlite_prepares();
            for (const auto &line : lines) {
                const purchasing::SaveResult r = purchasing::save_order(conn, line);
                if (r.status != purchasing::SaveStatus::Saved)
                    throw db::Error(r.message());
            }
            prepares += bench::sqlite_prepares() - before;
            return qsizetype(lines.size());
        },
        [&] {
            for (int i = 0; i < 10; ++i)
                bare.save(i);
            return qsizetype(10);
        });
    state.counters["prepares_per_line"] = state.iterations() ? double(prepares) / double(state.iterations() * 10) : 0;
}
BENCHMARK(BM_SaveTenLinePurchaseOrder)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

// One order handed over with "T" + number.
void BM_HandedOverOrder(benchmark::State &state)
{
    db::Connection &conn = bench::cards_account_set({kLots});
    for (auto _ : state)
        benchmark::DoNotOptimize(purchasing::order_list(conn, QStringLiteral("TK0001000123456-0")).rows.size());
}
BENCHMARK(BM_HandedOverOrder)->Unit(benchmark::kMicrosecond);

} // namespace
