// Settlement at 200,000 stock cards and 400,000 sales lines: a 50-line card
// saved as the builder saves it, the invoice-number copies of the month
// lists and the uninvoiced list over 18,000 invoiced cards of each kind, and
// the uninvoiced selections, each next to the same rows written or read bare.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/error.h"
#include "settlement/cardlists.h"
#include "settlement/cards.h"

#include <QSqlError>
#include <QSqlQuery>

#include <deque>

namespace {

using namespace settlement;

constexpr int kCards = 200000;
constexpr int kLines = 50;

db::Connection &settled()
{
    return bench::cards_account_set({kCards, 500, 1000, true});
}

QSqlQuery prepared(db::Connection &conn, const QString &sql)
{
    QSqlQuery q(conn.database());
    if (!q.prepare(sql))
        throw db::Error(QStringLiteral("bare settlement"), q.lastError().text());
    return q;
}

int run(QSqlQuery &q, const QVariantList &values = {})
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw db::Error(QStringLiteral("bare settlement"), q.lastError().text());
    return q.numRowsAffected();
}

// Groups of 50 lines each partner may put on a card, taken from the
// builder's own offer before the timing starts.
struct Chunk {
    QString partner;
    QStringList keys;
};

std::deque<Chunk> chunks(db::Connection &conn, CardKind kind, int partners, const QString &prefix)
{
    std::deque<Chunk> out;
    for (int p = 0; p < partners; ++p) {
        const QString partner = prefix + QString::number(p);
        const db::QueryRows rows = candidate_lines(conn, kind, partner);
        for (qsizetype from = 0; from + kLines <= rows.rows.size(); from += kLines) {
            Chunk c{partner, {}};
            for (qsizetype r = from; r < from + kLines; ++r)
                c.keys << rows.rows.at(r).first().toString();
            out.push_back(c);
        }
    }
    return out;
}

// The rows a card save writes, as a bare program writes them: in one
// transaction the counter read and moved on, each line stamped, the stamped
// lines summed and the card inserted.
class BareCard {
public:
    BareCard(db::Connection &conn, CardKind kind) : m_kind(kind)
    {
        const bool purchase = kind == CardKind::Purchase;
        m_begin = prepared(conn, QStringLiteral("begin immediate"));
        m_commit = prepared(conn, QStringLiteral("commit"));
        m_counter = prepared(conn, purchase ? QStringLiteral("select 进货核算卡号 from xh where 部门='0001'")
                                            : QStringLiteral("select 销售核算卡号 from xh where 部门='0001'"));
        m_move = prepared(conn, purchase ? QStringLiteral("update xh set 进货核算卡号=? where 部门='0001'")
                                         : QStringLiteral("update xh set 销售核算卡号=? where 部门='0001'"));
        m_stamp = prepared(conn, purchase ? QStringLiteral("update c_jh set 进货结算=?, 传送标记=0 where 进货号=? "
                                                           "and 进货结算 is null")
                                          : QStringLiteral("update c_xs set 销售结算=?, 传送标记=0 where 销售调单=? "
                                                           "and 销售结算 is null"));
        m_sum = prepared(conn, purchase ? QStringLiteral("select sum(入库数量), sum(入库金额) from c_jh where 进货结算=?")
                                        : QStringLiteral("select sum(实发数量), sum(总金额) from c_xs where 销售结算=?"));
        m_card = prepared(conn, purchase ? QStringLiteral("insert into cw_hsk_jh (进货核算卡号, 机构名称, 申请时间, 用户名称, "
                                                          "核算数量, 核算金额) values (?, '总公司', '2026-03-05', ?, ?, ?)")
                                         : QStringLiteral("insert into cw_hsk_xs (销售核算卡号, 机构名称, 申请时间, 用户名称, "
                                                          "销售数量, 销售金额) values (?, '总公司', '2026-03-05', ?, ?, ?)"));
    }

    void save(const Chunk &chunk)
    {
        run(m_begin);
        run(m_counter);
        const qlonglong value = m_counter.next() ? m_counter.value(0).toLongLong() : 0;
        m_counter.finish();
        run(m_move, {QStringLiteral("%1").arg(value + 1, 9, 10, QLatin1Char('0'))});
        const QString number = (m_kind == CardKind::Purchase ? QStringLiteral("B0001") : QStringLiteral("BX0001"))
                               + QStringLiteral("%1").arg(value, 9, 10, QLatin1Char('0'));
        for (const QString &key : chunk.keys)
            if (run(m_stamp, {number, key}) != 1)
                throw db::Error(QStringLiteral("bare settlement: line taken"));
        run(m_sum, {number});
        m_sum.next();
        const QVariantList totals{m_sum.value(0), m_sum.value(1)};
        m_sum.finish();
        run(m_card, {number, chunk.partner, totals.at(0), totals.at(1)});
        run(m_commit);
    }

private:
    CardKind m_kind;
    QSqlQuery m_begin, m_commit, m_counter, m_move, m_stamp, m_sum, m_card;
};

void save_fifty_line_cards(benchmark::State &state, CardKind kind, int partners, const QString &prefix)
{
    db::Connection &conn = settled();
    std::deque<Chunk> queue = chunks(conn, kind, partners, prefix);
    BareCard bare(conn, kind);
    const auto next = [&] {
        if (queue.empty())
            throw db::Error(QStringLiteral("no lines left for another card"));
        Chunk c = queue.front();
        queue.pop_front();
        return c;
    };
    bench::versus_bare(
        state,
        [&] {
            const Chunk c = next();
            const db::Outcome o = create_card(conn, kind, {c.partner, QStringLiteral("0001"), QStringLiteral("总公司"),
                                                           QDate(2026, 3, 5), c.keys});
            if (!o.ok())
                throw db::Error(o.text, o.dbWords);
            return qsizetype(c.keys.size());
        },
        [&] {
            const Chunk c = next();
            bare.save(c);
            return qsizetype(c.keys.size());
        });
}

// The builder's save of a card of 50 delivered sales lines of one customer.
void BM_SaveFiftyLineSalesCard(benchmark::State &state)
{
    save_fifty_line_cards(state, CardKind::Sales, 100, QStringLiteral("客户"));
}
BENCHMARK(BM_SaveFiftyLineSalesCard)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// The same with 50 received purchase lines of one supplier.
void BM_SaveFiftyLinePurchaseCard(benchmark::State &state)
{
    save_fifty_line_cards(state, CardKind::Purchase, 300, QStringLiteral("供应商"));
}
BENCHMARK(BM_SaveFiftyLinePurchaseCard)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// The copy as the windows run it; the number of lines given a list.
qsizetype engine_copy(db::Connection &conn, CardKind kind)
{
    const db::Outcome o = copy_invoice_numbers(conn, kind);
    if (!o.ok())
        throw db::Error(o.text, o.dbWords);
    return qsizetype(o.value.toLongLong());
}

// Bare: each card's list (selected by `cards` as number, list) put on its
// lines by one prepared update (list, number); the lines written.
qsizetype bare_lists(QSqlQuery &cards, QSqlQuery &update)
{
    run(cards);
    std::vector<std::pair<QString, QString>> lists;
    while (cards.next())
        lists.emplace_back(cards.value(0).toString(), cards.value(1).toString().trimmed());
    cards.finish();
    qsizetype written = 0;
    for (const auto &[card, list] : lists)
        written += run(update, {list, card});
    return written;
}

// The invoice-number copy of the sales month list and of the uninvoiced
// list: 18,000 sales cards with lists onto their 324,000 lines, next to the
// lists put on by one prepared update per card in one transaction.
void BM_CopySalesInvoiceNumbers(benchmark::State &state)
{
    db::Connection &conn = settled();
    QSqlQuery begin = prepared(conn, QStringLiteral("begin immediate"));
    QSqlQuery commit = prepared(conn, QStringLiteral("commit"));
    QSqlQuery cards = prepared(conn, QStringLiteral("select 销售核算卡号, 发票号 from cw_hsk_xs where 发票号<>''"));
    QSqlQuery update = prepared(conn, QStringLiteral("update c_xs set 发票号=? where 销售结算=?"));
    bench::versus_bare(
        state, [&] { return engine_copy(conn, CardKind::Sales); },
        [&] {
            run(begin);
            const qsizetype written = bare_lists(cards, update);
            run(commit);
            return written;
        });
}
BENCHMARK(BM_CopySalesInvoiceNumbers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The purchase month list's copy: 18,000 purchase cards' lists and each
// line's own invoiced total, next to the same by prepared updates per card
// and per invoiced line in one transaction.
void BM_CopyPurchaseInvoiceNumbers(benchmark::State &state)
{
    db::Connection &conn = settled();
    QSqlQuery begin = prepared(conn, QStringLiteral("begin immediate"));
    QSqlQuery commit = prepared(conn, QStringLiteral("commit"));
    QSqlQuery cards = prepared(conn, QStringLiteral("select 进货核算卡号, 进货发票号 from cw_hsk_jh where 进货发票号<>''"));
    QSqlQuery list = prepared(conn, QStringLiteral("update c_jh set 进货发票号=?, 发票总金额=0 where 进货结算=?"));
    QSqlQuery rows = prepared(conn, QStringLiteral("select hsk_jh, rkh, sum(zje) from qm_cgfp where hsk_jh in "
                                                   "(select 进货核算卡号 from cw_hsk_jh where 进货发票号<>'') group by hsk_jh, rkh"));
    QSqlQuery total = prepared(conn, QStringLiteral("update c_jh set 发票总金额=? where 进货号=? and 进货结算=?"));
    bench::versus_bare(
        state, [&] { return engine_copy(conn, CardKind::Purchase); },
        [&] {
            run(begin);
            const qsizetype written = bare_lists(cards, list);
            run(rows);
            std::vector<QVariantList> totals;
            while (rows.next())
                totals.push_back({rows.value(2), rows.value(1), rows.value(0)});
            rows.finish();
            for (const QVariantList &t : totals)
                run(total, t);
            run(commit);
            return written;
        });
}
BENCHMARK(BM_CopyPurchaseInvoiceNumbers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The uninvoiced list's selections after its copy has run: lines without
// invoice number (0), on no card (1), on a card without number (2).
void BM_UninvoicedSelection(benchmark::State &state)
{
    db::Connection &conn = settled();
    if (!copy_invoice_numbers(conn, CardKind::Sales).ok())
        throw db::Error(QStringLiteral("copy"));
    const auto selection = static_cast<Uninvoiced>(state.range(0));
    const QString where[] = {QStringLiteral("发票号 is null"), QStringLiteral("销售结算 is null"),
                             QStringLiteral("发票号 is null and 销售结算 is not null")};
    const QString bare = QStringLiteral("select * from c_xs where ") + where[state.range(0)]
                         + QStringLiteral(" order by 销售部门, 购货单位, 销售调拨单号, 分录id");
    bench::versus_bare(
        state, [&] { return qsizetype(uninvoiced_lines(conn, selection).rows.size()); },
        [&] { return bench::bare_rows(conn, bare); });
}
BENCHMARK(BM_UninvoicedSelection)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One month of sales cards with their lines, as the month list's 查询 reads them.
void BM_SalesCardMonth(benchmark::State &state)
{
    db::Connection &conn = settled();
    bench::versus_bare(
        state, [&] { return qsizetype(card_view_month(conn, CardKind::Sales, QDate(2021, 3, 10)).rows.size()); },
        [&] {
            return bench::bare_rows(conn, QStringLiteral("select * from v_hsk_xs where 申请时间>='2021-03-01' and "
                                                         "申请时间<'2021-04-01'"));
        });
}
BENCHMARK(BM_SalesCardMonth)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
