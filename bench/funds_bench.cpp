#include "datagen.h"

#include "db/connection.h"
#include "db/like.h"
#include "db/transaction.h"
#include "funds/receipts.h"
#include "shell/appstate.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

namespace {

constexpr int kDocuments = 200000;
// About 110 documents a day: one month is some 3,300, half of them receipts.
const QDate kFrom(2022, 3, 1), kTo(2022, 3, 31);
const QString kCustomer = QStringLiteral("单位7");

// Receipts and payments of five years with 300 counterparties, 10 own units and 5 banks.
void fill_receipts(int count)
{
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    conn.execute(QStringLiteral(
                     "insert into sksj (收款单号, 收款日期, 经收人, 属性, 收款机构名称, 银行, 收据性质, 付款单位名称, "
                     "款项用途, 票据种类, 票据号, 金额, 备注摘要) "
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                     "select printf('S0001%09d', i), date('2020-01-01', '+' || (i / 110) || ' days'), '王五', "
                     "case when i % 2 = 0 then '收款' else '付款' end, '机构' || (i % 10), '银行' || (i % 5), "
                     "'外部收据', '单位' || (i % 300), '货款', '电汇', 'DH' || i, "
                     "case when i % 2 = 0 then 1000 + i % 977 else -(1000 + i % 977) end, '' from n"),
                 {count});
    tx.commit();
}

funds::ReceiptFilter monthFilter(const QString &who)
{
    return {kFrom, kTo, who, QStringLiteral("收款")};
}

// The list as the window runs it: a month of receipts, or one customer's.
void BM_ReceiptList(benchmark::State &state)
{
    bench::BenchAccountSet set;
    fill_receipts(kDocuments);
    db::Connection &conn = shell::app().mainConnection();
    const QString who = state.range(0) ? kCustomer : QString();
    for (auto _ : state)
        benchmark::DoNotOptimize(funds::receipt_payment_list(conn, monthFilter(who)).rows.size());
}
BENCHMARK(BM_ReceiptList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// The same statement and rows read bare, forward only, every column.
void BM_ReceiptListBare(benchmark::State &state)
{
    bench::BenchAccountSet set;
    fill_receipts(kDocuments);
    QSqlDatabase db = shell::app().mainConnection().database();
    const bool one = state.range(0) != 0;
    const QString sql = QStringLiteral("select * from v_sksj where 收款日期>=? and 收款日期<=?")
                        + (one ? QStringLiteral(" and 付款单位名称=?") : QString())
                        + QStringLiteral(" and 属性 like ?") + QLatin1String(db::kLikeEscape)
                        + QStringLiteral(" order by 收款机构名称, 收款单号");
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        q.addBindValue(kFrom.toString(Qt::ISODate));
        q.addBindValue(kTo.toString(Qt::ISODate));
        if (one)
            q.addBindValue(kCustomer);
        q.addBindValue(db::like_prefix(QStringLiteral("收款")));
        q.exec();
        const int columns = q.record().count();
        qsizetype n = 0;
        while (q.next())
            for (int c = 0; c < columns; ++c, ++n)
                benchmark::DoNotOptimize(q.value(c));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReceiptListBare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

funds::ReceiptEntry payment()
{
    funds::ReceiptEntry e;
    e.counterparty = e.picked = kCustomer;
    e.kind = QStringLiteral("付款");
    e.billKind = QStringLiteral("电汇");
    e.amount = QStringLiteral("1500");
    e.purpose = QStringLiteral("货款");
    e.date = QStringLiteral("2022-03-05");
    e.handler = QStringLiteral("王五");
    e.organisation = QStringLiteral("机构1");
    e.bank = QStringLiteral("银行1");
    e.receiptNature = QStringLiteral("外部收据");
    return e;
}

// One document saved as the window saves it: checks, counter, row and audit record in one transaction.
void BM_ReceiptSave(benchmark::State &state)
{
    bench::BenchAccountSet set;
    fill_receipts(kDocuments);
    db::Connection &conn = shell::app().mainConnection();
    conn.execute(QStringLiteral("insert into t_yhda (用户名称, 用户检索码, 性质) values (?, 'dw7', '外')"), {kCustomer});
    conn.execute(QStringLiteral("insert into xh (部门, qc_sksj) values ('0001', ?)"),
                 {QStringLiteral("%1").arg(kDocuments, 9, 10, QLatin1Char('0'))});
    const funds::ReceiptEntry e = payment();
    for (auto _ : state) {
        const db::Outcome r = funds::save_receipt_payment(conn, e);
        if (!r.ok())
            state.SkipWithError(r.dbWords.toStdString().c_str());
    }
}
BENCHMARK(BM_ReceiptSave)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly();

// The same three statements bare: the counter, the document and the audit row, in one transaction.
void BM_ReceiptSaveBare(benchmark::State &state)
{
    bench::BenchAccountSet set;
    fill_receipts(kDocuments);
    QSqlDatabase db = shell::app().mainConnection().database();
    QSqlQuery(QStringLiteral("insert into xh (部门, qc_sksj) values ('0001', '%1')").arg(kDocuments, 9, 10, QLatin1Char('0')),
              db);
    qint64 next = kDocuments;
    for (auto _ : state) {
        db.transaction();
        QSqlQuery counter(db);
        counter.prepare(QStringLiteral("update xh set qc_sksj=? where 部门='0001'"));
        counter.addBindValue(QStringLiteral("%1").arg(next + 1, 9, 10, QLatin1Char('0')));
        counter.exec();
        QSqlQuery row(db);
        row.prepare(QStringLiteral("insert into sksj (收款单号, 收款日期, 经收人, 属性, 收款机构名称, 银行, 收据性质, "
                                   "付款单位名称, 款项用途, 票据种类, 票据号, 金额, 承兑到期日, 备注摘要) "
                                   "values (?, '2022-03-05', '王五', '付款', '机构1', '银行1', '外部收据', ?, '货款', "
                                   "'电汇', '', -1500, null, '')"));
        row.addBindValue(QStringLiteral("S0001%1").arg(next++, 9, 10, QLatin1Char('0')));
        row.addBindValue(kCustomer);
        row.exec();
        QSqlQuery audit(db);
        audit.prepare(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', ?, '收付款录入', ?, 0)"));
        audit.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        audit.addBindValue(QStringLiteral("张三/S0001"));
        audit.exec();
        db.commit();
    }
}
BENCHMARK(BM_ReceiptSaveBare)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly();

} // namespace
