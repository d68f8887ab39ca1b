#pragma once
// The figures of a VAT invoice from the typed unit price without VAT and the
// quantity: net amount, tax at the fixed rate 0.17 and the tax-inclusive
// total, each rounded half away from zero at cents, the total being the
// rounded net plus the rounded tax, so that a VAT invoice always adds up.
#include "common/money.h"

#include <QString>
#include <optional>
#include <QStringView>

namespace invoices {

inline constexpr const char *kVatRate = "0.17";
inline constexpr const char *kVatFactor = "1.17";

struct InvoiceFigures {
    common::Money net;        // 不含税金额: price x quantity
    common::Money tax;        // 税额: price x quantity x 0.17
    common::Money total;      // 总金额: net + tax
    common::Money grossPrice; // 含税价: price x 1.17 at cents
    common::Money linePrice;  // a purchase line's 发票价格: price x 1.17 at three decimals
};

// From the leading numbers of the typed texts (an empty or other text is 0),
// each taken at four decimals. Nothing when the price, the quantity or the
// total is beyond what a box stores.
std::optional<InvoiceFigures> invoice_figures(QStringView priceText, QStringView quantityText);

// The purchase window's display of a figure: "#.00" (0.4 -> ".40").
QString purchase_figure_text(common::Money m);
// The sales window's display of a figure: "#0.00" (0.4 -> "0.40").
QString sales_figure_text(common::Money m);
// A purchase line's 发票价格 as stored: "#,##0.000".
QString line_price_text(common::Money m);

} // namespace invoices
