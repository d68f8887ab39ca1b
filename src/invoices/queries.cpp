/*
 * Builds the select statements of the invoice queries and runs them through db::query_rows. The
 * invoice functions join one of two shared column lists to their own condition and order, while
 * the card query has its own columns. Names and numbers are trimmed before they are bound. Date
 * limits are half-open ranges of ISO text, so a row with a time on the last day is still found.
 */
#include "invoices/queries.h"

#include "db/connection.h"

namespace invoices {

namespace {

// The trailing space is needed, since the callers append their "where" directly. The aliases
// become the column names of the result.
const QString kSalesColumns = QStringLiteral(
    "select yh as 用户名, fph as 发票号, sl as 开票数量, zje as 开票总金额, xse as 销项税, rq as 开票日期, kpr as 开票人, "
    "bz as 备注 from qm_xsfp ");
const QString kPurchaseColumns = QStringLiteral(
    "select gys as 供应商, fph as 发票, sl as 数量, dj as 单价, jse as 进项税额, zje as 发票金额, rq as 日期, kpr as 开票人, "
    "bz as 备注 from qm_cgfp ");

QString iso(const QDate &d)
{
    return d.toString(Qt::ISODate);
}

// [first day, first day after) of a year, as ISO text.
QVariantList year_range(int year)
{
    // 2024 gives 2024-01-01 and 2025-01-01; the queries exclude the second with <.
    return {iso(QDate(year, 1, 1)), iso(QDate(year + 1, 1, 1))};
}

// A stored date may carry a time after the day: the day's end is the next day.
QVariantList day_range(const QDate &from, const QDate &to)
{
    // 1 to 31 March 2024 gives 2024-03-01 and 2024-04-01, so a row of 31 March at 15:00 still
    // matches. Two equal dates cover that one whole day.
    return {iso(from), iso(to.addDays(1))};
}

} // namespace

db::QueryRows sales_cards_of_year(db::Connection &conn, const QString &customer, int year)
{
    // The question marks are filled by position: the customer first, then the two limits of the
    // year.
    return db::query_rows(conn,
                          QStringLiteral("select 销售核算卡号, 用户名称, 机构名称, 申请时间, 销售数量, 销售金额 from cw_hsk_xs "
                                         "where 用户名称=? and 申请时间>=? and 申请时间<? order by 申请时间, 销售核算卡号"),
                          QVariantList{customer.trimmed()} + year_range(year));
}

db::QueryRows sales_invoices_of_year(db::Connection &conn, const QString &customer, int year)
{
    return db::query_rows(conn, kSalesColumns + QStringLiteral("where yh=? and rq>=? and rq<? order by rq, xsfpsqh"),
                          QVariantList{customer.trimmed()} + year_range(year));
}

db::QueryRows sales_invoices_of_card(db::Connection &conn, const QString &card)
{
    return db::query_rows(conn, kSalesColumns + QStringLiteral("where jsh=? order by rq, xsfpsqh"), {card.trimmed()});
}

db::QueryRows sales_invoices_between(db::Connection &conn, const QDate &from, const QDate &to,
                                     const std::optional<QString> &customer)
{
    // Only an absent customer drops the condition; an empty text that is present still filters.
    if (customer)
        return db::query_rows(conn,
                              kSalesColumns + QStringLiteral("where yh=? and rq>=? and rq<? order by rq, xsfpsqh"),
                              QVariantList{customer->trimmed()} + day_range(from, to));
    return db::query_rows(conn, kSalesColumns + QStringLiteral("where rq>=? and rq<? order by rq, xsfpsqh"),
                          day_range(from, to));
}

db::QueryRows purchase_invoices_of_line(db::Connection &conn, const QString &line)
{
    return db::query_rows(conn, kPurchaseColumns + QStringLiteral("where rkh=? order by rq, cgfpsqh"), {line.trimmed()});
}

db::QueryRows purchase_invoices(db::Connection &conn, const PurchaseQuery &query)
{
    QStringList where;
    QVariantList params;
    // Conditions and values must be appended in the same order. With both filters the text is
    // "gys=? and rq>=? and rq<?" with three values.
    if (query.supplier) {
        where << QStringLiteral("gys=?");
        params << query.supplier->trimmed();
    }
    if (query.month) {
        // 15 December 2024 gives 2024-12-01 up to, but not including, 2025-01-01; addMonths
        // carries the year.
        const QDate first(query.month->year(), query.month->month(), 1);
        where << QStringLiteral("rq>=? and rq<?");
        params << iso(first) << iso(first.addMonths(1));
    }
    // Without filters the condition is empty and the whole table is read. The order clause brings
    // its own leading space because the condition ends without one.
    const QString condition = where.isEmpty() ? QString() : QStringLiteral("where ") + where.join(QStringLiteral(" and "));
    return db::query_rows(conn, kPurchaseColumns + condition + QStringLiteral(" order by gys, rq, cgfpsqh"), params);
}

db::QueryRows purchase_invoices_between(db::Connection &conn, const QDate &from, const QDate &to,
                                        const std::optional<QString> &supplier)
{
    if (supplier)
        return db::query_rows(conn,
                              kPurchaseColumns + QStringLiteral("where gys=? and rq>=? and rq<? order by gys, rq, cgfpsqh"),
                              QVariantList{supplier->trimmed()} + day_range(from, to));
    return db::query_rows(conn, kPurchaseColumns + QStringLiteral("where rq>=? and rq<? order by gys, rq, cgfpsqh"),
                          day_range(from, to));
}

} // namespace invoices
