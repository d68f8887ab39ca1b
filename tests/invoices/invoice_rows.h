#pragma once
// A purchase card and a sales card with their lines and the counterparties of
// the VAT view, written straight into an account set for the invoice tests.
#include "account_set_fixture.h"
#include "settlement/settle_rows.h"

namespace invoicetest {

using settletest::u8;

class InvoiceTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        signIn();
        settletest::addPurchaseCard(conn(), {.number = u8("J0001000000001"), .partner = u8("华东钢厂")});
        for (const char *line : {"K1", "K2"}) {
            settletest::Receipt r;
            r.number = QString::fromLatin1(line);
            r.card = u8("J0001000000001");
            settletest::addReceipt(conn(), r);
        }
        settletest::Receipt other; // on no card
        other.number = QStringLiteral("K9");
        settletest::addReceipt(conn(), other);
        settletest::addSalesCard(conn(), {.number = u8("XH0001000000001"), .printed = 5});
        for (int line : {1, 2}) {
            settletest::Sale s;
            s.line = line;
            s.card = u8("XH0001000000001");
            settletest::addSale(conn(), s);
        }
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return conn().scalar(sql, params); }
    double lineTotal(const char *line)
    {
        return value(QStringLiteral("select 发票总金额 from c_jh where 进货号=?"), {QString::fromLatin1(line)}).toDouble();
    }
    double salesLineTotal(const QString &key)
    {
        return value(QStringLiteral("select 发票金额 from c_xs where 销售调单=?"), {key}).toDouble();
    }
};

} // namespace invoicetest
