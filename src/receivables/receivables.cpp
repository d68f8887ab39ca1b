/*
 * Fills and reads the stored balances, statements and invoicing tables for one side, customers or
 * suppliers. Small helpers turn the side into table names, column names and SQL text expressions,
 * so both sides go through the same functions. A rebuild deletes the old rows, inserts new ones
 * from the documents and, for invoicing, recomputes wkpje last, all inside the callback handed to
 * funds::run_rebuild. The list functions only read what was stored, so a rebuild has to come
 * before its list can show new documents, and carry_forward takes its figures from the rows
 * already in the status table.
 */
#include "receivables/receivables.h"

#include "funds/fundreports.h"
#include "funds/writesupport.h"

#include "common/dates.h"
#include "common/money.h"
#include "common/numbers.h"
#include "db/connection.h"

namespace receivables {

namespace {

using common::Money;

// Column names and literals in the SQL are Chinese, so narrow text is decoded as UTF-8 here. The
// source must stay saved as UTF-8, or the names would no longer match the columns.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// One name can stand in t_yhda as customer and as supplier, so a lookup by name needs this value
// beside it to reach the right rows.
QString kind_of(Side side)
{
    return side == Side::Customer ? u("外") : u("上");
}

QString statement_table(Side side)
{
    return side == Side::Customer ? QStringLiteral("cw_zk_s") : QStringLiteral("cw_zk_f");
}

// The trailing underscore marks the sales side, here and in lines_table. Mixing the two up would
// delete and refill the other side's year.
QString status_table(Side side)
{
    return side == Side::Customer ? QStringLiteral("cw_kp_u_") : QStringLiteral("cw_kp_u");
}

QString lines_table(Side side)
{
    return side == Side::Customer ? QStringLiteral("cw_kp_u_mx_") : QStringLiteral("cw_kp_u_mx");
}

// A text column that adds nothing when empty.
QString opt(const char *column)
{
    // A null operand makes a whole || chain null in standard SQL, so one missing remark would
    // blank the entire summary. The coalesce limits the gap to its own field.
    return QStringLiteral("coalesce(") + u(column) + QStringLiteral(", '')");
}

// A quantity as the plain text of its number.
QString qty(const char *column)
{
    return QStringLiteral("coalesce(cstr(") + u(column) + QStringLiteral("), '')");
}

QString invoice_part()
{
    // Null and empty invoice numbers both add nothing, while 0012 gives '//发票号:0012' at the end of
    // the line's text.
    return QStringLiteral("case when coalesce(发票号, '') = '' then '' else '//发票号:' || 发票号 end");
}

// Bill kind, bill number, handler and remark of a receipt or payment.
QString fund_summary()
{
    // The labels stay even when their fields are empty: kind 电汇, number 88 and nothing else gives
    // '电汇/票据号:88/经收人:/'.
    return opt("票据种类") + QStringLiteral(" || '/票据号:' || ") + opt("票据号") + QStringLiteral(" || '/经收人:' || ")
           + opt("经收人") + QStringLiteral(" || '/' || ") + opt("备注摘要");
}

// The lines due for invoicing of one side and year: partner name, amount,
// the row's date, the condition and the line's own key.
struct DueLines {
    // These are SQL fragments, not values. The where part is either empty or ends in 'and ', so a
    // caller must put another condition, the date range, straight after it.
    QString partner, amount, date, where, key;
};

// The rows one statement adds take their ids, a day's order in the lists, in
// the order the documents were entered, whatever plan the server takes.
QString by_entry(const QString &date, const QString &key)
{
    return QStringLiteral(" order by ") + date + QStringLiteral(", ") + key;
}

// secondDate changes the date column and also adds a quantity filter. A null quantity fails '<> 0'
// just as zero does, so a line for 10 tons with nothing received or delivered yet counts under the
// first date but not under the second.
DueLines due_lines(Side side, bool secondDate)
{
    // Purchase lines of kind 移库 or 开平 stay out under either date, and so does a line whose 进货方式 is
    // null, since a comparison with null is not true. rebuild_statement repeats the same two
    // exclusions in its own text, so change both together.
    if (side == Side::Supplier)
        return {u("供应商"), u("入库金额"), secondDate ? u("入库日期") : u("输入日期"),
                (secondDate ? u("入库数量 <> 0 and ") : QString())
                    + u("进货方式 <> '移库' and 进货方式 <> '开平' and "),
                u("进货号")};
    return {u("购货单位"), u("总金额"), secondDate ? u("报表日期") : u("开单日期"),
            secondDate ? u("实发数量 <> 0 and ") : QString(), u("流水号")};
}

// Table and column names of one side's invoices; key only orders the rows of a day in the detail.
struct Invoices {
    QString table, partner, key;
};

Invoices invoices_of(Side side)
{
    return side == Side::Supplier ? Invoices{QStringLiteral("qm_cgfp"), QStringLiteral("gys"), QStringLiteral("cgfpsqh")}
                                  : Invoices{QStringLiteral("qm_xsfp"), QStringLiteral("yh"), QStringLiteral("xsfpsqh")};
}

} // namespace

db::Outcome receivables_rebuild(db::Connection &conn, bool byReportDate)
{
    // The update runs inside the callback, so it works under the lock run_rebuild takes on t_yhda
    // and shares its transaction.
    return funds::run_rebuild(conn, {QStringLiteral("t_yhda")}, [&] {
        funds::update_customer_balances(conn, byReportDate);
        return db::Outcome::done();
    });
}

db::QueryRows receivables_list(db::Connection &conn)
{
    // Rows with the same code fall back to ID, which keeps their order the same from one refresh
    // to the next.
    return db::query_rows(conn, QStringLiteral("select 用户编码,用户名称,期初日期,期初余额,本期借方,本期贷方,期末余额 "
                                               "from t_yhda where 性质 = '外' order by 用户编码, ID"));
}

QStringList partner_names(db::Connection &conn)
{
    QStringList names;
    // Only null names are left out here. SQL compares the names as stored, so 'A' and ' A' can
    // both come back.
    const db::QueryRows rows =
        db::query_rows(conn, QStringLiteral("select distinct 用户名称 from t_yhda where 用户名称 is not null order by 用户名称"));
    for (const QVariantList &row : rows.rows)
        names << row.value(0).toString().trimmed();
    // Has to follow the trimming, which can make two stored names equal. The first occurrence
    // stays, so the sorted order survives.
    names.removeDuplicates();
    return names;
}

db::QueryRows partner_rows(db::Connection &conn, const QString &name, Side side)
{
    // More than one row may match a name, and the figures are as old as the last rebuild that
    // stored them.
    return db::query_rows(conn,
                          QStringLiteral("select 用户编码,用户名称,期初余额,本期借方,本期贷方,期末余额 from t_yhda "
                                         "where 性质 = ? and 用户名称 = ? order by ID"),
                          {kind_of(side), name.trimmed()});
}

StatementStart statement_start(db::Connection &conn, Side side, const QString &partner)
{
    const db::QueryRows rows = db::query_rows(
        conn, QStringLiteral("select 期初日期 from t_yhda where 用户名称 = ? and 性质 = ?"), {partner.trimmed(), kind_of(side)});
    // Two rows of the same name and kind could hold different opening dates, so the function
    // reports no start instead of picking one; rebuild_statement then refuses.
    if (rows.rows.size() != 1)
        return {};
    return {true, rows.rows.first().value(0).toString().trimmed()};
}

db::Outcome rebuild_statement(db::Connection &conn, Side side, const QString &partner, const StatementStart &start,
                              bool secondDate)
{
    // Refusing before run_rebuild leaves the partner's earlier statement rows untouched.
    if (!start.found)
        return db::Outcome::refused(u(kNoStartDate));
    const QString table = statement_table(side);
    const QString key = partner.trimmed();
    return funds::run_rebuild(conn, {table}, [&] {
        // Clears all the partner's rows, whatever their date, because the opening date may have
        // moved since the last rebuild. The inserts below have no upper date limit, so they
        // restore everything from the start onwards.
        conn.execute(QStringLiteral("delete from ") + table + QStringLiteral(" where yh = ?"), {key});
        const QString insert = QStringLiteral("insert into ") + table + QStringLiteral(" (yh, djh, rq, zy, jfje, dfje) ");
        if (side == Side::Customer) {
            // In each insert the key is bound twice, first as the stored yh and then as the
            // partner filter, followed by the start date. Receipts carry no number of their own in
            // the list, just the fixed word 收款.
            conn.execute(insert + QStringLiteral("select ?, '收款', 收款日期, ") + fund_summary()
                             + QStringLiteral(", null, 金额 from sksj where 付款单位名称 = ? and 属性 = '收款' and 收款日期 >= ?")
                             + by_entry(u("收款日期"), u("ID")),
                         {key, key, start.date});
            // One column serves as the shown date, the start condition and the sort order, so no
            // row can show a date before the start. Lines whose chosen date is null drop out.
            const QString date = secondDate ? u("报表日期") : u("开单日期");
            // The case tells a line not yet delivered from a delivered one: 调拨数量 10 with 实发数量 9
            // reads '10吨/实发9吨', and with a null 实发数量 '10吨/没有实发！'.
            conn.execute(insert + QStringLiteral("select ?, 销售调拨单号, ") + date + QStringLiteral(", '销 ' || ")
                             + opt("进货单号") + QStringLiteral(" || '/' || ") + opt("销售类别") + QStringLiteral(" || '/' || ")
                             + opt("产品名称") + QStringLiteral(" || '/' || ") + opt("规格") + QStringLiteral(" || '/' || ")
                             + qty("调拨数量")
                             + QStringLiteral(" || case when 实发数量 is null then '吨/没有实发！' else '吨/实发' || ")
                             + qty("实发数量") + QStringLiteral(" || '吨' end || ") + invoice_part()
                             + QStringLiteral(", 总金额, null from c_xs where 购货单位 = ? and ") + date
                             + QStringLiteral(" >= ?") + by_entry(date, u("流水号")),
                         {key, key, start.date});
            // The F before the registration number sets freight apart from sales lines in the
            // list: 120 shows as F120. Other kinds of expense the customer bears are left out by
            // the 费用名称 condition.
            conn.execute(insert + QStringLiteral("select ?, 'F' || ") + opt("费用登记号") + QStringLiteral(", 申请日期, ")
                             + opt("费用名称") + QStringLiteral(" || '/' || ") + opt("记帐人员")
                             + QStringLiteral(" || '/单据号' || ") + opt("单据号")
                             + QStringLiteral(", 金额, null from cw_yzf where 最终承担用户 = ? and 费用名称 = '代垫运杂费' "
                                              "and 申请日期 >= ?")
                             + by_entry(u("申请日期"), u("ID")),
                         {key, key, start.date});
        } else {
            const QString date = secondDate ? u("入库日期") : u("输入日期");
            // Quantity 10 with 9 received reads '10吨 //实际入库9吨' after the product fields. A line
            // not yet received stays in the statement with a credit of 0, as its null amount is
            // coalesced.
            conn.execute(insert + QStringLiteral("select ?, 进货号, ") + date + QStringLiteral(", '购 ' || substr(")
                             + opt("供应商") + QStringLiteral(", 1, 2) || '/' || ") + opt("产品名称")
                             + QStringLiteral(" || '/' || ") + opt("规格") + QStringLiteral(" || '/' || ") + opt("材质")
                             + QStringLiteral(" || '/' || ") + qty("数量")
                             + QStringLiteral(" || '吨 ' || case when 入库数量 is null then '//没有入库' else '//实际入库' || ")
                             + qty("入库数量") + QStringLiteral(" || '吨' end || ") + invoice_part()
                             + QStringLiteral(", null, coalesce(入库金额, 0) from c_jh where 供应商 = ? and ") + date
                             + QStringLiteral(" >= ? and 进货方式 <> '移库' and 进货方式 <> '开平'") + by_entry(date, u("进货号")),
                         {key, key, start.date});
            // Reverses the sign of the stored payment: a 金额 of -500 becomes a debit of 500. The
            // debit column then adds up to what was paid, as statement_balance expects.
            conn.execute(insert + QStringLiteral("select ?, '付款', 收款日期, ") + fund_summary()
                             + QStringLiteral(", 0 - 金额, null from sksj where 付款单位名称 = ? and 属性 = '付款' "
                                              "and 收款日期 >= ?")
                             + by_entry(u("收款日期"), u("ID")),
                         {key, key, start.date});
        }
        return db::Outcome::done();
    });
}

db::QueryRows statement_rows(db::Connection &conn, Side side, const QString &partner)
{
    // The id breaks ties within a day. Since ids follow the insert order, a customer's receipts
    // come before its sales lines and freight of that day, and a supplier's purchases before its
    // payments.
    return db::query_rows(conn,
                          QStringLiteral("select djh as 单据,rq as 日期,zy as 摘要,jfje as 本期借方,dfje as 本期贷方,"
                                         "qmye as 期末余额 from ")
                              + statement_table(side) + QStringLiteral(" where yh = ? order by rq, id"),
                          {partner.trimmed()});
}

QString statement_balance(Side side, const QString &debitTotal, const QString &creditTotal)
{
    // The totals arrive as displayed text and are rounded to Money before subtracting, which keeps
    // binary fractions out of the result. Debit 1200 and credit 200 give 1000 for a customer and
    // -1000 for a supplier.
    const Money debit = Money::fromDouble(common::leading_number(debitTotal), common::Rounding::HalfEven);
    const Money credit = Money::fromDouble(common::leading_number(creditTotal), common::Rounding::HalfEven);
    return (side == Side::Customer ? debit - credit : credit - debit).toPlainText();
}

db::Outcome rebuild_invoicing(db::Connection &conn, Side side, const QDate &picked, bool secondDate)
{
    const QString table = status_table(side);
    // The range is half open, from y.from up to but not including y.to. As it is built from the
    // picked date's own year, the rows stored under that date fall inside it and the next rebuild
    // of the year finds and deletes them.
    const funds::MonthRange y = funds::year_range(picked.year());
    const DueLines due = due_lines(side, secondDate);
    const Invoices inv = invoices_of(side);
    // Due and invoiced amounts are summed per partner in separate subqueries. Joining the raw
    // lines directly would multiply them: 3 lines and 2 invoices would make 6 rows and inflate
    // both sums.
    const QString dueSums = QStringLiteral("select ") + due.partner + QStringLiteral(" as yh, sum(") + due.amount
                            + QStringLiteral(") as s from ") + (side == Side::Supplier ? u("c_jh") : u("c_xs"))
                            + QStringLiteral(" where ") + due.where + due.date + QStringLiteral(" >= ? and ") + due.date
                            + QStringLiteral(" < ? group by ") + due.partner;
    const QString invoicedSums = QStringLiteral("select ") + inv.partner + QStringLiteral(" as yh, sum(zje) as s from ")
                                 + inv.table + QStringLiteral(" where rq >= ? and rq < ? group by ") + inv.partner;
    // The distinct gives one row per name, which keeps the joins from doubling sums. Names missing
    // from t_yhda for this kind get no row, even with lines or invoices. In the insert the
    // placeholders run picked date, kind, the due range and the invoice range, and the bound
    // values must keep that order.
    const QString partners = QStringLiteral("(select distinct 用户名称 as yh from t_yhda where 性质 = ?) p");
    bool anyDue = false;
    db::Outcome r = funds::run_rebuild(conn, {table}, [&] {
        // Spares opening rows, which come from typing or carry_forward and could not be recomputed
        // from the documents.
        conn.execute(QStringLiteral("delete from ") + table + QStringLiteral(" where zy <> ? and rq >= ? and rq < ?"),
                     {u(kOpeningRow), y.from, y.to});
        // A partner with invoices but nothing due keeps its invoiced amount.
        conn.execute(QStringLiteral("insert into ") + table
                         + QStringLiteral(" (yh, zy, rq, lastyje, mustkpje, ykpje, wkpje) "
                                          "select p.yh, p.yh, ?, 0, coalesce(d.s, 0), coalesce(i.s, 0), 0 from ")
                         + partners + QStringLiteral(" left join (") + dueSums + QStringLiteral(") d on d.yh = p.yh left join (")
                         + invoicedSums + QStringLiteral(") i on i.yh = p.yh where d.s is not null or i.s is not null"),
                     {common::iso_date(picked), kind_of(side), y.from, y.to, y.from, y.to});
        // Whether any partner had lines due: the first such line is enough.
        anyDue = conn.scalar(QStringLiteral("select count(*) from (select 1 as x from ")
                                  + (side == Side::Supplier ? u("c_jh") : u("c_xs")) + QStringLiteral(" where ") + due.where
                                  + due.date + QStringLiteral(" >= ? and ") + due.date + QStringLiteral(" < ? and ") + due.amount
                                  + QStringLiteral(" is not null and ") + due.partner
                                  + QStringLiteral(" in (select 用户名称 from t_yhda where 性质 = ?) limit 1) t"),
                              {y.from, y.to, kind_of(side)})
                      .toInt() > 0;
        // Has no year condition, so it brings the whole table in line, opening rows included. An
        // opening of 100 keeps wkpje 100, and a row with 500 due and 450 invoiced gets 50.
        conn.execute(QStringLiteral("update ") + table
                     + QStringLiteral(" set wkpje = coalesce(lastyje, 0) + coalesce(mustkpje, 0) - coalesce(ykpje, 0)"));
        return db::Outcome::done();
    });
    // The value is attached on success only; after a failure r goes back as run_rebuild gave it.
    if (r.ok())
        r.with(int(anyDue));
    return r;
}

db::QueryRows invoicing_summary(db::Connection &conn, Side side, int year)
{
    const funds::MonthRange y = funds::year_range(year);
    const QString heading = side == Side::Supplier ? u("供应商") : u("用户名称");
    // Adds the opening row and the computed row of a partner. Opening 100 plus 500 due less 450
    // invoiced shows 150 un-invoiced, since the computed row holds 0 in lastyje and the opening is
    // not counted twice.
    return db::query_rows(conn,
                          QStringLiteral("select yh as ") + heading
                              + QStringLiteral(",sum(lastyje) as 上年结余,sum(mustkpje) as 应开票金额,sum(ykpje) as 已开票金额,"
                                               "sum(wkpje) as 未开票金额 from ")
                              + status_table(side) + QStringLiteral(" where rq >= ? and rq < ? group by yh order by yh"),
                          {y.from, y.to});
}

db::Outcome carry_forward(db::Connection &conn, Side side, int year)
{
    const QString table = status_table(side);
    const funds::MonthRange y = funds::year_range(year);
    const funds::MonthRange next = funds::year_range(year + 1);
    return funds::run_rebuild(conn, {table}, [&]() -> db::Outcome {
        // This check comes before the delete, so an empty year cannot remove openings already
        // carried into the next one.
        if (conn.scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where rq >= ? and rq < ?"),
                        {y.from, y.to})
                .toInt()
            == 0)
            return db::Outcome::refused(u(kNothingToCarry));
        // Openings typed for partners this year does not carry stay.
        conn.execute(QStringLiteral("delete from ") + table
                         + QStringLiteral(" where zy = ? and rq >= ? and rq < ? and yh in (select yh from ") + table
                         + QStringLiteral(" where rq >= ? and rq < ?)"),
                     {u(kOpeningRow), next.from, next.to, y.from, y.to});
        // Works from the three source amounts instead of the stored wkpje. A year with opening
        // 100, due 500 and invoiced 450 carries 150, written to both lastyje and wkpje. Running it
        // again replaces that row, because the delete above covers each partner it writes.
        conn.execute(QStringLiteral("insert into ") + table
                         + QStringLiteral(" (yh, zy, rq, lastyje, mustkpje, ykpje, wkpje) select yh, ?, ?, s, 0, 0, s from "
                                          "(select yh, sum(coalesce(lastyje, 0) + coalesce(mustkpje, 0) - coalesce(ykpje, 0)) "
                                          "as s from ")
                         + table + QStringLiteral(" where rq >= ? and rq < ? group by yh) t"),
                     {u(kOpeningRow), next.from, y.from, y.to});
        return db::Outcome::done(u(kCarried));
    });
}

db::Outcome rebuild_invoicing_detail(db::Connection &conn, Side side, const QString &partner, int year, bool secondDate)
{
    const QString table = lines_table(side);
    const QString key = partner.trimmed();
    const funds::MonthRange y = funds::year_range(year);
    const DueLines due = due_lines(side, secondDate);
    int dueRows = 0;
    db::Outcome r = funds::run_rebuild(conn, {table}, [&] {
        // Limited to one partner and one year, so the partner's other years stay as they were last
        // built.
        conn.execute(QStringLiteral("delete from ") + table + QStringLiteral(" where yh = ? and rq >= ? and rq < ?"),
                     {key, y.from, y.to});
        const QString insert = QStringLiteral("insert into ") + table + QStringLiteral(" (yh, zy, mustkpje, ykpje, rq) ");
        // A line is dated by the column it was selected by.
        QString description;
        // Both descriptions are SQL expressions evaluated per line, with a fixed phrase in place
        // of the quantity while it is still null.
        if (side == Side::Supplier) {
            description = opt("进货号") + QStringLiteral(" || '/' || ") + opt("产品名称") + QStringLiteral(" || '/' || ")
                          + opt("规格") + QStringLiteral(" || '/' || ") + opt("材质") + QStringLiteral(" || '/' || ")
                          + opt("颜色") + QStringLiteral(" || '/实收：' || case when 入库数量 is null then '没有实收' else ")
                          + qty("入库数量") + QStringLiteral(" || ' 吨' end || ") + invoice_part();
        } else {
            description = opt("产品名称") + QStringLiteral(" || '/' || ") + opt("规格") + QStringLiteral(" || '/' || ")
                          + opt("材质") + QStringLiteral(" || '/实发：' || case when 实发数量 is null then '没有实发' else ")
                          + qty("实发数量") + QStringLiteral(" || ' 吨' end || ") + invoice_part()
                          + QStringLiteral(" || '//结算号(' || ") + opt("销售结算") + QStringLiteral(" || ')'");
        }
        // execute returns the number of rows inserted, which becomes the outcome's value. A line
        // with a null amount is inserted as 0 and counted too, whereas rebuild_invoicing ignores
        // such lines when it reports whether anything was due.
        dueRows = conn.execute(insert + QStringLiteral("select ?, ") + description + QStringLiteral(", coalesce(") + due.amount
                                   + QStringLiteral(", 0), 0, ") + due.date + QStringLiteral(" from ")
                                   + (side == Side::Supplier ? u("c_jh") : u("c_xs")) + QStringLiteral(" where ")
                                   + due.partner + QStringLiteral(" = ? and ") + due.where + due.date
                                   + QStringLiteral(" >= ? and ") + due.date + QStringLiteral(" < ?")
                                   + by_entry(due.date, due.key),
                               {key, key, y.from, y.to});
        const Invoices inv = invoices_of(side);
        // Points the invoice row back to its source document: the purchase number for a supplier,
        // the settlement number for a customer.
        const QString link = side == Side::Supplier ? u("'/进货号：' || ") + opt("rkh") : u("'/结算号：' || ") + opt("jsh");
        conn.execute(insert + QStringLiteral("select ?, '票：' || ") + opt("fph") + QStringLiteral(" || ") + link
                         + QStringLiteral(", 0, coalesce(zje, 0), rq from ") + inv.table + QStringLiteral(" where ")
                         + inv.partner + QStringLiteral(" = ? and rq >= ? and rq < ?") + by_entry(u("rq"), inv.key),
                     {key, key, y.from, y.to});
        // Each row gets its own difference: a due row of 300 holds 300 and an invoice row of 200
        // holds -200, so the column adds up to 100. No opening amount enters here, so the total
        // can differ from the summary's.
        conn.execute(QStringLiteral("update ") + table
                     + QStringLiteral(" set wkpje = coalesce(mustkpje, 0) - coalesce(ykpje, 0) where yh = ?"),
                     {key});
        return db::Outcome::done();
    });
    if (r.ok())
        r.with(dueRows);
    return r;
}

db::QueryRows invoicing_detail(db::Connection &conn, Side side, const QString &partner, int year)
{
    const funds::MonthRange y = funds::year_range(year);
    // Filters on the stored rq, the same column and range the rebuild deletes by. Due and invoice
    // rows of one day appear in insert order, due rows first.
    return db::query_rows(conn,
                          QStringLiteral("select yh as 用户名称,zy as 摘要,mustkpje as 应开票金额,ykpje as 已开票金额,"
                                         "wkpje as 未开票金额,rq as 日期 from ")
                              + lines_table(side) + QStringLiteral(" where yh = ? and rq >= ? and rq < ? order by rq, id"),
                          {partner.trimmed(), y.from, y.to});
}

} // namespace receivables
