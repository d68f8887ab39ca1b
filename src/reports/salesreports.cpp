/*
 * Answers the sales and receipt reports and generates the daily report table. The line reports
 * query the documents for a range of days, and line_summary then adds up the rows they returned.
 * The detail report starts from a DetailRequest, whose mode picks columns, conditions, caption and
 * totals; detail_query is shared so that list and totals cover the same lines. The daily report
 * has two steps: generate_daily_report replaces the day in rep_rbb, and daily_report reads it
 * back, relying on the order in which the rows were inserted.
 */
#include "reports/salesreports.h"

#include "reports/monthlists.h"
#include "reports/texts.h"

#include "common/dates.h"
#include "common/money.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/lists/moneytotals.h"
#include "purchasing/lineorder.h"
#include "shell/writes.h"

#include <map>

namespace reports {

namespace {

// Text cells count with the number they begin with, and null counts as 0, so one odd cell does not
// stop a sum.
double cell_number(const QVariant &v)
{
    if (v.isNull())
        return 0;
    return common::is_number(v) ? v.toDouble() : common::leading_number(v.toString());
}

// A column that the rows do not have gives 0 instead of an error, so a misspelt name shows up only
// as a zero total.
double column_sum(const db::QueryRows &rows, const QString &column)
{
    const qsizetype c = rows.columns.indexOf(column);
    double sum = 0;
    if (c < 0)
        return sum;
    for (const QVariantList &row : rows.rows)
        sum += cell_number(row.value(c));
    return sum;
}

// The party condition: present whenever the box holds anything, blanks
// included; the name compared is the trimmed text.
void add_partner(QString &sql, QVariantList &params, const char *column, const QString &box)
{
    if (box.isEmpty())
        return;
    sql += QStringLiteral(" and ") + QString::fromUtf8(column) + QStringLiteral("=?");
    params << box.trimmed();
}

// The columns for modes other than 2, which takes purchasing::kSalesLineColumns instead. Names
// that detail_summed returns for those modes belong in this list.
const char *kDetailColumns = "销售调拨单号, 分录id, 销售调单, 销售部门, 购货单位, 销售类别, 开单日期, 开单人员, 业务员, "
                             "进货单号, 产品名称, 产品编码, 规格, 材质, 调拨数量, 实发数量, 计重单位, 销售价格, 总金额";

// The part of the statement after the columns, so that detail_list can put columns in front of it
// and detail_totals its sums.
struct DetailQuery {
    QString from; // " from … where …"
    QVariantList params;
    QList<db::OrderKey> order;
};

// The params must follow the question marks in from: mode 2 binds the product code and then the
// two ends of the year, while the other cases bind nothing.
DetailQuery detail_query(const DetailRequest &r, db::Backend backend)
{
    if (r.mode == 2) {
        // A date that could not be read falls back to year 1, which keeps the bounds real dates
        // and matches no line of an ordinary year.
        const DateRange y = year_of(r.year.isValid() ? r.year : QDate(1, 1, 1));
        return {QStringLiteral(" from c_xs where 产品编码=? and 开单日期>=? and 开单日期<?"),
                {r.productCode, y.from, y.to},
                // The line key breaks a tie, so no page skips or repeats a line.
                purchasing::sales_line_order()};
    }
    // Lists the lines whose 销售结算 is still null, with no limit by date or customer. The coalesce
    // calls give lines with missing values a definite place in the order.
    if (r.mode == 4)
        return {QStringLiteral(" from c_xs") + db::dialect::indexed_by(backend, QStringLiteral("c_xs_未结算"))
                    + QStringLiteral(" where 销售结算 is null"),
                // A line without its key is told apart by its note and line.
                {}, db::ascending({QStringLiteral("coalesce(购货单位, '')"), QStringLiteral("coalesce(销售调单, '')"),
                                   QStringLiteral("coalesce(销售调拨单号, '')"), QStringLiteral("coalesce(分录id, 0)"),
                                   QStringLiteral("流水号")})};
    // No opener asks for another mode: nothing is listed.
    return {QStringLiteral(" from c_xs where 1=0"), {}, db::ascending({QStringLiteral("流水号")})};
}

} // namespace

// Selects by receipt date, so lines without an 入库日期 are not listed. The partner condition is added
// after the dates, which keeps the bound values in the order of their question marks.
db::QueryRows received_lines(db::Connection &conn, const QDate &first, const QDate &last, const QString &partnerBox)
{
    const DateRange r = days(first, last);
    QString sql = QStringLiteral("select * from v_c_jh_rk where 入库日期>=? and 入库日期<?");
    QVariantList params{r.from, r.to};
    add_partner(sql, params, "供应商", partnerBox);
    return db::query_rows(conn, sql + QStringLiteral(" order by 供应商, 进货号"), params);
}

db::QueryRows sales_lines(db::Connection &conn, const QDate &first, const QDate &last, bool delivered,
                          const QString &partnerBox)
{
    const DateRange r = days(first, last);
    // The column name is one of two fixed texts and so can be placed in the SQL directly. A line
    // with no 报表日期 fails the comparison and is missing from the delivered view.
    const QString date = delivered ? QStringLiteral("报表日期") : QStringLiteral("开单日期");
    // arg applies only to the last literal, which uses %1 twice; the column names in front of it
    // are not scanned.
    QString sql = QStringLiteral("select ") + db::shown_columns(conn, QStringLiteral("c_xs"))
                  + QStringLiteral(" from c_xs where %1>=? and %1<?").arg(date);
    QVariantList params{r.from, r.to};
    add_partner(sql, params, "购货单位", partnerBox);
    return db::query_rows(conn, sql + QStringLiteral(" order by 销售调拨单号, 分录id"), params);
}

// Adds up the rows already fetched instead of asking the database again, so the text agrees with
// the list beside it. The caller must pass the same delivered flag as for the query, or the wrong
// quantity column is summed.
QString line_summary(LineReport report, const db::QueryRows &rows, bool delivered)
{
    const bool receipts = report == LineReport::Receipts;
    if (rows.empty())
        return receipts ? QStringLiteral("总数量是： 0 吨") : QStringLiteral("总数量是： 0 吨  总金额是: 0 元");
    // Receipts sum 数量; sales sum 实发数量 when delivered and 调拨数量 otherwise. Quantities of 2 and 3.5
    // make 5.5.
    const double quantity = column_sum(rows, receipts ? QStringLiteral("数量")
                                             : delivered ? QStringLiteral("实发数量")
                                                         : QStringLiteral("调拨数量"));
    const double amount = column_sum(rows, receipts ? QStringLiteral("入库金额") : QStringLiteral("总金额"));
    const QString q = common::plain_number(quantity);
    const QString a = common::plain_number(amount);
    return receipts ? QStringLiteral("总数量是： ") + q + QStringLiteral("  吨 总金额是: ") + a + QStringLiteral(" 元")
                    : QStringLiteral("总数量是： ") + q + QStringLiteral("吨  总金额是: ") + a + QStringLiteral(" 元");
}

// Here the flag decides about the customer condition, not the text as in add_partner: with
// oneCustomer set and an empty name, only lines whose 购货单位 is empty text can match.
db::QueryRows sales_enquiry(db::Connection &conn, const QDate &first, const QDate &last, bool delivered,
                            bool oneCustomer, const QString &customer)
{
    const DateRange r = days(first, last);
    const QString date = delivered ? QStringLiteral("报表日期") : QStringLiteral("开单日期");
    QString sql = QStringLiteral("select * from v_xs where %1>=? and %1<?").arg(date);
    QVariantList params{r.from, r.to};
    if (oneCustomer) {
        sql += QStringLiteral(" and 购货单位=?");
        params << customer.trimmed();
    }
    return db::query_rows(conn, sql + QStringLiteral(" order by 销售调拨单号, 分录id"), params);
}

// The document key becomes the product code, which only mode 2 uses. A date text that cannot be
// parsed is not refused here; detail_query deals with an invalid year.
DetailRequest detail_request(qint16 listMode, const QString &currentDocKey, const QString &dateParam)
{
    return {listMode, currentDocKey, common::parse_date(dateParam)};
}

QString detail_caption(const DetailRequest &request)
{
    if (request.mode == 2)
        return request.productCode + QStringLiteral("的销售明细报表");
    if (request.mode == 4)
        return QStringLiteral("要结算的销售单查询");
    return QStringLiteral("销售明细报表");
}

// 运费 and 吊费 are added for mode 2 alone, because kDetailColumns, used by the other modes, does not
// contain them.
QStringList detail_summed(const DetailRequest &request)
{
    QStringList summed{QStringLiteral("调拨数量"), QStringLiteral("实发数量"), QStringLiteral("总金额")};
    if (request.mode == 2)
        summed << QStringLiteral("运费") << QStringLiteral("吊费");
    return summed;
}

// The columns and the conditions are chosen from the same mode, so a new mode needs a case here as
// well as in detail_query.
db::ListQuery detail_list(const DetailRequest &request, db::Backend backend)
{
    const DetailQuery q = detail_query(request, backend);
    const QString columns = QString::fromUtf8(request.mode == 2 ? purchasing::kSalesLineColumns : kDetailColumns);
    return {.select = QStringLiteral("select ") + columns + q.from, .order = q.order, .params = q.params};
}

// Sums over the whole selection and not over the page on screen, using the same conditions as
// detail_list.
db::QueryRows detail_totals(db::Connection &conn, const DetailRequest &request)
{
    const DetailQuery q = detail_query(request, conn.backend());
    return db::unit_totals(conn, q.from, detail_summed(request), q.params);
}

// Runs as one write: clear the day, copy its lines, read the copies, then add the totals. A branch
// A line of 3 and a branch B line of 2 give the company row 5 and the subtotals 3 and 2, five rows
// in all, while the value returned is 2.
db::Outcome generate_daily_report(db::Connection &conn, const QDate &day)
{
    const DateRange r = days(day, day);
    // Total rows are stamped with the plain day, so they fall inside the range that daily_report
    // reads and that the next build deletes.
    const QString d = common::iso_date(day);
    return shell::run_write(conn, {.text = QString::fromUtf8(kBuildFailed)}, [&] {
        conn.execute(QStringLiteral("delete from rep_rbb where kdrq>=? and kdrq<?"), {r.from, r.to});
        // The left join keeps a sales line whose purchase lot is not found; its xsxj is then null.
        const int lines = conn.execute(
            QStringLiteral("insert into rep_rbb (dbdh, cpmc, gg, cz, xsbm, zxfgs, dbsl, xsjg, xsxj, zje, fkfs, gouhdw, cd, kdrq) "
                           "select x.销售调拨单号, x.产品名称, x.规格, x.材质, x.销售部门, x.执行部门, x.调拨数量, x.销售价格, "
                           "j.销售限价, x.总金额, x.付款方式, x.购货单位, x.产地, x.开单日期 "
                           "from c_xs x left join c_jh j on j.进货号=x.进货单号 "
                           "where x.开单日期>=? and x.开单日期<? "
                           // Empty numbers first on both databases, then the line's own key: the ids break the list's ties.
                           "order by x.销售调拨单号 nulls first, x.分录id nulls first, x.流水号"),
            {r.from, r.to});
        // The day's old rows are gone by now, so the day stays empty without a total row, and the
        // 0 tells the window to clear its grid.
        if (lines == 0)
            return db::Outcome::done().with(0);
        // Sums of the copied lines in Money: a null branch is a group of its
        // own, and every line counts in the company total, a line without
        // product name included.
        const db::QueryRows copied = db::query_rows(
            conn, QStringLiteral("select xsbm, dbsl, zje from rep_rbb where kdrq>=? and kdrq<?"),
            {r.from, r.to});
        struct Sums {
            common::Money quantity, amount;
        };
        // The bool keeps a null branch apart from one stored as empty text. False sorts before
        // true, so the null branch's subtotal is written first.
        std::map<std::pair<bool, QString>, Sums> branches; // (has branch, branch)
        Sums company;
        for (const QVariantList &row : copied.rows) {
            // Each line is rounded to Money before it is added, so the sums carry no binary
            // fractions, and branch and company figures come from the same rounded values. A null
            // quantity or amount counts as 0.
            const common::Money q = common::Money::fromDouble(row.at(1).toDouble(), common::Rounding::HalfEven);
            const common::Money a = common::Money::fromDouble(row.at(2).toDouble(), common::Rounding::HalfEven);
            Sums &b = branches[{!row.at(0).isNull(), row.at(0).toString()}];
            b.quantity += q;
            b.amount += a;
            company.quantity += q;
            company.amount += a;
        }
        // The totals go in only after the lines have been read back; written earlier, they would
        // match the same date range and be counted as lines.
        const QString insert = QStringLiteral("insert into rep_rbb (cpmc, xsbm, dbsl, zje, kdrq) values (?, ?, ?, ?, ?)");
        // Comes before the subtotals because a null branch's subtotal has the same empty sort
        // values, and the lower id then puts the company total ahead of it.
        conn.execute(insert, {QStringLiteral("总公司合计："), QVariant(), company.quantity.toDouble(),
                              company.amount.toDouble(), d});
        // A null branch is written back as null and not as empty text, so its subtotal keeps the
        // same xsbm as its lines.
        for (const auto &[branch, sums] : branches)
            conn.execute(insert, {QStringLiteral("分公司小计："), branch.first ? QVariant(branch.second) : QVariant(),
                                  sums.quantity.toDouble(), sums.amount.toDouble(), d});
        // Counts the copied sales lines only, not the total rows added after them.
        return db::Outcome::done().with(lines);
    });
}

// Subtotal rows have no dbdh, so they sort in front of their branch's numbered lines, and id
// settles what is still equal. An empty result can mean that the day has not been built yet.
db::QueryRows daily_report(db::Connection &conn, const QDate &day)
{
    const DateRange r = days(day, day);
    // Empty values first on both databases: the company total, then each
    // branch led by its subtotal.
    return db::query_rows(conn,
                          QStringLiteral("select dbdh as 调拨单号, cpmc as 物资名称, gg as 规格, cz as 材质, dj as 等级, "
                                         "xsbm as 分公司, dbsl as 调拨数量, xsjg as 含税价, zje as 总金额, gouhdw as 购货单位, "
                                         "cd as 产地, kdrq as 开单日期 from rep_rbb where kdrq>=? and kdrq<? "
                                         "order by coalesce(xsbm, ''), coalesce(dbdh, ''), id"),
                          {r.from, r.to});
}

QString daily_print_title(const QDate &day)
{
    return QStringLiteral("销售报表  日期：") + common::iso_date(day);
}

} // namespace reports
