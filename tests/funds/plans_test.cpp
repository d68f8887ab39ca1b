// The funds lists and writes that grow with the documents find their rows
// through an index: none of their statements reads a whole funds table.
#include "funds_fixture.h"
#include "query_plans.h"

#include "funds/banks.h"
#include "funds/expenses.h"
#include "funds/fundreports.h"
#include "funds/ledger.h"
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
    // The picked name has to equal the name in the box, otherwise save_receipt_payment refuses and
    // no insert is ever planned.
    payment.counterparty = payment.picked = u8("华东钢厂");
    payment.kind = u8("付款");
    // These boxes must not be empty, but the save accepts any text in them.
    payment.billKind = payment.purpose = payment.handler = payment.organisation = payment.bank = u8("x");
    payment.amount = QStringLiteral("1");
    payment.date = QStringLiteral("2024-03-05");
    ExpenseEntry expense;
    // Fills every box so that none is missing; the date box is then overwritten, because 1 is not
    // a date.
    for (QString &box : expense.box)
        box = QStringLiteral("1");
    expense.box[DateBox] = QStringLiteral("2024-03-05");
    const QDate from(2024, 3, 1), to(2024, 3, 31);
    const struct {
        const char *what;
        // std::function is needed instead of a plain function pointer because several of the
        // lambdas capture the entries and dates above.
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
    // The cases share one database and run in order. The confirmation addresses the expense number
    // 0001000000000, so it depends on the expense save that comes before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The plans are gathered from the statements that run during the callback, so the saves
        // really write their rows.
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Without this check, work that issued no statement would pass, as the loop below would
        // have nothing to look at.
        EXPECT_FALSE(plans.empty());
        for (const auto &p : plans) {
            // All four tables are checked for each statement, whatever the case is about, so a
            // full read in a side lookup, such as the counterparty check inside a save, fails as
            // well.
            for (const char *table : {"sksj", "cw_yzf", "cw_zj_ini", "t_yhda"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

// The reports of one counterparty, one unit, one bank or one month read the
// document tables through their indexes; only the company-wide ones
// (working capital, payables, cash flow) go through every document.
TEST_F(FundsPlanTest, ReportsOfOneCounterpartyBankOrMonthFindTheirDocumentsThroughAnIndex)
{
    const QDate end(2024, 12, 31);
    const QString name = u8("东方客户");
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"ledger terms", [&](db::Connection &c) { ledger_terms(c, {.name = name}, end); }},
        {"ledger lists",
         [&](db::Connection &c) {
             // The three lists run as one piece of work over the same period. The trace names just
             // the group, and the SQL printed on failure tells which list it was.
             ledger_sales(c, name, QStringLiteral("2024-01-01"), end);
             ledger_purchases(c, name, QStringLiteral("2024-01-01"), end);
             ledger_documents(c, name, QStringLiteral("2024-01-01"), end);
         }},
        {"balance table unit", [&](db::Connection &c) { rebuild_balance_table(c, u8("一部"), end, {}, {}); }},
        {"bank detail", [](db::Connection &c) { EXPECT_TRUE(rebuild_bank_detail(c, u8("工行城西")).ok()); }},
        {"receipts month", [&](db::Connection &c) { EXPECT_TRUE(rebuild_receipts_summary(c, end, true).ok()); }},
        {"expense month", [&](db::Connection &c) { EXPECT_TRUE(rebuild_expense_month(c, end).ok()); }},
        {"expense detail", [&](db::Connection &c) { EXPECT_TRUE(rebuild_expense_detail(c, end).ok()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // A report that stopped before its first query would otherwise count as using its indexes.
        EXPECT_FALSE(plans.empty());
        for (const auto &p : plans) {
            // The tables differ from those of the test above: c_xs and c_jh are checked here,
            // while cw_zj_ini and t_yhda are not, so a report that reads all of t_yhda still
            // passes.
            for (const char *table : {"sksj", "cw_yzf", "c_xs", "c_jh"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

} // namespace
