/*
 * Fills the stored report tables of the funds department and reads them back. The rebuild
 * functions hand their work to run_rebuild: they delete the rows of the period, or of the whole
 * table, and insert fresh sums from the documents. The matching query functions only read what was
 * last stored, so a rebuild has to come first for current figures. The balance updates write into
 * columns of t_yhda instead, and the working capital builds on them. Month periods are half-open,
 * from the first bound up to but not including the second.
 */
#include "funds/fundreports.h"

#include "funds/banks.h"
#include "funds/writesupport.h"
#include "purchasing/lineorder.h"

#include "common/dates.h"
#include "common/money.h"
#include "db/connection.h"
#include "db/like.h"

namespace funds {

namespace {

using common::Money;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Rounds to two decimals with halves going away from zero: 0.125 becomes 0.13 and -0.125 becomes
// -0.13. A null sum, which is what SQL gives when no row matched, becomes 0.
double cents(const QVariant &sum)
{
    return Money::fromDouble(sum.toDouble()).rounded(2, common::Rounding::HalfAwayFromZero).toDouble();
}

// Makes a condition for a subquery inside an update of t_yhda, tied to the row being updated.
// Dates are compared as text, and any text is >= '', so a counterparty without an opening date
// takes in its dated documents from the beginning; without the coalesce the comparison would be
// null and drop them. A document dated on the opening day itself counts.
QString since_opening(const char *dateColumn)
{
    return QString::fromUtf8(dateColumn) + QStringLiteral(" >= coalesce(t_yhda.期初日期, '')");
}

} // namespace

// Deleting the month before inserting makes the rebuild repeatable: a second run replaces the rows
// instead of doubling them. With month false the documents are not read at all and only the
// balance column is renewed.
db::Outcome rebuild_receipts_summary(db::Connection &conn, const QDate &picked, bool month)
{
    return run_rebuild(conn, {QStringLiteral("qm_sfk")}, [&] {
        if (month) {
            const MonthRange m = month_range(picked.year(), picked.month());
            conn.execute(QStringLiteral("delete from qm_sfk where rq >= ? and rq < ?"), {m.from, m.to});
            const QString pickedText = common::iso_date(picked);
            // Column name and sum are spliced into the statement because a placeholder can stand
            // only for a value; they come from the two literal calls below. The bound values
            // follow the order of the question marks: row date, period start, period end, kind. A
            // group whose amounts are all null is left out by the having clause.
            const auto add = [&](const char *amountColumn, const char *sum, const char *kind) {
                conn.execute(QStringLiteral("insert into qm_sfk (yh, rq, ") + QString::fromUtf8(amountColumn)
                                 + QStringLiteral(") select s.付款单位名称, ?, ") + QString::fromUtf8(sum)
                                 + QStringLiteral(" from sksj s where s.收款日期 >= ? and s.收款日期 < ? and s.属性 = ? "
                                                  "and s.付款单位名称 in (select 用户名称 from t_yhda where 性质 <> '内') "
                                                  "group by s.付款单位名称 having sum(s.金额) is not null"),
                             {pickedText, m.from, m.to, u(kind)});
            };
            add("jf", "sum(s.金额)", "收款");
            // The sign is turned, so a 付款 sum of -500 is stored as df 500. The update below then
            // gives that row a ye of 0 - 500 = -500.
            add("df", "0 - sum(s.金额)", "付款");
        }
        // A row inserted above fills only jf or df, so the coalesce is needed to keep the
        // difference from being null. There is no where clause: rows of other months are
        // recomputed as well.
        conn.execute(QStringLiteral("update qm_sfk set ye = coalesce(jf, 0) - coalesce(df, 0)"));
        return db::Outcome::done();
    });
}

// Each branch starts the where clause with a condition of its own, so the counterparty filter can
// be added with a plain "and". Parameters are appended in step with the text, which keeps them in
// placeholder order.
db::QueryRows receipts_summary(db::Connection &conn, const QDate &picked, bool month, const QString &counterparty)
{
    QString sql = QStringLiteral("select yh as 用户名称,rq as 日期,zy as 摘要,jf as （收款）,df as （付款）,ye as 余额 "
                                 "from qm_sfk where ");
    QVariantList params;
    if (month) {
        const MonthRange m = month_range(picked.year(), picked.month());
        sql += QStringLiteral("rq >= ? and rq < ?");
        params << m.from << m.to;
    } else {
        sql += QStringLiteral("rq is not null");
    }
    if (!counterparty.isEmpty()) {
        sql += QStringLiteral(" and yh = ?");
        params << counterparty.trimmed();
    }
    return db::query_rows(conn, sql + QStringLiteral(" order by yh, rq, id"), params);
}

// Both end dates are included here, unlike in the month reports. The two filters are switched
// differently: the kind is skipped when empty, while the counterparty depends on its flag, so a
// set flag with an empty name looks for an empty name.
db::QueryRows receipts_documents(db::Connection &conn, const DocumentQuery &q)
{
    QString sql = QStringLiteral("select 付款单位名称,收款日期,属性,金额,票据种类,票据号,经收人,备注摘要,银行 from sksj "
                                 "where 收款日期 >= ? and 收款日期 <= ?");
    QVariantList params{common::iso_date(q.from), common::iso_date(q.to)};
    if (q.byCounterparty) {
        sql += QStringLiteral(" and 付款单位名称 = ?");
        params << q.counterparty.trimmed();
    }
    if (!q.kind.isEmpty()) {
        sql += QStringLiteral(" and 属性 = ?");
        params << q.kind.trimmed();
    }
    return db::query_rows(conn, sql + QStringLiteral(" order by 付款单位名称, 属性, 收款日期, 收款单号"), params);
}

// The escape clause must directly follow the like it belongs to. A row whose 性质 or 用户检索码 is null
// is not offered, since a comparison with null is not true.
QStringList summary_counterparties(db::Connection &conn, const QString &typed)
{
    QStringList names;
    const db::QueryRows rows = db::query_rows(
        conn,
        QStringLiteral("select distinct 用户名称 from t_yhda where 用户检索码 like ?") + QLatin1String(db::kLikeEscape)
            + QStringLiteral(" and 性质 <> '内' order by 用户名称"),
        {db::like_containing(typed.trimmed())});
    for (const QVariantList &row : rows.rows)
        names << row.value(0).toString().trimmed();
    return names;
}

// Two statements in a fixed order: the first stores debit and credit, the second reads them from
// the table to get the closing balance. The coalesce around each sum turns "no documents" into 0;
// a null there would make the closing balance null. Only a lower date limit applies, so documents
// dated ahead count too.
void update_customer_balances(db::Connection &conn, bool byReportDate)
{
    conn.execute(QStringLiteral("update t_yhda set 本期借方 = coalesce((select sum(x.总金额) from c_xs x where "
                                "x.购货单位 = t_yhda.用户名称 and ")
                 + since_opening(byReportDate ? "x.报表日期" : "x.开单日期")
                 + QStringLiteral("), 0) + coalesce((select sum(y.金额) from cw_yzf y where y.最终承担用户 = t_yhda.用户名称 "
                                  "and y.费用名称 = '代垫运杂费' and ")
                 + since_opening("y.申请日期")
                 + QStringLiteral("), 0), 本期贷方 = coalesce((select sum(s.金额) from sksj s where "
                                  "s.付款单位名称 = t_yhda.用户名称 and s.属性 = '收款' and ")
                 + since_opening("s.收款日期") + QStringLiteral("), 0) where 性质 = '外'"));
    // The opening balance is subtracted, so a customer who owes money at the start has a negative
    // one. With debit 1000, credit 600 and opening -100 the result is 1000 - 600 + 100 = 500 owed.
    conn.execute(QStringLiteral("update t_yhda set 期末余额 = 本期借方 - 本期贷方 - coalesce(期初余额, 0) where 性质 = '外'"));
}

// Works like the customers' update with the sides exchanged: purchases are the credit, and
// payments, whose sum is negated, the debit. A purchase with a null 进货方式 is left out, because <>
// is not true for null.
void update_supplier_balances(db::Connection &conn, bool byReceiptDate)
{
    conn.execute(QStringLiteral("update t_yhda set 本期贷方 = coalesce((select sum(p.入库金额) from c_jh p where "
                                "p.供应商 = t_yhda.用户名称 and ")
                 + since_opening(byReceiptDate ? "p.入库日期" : "p.输入日期")
                 + QStringLiteral(" and p.进货方式 <> '移库' and p.进货方式 <> '开平'), 0), 本期借方 = 0 - coalesce(("
                                  "select sum(s.金额) from sksj s where s.付款单位名称 = t_yhda.用户名称 and s.属性 = '付款' and ")
                 + since_opening("s.收款日期") + QStringLiteral("), 0) where 性质 = '上'"));
    // Here the opening balance is added: opening 200, purchases 500 and a payment sum of -300,
    // stored as 300, leave 200 + 500 - 300 = 400 owed to the supplier.
    conn.execute(QStringLiteral("update t_yhda set 期末余额 = coalesce(期初余额, 0) + 本期贷方 - 本期借方 where 性质 = '上'"));
}

// The table list is empty because no report table is refilled; only columns of t_yhda are updated.
db::Outcome recompute_payables(db::Connection &conn, bool byReceiptDate)
{
    return run_rebuild(conn, {}, [&] {
        update_supplier_balances(conn, byReceiptDate);
        return db::Outcome::done();
    });
}

// Reads the stored columns as they stand; recompute_payables is what brings them up to date.
db::QueryRows payables_list(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select 用户编码,用户名称,期初日期,期初余额,本期借方,本期贷方,期末余额 "
                                               "from t_yhda where 性质 = '上' order by 用户编码, ID"));
}

// The order matters: the bank and customer updates each run before the sum that reads their
// result, otherwise the line would show the previous figures. The old lines are deleted only after
// the three sums have been taken.
db::Outcome rebuild_working_capital(db::Connection &conn)
{
    return run_rebuild(conn, {QStringLiteral("qm_ldcx")}, [&] {
        const QVariant stock = conn.scalar(QStringLiteral("select sum(估计进价 * 当前库存) from c_jh where 标记 = 0"));
        update_bank_balances(conn);
        const QVariant banks = conn.scalar(QStringLiteral("select sum(yk) from qm_bank"));
        update_customer_balances(conn);
        const QVariant receivable = conn.scalar(QStringLiteral("select sum(期末余额) from t_yhda where 性质 = '外'"));
        conn.execute(QStringLiteral("delete from qm_ldcx"));
        const std::pair<const char *, QVariant> lines[] = {
            {kCapitalStock, stock}, {kCapitalBank, banks}, {kCapitalReceivable, receivable}};
        // Inserted one at a time in display order, since working_capital sorts by id. cents turns
        // a missing sum into 0, so an empty stock still gets its line.
        for (const auto &[item, amount] : lines)
            execute_one_row(conn, QStringLiteral("insert into qm_ldcx (项目, 余额) values (?, ?)"), {u(item), cents(amount)});
        return db::Outcome::done();
    });
}

db::QueryRows working_capital(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select 项目, 余额 from qm_ldcx order by id"));
}

// The rows carry the picked day, not the first of the month. A rebuild on the 5th and another on
// the 20th still replace each other, because the delete covers the whole month. Expenses without
// an organisation form one group of their own.
db::Outcome rebuild_expense_month(db::Connection &conn, const QDate &picked)
{
    const MonthRange m = month_range(picked.year(), picked.month());
    return run_rebuild(conn, {QStringLiteral("qm_month_fy")}, [&] {
        conn.execute(QStringLiteral("delete from qm_month_fy where rq >= ? and rq < ?"), {m.from, m.to});
        conn.execute(QStringLiteral("insert into qm_month_fy (sqjg, rq, fymc, je, sjje) "
                                    "select 申请机构名称, ?, 费用名称, coalesce(sum(金额), 0), coalesce(sum(实际金额), 0) "
                                    "from cw_yzf where 申请日期 >= ? and 申请日期 < ? and 费用名称 is not null "
                                    "group by 申请机构名称, 费用名称"),
                     {common::iso_date(picked), m.from, m.to});
        return db::Outcome::done();
    });
}

// Unlike the monthly report this keeps one row per expense with its own date. Each part of the 摘要
// text is wrapped in coalesce, since joining a null would make the whole text null: without a
// bank, clerk A and bearer B give "/A/B".
db::Outcome rebuild_expense_detail(db::Connection &conn, const QDate &picked)
{
    const MonthRange m = month_range(picked.year(), picked.month());
    return run_rebuild(conn, {QStringLiteral("qm_mx_fy")}, [&] {
        conn.execute(QStringLiteral("delete from qm_mx_fy where rq >= ? and rq < ?"), {m.from, m.to});
        conn.execute(QStringLiteral("insert into qm_mx_fy (sqjg, rq, zy, fymc, je, sjje) "
                                    "select 申请机构名称, 申请日期, coalesce(银行, '') || '/' || coalesce(记帐人员, '') || '/' "
                                    "|| coalesce(最终承担用户, ''), 费用名称, coalesce(金额, 0), coalesce(实际金额, 0) "
                                    "from cw_yzf where 申请日期 >= ? and 申请日期 < ? and 费用名称 is not null "
                                    // A day's expenses take their ids in the order they were entered.
                                    "order by 申请日期, ID"),
                     {m.from, m.to});
        return db::Outcome::done();
    });
}

// With month false the range is the whole year of the picked date, which shows the rows of each
// month rebuilt so far in that year.
db::QueryRows expense_report(db::Connection &conn, const QDate &picked, bool month)
{
    const MonthRange r = month ? month_range(picked.year(), picked.month()) : year_range(picked.year());
    // An expense without an organisation first on both databases, as a file sorts.
    return db::query_rows(conn,
                          QStringLiteral("select sqjg as 机构,rq as 日期,fymc as 费用名称,je as 金额 from qm_month_fy "
                                         "where rq >= ? and rq < ? order by rq, sqjg nulls first, fymc, id"),
                          {r.from, r.to});
}

// The expense name must match exactly after trimming; there is no setting here that lists the
// names together.
db::QueryRows expense_detail(db::Connection &conn, const QDate &picked, const QString &expenseName)
{
    const MonthRange m = month_range(picked.year(), picked.month());
    return db::query_rows(conn,
                          QStringLiteral("select sqjg as 机构,rq as 日期,zy as 摘要,fymc as 费用名称,je as 金额 from qm_mx_fy "
                                         "where fymc = ? and rq >= ? and rq < ? order by rq, sqjg nulls first, fymc, id"),
                          {expenseName.trimmed(), m.from, m.to});
}

// Returns only the select and its order; running it is left to the caller. A line counts as
// received once it has a 入库日期.
db::ListQuery received_purchases()
{
    return {.select = QStringLiteral("select * from c_jh where 入库日期 is not null"),
            .order = db::ascending({QStringLiteral("进货号")})};
}

// Needs the connection to learn the table's columns, which are named one by one instead of with a
// star. The order is shared with the purchasing code, so sales lines sort alike in both places.
db::ListQuery confirmed_sales(db::Connection &conn)
{
    return {.select = QStringLiteral("select ") + db::shown_columns(conn, QStringLiteral("c_xs"))
                      + QStringLiteral(" from c_xs where 报表日期 is not null"),
            .order = purchasing::sales_line_order()};
}

// Joins name and code with a dot, so name "A" with code "01" gives "A.01". A name may contain a
// dot itself, so code that splits the text should look for the last one.
QStringList class_lookup(db::Connection &conn, const QString &typed)
{
    QStringList items;
    const db::QueryRows rows = db::query_rows(
        conn,
        QStringLiteral("select 名称, 编码 from pc_yhda where 属性 = 0 and jc like ?") + QLatin1String(db::kLikeEscape)
            + QStringLiteral(" order by 编码"),
        {db::like_containing(typed.trimmed())});
    for (const QVariantList &row : rows.rows)
        items << row.value(0).toString().trimmed() + QLatin1Char('.') + row.value(1).toString().trimmed();
    return items;
}

} // namespace funds
