/*
 * Reads the rows of one invoice number with their goods lines and turns them into the printed
 * cells, sums and total line of a VAT invoice. Both sides share one path because their selects
 * give the columns the same names. The sums are built from the cell texts, so the printed column
 * adds up, and the total line is made from those sums. A separate lookup supplies the buyer and
 * seller blocks.
 */
#include "invoices/vatview.h"

#include "invoices/arithmetic.h"

#include "common/atoc.h"
#include "common/numbers.h"
#include "db/connection.h"

namespace invoices {

using common::Money;
using common::Rounding;

namespace {

QString trimmed(const QVariant &v)
{
    return v.toString().trimmed();
}

// A null cell stays empty instead of being shown as 0.
QString general(const QVariant &v)
{
    return v.isNull() ? QString() : common::plain_number(v.toDouble());
}

} // namespace

QString total_line(Money total, QString *refusal)
{
    // The two roundings part on an exact half cent: 10.125 gives the capitals of 10.12 but the
    // digits 10.13.
    const QString capitals = common::AtoC(total.rounded(2, Rounding::HalfEven), refusal);
    return QStringLiteral("   \u00a4 ") + capitals + QStringLiteral("    ( 小写）￥:")
           + common::format_number(total.rounded(2, Rounding::HalfAwayFromZero).toDouble(), u"#0.00");
}

VatInvoice vat_invoice(db::Connection &conn, Side side, const QString &numberText)
{
    const bool sales = side == Side::Sales;
    // Sales has no stored price, so dj is selected as null to keep the columns alike. The inner
    // join drops an invoice row whose goods line does not exist.
    const QString sql =
        sales ? QStringLiteral("select f.yh as partner, f.sl, f.zje, f.xse as tax, null as dj, f.rq, f.kpr, f.bz, l.产品名称, "
                               "l.规格 from qm_xsfp f join c_xs l on l.销售调单=f.xsdh where f.fph=? order by f.xsfpsqh")
              : QStringLiteral("select f.gys as partner, f.sl, f.zje, f.jse as tax, f.dj, f.rq, f.kpr, f.bz, l.产品名称, "
                               "l.规格 from qm_cgfp f join c_jh l on l.进货号=f.rkh where f.fph=? order by f.cgfpsqh");
    const db::QueryRows rows = db::query_rows(conn, sql, {numberText.trimmed()});
    VatInvoice out;
    if (rows.empty())
        return out;
    // Columns are found by alias, so their order in the select is free. A name that is not found
    // gives -1, for which value() returns an empty cell.
    const auto col = [&](const char *name) { return rows.columns.indexOf(QString::fromUtf8(name)); };
    const qsizetype partner = col("partner"), quantity = col("sl"), total = col("zje"), tax = col("tax"),
                    price = col("dj"), date = col("rq"), clerk = col("kpr"), remark = col("bz"),
                    product = col("产品名称"), spec = col("规格");
    const QVariantList &first = rows.rows.first();
    out.partner = trimmed(first.value(partner));
    out.clerk = trimmed(first.value(clerk));
    out.remark = trimmed(first.value(remark));
    out.date = trimmed(first.value(date));

    Money quantities, amounts, taxes;
    for (const QVariantList &r : rows.rows) {
        VatLine line;
        line.product = trimmed(r.value(product));
        line.spec = trimmed(r.value(spec));
        line.unit = QStringLiteral("吨");
        // The rate is only printed; the tax comes from the stored column and is not calculated
        // from it.
        line.rate = QString::fromLatin1(kVatRate);
        line.quantity = general(r.value(quantity));
        line.tax = general(r.value(tax));
        // The stored total includes the tax. A sales row with total 117, tax 17 and quantity 4
        // shows the amount 100 and the price 25.00000.
        const Money amount = Money::fromValue(r.value(total)) - Money::fromValue(r.value(tax));
        line.amount = amount.toPlainText();
        if (!sales)
            line.price = general(r.value(price));
        else if (const double q = r.value(quantity).toDouble(); q != 0)
            line.price = common::format_number(amount.toDouble() / q, u"#0.00000");
        out.lines << line;
        // The totals count each cell as it is shown, at four decimals, ties to even.
        quantities += Money::fromText(line.quantity, Rounding::HalfEven);
        amounts += Money::fromText(line.amount, Rounding::HalfEven);
        taxes += Money::fromText(line.tax, Rounding::HalfEven);
    }
    // Only the purchase sums carry the currency sign; the quantity sum has none on either side.
    const QString currency = sales ? QString() : QStringLiteral("￥");
    out.quantitySum = quantities.toPlainText();
    out.amountSum = currency + amounts.toPlainText();
    out.taxSum = currency + taxes.toPlainText();
    out.quantityTotal = quantities;
    out.amountTotal = amounts;
    out.taxTotal = taxes;
    // Uses the summed cells, not the stored totals, so the line agrees with the sums above it.
    out.totalLine = total_line(amounts + taxes, &out.refusal);
    return out;
}

std::optional<PartnerBlock> partner_block(db::Connection &conn, const QString &name, const QString &kind)
{
    const db::QueryRows rows =
        db::query_rows(conn, QStringLiteral("select 税号, 地址, 联系电话, 开户银行, 帐号 from t_yhda where 用户名称=? and 性质=?"),
                       {name.trimmed(), kind});
    // Two counterparties of the same name and kind cannot be told apart, so neither is taken.
    if (rows.rows.size() != 1)
        return std::nullopt;
    const QVariantList &r = rows.rows.first();
    return PartnerBlock{trimmed(r.value(0)), trimmed(r.value(1)) + QLatin1Char('/') + trimmed(r.value(2)),
                        trimmed(r.value(3)) + QLatin1Char('/') + trimmed(r.value(4))};
}

// 内 appears on both sides: it is the buyer of a purchase and the seller of a sale. These values
// must match 性质 as stored, since partner_block binds the kind untrimmed.
QString buyer_kind(Side side)
{
    return side == Side::Sales ? QStringLiteral("外") : QStringLiteral("内");
}

QString seller_kind(Side side)
{
    return side == Side::Sales ? QStringLiteral("内") : QStringLiteral("上");
}

} // namespace invoices
