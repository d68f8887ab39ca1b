// The figures of an invoice from its typed price and quantity, as the two
// entry windows show them, and the total line of the VAT view.
#include "invoices/arithmetic.h"
#include "invoices/vatview.h"

#include "common/atoc.h"

#include <gtest/gtest.h>

using namespace invoices;

namespace {

TEST(InvoiceFigures, RoundHalfAwayAtCentsAndTheTotalIsNetPlusTax)
{
    const struct {
        const char *price, *quantity;
        const char *net, *tax, *total, *gross; // purchase display "#.00"
        const char *salesTotal, *salesTax;     // sales display "#0.00"
        const char *linePrice;
    } cases[] = {
        // 39.03, not the 39.04 of price x 1.17 x quantity: a VAT invoice's total is net plus tax.
        {"10.01", "3.333", "33.36", "5.67", "39.03", "11.71", "39.03", "5.67", "11.712"},
        {"0.4", "1", ".40", ".07", ".47", ".47", "0.47", "0.07", "0.468"},
        {"25", "2.5", "62.50", "10.63", "73.13", "29.25", "73.13", "10.63", "29.250"},
        {"0.625", "1", ".63", ".11", ".74", ".73", "0.74", "0.11", "0.731"},
        {"", "", ".00", ".00", ".00", ".00", "0.00", "0.00", "0.000"},
        {"abc", "5", ".00", ".00", ".00", ".00", "0.00", "0.00", "0.000"},
        {"4000", "12.5", "50000.00", "8500.00", "58500.00", "4680.00", "58500.00", "8500.00", "4,680.000"},
        {"-10", "1", "-10.00", "-1.70", "-11.70", "-11.70", "-11.70", "-1.70", "-11.700"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.quantity);
        const std::optional<InvoiceFigures> figures = invoice_figures(QString::fromLatin1(c.price), QString::fromLatin1(c.quantity));
        ASSERT_TRUE(figures);
        const InvoiceFigures &f = *figures;
        EXPECT_EQ(purchase_figure_text(f.net), QString::fromLatin1(c.net));
        EXPECT_EQ(purchase_figure_text(f.tax), QString::fromLatin1(c.tax));
        EXPECT_EQ(purchase_figure_text(f.total), QString::fromLatin1(c.total));
        EXPECT_EQ(purchase_figure_text(f.grossPrice), QString::fromLatin1(c.gross));
        EXPECT_EQ(sales_figure_text(f.total), QString::fromLatin1(c.salesTotal));
        EXPECT_EQ(sales_figure_text(f.tax), QString::fromLatin1(c.salesTax));
        EXPECT_EQ(line_price_text(f.linePrice), QString::fromLatin1(c.linePrice));
        EXPECT_EQ(f.total, f.net + f.tax);
    }
}

TEST(InvoiceFigures, TheTotalLineReadsCapitalsAtTheEvenCentAndTheFigureAwayFromZero)
{
    const auto m = [](const char *t) { return common::Money::fromText(QString::fromLatin1(t)); };
    EXPECT_EQ(total_line(m("234")), QStringLiteral("   ¤ 贰佰叁拾肆元整    ( 小写）￥:234.00"));
    // Half a cent: the capitals go to the even cent, the figure away from zero.
    EXPECT_EQ(total_line(m("1.005")), QStringLiteral("   ¤ 壹元整    ( 小写）￥:1.01"));
    QString refusal;
    EXPECT_EQ(total_line(m("10000000000000"), &refusal), QStringLiteral("   ¤     ( 小写）￥:10000000000000.00"));
    EXPECT_EQ(refusal, QString::fromUtf8(common::kAtoCTooLarge));
}

TEST(InvoiceFigures, NoFiguresForNumbersBeyondWhatABoxStores)
{
    const struct {
        const char *price, *quantity;
        bool figures;
    } cases[] = {
        {"999999999999999", "1", false},
        {"1", "99999999999999999", false},
        {"99999", "9999999", false}, // total 1.17e12
        {"85470085", "1000", true},  // total 99,999,999,450
        {"85470086", "1000", false}, // total 100,000,000,620
        {"1e308", "NaN", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.quantity);
        EXPECT_EQ(invoice_figures(QString::fromLatin1(c.price), QString::fromLatin1(c.quantity)).has_value(), c.figures);
    }
}

} // namespace
