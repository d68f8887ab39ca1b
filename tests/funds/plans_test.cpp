// The funds lists and writes that grow with the documents find their rows
// through an index: none of their statements reads a whole funds table.
#include "funds_fixture.h"
#include "query_plans.h"

#include "funds/expenses.h"
#include "funds/openingbalances.h"
#include "funds/picklists.h"
#include "funds/receipts.h"

#include <gtest/gtest.h>
#include <functional>

using namespace funds;
using fundstest::u8;

namespace {

class FundsPlanTest : public fundstest::FundsTest {};

TEST_F(FundsPlanTest, ListsAndWritesFindTheirRowsThroughAnIndex)
{
    ReceiptEntry payment;
    payment.counterparty = payment.picked = u8("华东钢厂");
    payment.kind = u8("付款");
    payment.billKind = payment.purpose = payment.handler = payment.organisation = payment.bank = u8("x");
    payment.amount = QStringLiteral("1");
    payment.date = QStringLiteral("2024-03-05");
    ExpenseEntry expense;
    for (QString &box : expense.box)
        box = QStringLiteral("1");
    expense.box[DateBox] = QStringLiteral("2024-03-05");
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"receipt save", [&](db::Connection &c) { EXPECT_TRUE(save_receipt_payment(c, payment).ok()); }},
        {"month's receipts", [&](db::Connection &c) { receipt_payment_list(c, {from, to, {}, u8("收款")}); }},
        {"one counterparty's documents", [&](db::Connection &c) { receipt_payment_list(c, {from, to, u8("华东钢厂"), {}}); }},
        {"expense save", [&](db::Connection &c) { EXPECT_TRUE(save_expense(c, expense).ok()); }},
        {"unconfirmed expenses", [](db::Connection &c) { unconfirmed_expenses(c, u8("1")); }},
        {"confirmation", [](db::Connection &c) { EXPECT_TRUE(confirm_expense(c, QStringLiteral("0001000000000"), QStringLiteral("5")).ok()); }},
        {"opening balance",
         [](db::Connection &c) { EXPECT_TRUE(save_opening_balance(c, {u8("华东钢厂"), QStringLiteral("1"), QDate(2024, 1, 1), {}}).ok()); }},
        {"counterparty check", [](db::Connection &c) { counterparty_exists(c, u8("华东钢厂")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        EXPECT_FALSE(plans.empty());
        for (const auto &p : plans) {
            for (const char *table : {"sksj", "cw_yzf", "cw_zj_ini", "t_yhda"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

} // namespace
