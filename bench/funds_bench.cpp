// The funds windows' list and save at 10k and 200k receipts and payments,
// each next to the plain statements those rows need (written here, never
// copied from the engine).
#include "datagen.h"
#include "measure.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "funds/receipts.h"
#include "shell/appstate.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <memory>

namespace {

using bench::bare_rows;
using bench::versus_bare;

// About 110 documents a day: at 200k one month holds some 3,300, half of them receipts.
const QDate kFrom(2020, 3, 1), kTo(2020, 3, 31);
// This name comes up when i % 300 is 8, so i is even and each of its generated documents is a
// receipt. March 2020 covers i from 6600 to 10009, which gives this customer 12 receipts at either
// size, from i = 6608 to 9908.
const QString kCustomer = QStringLiteral("单位8");

// An account set of that many documents over 300 counterparties, 10 own units and 5 banks.
std::unique_ptr<bench::BenchAccountSet> documents(int count)
{
    auto set = std::make_unique<bench::BenchAccountSet>();
    db::Connection &conn = shell::app().mainConnection();
    db::Transaction tx(conn);
    // The recursion yields i from 0 to count - 1, and integer division puts 110 consecutive
    // documents on each day. Even i is a receipt with a positive amount, odd i a payment with a
    // negative one. For i = 6608 the day offset is 60, so the row is dated 2020-03-01, with 机构8,
    // 银行3, 单位8 and the amount 1000 + 746 = 1746.
    conn.execute(QStringLiteral(
                     "insert into sksj (收款单号, 收款日期, 经收人, 属性, 收款机构名称, 银行, 收据性质, 付款单位名称, "
                     "款项用途, 票据种类, 票据号, 金额, 备注摘要) "
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                     "select printf('S0001%09d', i), date('2020-01-01', '+' || (i / 110) || ' days'), '王五', "
                     "case when i % 2 = 0 then '收款' else '付款' end, '机构' || (i % 10), '银行' || (i % 5), "
                     "'外部收据', '单位' || (i % 300), '货款', '电汇', 'DH' || i, "
                     "case when i % 2 = 0 then 1000 + i % 977 else -(1000 + i % 977) end, '' from n"),
                 {count});
    // Of the 300 names in the documents only this one is registered, and it is the one the save
    // benchmark pays.
    conn.execute(QStringLiteral("insert into t_yhda (用户名称, 用户检索码, 性质) values (?, 'dw8', '外')"), {kCustomer});
    // The counter is stored as nine zero-padded digits, 10000 as 000010000, one past the highest
    // number generated above.
    conn.execute(QStringLiteral("insert into xh (部门, qc_sksj) values ('0001', ?)"),
                 {QStringLiteral("%1").arg(count, 9, 10, QLatin1Char('0'))});
    tx.commit();
    return set;
}

const QString kListColumns = QStringLiteral(
    "收款单号, 收款日期, 经收人, 属性, 收款机构名称, 银行, 收据性质, 付款单位名称, 款项用途, 票据种类, 票据号, 金额, "
    "承兑到期日, 备注摘要");

// A month of receipts as the list shows them after "查询": all of them
// (range(1) 0), or one customer's (1).
void BM_ReceiptList(benchmark::State &state)
{
    const auto set = documents(int(state.range(0)));
    db::Connection &conn = shell::app().mainConnection();
    // An empty name stands for all customers, and the bare statement then leaves out the name
    // condition.
    const QString who = state.range(1) ? kCustomer : QString();
    QString bare = QStringLiteral("select ") + kListColumns + QStringLiteral(" from sksj where ");
    QVariantList params;
    // Placeholders are filled by position, so the name's condition and its value both have to go
    // in ahead of the dates.
    if (!who.isEmpty()) {
        bare += QStringLiteral("付款单位名称 = ? and ");
        params << who;
    }
    // ISO dates sort as text in calendar order, and between includes both the first and the last
    // day of the month.
    bare += QStringLiteral("收款日期 between ? and ? and 属性 = '收款' order by 收款机构名称, 收款单号");
    params << kFrom.toString(Qt::ISODate) << kTo.toString(Qt::ISODate);
    versus_bare(
        state,
        [&] {
            return qsizetype(funds::receipt_payment_list(conn, {kFrom, kTo, who, QStringLiteral("收款")}).rows.size());
        },
        [&] { return bare_rows(conn, bare, params); });
}

// The entry carries the same values as the bare insert in BM_ReceiptSave; change both together, or
// the two sides no longer write comparable rows.
funds::ReceiptEntry payment()
{
    funds::ReceiptEntry e;
    e.counterparty = e.picked = kCustomer;
    e.kind = QStringLiteral("付款");
    e.billKind = QStringLiteral("电汇");
    // Entered without a sign, while the bare insert writes -1500, since payments are negative in
    // sksj.
    e.amount = QStringLiteral("1500");
    e.purpose = QStringLiteral("货款");
    e.date = QStringLiteral("2022-03-05");
    e.handler = QStringLiteral("王五");
    e.organisation = QStringLiteral("机构1");
    e.bank = QStringLiteral("银行1");
    e.receiptNature = QStringLiteral("外部收据");
    return e;
}

// One payment saved as the window saves it, next to the same writes bare:
// the counterparty check, the counter, the document and the audit row in one
// transaction.
void BM_ReceiptSave(benchmark::State &state)
{
    const auto set = documents(int(state.range(0)));
    db::Connection &conn = shell::app().mainConnection();
    QSqlDatabase db = conn.database();
    const funds::ReceiptEntry e = payment();
    qint64 next = 10000000;
    versus_bare(
        state,
        [&] {
            const db::Outcome r = funds::save_receipt_payment(conn, e);
            // SkipWithError marks the run as failed but does not leave the lambda, so the count is
            // still returned.
            if (!r.ok())
                state.SkipWithError(r.dbWords.toStdString().c_str());
            return qsizetype(1);
        },
        [&] {
            // Prepares the statement afresh on each call and returns the first column of the first
            // row, or an invalid QVariant when there is no row, as after an insert or update.
            const auto run = [&](const QString &sql, const QVariantList &params) {
                QSqlQuery q(db);
                q.prepare(sql);
                for (int i = 0; i < params.size(); ++i)
                    q.bindValue(i, params.at(i));
                q.exec();
                return q.next() ? q.value(0) : QVariant();
            };
            // The first number is S0002010000000; its prefix keeps it apart from the generated
            // S0001 documents, and its last nine digits go into the counter below.
            const QString number = QStringLiteral("S0002%1").arg(next++, 9, 10, QLatin1Char('0'));
            db.transaction();
            run(QStringLiteral("select count(*) from t_yhda where 用户名称 = ?"), {kCustomer});
            // The value read is dropped, as the number comes from next; the query runs only so
            // that its cost is counted.
            run(QStringLiteral("select qc_sksj from xh where 部门 = '0001'"), {});
            run(QStringLiteral("update xh set qc_sksj = ? where 部门 = '0001'"), {number.right(9)});
            run(QStringLiteral("insert into sksj (收款单号, 收款日期, 经收人, 属性, 收款机构名称, 银行, 收据性质, "
                               "付款单位名称, 款项用途, 票据种类, 票据号, 金额, 备注摘要) "
                               "values (?, '2022-03-05', '王五', '付款', '机构1', '银行1', '外部收据', ?, '货款', "
                               "'电汇', '', -1500, '')"),
                {number, kCustomer});
            run(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('002', ?, '收付款录入', ?, 0)"),
                {QDateTime::currentDateTime().toString(Qt::ISODate), number});
            db.commit();
            return qsizetype(1);
        });
}

void timing(benchmark::internal::Benchmark *b)
{
    // With manual time the benchmark library counts only what is reported through
    // SetIterationTime, and it repeats until that adds up to half a second.
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5);
}

// The product gives four runs, each size once for all customers and once for the single one.
BENCHMARK(BM_ReceiptList)->ArgsProduct({{10000, 200000}, {0, 1}})->Apply(timing);
BENCHMARK(BM_ReceiptSave)->Arg(10000)->Arg(200000)->Apply(timing);

} // namespace
