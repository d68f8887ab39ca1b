// The stock reports at 200,000 stock cards and 1,000,000 sales lines: the
// daily stock report, the stock interest run and the sold-goods run for one
// month (20,000 lines), each next to the same rows written by bare set-based
// statements (written here, never copied from the engine) and next to the
// literal row-by-row algorithm (one recordset insert per row, the sold-goods
// cost assignment one lookup and one update per line, months picked by
// datepart() on the column), timed once in the same run inside one
// transaction.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "inventory/dailystock.h"
#include "inventory/holdingcosts.h"
#include "shell/appstate.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <memory>

namespace {

using bench::versus_bare;

// The sales lines step through the cards in strides of 7, and 7 shares no factor with 200000, so
// the million lines give every card exactly five.
constexpr int kCards = 200000;
constexpr int kLines = 1000000;
// Line j is dated j % 50 months after January 2021, so the lines run from January 2021 to February
// 2025. kYear and kMonth must stay inside that span, or the sold-goods runs find nothing.
constexpr int kMonths = 50; // 20,000 lines confirmed in each
// The last receipt is 899 days after 2022-01-01, on 2024-06-18. An as-of day after that keeps the
// day counts of the stock interest run positive, 12 at the least.
const QDate kAsOf(2024, 6, 30);
// June 2023 is month offset 2 * 12 + 5 = 29, so the run takes the lines with j % 50 = 29, which
// fall on 4,000 different cards, five lines on each.
constexpr int kYear = 2023, kMonth = 6;

// Cards of 2,500 products in three 规格, four warehouses and two
// branches, received over 900 days, every 20th closed, every 10th with 0.5 t
// transferred out; lines on every card in turn, confirmed over 50 months.
std::unique_ptr<bench::BenchAccountSet> holdings()
{
    auto set = std::make_unique<bench::BenchAccountSet>();
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    // The values follow from the ordinal i, so reruns get identical rows: card 7501 is 产品1 in 20mm
    // at 库1 with price 2501 and stock 0.01. Dividing by 100.0 keeps the fraction, which SQLite's
    // integer division would cut off. The grouping columns repeat after 2500 * 3 * 4 = 30,000
    // cards, so a report group holds six or seven cards.
    conn.execute(QStringLiteral(
                     "insert into c_jh (进货号, 分公司, 产品名称, 规格, 材质, 等级, 颜色, 仓库, 供应商, 产地, 估计进价, 数量, "
                     "入库日期, 入库数量, 当前库存, 已销数量, 移库数, 标记) "
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                     "select printf('K0001%09d-0', i), case when i % 2 = 0 then '总公司' else '二分公司' end, "
                     "'产品' || (i % 2500), case (i / 2500) % 3 when 0 then '20mm' when 1 then '22mm' else '25mm' end, "
                     "'HRB400', '一级', '本色', '库' || ((i / 7500) % 4), '供应商' || (i % 50), '鞍钢', 2000 + i % 1000, "
                     "12.5, date('2022-01-01', '+' || (i % 900) || ' days'), 12.5, (i % 1250) / 100.0, 1.25, "
                     "case when i % 10 = 0 then 0.5 else 0 end, case when i % 20 = 0 then 1 else 0 end from n"),
                 {kCards});
    conn.execute(QStringLiteral(
                     "insert into c_xs (销售调单, 进货单号, 调拨数量, 实发数量, 成本价, 成本金额, 开单日期, 报表日期, 销售部门) "
                     "with recursive n(j) as (select 0 union all select j + 1 from n where j + 1 < ?) "
                     "select printf('X%09d', j), printf('K0001%09d-0', (j * 7) % ?), 1.5, 1.5, 0, 0, "
                     "date('2021-01-01', '+' || (j % ?) || ' months', '+' || ((j / ?) % 28) || ' days'), "
                     "date('2021-01-01', '+' || (j % ?) || ' months', '+' || ((j / ?) % 28) || ' days'), "
                     "'销售' || (j % 5) from n"),
                 {kLines, kCards, kMonths, kMonths, kMonths, kMonths});
    conn.execute(QStringLiteral("insert into pc_fk (分库名称, ccf) values ('库0', 1), ('库1', 2), ('库2', 3)"));
    tx.commit();
    // SQLite's planner takes its table statistics from analyze, so it has to follow the load; run
    // earlier, it would miss the rows just written.
    conn.execute(QStringLiteral("analyze"));
    return set;
}

double elapsed_ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Times the literal algorithm once inside a transaction that is rolled back,
// and reports it next to the engine.
void time_literal(benchmark::State &state, QSqlDatabase db, const std::function<void()> &literal)
{
    // Call this after versus_bare: the engine time is not measured here but rebuilt from the
    // counters ratio and bare_ms, which must already be set. The timer also covers the begin and
    // the rollback.
    QElapsedTimer t;
    t.start();
    // One transaction around the literal run spares it a commit per inserted row, and the rollback
    // puts the tables back as the timed runs left them.
    db.transaction();
    literal();
    db.rollback();
    const double literalMs = elapsed_ms(t);
    state.counters["literal_ms"] = literalMs;
    // A ratio of 1.5 and a bare_ms of 40 give an engine time of 60 ms, so a literal run of 600 ms
    // reports literal_ratio 10. A missing or zero counter reports 0 instead of dividing by zero.
    const double engineMs = state.counters["ratio"].value * state.counters["bare_ms"].value;
    state.counters["literal_ratio"] = engineMs > 0 ? literalMs / engineMs : 0;
}

// A statement of a bare run; the rows it changed.
qsizetype run_sql(QSqlDatabase db, const QString &sql, const QVariantList &params = {})
{
    // Values bind to the question marks by position, so params must keep the order of the SQL
    // text. Qt gives -1 as the affected count when the statement did not run.
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    q.exec();
    return q.numRowsAffected();
}

// The rows an engine run produced; a failed run stops the benchmark.
qsizetype engine_rows(benchmark::State &state, const db::Outcome &r)
{
    if (!r.ok())
        state.SkipWithError(r.dbWords.toStdString().c_str());
    return qsizetype(r.value.toInt());
}

// Copies every row of `select` into `table` one prepared insert at a time,
// the columns by name, with `derive` adding computed ones.
qsizetype insert_each(QSqlDatabase db, const QString &select, const QVariantList &params, const QString &table,
                      const QStringList &columns, const std::function<void(QSqlQuery &, QSqlQuery &)> &bind)
{
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    rows.prepare(select);
    for (const QVariant &p : params)
        rows.addBindValue(p);
    rows.exec();
    QSqlQuery add(db);
    // Table and column names go into the text, the values are bound. Fourteen names give fourteen
    // question marks in the same order, so position c in the callback is columns[c], and the
    // callback has to set every position for each row.
    add.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')));
    qsizetype n = 0;
    while (rows.next()) {
        bind(rows, add);
        add.exec();
        ++n;
    }
    return n;
}

void BM_DailyStockReport(benchmark::State &state)
{
    const auto set = holdings();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    const QString day = kAsOf.toString(Qt::ISODate);
    versus_bare(
        state,
        [&] { return engine_rows(state, inventory::generate_daily_stock(conn, kAsOf)); },
        [&] {
            db.transaction();
            run_sql(db, QStringLiteral("delete from rep_kcrbb"));
            // 28,500 groups have open cards: 30,000 less the twentieth that is closed. A group of
            // seven cards with transfers gets 7 * 12.5 - 7 * 0.5 = 84 in rep_jh. The count
            // returned is of these detail rows, without the subtotals and the total.
            const qsizetype n = run_sql(db, QStringLiteral(
                "insert into rep_kcrbb (rep_mc, rep_gg, rep_cz, rep_dj, rep_ys, rep_fgs, rep_kcdd, rep_hydw, rep_cd, rep_jh, "
                "rep_ss, rep_xs, rep_kc, rq, hz) select 产品名称, 规格, 材质, 等级, 颜色, 分公司, 仓库, 供应商, 产地, "
                "sum(数量) - sum(移库数), sum(入库数量) - sum(移库数), sum(已销数量), sum(当前库存), ?, 0 from c_jh "
                "where 标记 = 0 and 入库日期 is not null group by 产品名称, 规格, 材质, 等级, 颜色, 分公司, 仓库, 供应商, 产地"), {day});
            // hz tells the row kinds apart: 0 for detail, 1 for a product subtotal, 2 for the
            // total.
            run_sql(db, QStringLiteral("insert into rep_kcrbb (rep_mc, rep_gg, rep_jh, rep_ss, rep_xs, rep_kc, rq, hz) "
                                     "select rep_mc, '小计：', sum(rep_jh), sum(rep_ss), sum(rep_xs), sum(rep_kc), ?, 1 "
                                     "from rep_kcrbb where hz = 0 group by rep_mc"), {day});
            // The filter hz = 0 keeps the 2,375 subtotals just written out of the total, which
            // would otherwise count the stock twice.
            run_sql(db, QStringLiteral("insert into rep_kcrbb (rep_mc, rep_gg, rep_jh, rep_ss, rep_xs, rep_kc, rq, hz) "
                                     "select ' ', '合计：', sum(rep_jh), sum(rep_ss), sum(rep_xs), sum(rep_kc), ?, 2 "
                                     "from rep_kcrbb where hz = 0"), {day});
            db.commit();
            return n;
        });
    // Literal: the grouped read, then one recordset row per group, per name and
    // the total (标记 compared as a number: trim(标记)=0 finds nothing on SQLite).
    time_literal(state, db, [&] {
        run_sql(db, QStringLiteral("delete from rep_kcrbb "));
        const QStringList detail{QStringLiteral("rep_mc"), QStringLiteral("rep_gg"), QStringLiteral("rep_cz"), QStringLiteral("rep_dj"),
                                 QStringLiteral("rep_ys"), QStringLiteral("rep_fgs"), QStringLiteral("rep_kcdd"),
                                 QStringLiteral("rep_hydw"), QStringLiteral("rep_cd"), QStringLiteral("rep_jh"),
                                 QStringLiteral("rep_ss"), QStringLiteral("rep_xs"), QStringLiteral("rep_kc"), QStringLiteral("rq")};
        insert_each(db,
                    QStringLiteral("select 产品名称,规格,材质,等级,颜色,分公司,仓库,供应商,产地,sum(数量) as 数量1,sum(入库数量) as 数量2,"
                                   "sum(已销数量) as 数量3,sum(当前库存) as 库存,sum(移库数) as 移库 from c_jh where 标记=0 and "
                                   "trim(入库日期) is not null group by 产品名称,规格,材质,等级,颜色,分公司,仓库,供应商,产地 order by 产品名称"),
                    {}, QStringLiteral("rep_kcrbb"), detail, [&](QSqlQuery &r, QSqlQuery &add) {
                        for (int c = 0; c < 9; ++c)
                            add.bindValue(c, r.value(c).toString().trimmed());
                        const double moved = r.value(QStringLiteral("移库")).toDouble();
                        add.bindValue(9, r.value(QStringLiteral("数量1")).toDouble() - moved);
                        add.bindValue(10, r.value(QStringLiteral("数量2")).toDouble() - moved);
                        add.bindValue(11, r.value(QStringLiteral("数量3")));
                        add.bindValue(12, r.value(QStringLiteral("库存")));
                        add.bindValue(13, day);
                    });
        const QStringList sums{QStringLiteral("rep_mc"), QStringLiteral("rep_gg"), QStringLiteral("rep_jh"), QStringLiteral("rep_ss"),
                               QStringLiteral("rep_xs"), QStringLiteral("rep_kc"), QStringLiteral("rq")};
        // An empty name takes the name from column 0 and the four sums from column 1 on. A given
        // name, such as the blank of the total, means the row holds sums alone, starting at column
        // 0. name and label are captured by value because the returned lambda outlives this call.
        const auto bindSums = [&](const QString &name, const QString &label) {
            return [&, name, label](QSqlQuery &r, QSqlQuery &add) {
                add.bindValue(0, name.isEmpty() ? r.value(0).toString().trimmed() : name);
                add.bindValue(1, label);
                for (int c = 0; c < 4; ++c)
                    add.bindValue(2 + c, r.value(c + (name.isEmpty() ? 1 : 0)));
                add.bindValue(6, day);
            };
        };
        // No subtotal exists yet at this point, so the date alone picks the detail rows.
        insert_each(db,
                    QStringLiteral("select rep_mc as 物资名称,sum(rep_jh) as 进货,sum(rep_ss) as 入库,sum(rep_xs) as 已销,sum(rep_kc) as 库存 "
                                   "from rep_kcrbb where  trim(rq)=? group by rep_mc"),
                    {day}, QStringLiteral("rep_kcrbb"), sums, bindSums({}, QStringLiteral("小计：")));
        // The literal rows are written without hz, so the subtotals are kept out by their label in
        // rep_gg. The date filter leaves one day, so group by rq gives a single row.
        insert_each(db,
                    QStringLiteral("select sum(rep_jh) as 进货,sum(rep_ss) as 入库,sum(rep_xs) as 已销,sum(rep_kc) as 库存 from rep_kcrbb "
                                   "where trim(rep_gg)<>'小计：' and trim(rq)=? group by rq"),
                    {day}, QStringLiteral("rep_kcrbb"), sums, bindSums(QStringLiteral(" "), QStringLiteral("合计：")));
    });
}

void BM_StockInterest(benchmark::State &state)
{
    const auto set = holdings();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    const QString day = kAsOf.toString(Qt::ISODate);
    versus_bare(
        state,
        [&] { return engine_rows(state, inventory::run_stock_interest(conn, kAsOf, QStringLiteral("0.0003"))); },
        [&] {
            db.transaction();
            run_sql(db, QStringLiteral("delete from qm_kclx_fx"));
            // The three bound days fill dqrq and the two day counts. The 190,000 open cards give
            // one row each. Card 1, received 2022-01-02, has 910 days, an amount of 2001 * 0.01 =
            // 20.01 and interest of 0.0003 * 910 * 20.01 = 5.46.
            const qsizetype n = run_sql(db, QStringLiteral(
                "insert into qm_kclx_fx (jhh, ck, cd, cpmc, gg, ys, rkrq, dqrq, ts, lv, kc, kcje, lxcb, bm) "
                "select 进货号, 仓库, 产地, 产品名称, 规格, 颜色, 入库日期, ?, julianday(?) - julianday(入库日期), 0.0003, 当前库存, "
                "估计进价 * 当前库存, 0.0003 * (julianday(?) - julianday(入库日期)) * 估计进价 * 当前库存, 分公司 "
                "from c_jh where 标记 = 0 and 入库日期 is not null"), {day, day, day});
            db.commit();
            return n;
        });
    // Literal: the source recordset, one added row per card with its days, then the interest update.
    time_literal(state, db, [&] {
        run_sql(db, QStringLiteral("delete from qm_kclx_fx"));
        insert_each(db,
                    QStringLiteral("select 进货号, 仓库, 产地, 产品名称, 规格, 颜色,入库日期, 当前库存,估计进价*当前库存 as 库存金额, 件重,分公司 "
                                   "from c_jh where 标记=0 and  入库日期 is not  null "),
                    {}, QStringLiteral("qm_kclx_fx"),
                    {QStringLiteral("jhh"), QStringLiteral("ck"), QStringLiteral("cd"), QStringLiteral("cpmc"), QStringLiteral("gg"),
                     QStringLiteral("ys"), QStringLiteral("rkrq"), QStringLiteral("dqrq"), QStringLiteral("ts"), QStringLiteral("lv"),
                     QStringLiteral("kc"), QStringLiteral("kcje"), QStringLiteral("bm")},
                    [&](QSqlQuery &r, QSqlQuery &add) {
                        // Columns 0 to 6 match the insert by index. After them the two lists part:
                        // 件重 at index 9 is read but not stored, so 分公司 comes from 10 and goes to
                        // 12.
                        for (int c = 0; c < 7; ++c)
                            add.bindValue(c, r.value(c).toString().trimmed());
                        add.bindValue(7, day);
                        add.bindValue(8, QDate::fromString(r.value(6).toString(), Qt::ISODate).daysTo(kAsOf));
                        add.bindValue(9, 0.0003);
                        add.bindValue(10, r.value(7).toDouble());
                        add.bindValue(11, r.value(8).toDouble());
                        add.bindValue(12, r.value(10).toString().trimmed());
                    });
        // One pass at the end is enough, because lv, ts and kcje are stored by then and the table
        // was emptied first.
        run_sql(db, QStringLiteral("update qm_kclx_fx set lxcb=lv*ts*kcje  "));
    });
}

void BM_SoldGoodsInterest(benchmark::State &state)
{
    const auto set = holdings();
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    // The month is the half-open range from 2023-06-01 up to but not including 2023-07-01. The
    // dates are ISO text, so comparing them as strings keeps date order.
    const QString first = QDate(kYear, kMonth, 1).toString(Qt::ISODate);
    const QString next = QDate(kYear, kMonth, 1).addMonths(1).toString(Qt::ISODate);
    versus_bare(
        state,
        [&] { return engine_rows(state, inventory::run_sold_interest(conn, kYear, kMonth, QStringLiteral("0.0003"))); },
        [&] {
            db.transaction();
            run_sql(db, QStringLiteral("delete from qm_kcxslx_fx where bbrq >= ? and bbrq < ?"), {first, next});
            // This has to come before the insert, which reads 成本金额. The lookup is written twice
            // because SQL evaluates the right-hand sides on the row as it was, so 成本金额 cannot use
            // the new 成本价.
            run_sql(db, QStringLiteral("update c_xs set 成本价 = (select 估计进价 from c_jh where 进货号 = c_xs.进货单号), "
                                     "成本金额 = 实发数量 * (select 估计进价 from c_jh where 进货号 = c_xs.进货单号) "
                                     "where 报表日期 >= ? and 报表日期 < ?"), {first, next});
            const qsizetype n = run_sql(db, QStringLiteral(
                "insert into qm_kcxslx_fx (xsdh, jhh, ck, cd, cpmc, gg, ys, rkrq, bbrq, ts, lv, kc, kcje, lxcb, bm) "
                "select x.销售调单, j.进货号, j.仓库, j.产地, j.产品名称, j.规格, j.颜色, j.入库日期, x.报表日期, "
                "julianday(x.报表日期) - julianday(j.入库日期) + 1, 0.0003, x.实发数量, x.成本金额, "
                "0.0003 * (julianday(x.报表日期) - julianday(j.入库日期) + 1) * x.成本金额, x.销售部门 "
                "from c_xs x join c_jh j on j.进货号 = x.进货单号 where x.报表日期 >= ? and x.报表日期 < ?"), {first, next});
            db.commit();
            return n;
        });
    // Literal: the month by datepart(), the cost assignment one lookup and one
    // update per line, then one added row per line.
    time_literal(state, db, [&] {
        // datepart is not built into SQLite, so the connection has to provide it. Wrapped around
        // the column, it is worked out row by row, and an ordinary index on the date cannot help.
        run_sql(db, QStringLiteral("delete from qm_kcxslx_fx where datepart('yyyy',bbrq)=? and datepart('m',bbrq)=?"), {kYear, kMonth});
        QSqlQuery lines(db), card(db), cost(db);
        lines.setForwardOnly(true);
        lines.prepare(QStringLiteral("select  销售调单,进货单号,调拨数量,实发数量,成本价,成本金额 from c_xs where datepart('m',开单日期)=? "
                                     "and datepart('yyyy',开单日期)=?"));
        lines.addBindValue(kMonth);
        lines.addBindValue(kYear);
        lines.exec();
        card.prepare(QStringLiteral("select 估计进价 from c_jh where 进货号=?"));
        cost.prepare(QStringLiteral("update c_xs set 成本价=?, 成本金额=? where 销售调单=?"));
        while (lines.next()) {
            card.bindValue(0, lines.value(1));
            card.exec();
            // A line whose card is not found keeps its old cost, where the bare update would write
            // null. In the rows built by holdings() each line has its card.
            if (!card.next())
                continue;
            const double price = card.value(0).toDouble();
            cost.bindValue(0, price);
            cost.bindValue(1, price * lines.value(3).toDouble());
            cost.bindValue(2, lines.value(0));
            cost.exec();
        }
        insert_each(db,
                    QStringLiteral("select c_xs.销售调单,c_jh.进货号, c_jh.仓库, c_jh.产地, c_jh.产品名称, c_jh.规格, c_jh.颜色,c_jh.入库日期, "
                                   "c_xs.实发数量,c_xs.成本金额,c_xs.报表日期,c_xs.销售部门 from c_jh,c_xs where c_jh.进货号=c_xs.进货单号 "
                                   "and c_xs.报表日期 is not null and datepart('yyyy',报表日期)=? and datepart('m',报表日期)=?"),
                    {kYear, kMonth}, QStringLiteral("qm_kcxslx_fx"),
                    {QStringLiteral("xsdh"), QStringLiteral("jhh"), QStringLiteral("ck"), QStringLiteral("cd"), QStringLiteral("cpmc"),
                     QStringLiteral("gg"), QStringLiteral("ys"), QStringLiteral("rkrq"), QStringLiteral("bbrq"), QStringLiteral("ts"),
                     QStringLiteral("lv"), QStringLiteral("kc"), QStringLiteral("kcje"), QStringLiteral("bm")},
                    [&](QSqlQuery &r, QSqlQuery &add) {
                        // Columns 0 to 7 match by index; after them the report date comes from 10,
                        // quantity and amount from 8 and 9, and 销售部门 from 11.
                        for (int c = 0; c < 8; ++c)
                            add.bindValue(c, r.value(c).toString().trimmed());
                        add.bindValue(8, r.value(10).toString());
                        add.bindValue(9, QDate::fromString(r.value(7).toString(), Qt::ISODate)
                                                 .daysTo(QDate::fromString(r.value(10).toString(), Qt::ISODate)) + 1);
                        add.bindValue(10, 0.0003);
                        add.bindValue(11, r.value(8).toDouble());
                        add.bindValue(12, r.value(9).toDouble());
                        add.bindValue(13, r.value(11).toString().trimmed());
                    });
        // There is no month in the condition, so this recomputes every row of the table, not just
        // those of the month.
        run_sql(db, QStringLiteral("update qm_kcxslx_fx set lxcb=lv*ts*kcje  "));
    });
}

void timing(benchmark::internal::Benchmark *b)
{
    // With manual time the library counts the time that the run reports instead of its own clock,
    // and it repeats until 0.5 seconds of it have added up.
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
}

BENCHMARK(BM_DailyStockReport)->Apply(timing);
BENCHMARK(BM_StockInterest)->Apply(timing);
BENCHMARK(BM_SoldGoodsInterest)->Apply(timing);

} // namespace
