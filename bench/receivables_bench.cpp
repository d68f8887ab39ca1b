// Receivables at 2,000 customers (and 2,000 suppliers), 100,000 fund
// documents and 1,000,000 sales lines: the summary, the sales invoicing
// status of a year and one customer's statement as their windows run them,
// next to plain set-based statements doing the same (bare), and next to the
// per-customer loop of statements the summary was first written as (loop_s),
// in the same run on the same data. The loop over 2,000 customers runs for
// minutes, so it is timed over a sample and scaled to all.
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "receivables/receivables.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace {

// The parties are customers and suppliers together, 2,000 of each. The figures reach only an
// account set whose cw_zj_ini is still empty, so changing them does not alter one that is already
// filled.
constexpr int kParties = 4000, kDocuments = 100000, kSalesLines = 1000000;
constexpr int kLoopSample = 20;

db::Connection &receivables_set()
{
    db::Connection &conn = bench::cards_account_set({.cards = 3000});
    // An empty cw_zj_ini means the fund data has not been laid down yet. The check lets the three
    // benchmarks share this function without filling a set twice, which would change the row
    // counts between them.
    if (conn.scalar(QStringLiteral("select count(*) from cw_zj_ini")).toInt() == 0)
        bench::fill_fund_reports(conn, kParties, kDocuments, kSalesLines);
    return conn;
}

// Plain statements in one transaction through the driver alone; the last
// one's first value is the result.
qsizetype bare(db::Connection &conn, const QStringList &statements)
{
    // A QSqlDatabase copy stands for the same underlying connection, so these statements run where
    // the engine's own statements run and the transaction covers the whole list.
    QSqlDatabase db = conn.database();
    db.transaction();
    qsizetype result = 0;
    for (const QString &sql : statements) {
        QSqlQuery q(db);
        q.exec(sql);
        // A statement that yields no row sets the result back to 0, so only the last one counts: a
        // delete, an insert and a closing select count(*) of 500 rows give 500. A caller that
        // wants a row count must put that select last.
        result = q.next() ? q.value(0).toLongLong() : 0;
    }
    db.commit();
    return result;
}

QVariant literal_scalar(db::Connection &conn, const QString &sql)
{
    QSqlQuery q(conn.database());
    q.exec(sql);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace

// The summary's 应收处理: the engine's statements, bare statements, and the
// literal walk (three sums and a save per customer, texts built from the name).
void BM_ReceivablesSummary(benchmark::State &state)
{
    db::Connection &conn = receivables_set();
    {
        QStringList names;
        QSqlQuery q(conn.database());
        q.exec(QStringLiteral("select 用户名称, 期初日期 from t_yhda where trim(性质)='外'"));
        QList<std::pair<QString, QString>> customers;
        // All customers are read before the clock starts, so the loop time holds only the work per
        // customer. A null 期初日期 becomes an empty text, which every date is greater than or equal
        // to, so no line is left out by date.
        while (q.next())
            customers.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
        const int sample = std::min<int>(kLoopSample, customers.size());
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < sample; ++i) {
            const auto &[n, d] = customers.at(i);
            const double s = literal_scalar(conn, QStringLiteral("select sum(总金额) as xzje from c_xs where  trim(购货单位)='") + n
                                                      + QStringLiteral("'   and trim(报表日期)>='") + d + QStringLiteral("'"))
                                 .toDouble();
            const double f = literal_scalar(conn, QStringLiteral("select sum(金额) as  yzje from cw_yzf where trim(最终承担用户)='")
                                                      + n + QStringLiteral("' and trim(费用名称)='代垫运杂费' and trim(申请日期)>='")
                                                      + d + QStringLiteral("'"))
                                 .toDouble();
            const double r = literal_scalar(conn, QStringLiteral("select sum(金额) as xzje from sksj where  trim(付款单位名称)='") + n
                                                      + QStringLiteral("' and 属性='收款' and trim(收款日期)>='") + d
                                                      + QStringLiteral("'"))
                                 .toDouble();
            // Debit is sales plus advanced freight (s + f), credit is receipts (r). The name is
            // joined on after both arg calls, so a percent sign in it cannot be taken for a
            // placeholder.
            literal_scalar(conn, QStringLiteral("update t_yhda set 本期借方=%1, 本期贷方=%2 where 用户名称='").arg(s + f).arg(r) + n
                                     + QStringLiteral("' and trim(性质)='外'"));
        }
        // Scaled from the sample to all customers: 20 customers in 0.6 s out of 2,000 give 0.6 *
        // 2000 / 20 = 60 s. With no customers the sample is 0 and the counter is set to 0 instead
        // of dividing by it.
        state.counters["loop_s"] = sample ? t.nsecsElapsed() / 1e9 * customers.size() / sample : 0;
        state.counters["loop_sample"] = sample;
    }
    // Closes each date condition of the bare update. It refers to the t_yhda row being updated, so
    // every customer is summed from its own opening date, and a null date sets no lower limit, as
    // in the loop.
    const QString since = QStringLiteral(" >= coalesce(t_yhda.期初日期, '')");
    bench::versus_bare(
        state,
        [&] {
            receivables::receivables_rebuild(conn, true);
            return qsizetype(1);
        },
        [&] {
            // The balance needs a second statement, because an update reads the old values of the
            // columns it sets in the same statement. Sales 1000, freight 50, receipts 800 and an
            // opening balance of 100 give 1050 - 800 - 100 = 150. Each coalesce keeps a customer
            // without lines from ending up with null.
            bare(conn, {QStringLiteral("update t_yhda set 本期借方 = coalesce((select sum(总金额) from c_xs where 购货单位 = "
                                       "t_yhda.用户名称 and 报表日期") + since +
                            QStringLiteral("), 0) + coalesce((select sum(金额) from cw_yzf where 最终承担用户 = t_yhda.用户名称 "
                                           "and 费用名称 = '代垫运杂费' and 申请日期") + since +
                            QStringLiteral("), 0), 本期贷方 = coalesce((select sum(金额) from sksj where 付款单位名称 = "
                                           "t_yhda.用户名称 and 属性 = '收款' and 收款日期") + since +
                            QStringLiteral("), 0) where 性质 = '外'"),
                        QStringLiteral("update t_yhda set 期末余额 = 本期借方 - 本期贷方 - coalesce(期初余额, 0) where 性质 = '外'")});
            return qsizetype(1);
        });
}

// The sales invoicing status of 2021 by note date.
void BM_SalesInvoicingYear(benchmark::State &state)
{
    db::Connection &conn = receivables_set();
    bench::versus_bare(
        state,
        [&] {
            receivables::rebuild_invoicing(conn, receivables::Side::Customer, QDate(2021, 12, 31), false);
            return qsizetype(conn.scalar(QStringLiteral("select count(*) from cw_kp_u_")).toLongLong());
        },
        [&] {
            // Rows marked 上年结转 survive the delete. The new rows are dated 2021-12-31, inside the
            // deleted range, so the next run replaces them instead of adding a second set.
            return bare(conn, {QStringLiteral("delete from cw_kp_u_ where zy <> '上年结转' and rq >= '2021-01-01' and rq < "
                                              "'2022-01-01'"),
                               QStringLiteral("insert into cw_kp_u_ (yh, zy, rq, mustkpje) select 购货单位, 购货单位, "
                                              "'2021-12-31', sum(总金额) from c_xs where 开单日期 >= '2021-01-01' and 开单日期 < "
                                              "'2022-01-01' and 购货单位 in (select 用户名称 from t_yhda where 性质 = '外') "
                                              "group by 购货单位"),
                               QStringLiteral("update cw_kp_u_ set wkpje = lastyje + mustkpje - ykpje"),
                               QStringLiteral("select count(*) from cw_kp_u_")});
        });
}

// One customer's statement (about 500 sales lines, half of them confirmed, receipts and freight).
void BM_CustomerStatement(benchmark::State &state)
{
    db::Connection &conn = receivables_set();
    const QString who = QStringLiteral("往来4");
    // Read once ahead of the measurement and handed to each rebuild, so the cost of finding the
    // start is not in the engine's time.
    const receivables::StatementStart start = receivables::statement_start(conn, receivables::Side::Customer, who);
    bench::versus_bare(
        state,
        [&] {
            receivables::rebuild_statement(conn, receivables::Side::Customer, who, start, true);
            return qsizetype(conn.scalar(QStringLiteral("select count(*) from cw_zk_s")).toLongLong());
        },
        [&] {
            // The customer's name is written out in these texts, so changing who alone would
            // compare two different customers. The delete comes first so that repeated runs do not
            // pile up rows, and the closing count takes the whole table, as the engine's side
            // does.
            return bare(conn, {QStringLiteral("delete from cw_zk_s where yh = '往来4'"),
                               QStringLiteral("insert into cw_zk_s (yh, djh, rq, zy, dfje) select '往来4', '收款', 收款日期, "
                                              "票据号, 金额 from sksj where 付款单位名称 = '往来4' and 属性 = '收款' and 收款日期 >= "
                                              "'2020-01-01'"),
                               QStringLiteral("insert into cw_zk_s (yh, djh, rq, zy, jfje) select '往来4', 销售调拨单号, 报表日期, "
                                              "'销 ' || cstr(调拨数量), 总金额 from c_xs where 购货单位 = '往来4' and 报表日期 >= "
                                              "'2020-01-01'"),
                               QStringLiteral("insert into cw_zk_s (yh, djh, rq, zy, jfje) select '往来4', 'F' || 费用登记号, "
                                              "申请日期, 费用名称, 金额 from cw_yzf where 最终承担用户 = '往来4' and 费用名称 = "
                                              "'代垫运杂费' and 申请日期 >= '2020-01-01'"),
                               QStringLiteral("select count(*) from cw_zk_s")});
        });
}

namespace {

void timing(benchmark::internal::Benchmark *b)
{
    // With manual time the library reports the seconds handed to the state, not the length of its
    // own loop. Three fixed iterations keep it from choosing a count itself by repeating these
    // long rebuilds.
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

} // namespace

BENCHMARK(BM_ReceivablesSummary)->Apply(timing);
BENCHMARK(BM_SalesInvoicingYear)->Apply(timing);
BENCHMARK(BM_CustomerStatement)->Apply(timing);
