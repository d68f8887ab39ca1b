// The inventory work at 200,000 stock cards and 2,500 products: the stock
// generation, the stock value and the piece-weight refresh of 100,000 cards
// with five pieces each, and the available stock list with 20,000 of the
// cards open, each next to the same rows read and written bare (written
// here, never copied from the engine). The stock generation also reports
// the literal per-product loop, one summing scan per product.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "inventory/availablestock.h"
#include "inventory/productstock.h"
#include "inventory/stockcards.h"
#include "inventory/stockvalue.h"
#include "shell/appstate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <memory>

namespace {

using bench::bare_rows;
using bench::versus_bare;

// This makes 80 cards per product. The cards of product p all hold (p % 1250) / 100.0, and as 2500
// is a multiple of 20, the default condition closes all the cards of a product or none: 125
// products have no open card.
constexpr int kCards = 200000;
constexpr int kProducts = 2500;
constexpr int kPieceCards = 100000;

// Cards K0001000000000-0 … of the products 产品0 … in turn, those that meet
// `closed` (a condition on the card's ordinal i) closed, every 50th not yet
// received; the first kPieceCards cards with five pieces, one in five of
// them sold.
std::unique_ptr<bench::BenchAccountSet> stock(const QString &closed = QStringLiteral("i % 20 = 0"))
{
    auto set = std::make_unique<bench::BenchAccountSet>();
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    conn.execute(QStringLiteral(
                     "insert into pc_cp (编码, 名称, 属性, 规格, 材质, 库存上限, 库存下限) "
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                     "select printf('1.01.%03d.%04d', i / 100, i % 100), '产品' || i, 1, '20mm', 'HRB400', 500, 10 from n"),
                 {kProducts});
    // closed is pasted into the SQL three times, so it must be a plain condition on i without
    // placeholders. Closed cards get a date and their negated stock as 溢亏数量, the others null,
    // since those cases have no else. The product code is computed as in pc_cp: card 3734 belongs
    // to 产品1234, code 1.01.012.0034.
    conn.execute(QStringLiteral(
                     "insert into c_jh (进货号, 分公司, 产品名称, 产品编码, 规格, 材质, 仓库, 产地, 估计进价, 入库日期, "
                     "入库数量, 当前库存, 标记, 销卡日期, 溢亏数量) "
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                     "select printf('K0001%09d-0', i), '总公司', '产品' || (i % ?), "
                     "printf('1.01.%03d.%04d', (i % ?) / 100, (i % ?) % 100), '20mm', 'HRB400', '一号库', '鞍钢', "
                     "2000 + i % 1000, case when i % 50 = 0 then null else '2024-03-01' end, 12.5, "
                     "(i % 1250) / 100.0, case when ") + closed + QStringLiteral(" then 1 else 0 end, "
                     "case when ") + closed + QStringLiteral(" then '2024-05-01' end, case when ") + closed +
                     QStringLiteral(" then -(i % 1250) / 100.0 end from n"),
                 {kCards, kProducts, kProducts, kProducts});
    // The integer division i / 5 puts five pieces on a card, and the fifth carries a 调拨单号, which
    // leaves four unsold. On card 0 those weigh 2, 2.25, 2.5 and 2.75.
    conn.execute(QStringLiteral(
                     "insert into jzb (入库单号, 件号, 件重, 调拨单号) "
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                     "select printf('K0001%09d-0', i / 5), i % 5 + 1, 2 + (i % 7) / 4.0, "
                     "case when i % 5 = 4 then 'X0001' || i end from n"),
                 {kPieceCards * 5});
    tx.commit();
    conn.execute(QStringLiteral("analyze"));
    return set;
}

void BM_StockGeneration(benchmark::State &state)
{
    const auto set = stock();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    versus_bare(
        state,
        [&] {
            const db::Outcome r = inventory::generate_stock(conn);
            if (!r.ok())
                state.SkipWithError(r.dbWords.toStdString().c_str());
            return qsizetype(r.value.toInt());
        },
        [&] {
            // One grouped scan fills a hash before the products are read, so the update loop needs
            // no further look at the cards.
            QSqlQuery sums(db);
            sums.setForwardOnly(true);
            sums.exec(QStringLiteral("select 产品名称, sum(当前库存) from c_jh where 标记 = 0 group by 产品名称"));
            QHash<QString, double> stock;
            while (sums.next())
                stock.insert(sums.value(0).toString(), sums.value(1).toDouble());
            QSqlQuery rows(db);
            rows.setForwardOnly(true);
            rows.exec(QStringLiteral("select id, 名称 from pc_cp"));
            db.transaction();
            QSqlQuery store(db);
            store.prepare(QStringLiteral("update pc_cp set 库存数 = ? where id = ?"));
            qsizetype n = 0;
            while (rows.next()) {
                // value() gives 0 for a name missing from the hash, so the 125 products without an
                // open card are written as 0 rather than skipped.
                store.bindValue(0, stock.value(rows.value(1).toString()));
                store.bindValue(1, rows.value(0));
                store.exec();
                ++n;
            }
            db.commit();
            return n;
        });
    // The literal loop: a summing scan per product (trim() on both columns keeps
    // every index out), timed on a sample and scaled to all products.
    constexpr int kSample = 25;
    // This part has to follow versus_bare, whose counters are read below. The timer starts before
    // the prepares and stops after the commit, so that fixed cost is scaled up as well.
    QElapsedTimer t;
    t.start();
    db.transaction();
    QSqlQuery sum(db), store(db);
    sum.prepare(QStringLiteral("select sum(当前库存) as xkc from c_jh where trim(标记) = '0' and trim(产品名称) = ?"));
    store.prepare(QStringLiteral("update pc_cp set 库存数 = ? where 名称 = ?"));
    for (int i = 0; i < kSample; ++i) {
        const QString name = QStringLiteral("产品%1").arg(i);
        sum.bindValue(0, name);
        sum.exec();
        sum.next();
        store.bindValue(0, sum.value(0).toDouble());
        store.bindValue(1, name);
        store.exec();
    }
    db.commit();
    // A product costs one scan of the same table, so the time grows with the number of products:
    // 2500 / 25 = 100, and a sample of 30 ms is reported as 3000 ms.
    const double literalMs = double(t.nsecsElapsed()) / 1e6 * kProducts / kSample;
    state.counters["literal_ms"] = literalMs;
    const double engineMs = state.counters["ratio"].value * state.counters["bare_ms"].value;
    state.counters["literal_ratio"] = engineMs > 0 ? literalMs / engineMs : 0;
}

void BM_StockValue(benchmark::State &state)
{
    const auto set = stock();
    db::Connection &conn = shell::app().mainConnection();
    versus_bare(
        state,
        [&] {
            // DoNotOptimize keeps the compiler from dropping a result nobody uses. The 1 stands
            // for the single row of the bare aggregate.
            const inventory::StockValue v = inventory::stock_value(conn);
            benchmark::DoNotOptimize(v.amount);
            return qsizetype(1);
        },
        [&] {
            return bare_rows(conn, QStringLiteral("select sum(估计进价 * 当前库存), sum(当前库存) from c_jh where 标记 = 0"));
        });
}

void BM_PieceWeightRefresh(benchmark::State &state)
{
    const auto set = stock();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    QStringList cards;
    // The list is built before the timed runs. The ordinal is padded to nine digits as in the
    // printf of the card insert, 42 giving K0001000000042-0; with other padding no card would
    // match.
    for (int i = 0; i < kPieceCards; ++i)
        cards << QStringLiteral("K0001%1-0").arg(i, 9, 10, QLatin1Char('0'));
    versus_bare(
        state,
        [&] {
            const db::Outcome r = inventory::refresh_piece_weights(conn, cards);
            if (!r.ok())
                state.SkipWithError(r.text.toStdString().c_str());
            return cards.size();
        },
        [&] {
            db.transaction();
            QSqlQuery pieces(db), store(db);
            // A piece counts as unsold when its 调拨单号 is null or blank text. Sorting by id fixes
            // the order of the weights in the joined text.
            pieces.prepare(QStringLiteral(
                "select 件重 from jzb where 入库单号 = ? and (调拨单号 is null or 调拨单号 = '') order by id"));
            store.prepare(QStringLiteral("update c_jh set 件重 = ? where 进货号 = ?"));
            qsizetype n = 0;
            for (const QString &card : cards) {
                pieces.bindValue(0, card);
                pieces.exec();
                QString text;
                // A slash goes before each weight, the first one too, so card 0 becomes
                // /2/2.25/2.5/2.75.
                while (pieces.next())
                    text += QLatin1Char('/') + QString::number(pieces.value(0).toDouble());
                store.bindValue(0, text);
                store.bindValue(1, card);
                store.exec();
                n += store.numRowsAffected();
            }
            db.commit();
            return n;
        });
}

// The available stock list with 20,000 of the 200,000 cards open: every
// open card (range 0), or the cards of the names beginning 产品12 (range 1).
void BM_AvailableStock(benchmark::State &state)
{
    // This condition closes nine cards in ten and leaves open the products whose number is a
    // multiple of 10. For 产品12 those are 产品120 and 产品1200 to 产品1290, eleven products of 80 cards,
    // so the bare list has 880 rows.
    const auto set = stock(QStringLiteral("i % 10 <> 0"));
    db::Connection &conn = shell::app().mainConnection();
    const bool oneName = state.range(0) == 1;
    // Without a name the bare pattern is a lone %, which matches every name that is not null.
    const QString name = oneName ? QStringLiteral("产品12") : QString();
    versus_bare(
        state, [&] { return qsizetype(inventory::available_stock(conn, name, {}).rows.size()); },
        [&] {
            return bare_rows(conn,
                             QStringLiteral("select 进货号, 产品名称, 规格, 材质, 颜色, 产地, 仓库, 数量, 当前库存, 件重, 开平数 from c_jh "
                                            "where 标记 = 0 and 产品名称 like ? order by 产品名称, 规格, 材质, 颜色, 产地"),
                             {QString(name + u'%')});
        });
}

void timing(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
}

BENCHMARK(BM_StockGeneration)->Apply(timing);
BENCHMARK(BM_StockValue)->Apply(timing);
// The later MinTime replaces the 0.5 seconds set by timing; a single run here already rewrites
// 100,000 cards.
BENCHMARK(BM_PieceWeightRefresh)->Apply(timing)->MinTime(0.1);
BENCHMARK(BM_AvailableStock)->Apply(timing)->Arg(0)->Arg(1);

} // namespace
