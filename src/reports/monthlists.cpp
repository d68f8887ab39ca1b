/*
 * Turns purchase and sales lines into monthly work tables and describes the queries that show
 * them. build_of picks the table, columns and conditions for a side and a kind of list, and
 * rebuild puts them into one delete and one insert for the month. The month views then read those
 * tables, so they show the state of the last rebuild, while the range queries read the documents
 * directly. The functions ending in _query only describe a list; their partners run the same
 * description whole. Date conditions throughout take the half-open ranges made by month_of and
 * days.
 */
#include "reports/monthlists.h"

#include "db/statistics.h"

#include "reports/texts.h"

#include "common/dates.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/textprefix.h"
#include "purchasing/lineorder.h"
#include "purchasing/purchaseorder.h"
#include "shell/lookups.h"
#include "shell/writes.h"

namespace reports {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A text piece of a description: the column's text, empty for none.
QString piece(const char *column)
{
    // In SQL a null operand makes the whole || result null, so without the coalesce one missing
    // column would wipe out the entire description.
    return QStringLiteral("coalesce(") + u(column) + QStringLiteral(", '')");
}

// A number piece: plain decimal text (2850, 2850.5), empty for none.
QString number_piece(const char *column)
{
    // The coalesce sits outside cstr so that a null number, whatever path it takes through the
    // conversion, still ends as empty text.
    return QStringLiteral("coalesce(cstr(") + u(column) + QStringLiteral("), '')");
}

// The result is an SQL expression, not finished text: piece("a"), '/' and piece("b") give
// coalesce(a, '') || '/' || coalesce(b, ''), which the database evaluates for each line.
QString joined(std::initializer_list<QString> parts)
{
    QStringList list(parts);
    return list.join(QStringLiteral(" || "));
}

// The parts of one INSERT … SELECT. They are pasted into the statement text rather than bound, so
// they must be constants from this code and never user input. The pointers refer to string
// literals and need no owner.
struct Build {
    const char *table;
    const char *nameColumn; // gys / yh
    const char *secondQuantity; // sssl / sfsl
    QString description;
    const char *source; // c_jh / c_xs
    const char *partner, *date, *quantity, *delivered, *amount, *branch;
    const char *kind; // 上 / 外
    const char *extra; // further condition
    const char *key; // the line's own key
};

// The returns fill Build by position, so a new or moved field has to be changed in both of them.
// Source columns carry the prefix j because the insert also joins t_yhda as y.
Build build_of(Side side, bool statement)
{
    if (side == Side::Purchase) {
        // The purchase number leads the text because picked_number reads it back from the front;
        // another order would break the way from a list row to its document.
        const QString description = joined({piece("j.进货号"), QStringLiteral("'/'"), piece("j.进货方式"), QStringLiteral("'/'"),
                                            piece("j.产品名称"), QStringLiteral("'/'"), piece("j.规格"), QStringLiteral("'/'"),
                                            piece("j.材质"), QStringLiteral("'/进价:'"), number_piece("j.估计进价")});
        return {statement ? "qm_month_jh_" : "qm_month_jh", "gys", "sssl", description, "c_jh j", "j.供应商",
                statement ? "j.入库日期" : "j.输入日期", "j.数量", "j.入库数量", "j.入库金额", "j.分公司", "上",
                // A missing 进货方式 meets neither condition (SQL's null rule), so such lots are not listed.
                statement ? " and j.进货方式<>'移库' and j.进货方式<>'开平'" : "", "j.进货号"};
    }
    QString description = joined({piece("j.销售调拨单号"), QStringLiteral("'/'"), piece("j.产品名称"), QStringLiteral("'/'"),
                                  piece("j.规格"), QStringLiteral("'/'"), piece("j.材质"), QStringLiteral("'/价格：'"),
                                  number_piece("j.销售价格")});
    // In the statement the 型号 goes in front, so this description does not begin with the note
    // number as the list's does.
    if (statement)
        description = piece("j.型号") + QStringLiteral(" || '/' || ") + description;
    return {statement ? "qm_month_xs_" : "qm_month_xs", "yh", "sfsl", description, "c_xs j", "j.购货单位",
            statement ? "j.报表日期" : "j.开单日期", "j.调拨数量", "j.实发数量", "j.总金额", "j.销售部门", "外", "", "j.流水号"};
}

// Replaces one month of a work table. The delete and the insert use the same range, so a second
// run leaves the month in place once, and other months are untouched. The first arg call fills %1
// to %9 and the second %10 to %13; since the second scans text that already holds the fragments,
// no fragment may contain a percent sign followed by a digit.
db::Outcome rebuild(db::Connection &conn, Side side, bool statement, const QDate &month)
{
    const Build b = build_of(side, statement);
    const DateRange r = month_of(month);
    return shell::run_write(conn, {.text = u(kBuildFailed)}, [&] {
        conn.execute(QStringLiteral("delete from %1 where rq>=? and rq<?").arg(u(b.table)), {r.from, r.to});
        // Must name the table just as the list queries do in their rebuilt field.
        db::note_rebuilt(conn, u(b.table));
        // The lines first (by the date index), then their counterparty by name;
        // the ids, a day's order in the lists, follow the lines' dates and keys.
        conn.execute(QStringLiteral("insert into %1 (%2, rq, cpmc, sl, %3, je, bm) "
                                    "select %4, %5, %6, coalesce(%7, 0), coalesce(%8, 0), coalesce(%9, 0), %10 "
                                    "from %11 cross join t_yhda y "
                                    "where %5>=? and %5<? and y.用户名称=%4 and y.性质=?%12 order by %5, %13")
                         .arg(u(b.table), u(b.nameColumn), u(b.secondQuantity), u(b.partner), u(b.date), b.description,
                              u(b.quantity), u(b.delivered), u(b.amount))
                         .arg(u(b.branch), u(b.source), u(b.extra), u(b.key)),
                     {r.from, r.to, u(b.kind)});
        return db::Outcome::done();
    });
}

// Gives the excluded end of a range whose last day is to be included.
QString next_day(const QDate &d)
{
    return common::iso_date(d.addDays(1));
}

} // namespace

// Any day of the month will do: 15 December gives 1 December up to, but not including, 1 January
// of the next year. addMonths carries the year over.
DateRange month_of(const QDate &anyDay)
{
    const QDate first(anyDay.year(), anyDay.month(), 1);
    return {common::iso_date(first), common::iso_date(first.addMonths(1))};
}

// Works like month_of for a whole year: any day in it gives 1 January up to the next 1 January.
DateRange year_of(const QDate &anyDay)
{
    const QDate first(anyDay.year(), 1, 1);
    return {common::iso_date(first), common::iso_date(first.addYears(1))};
}

// Both days are included: the 3rd to the 5th becomes from the 3rd to before the 6th. The same day
// passed twice gives that one day, and a last day before the first gives a range that matches
// nothing.
DateRange days(const QDate &first, const QDate &last)
{
    return {common::iso_date(first), next_day(last)};
}

db::Outcome rebuild_month_list(db::Connection &conn, Side side, const QDate &month)
{
    return rebuild(conn, side, false, month);
}

db::Outcome rebuild_month_statement(db::Connection &conn, Side side, const QDate &month)
{
    return rebuild(conn, side, true, month);
}

// Builds the text in steps: columns and index hint, then the optional delivery condition, then the
// dates. The delivery condition holds only literals, so the two dates remain the only bound values
// whatever the filter.
db::ListQuery month_list_query(Side side, const QDate &month, db::Backend backend, Delivered filter)
{
    const DateRange r = month_of(month);
    const bool purchase = side == Side::Purchase;
    QString sql;
    if (purchase)
        sql = QStringLiteral("select gys as 供应商, rq as 输入日期, cpmc as 摘要, sl as 数量, sssl as 实收数量, "
                             "je as 金额, bm as 分公司 from qm_month_jh")
              + db::dialect::indexed_by(backend, QStringLiteral("qm_month_jh_顺序")) + QStringLiteral(" where ");
    else
        sql = QStringLiteral("select yh as 用户, rq as 输入日期, cpmc as 摘要, sl as 数量, sfsl as 实发数量, "
                             "je as 金额")
              // The filtered sales views never had the department.
              + (filter == Delivered::All ? QStringLiteral(", bm as 销售部门") : QString()) + QStringLiteral(" from qm_month_xs")
              + db::dialect::indexed_by(backend, QStringLiteral("qm_month_xs_顺序")) + QStringLiteral(" where ");
    const QString second = purchase ? QStringLiteral("sssl") : QStringLiteral("sfsl");
    // rebuild stores a missing delivered quantity as 0, so such lines are found here; a null would
    // fail the comparison. A negative quantity meets neither filter and shows only under All.
    if (filter == Delivered::Nothing)
        sql += second + QStringLiteral("=0 and ");
    else if (filter == Delivered::Something)
        sql += second + QStringLiteral(">0 and ");
    // Closes the where that was left open above, so it has to come after the filter conditions.
    sql += QStringLiteral("rq>=? and rq<?");
    // The order ends with id, so rows that share a counterparty and a date still have a fixed
    // place from page to page. The summed names are the aliases of the select, not the table's own
    // column names.
    return {.select = sql,
            .order = purchase ? db::ascending({QStringLiteral("coalesce(bm, '')"), QStringLiteral("coalesce(gys, '')"), QStringLiteral("rq"), QStringLiteral("id")})
                              : db::ascending({QStringLiteral("coalesce(yh, '')"), QStringLiteral("rq"), QStringLiteral("id")}),
            .params = {r.from, r.to},
            .summed = {QStringLiteral("数量"), purchase ? QStringLiteral("实收数量") : QStringLiteral("实发数量"),
                       QStringLiteral("金额")},
            .rebuilt = {purchase ? QStringLiteral("qm_month_jh") : QStringLiteral("qm_month_xs")}};
}

db::QueryRows month_list(db::Connection &conn, Side side, const QDate &month, Delivered filter)
{
    return db::list_rows(conn, month_list_query(side, month, conn.backend(), filter));
}

// The supplier must match the whole trimmed name. There is no date condition, and the order is by
// id, the order of insertion, rather than by date.
db::ListQuery supplier_list_query(const QString &supplier)
{
    return {.select = QStringLiteral("select gys as 供应商, rq as 输入日期, cpmc as 摘要, sl as 数量, sssl as 实收数量, "
                                     "je as 金额, bm as 分公司 from qm_month_jh where gys=?"),
            .order = db::ascending({QStringLiteral("id")}),
            .params = {supplier.trimmed()},
            .summed = {QStringLiteral("数量"), QStringLiteral("实收数量"), QStringLiteral("金额")},
            .rebuilt = {QStringLiteral("qm_month_jh")}};
}

db::QueryRows supplier_list_rows(db::Connection &conn, const QString &supplier)
{
    return db::list_rows(conn, supplier_list_query(supplier));
}

// No rebuilt table is named, since these rows come from the documents and not from a work table.
// Sales also total 运费 and 吊费, which the monthly list does not carry.
db::ListQuery list_range_query(Side side, const QDate &first, const QDate &last)
{
    const DateRange r = days(first, last);
    if (side == Side::Purchase)
        return {.select = QStringLiteral("select * from v_c_jh_rk where 输入日期>=? and 输入日期<?"),
                .order = db::ascending({QStringLiteral("进货号")}),
                .params = {r.from, r.to},
                .summed = {QStringLiteral("数量"), QStringLiteral("入库数量"), QStringLiteral("入库金额")}};
    return {.select = QStringLiteral("select ") + QString::fromUtf8(purchasing::kSalesLineColumns)
                      + QStringLiteral(" from c_xs where 开单日期>=? and 开单日期<?"),
            .order = purchasing::sales_line_order(),
            .params = {r.from, r.to},
            .summed = {QStringLiteral("调拨数量"), QStringLiteral("实发数量"), QStringLiteral("总金额"), QStringLiteral("运费"),
                       QStringLiteral("吊费")}};
}

db::QueryRows list_range(db::Connection &conn, Side side, const QDate &first, const QDate &last)
{
    return db::list_rows(conn, list_range_query(side, first, last));
}

// Unlike month_list_query it takes no delivery filter, and the sales side always shows its
// department. The column called rq appears as 入库日期 or 报表日期 because build_of fills the statement
// tables from those dates.
db::ListQuery month_statement_query(Side side, const QDate &month, db::Backend backend)
{
    const DateRange r = month_of(month);
    if (side == Side::Purchase)
        return {.select = QStringLiteral("select gys as 供应商, rq as 入库日期, cpmc as 摘要, sl as 数量, sssl as 实收数量, "
                                         "je as 金额, bm as 分公司 from qm_month_jh_")
                              + db::dialect::indexed_by(backend, QStringLiteral("qm_month_jh__顺序"))
                              + QStringLiteral(" where rq>=? and rq<?"),
                .order = db::ascending({QStringLiteral("coalesce(bm, '')"), QStringLiteral("coalesce(gys, '')"), QStringLiteral("rq"), QStringLiteral("id")}),
                .params = {r.from, r.to},
                .summed = {QStringLiteral("数量"), QStringLiteral("实收数量"), QStringLiteral("金额")},
                .rebuilt = {QStringLiteral("qm_month_jh_")}};
    return {.select = QStringLiteral("select yh as 用户, rq as 报表日期, cpmc as 摘要, sl as 数量, sfsl as 实发数量, "
                                     "je as 金额, bm as 销售部门 from qm_month_xs_")
                          + db::dialect::indexed_by(backend, QStringLiteral("qm_month_xs__顺序"))
                          + QStringLiteral(" where rq>=? and rq<?"),
            .order = db::ascending({QStringLiteral("coalesce(yh, '')"), QStringLiteral("rq"), QStringLiteral("id")}),
            .params = {r.from, r.to},
            .summed = {QStringLiteral("数量"), QStringLiteral("实发数量"), QStringLiteral("金额")},
            .rebuilt = {QStringLiteral("qm_month_xs_")}};
}

db::QueryRows month_statement(db::Connection &conn, Side side, const QDate &month)
{
    return db::list_rows(conn, month_statement_query(side, month, conn.backend()));
}

// Selects by 输入日期 although 入库日期 is shown too, so lines not yet received can appear with an empty
// receipt date.
db::ListQuery statement_range_query(const QString &supplierTyped, const QDate &first, const QDate &last)
{
    const DateRange r = days(first, last);
    QString sql = QStringLiteral("select 供应商, 输入日期, 入库日期, 数量, 入库数量, 入库金额, 分公司 from c_jh "
                                 "where 输入日期>=? and 输入日期<?");
    // The dates go in first because their question marks come first; prefix_condition gets the
    // same list for its own values, so its text has to be appended after the date condition.
    QVariantList params{r.from, r.to};
    // An empty condition means that nothing narrows the suppliers, and the lines of all of them
    // are listed.
    if (const QString prefix = db::prefix_condition(QStringLiteral("供应商"), supplierTyped.trimmed(), params);
        !prefix.isEmpty())
        sql += QStringLiteral(" and ") + prefix;
    return {.select = sql,
            .order = db::ascending({QStringLiteral("进货号")}),
            .params = params,
            .summed = {QStringLiteral("数量"), QStringLiteral("入库数量"), QStringLiteral("入库金额")}};
}

db::QueryRows statement_range(db::Connection &conn, const QString &supplierTyped, const QDate &first, const QDate &last)
{
    return db::list_rows(conn, statement_range_query(supplierTyped, first, last));
}

// Match::Anywhere finds the typed text inside the search code and not just at its start.
QStringList counterparty_names(db::Connection &conn, const QString &typed, const QString &kind)
{
    return shell::lookup::names(shell::lookup::counterparties(conn, typed.trimmed(), kind, shell::lookup::Match::Anywhere));
}

// A purchase text starting with K yields its first 16 characters, a sales text starting with X its
// first 14; a shorter text comes back whole. With the text "abc" and the first cell " K5 ", a
// purchase row gives "K5", while a sales row gives "abc" and ignores the cell.
QString picked_number(Side side, const QString &description, const QString &firstCell)
{
    const QString d = description.trimmed();
    if (side == Side::Purchase)
        return d.startsWith(QLatin1Char('K')) ? d.left(16) : firstCell.trimmed();
    return d.startsWith(QLatin1Char('X')) ? d.left(14) : d;
}

// Only names the log entry for the delete; the checks and the write are left to delete_order,
// whose outcome is passed on unchanged.
db::Outcome delete_purchase_line(db::Connection &conn, const QString &number)
{
    return purchasing::delete_order(conn, number, purchasing::kLogDelete);
}

} // namespace reports
