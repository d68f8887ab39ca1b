/*
 * Times four sales operations against generated account sets: saving a ten-line note, listing one
 * product's cards, confirming a line and listing the unconfirmed lines. Each benchmark hands
 * bench::versus_bare two lambdas, the sales engine's call and plain SQL doing the comparable work
 * on the same connection. The two writing benchmarks build a helper object first, whose
 * constructor prepares its statements, so that save and confirm only bind and run them. They also
 * share a serial number between their lambdas, and only the bare lambda moves it on. A database
 * error on the bare write path, or a failed engine save or confirmation, is thrown as db::Error.
 */
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "sales/confirmation.h"
#include "sales/salesnote.h"
#include "shell/appstate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

namespace {

constexpr int kCards = 200000;
constexpr int kLines = 10;

// The shared account set of 200,000 cards with every received card priced,
// so that each product offers its cards for sale; the sales counter starts
// past the notes the generator wrote.
db::Connection &priced_cards()
{
    db::Connection &conn = bench::cards_account_set({kCards});
    // Both updates touch only rows where the column is still null, so calling this again from
    // another benchmark leaves prices and a counter already set as they are.
    conn.execute(QStringLiteral("update c_jh set 销售限价=估计进价+200 where 入库数量>0 and 销售限价 is null"));
    conn.execute(QStringLiteral("update xh set qc_xsdh='001000000' where 部门='0001' and qc_xsdh is null"));
    return conn;
}

// Builds a note whose cards depend only on first, so the same argument gives both sides of the
// comparison the same lines.
sales::SalesNote ten_line_note(int first)
{
    sales::SalesNote n;
    n.header.customer = QStringLiteral("客户7");
    n.header.customerCode = QStringLiteral("0001100007");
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
        l.cell[sales::SpecCol] = QStringLiteral("Φ20");
        l.cell[sales::QuantityCol] = QStringLiteral("1.25");
        l.cell[sales::PriceCol] = QStringLiteral("4100");
        l.cell[sales::UnitCol] = QStringLiteral("吨");
        n.lines.append(l);
    }
    return n;
}

// The bare programs' statements: prepared once, bound and run.
void prepare(QSqlQuery &q, const QString &sql)
{
    if (!q.prepare(sql))
        throw db::Error(QStringLiteral("bare statement"), q.lastError().text());
}

// Binds by position from 0, so the values must stand in the order of the question marks in the
// prepared text. An empty list suits statements without parameters, such as begin and commit.
void run(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw db::Error(QStringLiteral("bare statement"), q.lastError().text());
}

// The rows a ten-line note writes, as a bare program writes them with
// statements prepared once: in one transaction the counter read and moved on
// (on an organisation of its own), each line and its card's movement, and
// the audit row.
class BareNote {
public:
    // The insert goes in only when organisation 9999 has no row yet, so a repeated run neither
    // adds a second counter nor sets the first one back.
    explicit BareNote(db::Connection &conn)
        : m_begin(conn.database()), m_commit(conn.database()), m_counter(conn.database()), m_move(conn.database()),
          m_line(conn.database()), m_card(conn.database()), m_log(conn.database())
    {
        // Google Benchmark runs the function more than once: the counter carries on.
        conn.execute(QStringLiteral("insert into xh (部门, qc_xsdh) select '9999', '000000000' "
                                    "where not exists (select 1 from xh where 部门='9999')"));
        // In SQLite an immediate transaction takes the write lock at once, so no other connection
        // can move the counter between its reading and its update.
        prepare(m_begin, QStringLiteral("begin immediate"));
        prepare(m_commit, QStringLiteral("commit"));
        prepare(m_counter, QStringLiteral("select qc_xsdh from xh where 部门='9999'"));
        prepare(m_move, QStringLiteral("update xh set qc_xsdh=? where 部门='9999'"));
        // Fifteen values are bound and the rest are literals. The two dates repeat those set in
        // ten_line_note and are not read from the header, so a change there has to be made here
        // too.
        prepare(m_line, QStringLiteral(
                            "insert into c_xs (销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 购货单位编码, 销售类别, "
                            "开单日期, 有效日期, 开单人员, 业务员, 付款方式, 进货单号, 产品名称, 产品编码, 规格, 材质, 颜色, "
                            "调拨数量, 销售价格, 总金额, 产地, 仓库, 计重单位, 运费, 吊费, 备注, 型号) values (?, ?, ?, "
                            "'总公司', ?, ?, ?, '2026-05-06', '2026-05-07', '张三', ?, ?, ?, ?, '', ?, '', '', ?, ?, ?, "
                            "'', '', ?, 0, 0, '', null)"));
        prepare(m_card,
                QStringLiteral("update c_jh set 当前库存=当前库存-?, 已销数量=已销数量+?, 传送标记=0 where 进货号=?"));
        prepare(m_log, QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', ?, '销售单录入', ?, 0)"));
    }

    // The connection must have no transaction open on entry, since SQLite does not nest BEGIN.
    // Everything from the counter to the audit row becomes visible together at the commit.
    void save(const sales::SalesNote &n)
    {
        run(m_begin, {});
        run(m_counter, {});
        const qlonglong value = m_counter.next() ? m_counter.value(0).toLongLong() : 0;
        // Ends the select after its one row, so that no open cursor remains while the same table
        // is updated next.
        m_counter.finish();
        // The counter holds the next free number as nine digits of text. Reading 000000041 stores
        // 000000042 and names this note B9999000000041, with line keys B9999000000041-1, -2 and so
        // on.
        run(m_move, {QStringLiteral("%1").arg(value + 1, 9, 10, QLatin1Char('0'))});
        const QString number = QStringLiteral("B9999%1").arg(value, 9, 10, QLatin1Char('0'));
        for (int i = 0; i < n.lines.size(); ++i) {
            const auto &c = n.lines.at(i).cell;
            const double q = c[sales::QuantityCol].toDouble();
            const double p = c[sales::PriceCol].toDouble();
            run(m_line, {number, i + 1, QString(number + QStringLiteral("-%1").arg(i + 1)), n.header.customer,
                         n.header.customerCode, n.header.category, n.header.salesperson, n.header.payment,
                         c[sales::CardCol], c[sales::NameCol], c[sales::SpecCol], q, p, q * p, c[sales::UnitCol]});
            // The quantity is bound twice: a line of 1.25 takes 1.25 from the card's stock and
            // adds 1.25 to its sold quantity.
            run(m_card, {q, q, c[sales::CardCol]});
        }
        run(m_log, {QStringLiteral("2026-05-06 08:30:00"), QString(QStringLiteral("张三/") + number)});
        run(m_commit, {});
    }

private:
    // The statements stay bound to the constructor's connection, which therefore has to remain
    // open for as long as this object is used.
    QSqlQuery m_begin, m_commit, m_counter, m_move, m_line, m_card, m_log;
};

// Saving a ten-line sales note through the engine the window calls, next to
// the same rows written bare.
void BM_SaveTenLineSalesNote(benchmark::State &state)
{
    db::Connection &conn = priced_cards();
    BareNote bare(conn);
    int serial = 0;
    bench::versus_bare(
        state,
        [&] {
            const db::Outcome r = sales::save_sales_note(conn, ten_line_note(serial * 13));
            if (!r.ok())
                throw db::Error(r.text, r.dbWords);
            return qsizetype(kLines);
        },
        [&] {
            // The increment sits here alone, so an engine call followed by a bare one works on the
            // same ten cards, and the next pair starts 13 cards further on.
            bare.save(ten_line_note(serial++ * 13));
            return qsizetype(kLines);
        });
}
// Manual time makes the library count the time reported to the state instead of the loop's own,
// and MinTime lets it raise the iteration count until half a second is reached.
BENCHMARK(BM_SaveTenLineSalesNote)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

// The card pick list of one product: its 1,000 of the 200,000 cards.
void BM_CardPickList(benchmark::State &state)
{
    db::Connection &conn = priced_cards();
    const QString product = QStringLiteral("产品7");
    bench::versus_bare(
        state, [&] { return sales::card_list(conn, product, QString()).rows.size(); },
        [&] {
            // The price condition is why the set has to be priced first: a card with a null 销售限价
            // would fail it and drop out of the list.
            return bench::bare_rows(conn,
                                    QStringLiteral("select 进货号, 产品名称, 产品编码, 规格, 材质, 颜色, 当前库存, 销售限价, "
                                                   "产地, 仓库, 单位, 入库日期 from c_jh where 标记=0 and 产品名称=? "
                                                   "and 销售限价>0 order by 规格, 材质, 入库日期"),
                                    {product});
        });
}
BENCHMARK(BM_CardPickList)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

// One line confirmed as a bare program confirms it, with statements prepared
// once: in one transaction the line read and rewritten, the audit row, the
// card read and moved, and the card's lines re-costed.
class BareConfirm {
public:
    explicit BareConfirm(db::Connection &conn)
        : m_begin(conn.database()), m_commit(conn.database()), m_line(conn.database()), m_set(conn.database()),
          m_log(conn.database()), m_card(conn.database()), m_move(conn.database()), m_lines(conn.database()),
          m_cost(conn.database())
    {
        prepare(m_begin, QStringLiteral("begin immediate"));
        prepare(m_commit, QStringLiteral("commit"));
        prepare(m_line, QStringLiteral("select 进货单号, 调拨数量, 实发数量, 实发件数, 销售价格 from c_xs "
                                       "where 销售调拨单号=? and 分录id=?"));
        prepare(m_set, QStringLiteral("update c_xs set 实发数量=?, 实发件数=?, 运费=0, 吊费=0, 总金额=?, "
                                      "报表日期='2026-05-08', 传送标记=0 where 销售调拨单号=? and 分录id=?"));
        prepare(m_log, QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', "
                                      "'2026-05-08 08:30:00', '销售单审核', ?, 0)"));
        prepare(m_card, QStringLiteral("select 当前库存, 已销数量, 当前件数, 估计进价 from c_jh where 进货号=?"));
        prepare(m_move, QStringLiteral("update c_jh set 当前库存=当前库存-?, 已销数量=已销数量+?, 当前件数=当前件数-? "
                                       "where 进货号=?"));
        prepare(m_lines, QStringLiteral("select 销售调单, 调拨数量, 实发数量 from c_xs where 进货单号=?"));
        prepare(m_cost, QStringLiteral("update c_xs set 成本价=?, 成本金额=? where 销售调单=?"));
    }

    // The note and line must already exist, otherwise this throws. Confirming the same line again
    // is allowed, because the card is moved only by the difference from what the line held before.
    void confirm(const QString &note, int lineNo, double delivered)
    {
        run(m_begin, {});
        run(m_line, {note, lineNo});
        if (!m_line.next())
            throw db::Error(QStringLiteral("bare confirm"), QStringLiteral("no line"));
        const QString card = m_line.value(0).toString();
        // What the line has already taken from stock: the delivered quantity if one was recorded,
        // else the quantity on the note. It must be read before m_set overwrites it.
        const double taken = m_line.value(2).isNull() ? m_line.value(1).toDouble() : m_line.value(2).toDouble();
        const double price = m_line.value(4).toDouble();
        m_line.finish();
        run(m_set, {delivered, 1, price * delivered, note, lineNo});
        run(m_log, {QString(QStringLiteral("张三/") + note + QString::number(lineNo))});
        run(m_card, {card});
        // The cost per unit is the card's 估计进价; a card that is not found gives 0.
        const double cost = m_card.next() ? m_card.value(3).toDouble() : 0;
        m_card.finish();
        // Going from 9.8 to 9.5 binds -0.3, so stock rises by 0.3 and the sold quantity falls by
        // 0.3. The piece count is moved by 0.
        run(m_move, {delivered - taken, delivered - taken, 0, card});
        // Runs after m_set, so the line just confirmed is costed at its new delivered quantity.
        run(m_lines, {card});
        // The lines are gathered before any is re-costed, because m_cost updates the table this
        // select reads and should not do so under an open cursor.
        QVector<std::pair<QString, double>> lines;
        while (m_lines.next())
            lines.append({m_lines.value(0).toString(),
                          m_lines.value(2).isNull() ? m_lines.value(1).toDouble() : m_lines.value(2).toDouble()});
        m_lines.finish();
        // Every line of the card is rewritten, not just the confirmed one, so the work grows with
        // the number of lines sold from it. At a cost of 4000, a line of 9.5 gets 38000.
        for (const auto &[key, q] : lines)
            run(m_cost, {cost, cost * q, key});
        run(m_commit, {});
    }

private:
    QSqlQuery m_begin, m_commit, m_line, m_set, m_log, m_card, m_move, m_lines, m_cost;
};

// Confirming one line through the engine the window calls, again and again
// with alternating quantities, next to the same rows written bare.
void BM_ConfirmOneSalesLine(benchmark::State &state)
{
    db::Connection &conn = priced_cards();
    BareConfirm bare(conn);
    int serial = 0;
    bench::versus_bare(
        state,
        [&] {
            // Even serials deliver 9.8 and odd ones 9.5, on both sides. Repeating one quantity
            // would leave the bare side a stock difference of zero.
            const sales::Delivery d{QStringLiteral("1"), serial % 2 ? QStringLiteral("9.5") : QStringLiteral("9.8"),
                                    QStringLiteral("1"), QStringLiteral("X0001000000010"), QStringLiteral("1"),
                                    QString(), QString()};
            const sales::ConfirmResult r = sales::confirm_line(conn, d, QDate(2026, 5, 8));
            if (!r.ok())
                throw db::Error(r.text, r.dbWords);
            return qsizetype(1);
        },
        [&] {
            // The bare side confirms a different note from the engine's, so neither overwrites the
            // delivered quantity from which the other works out its difference.
            bare.confirm(QStringLiteral("X0001000000020"), 1, serial++ % 2 ? 9.5 : 9.8);
            return qsizetype(1);
        });
}
BENCHMARK(BM_ConfirmOneSalesLine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

// The confirmation window's list on opening: 10,000 unconfirmed lines of
// 100,000 cards (one line every tenth card).
void BM_UnconfirmedSalesLines(benchmark::State &state)
{
    // Uses a set of its own size and skips the pricing step, since the bare query here does not
    // filter on price.
    db::Connection &conn = bench::cards_account_set({100000});
    bench::versus_bare(
        state, [&] { return sales::unconfirmed_lines(conn).rows.size(); },
        [&] {
            return bench::bare_rows(conn, QStringLiteral("select * from v_xs where 报表日期 is null "
                                                         "order by 销售调拨单号, 分录id"));
        });
}
BENCHMARK(BM_UnconfirmedSalesLines)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);

} // namespace
