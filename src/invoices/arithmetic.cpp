#include "invoices/arithmetic.h"

#include "common/numbers.h"

namespace invoices {

using common::Money;
using common::Rounding;

InvoiceFigures invoice_figures(QStringView priceText, QStringView quantityText)
{
    const Money price = Money::fromText(priceText);
    const Money quantity = Money::fromText(quantityText);
    const Money rate = Money::fromText(QString::fromLatin1(kVatRate));
    const Money factor = Money::fromText(QString::fromLatin1(kVatFactor));
    InvoiceFigures f;
    f.net = Money::product({price, quantity}, 2, Rounding::HalfAwayFromZero);
    f.tax = Money::product({price, quantity, rate}, 2, Rounding::HalfAwayFromZero);
    f.total = f.net + f.tax;
    f.grossPrice = Money::product({price, factor}, 2, Rounding::HalfAwayFromZero);
    f.linePrice = Money::product({price, factor}, 3, Rounding::HalfAwayFromZero);
    return f;
}

// The figures are exact at their decimals, so the pattern only lays them out.
QString purchase_figure_text(Money m)
{
    return common::format_number(m.toDouble(), u"#.00");
}

QString sales_figure_text(Money m)
{
    return common::format_number(m.toDouble(), u"#0.00");
}

QString line_price_text(Money m)
{
    return common::format_number(m.toDouble(), u"#,##0.000");
}

} // namespace invoices
