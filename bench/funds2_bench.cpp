// The fund reports at 3,000 counterparties, 100,000 fund documents and
// 300,000 sales lines: each rebuild or ledger as its window runs it, next to
// the same rows written or read by plain set-based statements (bare), and
// next to the per-counterparty loop of statements the reports were first
// written as (loop_s), measured in the same run on the same data. A loop
// over thousands of counterparties runs for minutes, so it is timed over a
// sample of them and scaled to all (loop_sample says how many ran).
#include "datagen.h"
#include "measure.h"

#include "common/dates.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "funds/banks.h"
#include "funds/fundreports.h"
#include "funds/ledger.h"
#include "shell/appstate.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace {

// Measures each fund report in three ways on one shared account set. A benchmark takes its
// connection from funds_set(), then literal_loop times the statement-per-counterparty form outside
// the measured iterations and stores it in counters. After that bench::versus_bare receives two
// closures, the funds:: call and the plain SQL, each returning a row count or a fixed 1. Both
// sides write to the same tables, so the plain SQL that fills a report table first deletes the
// rows it is about to replace.
constexpr int kParties = 3000, kDocuments = 100000, kSalesLines = 300000;
// Raising this makes loop_s steadier but lengthens each run, since the loop is timed again
// whenever a benchmark function is entered.
constexpr int kLoopSample = 30;

// The account set of a size no other benchmark asks for, filled once per run.
db::Connection &funds_set()
{
    db::Connection &conn = bench::cards_account_set({.cards = 2000});
    // cw_zj_ini, the table of opening balances, serves as the marker: once it has rows the set is
    // taken as filled, so a later benchmark does not add the documents a second time.
    if (conn.scalar(QStringLiteral("select count(*) from cw_zj_ini")).toInt() == 0)
        bench::fill_fund_reports(conn, kParties, kDocuments, kSalesLines);
    return conn;
}

// Gives the first column of the first row, or an invalid QVariant when there is no row. Writes
// return no row, so bare_write can run them through here too, and toLongLong() turns the invalid
// value into 0.
QVariant scalar(db::Connection &conn, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(conn.database());
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

// Plain statements in one transaction, as a bare program would write them.
qsizetype bare_write(db::Connection &conn, const QList<std::pair<QString, QVariantList>> &statements, const QString &counted)
{
    QSqlDatabase db = conn.database();
    // One transaction for the whole list, so the cost of a commit is paid once and not per
    // statement. The statements run in list order, and later ones may read what earlier ones
    // wrote.
    db.transaction();
    for (const auto &[sql, params] : statements)
        scalar(conn, sql, params);
    db.commit();
    // The count is read after the commit but still inside the caller's closure, so it belongs to
    // the bare time, just as the engine closures count their table themselves.
    return scalar(conn, counted).toLongLong();
}

// The queries passed in have no order, so the sample that literal_loop takes is whichever names
// the database returns first.
QStringList names(db::Connection &conn, const QString &sql)
{
    QStringList out;
    QSqlQuery q(conn.database());
    q.exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Runs the loop body for the first kLoopSample names (all when fewer) and
// reports the time scaled to every name.
void literal_loop(benchmark::State &state, const QStringList &all, const std::function<void(const QString &)> &body)
{
    // The explicit int is needed because size() returns qsizetype and std::min wants both
    // arguments of one type.
    const int sample = std::min<int>(kLoopSample, all.size());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < sample; ++i)
        body(all.at(i));
    const double seconds = t.nsecsElapsed() / 1e9;
    // With 3,000 names and 0.6 s for 30 of them this gives 0.6 * 3000 / 30 = 60 s. An empty list
    // gives 0 and avoids dividing by zero.
    state.counters["loop_s"] = sample ? seconds * all.size() / sample : 0;
    state.counters["loop_sample"] = sample;
}

qsizetype count(db::Connection &conn, const char *table)
{
    return scalar(conn, QStringLiteral("select count(*) from ") + QString::fromUtf8(table)).toLongLong();
}

// The month rebuild of the receipts and payments summary (May 2021).
void BM_ReceiptsMonthRebuild(benchmark::State &state)
{
    db::Connection &conn = funds_set();
    // Any day of the month would select the same documents in the plain SQL below, which takes
    // them from 2021-05-01 up to but not including 2021-06-01; the picked day itself is stored in
    // rq.
    const QDate picked(2021, 5, 17);
    // Two sums per counterparty, one for each kind. The columns are wrapped in trim() and
    // datepart(), so a plain index on them cannot narrow the search. datepart is not built into
    // SQLite; the connection has to provide it.
    literal_loop(state, names(conn, QStringLiteral("select distinct 用户名称 from t_yhda where 性质<>'内'")),
                 [&](const QString &n) {
                     for (const char *kind : {"收款", "付款"})
                         scalar(conn,
                                QStringLiteral("select sum(金额) from sksj where 属性=? and trim(付款单位名称)=? and "
                                               "datepart('yyyy',trim(收款日期))=2021 and datepart('m',trim(收款日期))=5"),
                                {QString::fromUtf8(kind), n});
                 });
    // A template for two inserts: %1 is the target column, %2 the sum and %3 the kind. Receipts
    // fill jf and payments fill df with the sign turned, so a payments sum of -40 is stored as 40.
    // A counterparty with both kinds gets two rows.
    const QString in = QStringLiteral(
        "insert into qm_sfk (yh, rq, %1) select 付款单位名称, '2021-05-17', %2 from sksj where 收款日期 >= '2021-05-01' "
        "and 收款日期 < '2021-06-01' and 属性 = '%3' and 付款单位名称 in (select 用户名称 from t_yhda where 性质 <> '内') "
        "group by 付款单位名称");
    // Both closures return the size of the whole qm_sfk table, not just of the month, so rows of
    // other months would count on both sides.
    bench::versus_bare(
        state,
        [&] {
            funds::rebuild_receipts_summary(conn, picked, true);
            return count(conn, "qm_sfk");
        },
        [&] {
            return bare_write(conn,
                              {{QStringLiteral("delete from qm_sfk where rq >= '2021-05-01' and rq < '2021-06-01'"), {}},
                               {in.arg(QStringLiteral("jf"), QStringLiteral("sum(金额)"), QStringLiteral("收款")), {}},
                               {in.arg(QStringLiteral("df"), QStringLiteral("-sum(金额)"), QStringLiteral("付款")), {}},
                               {QStringLiteral("update qm_sfk set ye = jf - df"), {}}},
                              QStringLiteral("select count(*) from qm_sfk"));
        });
}

// The customers' recompute and the three lines of the working capital.
void BM_WorkingCapitalRebuild(benchmark::State &state)
{
    db::Connection &conn = funds_set();
    // Covers only the customers' sums: sales, advanced freight and receipts, three statements a
    // customer. The stock value and the bank figures are not part of loop_s.
    literal_loop(state, names(conn, QStringLiteral("select 用户名称 from t_yhda where trim(性质)='外'")), [&](const QString &n) {
        scalar(conn, QStringLiteral("select sum(总金额) from c_xs where trim(购货单位)=? and trim(报表日期)>='2020-01-01'"), {n});
        scalar(conn, QStringLiteral("select sum(金额) from cw_yzf where trim(最终承担用户)=? and trim(费用名称)='代垫运杂费' "
                                    "and trim(申请日期)>='2020-01-01'"),
               {n});
        scalar(conn, QStringLiteral("select sum(金额) from sksj where trim(付款单位名称)=? and 属性='收款' and "
                                    "trim(收款日期)>='2020-01-01'"),
               {n});
    });
    // Refers to the t_yhda row being updated, so it only works inside an update of that table. The
    // coalesce is needed because a comparison with NULL is never true: without it a customer with
    // no 期初日期 would get no documents at all.
    const QString since = QStringLiteral(" >= coalesce(t_yhda.期初日期, '')");
    bench::versus_bare(
        state,
        [&] {
            funds::rebuild_working_capital(conn);
            return count(conn, "qm_ldcx");
        },
        [&] {
            // Order matters here: the sums go into qm_bank and t_yhda first, and the next
            // statement on each table works out the balance from them. A bank with qc 1000, sfy
            // 500 and expenses of 200 gets fyy -200 and yk 1300. A customer with debit 1000,
            // credit 700 and opening balance 50 ends at 1000 - 700 - 50 = 250; the opening balance
            // is subtracted here. sfy has no filter on 属性, so payments lower it only through their
            // own negative sign.
            return bare_write(
                conn,
                {{QStringLiteral("select sum(估计进价 * 当前库存) from c_jh where 标记 = 0"), {}},
                 {QStringLiteral("update qm_bank set sfy = coalesce((select sum(金额) from sksj where 银行 = qm_bank.bank and "
                                 "收款日期 >= qm_bank.qcrq), 0), fyy = -coalesce((select sum(金额) from cw_yzf where "
                                 "银行 = qm_bank.bank and 申请日期 >= qm_bank.qcrq), 0)"),
                  {}},
                 {QStringLiteral("update qm_bank set yk = qc + sfy + fyy"), {}},
                 {QStringLiteral("update t_yhda set 本期借方 = coalesce((select sum(总金额) from c_xs where 购货单位 = "
                                 "t_yhda.用户名称 and 报表日期") + since +
                      QStringLiteral("), 0) + coalesce((select sum(金额) from cw_yzf where 最终承担用户 = t_yhda.用户名称 and "
                                     "费用名称 = '代垫运杂费' and 申请日期") + since +
                      QStringLiteral("), 0), 本期贷方 = coalesce((select sum(金额) from sksj where 付款单位名称 = "
                                     "t_yhda.用户名称 and 属性 = '收款' and 收款日期") + since +
                      QStringLiteral("), 0) where 性质 = '外'"),
                  {}},
                 {QStringLiteral("update t_yhda set 期末余额 = 本期借方 - 本期贷方 - coalesce(期初余额, 0) where 性质 = '外'"), {}},
                 {QStringLiteral("delete from qm_ldcx"), {}},
                 {QStringLiteral("insert into qm_ldcx (项目, 余额) values ('a', 1), ('b', 2), ('c', 3)"), {}}},
                QStringLiteral("select count(*) from qm_ldcx"));
        });
}

// The suppliers' payables recompute, by receipt date.
void BM_PayablesRecompute(benchmark::State &state)
{
    db::Connection &conn = funds_set();
    // Two statements a supplier. 移库 and 开平 receipts are left out of what is owed;
    // fill_fund_reports deals its purchase lines out over four kinds in turn, so half of those
    // lines drop out of the sums.
    literal_loop(state, names(conn, QStringLiteral("select 用户名称 from t_yhda where trim(性质)='上'")), [&](const QString &n) {
        scalar(conn, QStringLiteral("select sum(入库金额) from c_jh where trim(供应商)=? and trim(入库日期)>='2020-01-01' "
                                    "and trim(进货方式)<>'移库' and trim(进货方式)<>'开平'"),
               {n});
        scalar(conn, QStringLiteral("select sum(金额) from sksj where trim(付款单位名称)=? and trim(属性)='付款' and "
                                    "trim(收款日期)>='2020-01-01'"),
               {n});
    });
    // The same correlated start date as for the customers, this time applied to receipts into
    // stock and to payments.
    const QString since = QStringLiteral(" >= coalesce(t_yhda.期初日期, '')");
    bench::versus_bare(
        state,
        [&] {
            funds::recompute_payables(conn, true);
            // A fixed 1 on both sides: the recompute changes t_yhda rows in place and fills no
            // report table whose rows could be counted.
            return qsizetype(1);
        },
        [&] {
            // The debit is the payments sum with its sign turned, and the second statement needs
            // it already stored. Payments of -700 become a debit of 700, so a supplier with
            // opening balance 50 and credit 1000 ends at 50 + 1000 - 700 = 350. Unlike for
            // customers, the opening balance is added.
            bare_write(conn,
                       {{QStringLiteral("update t_yhda set 本期贷方 = coalesce((select sum(入库金额) from c_jh where 供应商 = "
                                        "t_yhda.用户名称 and 入库日期") + since +
                             QStringLiteral(" and 进货方式 <> '移库' and 进货方式 <> '开平'), 0), 本期借方 = -coalesce((select "
                                            "sum(金额) from sksj where 付款单位名称 = t_yhda.用户名称 and 属性 = '付款' and 收款日期") +
                             since + QStringLiteral("), 0) where 性质 = '上'"),
                         {}},
                        {QStringLiteral("update t_yhda set 期末余额 = coalesce(期初余额, 0) + 本期贷方 - 本期借方 where 性质 = '上'"),
                         {}}},
                       QStringLiteral("select 1"));
            return qsizetype(1);
        });
}

// One unit of the balance table (300 counterparties) at the end of 2022.
void BM_BalanceTableUnit(benchmark::State &state)
{
    db::Connection &conn = funds_set();
    const QString unit = QStringLiteral("分公司3");
    const QString S = QStringLiteral("2020-01-01"), E = QStringLiteral("2022-12-31");
    // Seven statements a counterparty, so a unit of 300 would take 2,100; the sample runs 210 of
    // them.
    literal_loop(state, names(conn, QStringLiteral("select distinct 用户名称 from t_yhda where 负责分公司='分公司3'")),
                 [&](const QString &n) {
                     scalar(conn, QStringLiteral("select * from cw_zj_ini where 用户名=?"), {n});
                     scalar(conn, QStringLiteral("select sum(总金额) from c_xs where trim(购货单位)=? and trim(开单日期)>=? and "
                                                 "trim(开单日期)<=?"),
                            {n, S, E});
                     // The balance table leaves out 移库 and 加工, while the payables recompute leaves
                     // out 移库 and 开平. The two lists differ and should not be merged.
                     scalar(conn, QStringLiteral("select sum(入库金额) from c_jh where trim(供应商)=? and trim(入库日期)>=? and "
                                                 "trim(入库日期)<=? and trim(进货方式)<>'移库' and trim(进货方式)<>'加工'"),
                            {n, S, E});
                     for (const char *kind : {"收款", "付款"})
                         scalar(conn, QStringLiteral("select sum(金额) from sksj where trim(属性)=? and trim(付款单位名称)=? and "
                                                     "trim(收款日期)>=? and trim(收款日期)<=?"),
                                {QString::fromUtf8(kind), n, S, E});
                     // This sum and the next split the expenses by whether 实际金额 is filled, so an
                     // expense counts once: 100 without an actual amount counts as 100, and 100
                     // with an actual amount of 90 counts as 90.
                     scalar(conn, QStringLiteral("select sum(金额) from cw_yzf where trim(实际金额) is null and "
                                                 "trim(最终承担用户)=? and trim(申请日期)>=? and trim(申请日期)<=? and "
                                                 "trim(费用名称)='代垫运杂费'"),
                            {n, S, E});
                     scalar(conn, QStringLiteral("select sum(实际金额) from cw_yzf where 实际金额 is not null and "
                                                 "trim(最终承担用户)=? and trim(申请日期)>=? and trim(申请日期)<=? and "
                                                 "trim(费用名称)='代垫运杂费'"),
                            {n, S, E});
                 });
    // The joined table goes in at %1 under the alias x. It is an inner join, so a counterparty
    // without matching rows in that table yields no group.
    const QString who = QStringLiteral(" from cw_zj_ini i join %1 where i.用户名 in (select 用户名称 from t_yhda where "
                                       "负责分公司 = '分公司3') group by i.用户名");
    bench::versus_bare(
        state,
        [&] {
            funds::rebuild_balance_table(conn, unit, QDate(2022, 12, 31), QStringLiteral("张三"), QString());
            return count(conn, "qm_yw_yeb");
        },
        [&] {
            // Only this unit's rows are removed, so balances of other units stay, and the final
            // count includes them.
            QList<std::pair<QString, QVariantList>> st{{QStringLiteral("delete from qm_yw_yeb where cfgs = '分公司3'"), {}}};
            // The period starts at the date of the counterparty's own opening entry, i.日期, and
            // ends on the last day inclusive. The loop above uses 2020-01-01 as a fixed start.
            for (const QString &join :
                 {QStringLiteral("c_xs x on x.购货单位 = i.用户名 and x.开单日期 >= i.日期 and x.开单日期 <= '2022-12-31'"),
                  QStringLiteral("c_jh x on x.供应商 = i.用户名 and x.入库日期 >= i.日期 and x.入库日期 <= '2022-12-31' and "
                                 "x.进货方式 <> '移库' and x.进货方式 <> '加工'"),
                  QStringLiteral("sksj x on x.付款单位名称 = i.用户名 and x.收款日期 >= i.日期 and x.收款日期 <= '2022-12-31'"),
                  QStringLiteral("cw_yzf x on x.最终承担用户 = i.用户名 and x.申请日期 >= i.日期 and x.申请日期 <= '2022-12-31' "
                                 "and x.费用名称 = '代垫运杂费'")})
                st << std::pair{QStringLiteral("select i.用户名, count(*)") + who.arg(join), QVariantList{}};
            // Writes one row per opening entry of the unit, so a counterparty without an entry in
            // cw_zj_ini gets none.
            st << std::pair{QStringLiteral("insert into qm_yw_yeb (cname, drq, mzj, cuser, cfgs) select 用户名, '2022-12-31', "
                                           "初始值, '张三', '分公司3' from cw_zj_ini where 用户名 in (select 用户名称 from t_yhda "
                                           "where 负责分公司 = '分公司3')"),
                            QVariantList{}};
            return bare_write(conn, st, QStringLiteral("select count(*) from qm_yw_yeb"));
        });
}

// One counterparty's ledger: the opening, the terms and the three lists.
void BM_Ledger(benchmark::State &state)
{
    db::Connection &conn = funds_set();
    const QString n = QStringLiteral("往来8");
    const QDate end(2022, 12, 31);
    // The list holds one name, so the sample is 1 and loop_s is the measured time without scaling.
    literal_loop(state, {n}, [&](const QString &name) {
        const QString S = QStringLiteral("2020-01-01"), E = QStringLiteral("2022-12-31");
        bench::bare_rows(conn, QStringLiteral("select * from cw_zj_ini where 用户名=?"), {name});
        bench::bare_rows(conn, QStringLiteral("select * from v_xs where trim(购货单位)=? and trim(开单日期)>=? and "
                                              "trim(开单日期)<=? order by 开单日期"),
                         {name, S, E});
        bench::bare_rows(conn, QStringLiteral("select * from v_c_jh_rk where trim(供应商)=? and trim(入库日期)>=? and "
                                              "trim(入库日期)<=? and trim(进货方式)<>'移库' and trim(进货方式)<>'加工'"),
                         {name, S, E});
        for (const char *kind : {"收款", "付款"})
            scalar(conn, QStringLiteral("select sum(金额) from sksj where trim(属性)=? and trim(付款单位名称)=? and "
                                        "trim(收款日期)>=? and trim(收款日期)<=?"),
                   {QString::fromUtf8(kind), name, S, E});
        scalar(conn, QStringLiteral("select sum(金额) from cw_yzf where trim(实际金额) is null and trim(最终承担用户)=? and "
                                    "trim(申请日期)>=? and trim(申请日期)<=? and 费用名称='代垫运杂费'"),
               {name, S, E});
        scalar(conn, QStringLiteral("select sum(实际金额) from cw_yzf where trim(实际金额) is not null and "
                                    "trim(最终承担用户)=? and trim(申请日期)>=? and trim(申请日期)<=? and 费用名称='代垫运杂费'"),
               {name, S, E});
        // The placeholders are filled by position and the dates come first in this statement, so
        // the bind list starts with S and E, unlike in the statements above.
        bench::bare_rows(conn, QStringLiteral("select 收款日期,属性,款项用途,票据种类,票据号,金额,收款机构名称,委托代收单位,"
                                              "收据性质,备注摘要 from sksj where trim(收款日期)>=? and trim(收款日期)<=? and "
                                              "trim(付款单位名称)=? order by 收款日期"),
                         {S, E, name});
    });
    bench::versus_bare(
        state,
        [&] {
            // Has to come first, because the date of the opening entry is where the three lists
            // below begin.
            const funds::Opening o = funds::opening_balance(conn, n);
            const funds::LedgerTerms t = funds::ledger_terms(conn, {.name = n}, end).value(n);
            // The terms do not enter the returned row count; this keeps the compiler from dropping
            // the work that produced them.
            benchmark::DoNotOptimize(t);
            return funds::ledger_sales(conn, n, o.date, end).rows.size() + funds::ledger_purchases(conn, n, o.date, end).rows.size()
                   + funds::ledger_documents(conn, n, o.date, end).rows.size();
        },
        [&] {
            // Shared by the four sums and the three lists, so each of those statements must have
            // its placeholders in the order name, first day, last day. "between" includes both
            // ends, so documents of 2022-12-31 count.
            const QVariantList p{n, QStringLiteral("2020-01-01"), QStringLiteral("2022-12-31")};
            scalar(conn, QStringLiteral("select 初始值, 日期 from cw_zj_ini where 用户名 = ?"), {n});
            for (const char *sum : {"select sum(总金额) from c_xs where 购货单位 = ? and 开单日期 between ? and ?",
                                    "select sum(金额) from sksj where 付款单位名称 = ? and 收款日期 between ? and ? and 属性 = '收款'",
                                    "select sum(金额) from sksj where 付款单位名称 = ? and 收款日期 between ? and ? and 属性 = '付款'",
                                    "select sum(金额) from cw_yzf where 最终承担用户 = ? and 申请日期 between ? and ? and "
                                    "费用名称 = '代垫运杂费'"})
                scalar(conn, QString::fromUtf8(sum), p);
            return bench::bare_rows(conn, QStringLiteral("select * from v_xs where 购货单位 = ? and 开单日期 between ? and ?"), p)
                   + bench::bare_rows(conn, QStringLiteral("select * from v_c_jh_rk where 供应商 = ? and 入库日期 between ? and ? "
                                                           "and 进货方式 <> '移库' and 进货方式 <> '加工'"),
                                      p)
                   + bench::bare_rows(conn, QStringLiteral("select 收款日期 from sksj where 付款单位名称 = ? and 收款日期 between ? and ?"),
                                      p);
        });
}

// The cash-flow rebuild over every bank.
void BM_CashFlowRebuild(benchmark::State &state)
{
    db::Connection &conn = funds_set();
    // The data filler makes ten banks, fewer than the sample size, so with just those the loop
    // runs in full and loop_s is not scaled.
    literal_loop(state, names(conn, QStringLiteral("select bank from qm_bank")), [&](const QString &bank) {
        QSqlDatabase db = conn.database();
        db.transaction();
        for (const QString &sql : {QStringLiteral("select * from sksj where trim(收款日期)>='2020-01-01' and 银行=? order by 收款单号 desc"),
                                   QStringLiteral("select * from cw_yzf where trim(申请日期)>='2020-01-01' and 银行=? order by 申请日期 desc")}) {
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(bank);
            q.exec();
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("insert into qm_xjllb (rq, zy, sk) values (?, ?, ?)"));
            // One insert per document, prepared once for each source query. The values come from
            // "select *" by position, so they depend on the column order of sksj and cw_yzf.
            while (q.next()) {
                insert.addBindValue(q.value(1));
                insert.addBindValue(q.value(2));
                insert.addBindValue(q.value(3));
                insert.exec();
            }
        }
        // Undoes the inserted rows, so the loop leaves qm_xjllb as it found it. Both queries have
        // gone out of scope by then, and no statement is still open.
        db.rollback();
    });
    bench::versus_bare(
        state,
        [&] {
            funds::rebuild_cash_flow(conn);
            return count(conn, "qm_xjllb");
        },
        [&] {
            // The two halves of the union split a signed amount into sk (in) and zk (out), with ye
            // = sk - zk. A payment of -50 in sksj gives 0, 50 and -50. In cw_yzf the sign is the
            // other way round: an expense of 80 gives 0, 80 and -80, and one of -80 counts as
            // money in. Documents dated before the bank's qcrq are left out by the join.
            return bare_write(conn,
                              {{QStringLiteral("delete from qm_xjllb"), {}},
                               {QStringLiteral("insert into qm_xjllb (rq, zy, sk, zk, ye) select 收款日期, 付款单位名称 || '/' || "
                                               "属性, case when 属性 = '收款' then 金额 else 0 end, case when 属性 = '收款' then 0 "
                                               "else -金额 end, 金额 from sksj d join qm_bank b on d.银行 = b.bank and d.收款日期 >= "
                                               "b.qcrq union all select 申请日期, 费用名称 || '/' || 简要说明, case when 金额 < 0 then "
                                               "-金额 else 0 end, case when 金额 < 0 then 0 else 金额 end, -金额 from cw_yzf d join "
                                               "qm_bank b on d.银行 = b.bank and d.申请日期 >= b.qcrq"),
                                {}}},
                              QStringLiteral("select count(*) from qm_xjllb"));
        });
}

void timing(benchmark::internal::Benchmark *b)
{
    // With manual time the reported figure is whatever is passed to SetIterationTime, so
    // versus_bare has to set it. The fixed count keeps the library from repeating these long
    // rebuilds until the timing settles.
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

// The benchmarks share the set from funds_set(), so the first one to run also fills it, before its
// own timed iterations begin.
BENCHMARK(BM_ReceiptsMonthRebuild)->Apply(timing);
BENCHMARK(BM_WorkingCapitalRebuild)->Apply(timing);
BENCHMARK(BM_PayablesRecompute)->Apply(timing);
BENCHMARK(BM_BalanceTableUnit)->Apply(timing);
BENCHMARK(BM_Ledger)->Apply(timing);
BENCHMARK(BM_CashFlowRebuild)->Apply(timing);

} // namespace
