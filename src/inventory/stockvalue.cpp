/*
 * Sums amounts and quantities of the open cards exactly and turns them into label texts. units_sql
 * makes whole ten-thousandths for the server to add, and units() turns the sum back into Money, so
 * the two must keep the same scale.
 */
#include "inventory/stockvalue.h"

#include "inventory/texts.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/lists/queryrows.h"

namespace inventory {

QString units_sql(const QString &expr)
{
    // 12.5 becomes 125000. Rounding comes before the cast, so a product just below a whole number
    // is not cut down. The brackets keep an expression such as a sum together.
    return QStringLiteral("cast(round((%1) * 10000) as bigint)").arg(expr);
}

std::optional<common::Money> units(const QVariant &sum)
{
    if (sum.isNull() || !sum.isValid())
        return std::nullopt;
    // The server sums bigints as numeric, which arrives as text.
    bool ok = false;
    // The text 125000 is read exactly; one such as 125000.0 fails here and goes through double
    // instead.
    const qint64 n = sum.toString().toLongLong(&ok);
    return common::Money::fromUnits(ok ? n : qint64(sum.toDouble()));
}

StockValue stock_value(db::Connection &conn)
{
    // Each card's amount is rounded before summing: 10.005 × 0.333 = 3.331665 counts as 3.3317.
    const db::QueryRows r = db::query_rows(
        conn, QStringLiteral("select sum(%1) as zje, sum(%2) as zsl from c_jh where 标记 = 0")
                  .arg(units_sql(QStringLiteral("估计进价 * 当前库存")), units_sql(QStringLiteral("当前库存"))));
    if (r.rows.size() != 1)
        return {};
    const QVariantList &row = r.rows.front();
    return {units(row.at(int(r.columns.indexOf(QStringLiteral("zje"))))),
            units(row.at(int(r.columns.indexOf(QStringLiteral("zsl")))))};
}

QString amount_label(const StockValue &v)
{
    // Sums over no rows are null, which is how having no open card shows here.
    if (!v.amount && !v.quantity)
        return QStringLiteral(" 0  元");
    // Cards with a balance but no price: the amount is 0, the quantity is shown.
    const double amount = v.amount ? v.amount->toDouble() : 0.0;
    return common::format_number(amount, u"#,##0.000") + QStringLiteral(" 元");
}

QString quantity_label(const StockValue &v)
{
    const QString lead = QString::fromUtf8(kQuantityLead);
    if (!v.amount && !v.quantity)
        return lead + QStringLiteral(" 0 吨");
    const double quantity = v.quantity ? v.quantity->toDouble() : 0.0;
    return lead + common::format_number(quantity, u"#,##0.0000") + QStringLiteral(" 吨");
}

} // namespace inventory
