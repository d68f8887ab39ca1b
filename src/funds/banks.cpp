/*
 * Derives account balances, a detail per account and a cash flow from the receipts in sksj and the
 * expenses in cw_yzf. bank_documents gives all three the same rule for which documents belong to
 * an account. The rebuild functions refill qm_bank_mx and qm_xjllb, and the reading functions show
 * what the last rebuild stored, so a rebuild has to come first for current figures. Only the
 * running balance of the cash flow is worked out while reading.
 */
#include "funds/banks.h"

#include "funds/writesupport.h"

#include "db/connection.h"

namespace funds {

namespace {

using common::Money;

// The line of a receipt or payment and of an expense, as the detail and the
// cash flow describe them; texts joined without letting an empty column
// empty the whole line.
QString c(const char *column)
{
    // The name is spliced into the SQL as it stands, so pass fixed column names only, and the
    // query must give its document table the alias d.
    return QStringLiteral("coalesce(d.") + QString::fromUtf8(column) + QStringLiteral(", '')");
}

// The lines of the detail and the cash flow take their ids (a day's order) in
// the order of the documents: receipts before expenses, each by account and
// entry, whatever plan the server takes for the joins.
const QString kReceiptLines = QStringLiteral("0 as part, b.ID as account, d.ID as entry");
// Second half of a union, which takes its column names from the first half: these three must keep
// the positions of kReceiptLines.
const QString kExpenseLines = QStringLiteral("1, b.ID, d.ID");
// The date leads, so part 0 comes before part 1 only within one date; an expense of an earlier day
// still precedes a later receipt.
const QString kLineOrder = QStringLiteral("order by rq, part, account, entry");

} // namespace

// Builds the condition that ties a document to its account; bank and doc are the table names or
// aliases used in the caller's query. The opening day itself counts: with qcrq 2024-03-01 a
// document of that date is in and one of 2024-02-29 is out. The coalesce keeps the comparison from
// becoming null for an account without an opening date, which would drop all its documents.
QString bank_documents(BankDocs docs, const QString &bank, const QString &doc)
{
    const QString date = docs == BankDocs::Receipts ? QStringLiteral("收款日期") : QStringLiteral("申请日期");
    return doc + QStringLiteral(".银行 = trim(") + bank + QStringLiteral(".bank) and ") + doc + QLatin1Char('.') + date
           + QStringLiteral(" >= coalesce(trim(") + bank + QStringLiteral(".qcrq), '')");
}

void update_bank_balances(db::Connection &conn)
{
    // A sum over no rows is null, hence the outer coalesce to 0. Expenses are stored negated, so
    // the balance is a plain addition.
    conn.execute(QStringLiteral("update qm_bank set sfy = coalesce((select sum(d.金额) from sksj d where ")
                 + bank_documents(BankDocs::Receipts, QStringLiteral("qm_bank"), QStringLiteral("d"))
                 + QStringLiteral("), 0), fyy = 0 - coalesce((select sum(d.金额) from cw_yzf d where ")
                 + bank_documents(BankDocs::Expenses, QStringLiteral("qm_bank"), QStringLiteral("d"))
                 + QStringLiteral("), 0)"));
    // Needs a statement of its own: within one update the right-hand side would still see the old
    // sfy and fyy. With qc 1000, receipts 300 and expenses 120, sfy is 300, fyy -120 and yk 1180.
    conn.execute(QStringLiteral("update qm_bank set yk = coalesce(qc, 0) + sfy + fyy"));
}

db::Outcome recompute_bank_balances(db::Connection &conn)
{
    return run_rebuild(conn, {}, [&] {
        update_bank_balances(conn);
        return db::Outcome::done();
    });
}

db::QueryRows bank_list(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select bh as 编号,bank as 开户银行,zh as 帐号,qcrq as 期初日期,qc as 期初,"
                                               "sfy as 收付汇总,fyy as 费用汇总,yk as 余款,bm as 部门 from qm_bank "
                                               "order by bh, ID"));
}

db::Outcome rebuild_bank_detail(db::Connection &conn, const QString &bankText)
{
    const QString bank = bankText.trimmed();
    return run_rebuild(conn, {QStringLiteral("qm_bank_mx")}, [&] {
        // The old lines go first, so repeating the rebuild does not double them.
        conn.execute(QStringLiteral("delete from qm_bank_mx where bank=?"), {bank});
        // Receipts keep their sign and expenses are negated. The outer select leaves out part,
        // account and entry, which serve the ordering only. The name is bound twice, once for each
        // half of the union.
        conn.execute(
            QStringLiteral("insert into qm_bank_mx (bank, zh, rq, zy, je, bm) select bank, zh, rq, zy, je, bm from ("
                           "select b.bank as bank, trim(b.zh) as zh, d.收款日期 as rq, '客户：' || ")
                + c("付款单位名称") + QStringLiteral(" || '/' || ") + c("属性") + QStringLiteral(" || '/' || ")
                + c("款项用途") + QStringLiteral(" || '/' || ") + c("票据号") + QStringLiteral(" || '/' || ")
                + c("收款机构名称")
                + QStringLiteral(" as zy, coalesce(d.金额, 0) as je, d.收款机构名称 as bm, ") + kReceiptLines
                + QStringLiteral(" from qm_bank b join sksj d on ")
                + bank_documents(BankDocs::Receipts, QStringLiteral("b"), QStringLiteral("d"))
                + QStringLiteral(" where b.bank = ? "
                                 "union all select b.bank, trim(b.zh), d.申请日期, ")
                + c("费用名称") + QStringLiteral(" || '/' || ") + c("简要说明")
                + QStringLiteral(", 0 - coalesce(d.金额, 0), d.费用承担机构, ") + kExpenseLines
                + QStringLiteral(" from qm_bank b join cw_yzf d on ")
                + bank_documents(BankDocs::Expenses, QStringLiteral("b"), QStringLiteral("d"))
                + QStringLiteral(" where b.bank = ?) lines ") + kLineOrder,
            {bank, bank});
        return db::Outcome::done();
    });
}

db::QueryRows bank_detail(db::Connection &conn, const QString &bank)
{
    // Lines of one date follow their id, which is the order the rebuild inserted them in.
    return db::query_rows(conn,
                          QStringLiteral("select bank as 开户银行,zh as 帐号,rq as 日期,zy as 摘要,je as 款项,bm as 部门 "
                                         "from qm_bank_mx where bank=? order by rq, id"),
                          {bank.trimmed()});
}

Money banks_opening_total(db::Connection &conn)
{
    Money total;
    // Each figure is rounded to Money before it is added, so errors of the doubles do not pile up;
    // a null qc counts as 0.
    for (const QVariantList &row : db::query_rows(conn, QStringLiteral("select qc from qm_bank")).rows)
        total += Money::fromDouble(row.value(0).toDouble(), common::Rounding::HalfEven);
    return total;
}

db::Outcome rebuild_cash_flow(db::Connection &conn)
{
    // Covers every account at once, so the whole table is emptied. A receipt marked 收款 goes to sk;
    // any other goes to zk with its sign turned, so -50 becomes 50 paid out. An expense of 80 goes
    // to zk and one of -80 to sk as 80. In each case sk - zk equals the signed amount the account
    // detail would show.
    return run_rebuild(conn, {QStringLiteral("qm_xjllb")}, [&] {
        conn.execute(QStringLiteral("delete from qm_xjllb"));
        conn.execute(
            QStringLiteral("insert into qm_xjllb (rq, zy, sk, zk, ye) "
                           "select rq, zy, sk, zk, sk - zk from ("
                           "select d.收款日期 as rq, '客户名:' || ")
                + c("付款单位名称") + QStringLiteral(" || '/' || ") + c("属性") + QStringLiteral(" || '/用途:' || ")
                + c("款项用途") + QStringLiteral(" || '/票据号:' || ") + c("票据号") + QStringLiteral(" || '/' || ")
                + c("收款机构名称")
                + QStringLiteral(" as zy, case when d.属性 = '收款' then coalesce(d.金额, 0) else 0 end as sk, "
                                 "case when d.属性 = '收款' then 0 else 0 - coalesce(d.金额, 0) end as zk, ")
                + kReceiptLines + QStringLiteral(" from qm_bank b join sksj d on ")
                + bank_documents(BankDocs::Receipts, QStringLiteral("b"), QStringLiteral("d"))
                + QStringLiteral(" union all select d.申请日期, ") + c("费用名称") + QStringLiteral(" || '/' || ")
                + c("简要说明")
                + QStringLiteral(", case when d.金额 < 0 then 0 - d.金额 else 0 end, "
                                 "case when d.金额 < 0 then 0 else coalesce(d.金额, 0) end, ")
                + kExpenseLines + QStringLiteral(" from qm_bank b join cw_yzf d on ")
                + bank_documents(BankDocs::Expenses, QStringLiteral("b"), QStringLiteral("d"))
                + QStringLiteral(") lines ") + kLineOrder);
        return db::Outcome::done();
    });
}

CashFlow cash_flow(db::Connection &conn, Money opening)
{
    CashFlow f;
    f.rows = db::query_rows(conn, QStringLiteral("select rq as 日期,zy as 摘要,sk as 收款,zk as 付款,ye as 余额 "
                                                 "from qm_xjllb order by rq, id"));
    f.balance = opening;
    // Found by the aliases of the select above, so renaming one there means renaming it here.
    const qsizetype in = f.rows.columns.indexOf(QStringLiteral("收款")), out = f.rows.columns.indexOf(QStringLiteral("付款")),
                    balance = f.rows.columns.indexOf(QStringLiteral("余额"));
    for (QVariantList &row : f.rows.rows) {
        const Money i = Money::fromDouble(row.value(in).toDouble(), common::Rounding::HalfEven);
        const Money o = Money::fromDouble(row.value(out).toDouble(), common::Rounding::HalfEven);
        f.in += i;
        f.out += o;
        f.balance += i - o;
        // Replaces the stored ye, which is only the line's own sk - zk, in the returned rows and
        // not in the table. With an opening of 1000, a line of 300 in and one of 120 out show 1300
        // and 1180.
        row[balance] = f.balance.toDouble();
    }
    return f;
}

} // namespace funds
