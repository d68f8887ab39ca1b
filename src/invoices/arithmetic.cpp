/*
 * Turns typed price and quantity texts into the rounded figures of an invoice and lays those
 * figures out as text. The figures are worked out in Money; double serves for the range checks and
 * the formatting.
 */
#include "invoices/arithmetic.h"

#include "common/numbers.h"
#include "common/storable.h"

#include <cmath>

namespace invoices {

using common::Money;
using common::Rounding;

std::optional<InvoiceFigures> invoice_figures(QStringView priceText, QStringView quantityText)
{
    const std::optional<Money> typedPrice = common::storable_amount(priceText);
    const std::optional<Money> typedQuantity = common::storable_amount(quantityText);
    // Far enough below what Money holds that no figure can overflow; the total decides.
    if (!typedPrice || !typedQuantity
        || std::fabs(typedPrice->toDouble() * typedQuantity->toDouble()) >= common::kStorableBound * 1000)
        return std::nullopt;
    const Money price = *typedPrice;
    const Money quantity = *typedQuantity;
    const Money rate = Money::fromText(QString::fromLatin1(kVatRate));
    const Money factor = Money::fromText(QString::fromLatin1(kVatFactor));
    InvoiceFigures f;
    f.net = Money::product({price, quantity}, 2, Rounding::HalfAwayFromZero);
    // Tax comes from the unrounded product, not from net. Price 0.085 and quantity 1 give net 0.09
    // and tax 0.01445, so 0.01, and a total of 0.10; 17% of the rounded net would give 0.02.
    f.tax = Money::product({price, quantity, rate}, 2, Rounding::HalfAwayFromZero);
    f.total = f.net + f.tax;
    f.grossPrice = Money::product({price, factor}, 2, Rounding::HalfAwayFromZero);
    f.linePrice = Money::product({price, factor}, 3, Rounding::HalfAwayFromZero);
    // The check on the product lets through values up to 1000 times the bound, so a total too
    // large to store is turned away here.
    if (!common::storable(f.total.toDouble()))
        return std::nullopt;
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
