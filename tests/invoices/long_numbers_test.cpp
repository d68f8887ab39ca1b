// Long number texts in the price and quantity of both invoice entries.
#include "invoice_rows.h"
#include "long_numbers.h"

#include "invoices/entry.h"

#include <gtest/gtest.h>

using namespace invoices;
using namespace invoicetest;

namespace {

// Feeds overlong number texts to the purchase and sales saves and expects each to be refused or
// stored as its leading number. The two helpers fix everything but price and quantity, so a case
// varies one of them while the other stays at 1. Each case pairs a save with a query that reads
// the value back from the row with the highest serial.
class InvoiceLongNumbers : public InvoiceTest {
protected:
    db::Outcome purchase(const QString &price, const QString &quantity)
    {
        return save_purchase_invoice(conn(), {u8("J0001000000001"), QStringLiteral("K1"), QStringLiteral("A"), price,
                                              quantity, u8("陈七"), QStringLiteral("-"), QDate(2024, 4, 2)});
    }
    db::Outcome sale(const QString &price, const QString &quantity)
    {
        return save_sales_invoice(conn(), {u8("XH0001000000001"), QStringLiteral("X0001000000001-1"), QStringLiteral("B"),
                                           price, quantity, u8("陈七"), QStringLiteral("-"), QDate(2024, 4, 3)});
    }
    double last(const char *sql) { return value(QString::fromUtf8(sql)).toDouble(); }
};

TEST_F(InvoiceLongNumbers, AreRefusedOrStoredAsTheirLeadingNumber)
{
    const QString one = QStringLiteral("1");
    // The sales price is read back through the total: at quantity 1, zje is the price with 17%
    // tax, so a price of 100 is stored as 117 and 117 / 1.17 returns it.
    testsupport::expect_long_numbers_handled({
        {"purchase price", [&](const QString &t) { return purchase(t, one); },
         [&] { return last("select dj from qm_cgfp order by cgfpsqh desc limit 1"); }},
        {"purchase quantity", [&](const QString &t) { return purchase(one, t); },
         [&] { return last("select sl from qm_cgfp order by cgfpsqh desc limit 1"); }},
        {"sales price", [&](const QString &t) { return sale(t, one); },
         [&] { return last("select zje / 1.17 from qm_xsfp order by xsfpsqh desc limit 1"); }},
        {"sales quantity", [&](const QString &t) { return sale(one, t); },
         [&] { return last("select sl from qm_xsfp order by xsfpsqh desc limit 1"); }},
    });
    // A price and a quantity each within range whose total is not.
    const db::Outcome total = purchase(QStringLiteral("99999"), QStringLiteral("9999999"));
    // 99999 × 9999999 is 999989900001 before tax, so the limit on the total has to be checked
    // apart from the limits on its factors.
    EXPECT_EQ(total.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(total.text, u8("总金额数值过大，没有保存！"));
}

} // namespace
