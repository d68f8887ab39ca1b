/*
 * Reads invoice rows for the VAT windows and subtracts one tax figure from another. year_of and
 * month_of make a half-open period, bounds turns it into two ISO date texts, and the queries bind
 * these as a lower bound that is included and an upper one that is not. The column aliases in the
 * queries become the headings of the result.
 */
#include "vouchers/vatestimate.h"

#include "common/money.h"
#include "db/connection.h"

namespace vouchers {

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The order matters: the first value binds to >= and the second to <.
QVariantList bounds(const Period &p)
{
    return {p.from.toString(Qt::ISODate), p.to.toString(Qt::ISODate)};
}

} // namespace

Period year_of(const QDate &d)
{
    return {QDate(d.year(), 1, 1), QDate(d.year() + 1, 1, 1)};
}

// 15 December 2024 gives 2024-12-01 to 2025-01-01: an invoice of 31 December is in, one of 1
// January is out.
Period month_of(const QDate &d)
{
    const QDate first(d.year(), d.month(), 1);
    return {first, first.addMonths(1)};
}

db::QueryRows purchase_invoices(db::Connection &conn, const Period &p)
{
    return db::query_rows(conn,
                          u("select gys as 供应商, fph as 发票号, sl as 开票数量, zje as 开票总金额, jse as 进项税, "
                            "rq as 开票日期, kpr as 开票人, bz as 备注 from qm_cgfp where rq >= ? and rq < ? "
                            "order by rq, cgfpsqh"),
                          bounds(p));
}

db::QueryRows sales_invoices(db::Connection &conn, const Period &p)
{
    return db::query_rows(conn,
                          u("select yh as 用户名, fph as 发票号, sl as 开票数量, zje as 开票总金额, xse as 销项税, "
                            "rq as 开票日期, kpr as 开票人, bz as 备注 from qm_xsfp where rq >= ? and rq < ? "
                            "order by rq, xsfpsqh"),
                          bounds(p));
}

db::QueryRows all_sales_invoices(db::Connection &conn)
{
    return db::query_rows(conn, u("select yh as 用户名, fph as 发票号, sl as 开票数量, zje as 开票总金额, xse as 销项税, "
                                  "rq as 开票日期, kpr as 开票人, bz as 备注 from qm_xsfp order by rq, xsfpsqh"));
}

db::QueryRows invoiced_purchase_lines(db::Connection &conn, const Period *p)
{
    const QString columns = u("select 供应商, 发票号, 发票单价, 入库数量, 金额, 税额, 发票总金额, 发票日期 from c_jh ");
    // A null period means all lines with an invoice date; the comparisons in the other query leave
    // out null dates by themselves.
    if (!p)
        return db::query_rows(conn, columns + u("where 发票日期 is not null order by 发票日期, 进货号"));
    return db::query_rows(conn, columns + u("where 发票日期 >= ? and 发票日期 < ? order by 发票日期, 进货号"), bounds(*p));
}

QString tax_difference(const QString &a, const QString &b)
{
    using common::Money;
    // Subtracts as Money rather than double, so 170.10 less 153.05 is exactly 17.05.
    return (Money::fromText(a, common::Rounding::HalfEven) - Money::fromText(b, common::Rounding::HalfEven))
        .toPlainText();
}

} // namespace vouchers
