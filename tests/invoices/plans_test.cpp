// Every invoice read and write reaches its rows through an index: none reads
// the whole invoice tables, the goods lines or the card tables, except the
// purchase query that asks for every invoice.
#include "invoice_rows.h"
#include "query_plans.h"

#include "invoices/entry.h"
#include "invoices/pickers.h"
#include "invoices/queries.h"
#include "invoices/vatview.h"

#include <gtest/gtest.h>
#include <functional>

using namespace invoices;
using namespace invoicetest;

namespace {

// Runs the invoice reads and writes one group at a time, collects the query plans of the
// statements they issue, and fails if a plan scans one of six large tables. The groups share one
// account set and run in the order of the table, so later ones see what the earlier saves and
// audits wrote.
class InvoicePlanTest : public InvoiceTest {};

TEST_F(InvoicePlanTest, InvoiceRowsLinesAndCardsAreFoundThroughAnIndex)
{
    const QString jh = u8("J0001000000001"), xs = u8("XH0001000000001");
    // Each entry is a name for the failure message and a piece of work that takes the connection.
    // The lambdas that need a card number capture it by reference, so the two strings must outlive
    // the table.
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"purchase cards", [](db::Connection &c) { purchase_cards(c, u8("总公司"), u8("华东钢厂"), false); }},
        {"purchase lines and rows", [&](db::Connection &c) { purchase_card_lines(c, jh); purchase_card_invoices(c, jh); }},
        {"purchase save", [&](db::Connection &c) {
             // The result is checked because a refused save could stop before its later
             // statements, and their plans would then go unseen.
             EXPECT_TRUE(save_purchase_invoice(c, {jh, QStringLiteral("K1"), QStringLiteral("A"), QStringLiteral("1"),
                                                   QStringLiteral("1"), u8("陈"), {}, QDate(2024, 4, 1)}));
         }},
        {"sales cards", [](db::Connection &c) { sales_card_numbers(c, u8("总公司"), u8("客户甲"), false); }},
        {"sales card", [&](db::Connection &c) { sales_card_header(c, xs); sales_card_invoices(c, xs); sales_card_lines(c, xs); }},
        {"sales save", [&](db::Connection &c) {
             EXPECT_TRUE(save_sales_invoice(c, {xs, QStringLiteral("X0001000000001-1"), QStringLiteral("B"), QStringLiteral("1"),
                                                QStringLiteral("1"), {}, QStringLiteral("-"), QDate(2024, 4, 1)}));
         }},
        {"deletes", [](db::Connection &c) {
             // The outcome of the deletes is not checked here; only the way their statements look
             // for rows matters.
             delete_invoice(c, Side::Purchase, QStringLiteral("FJ0001000000000"));
             delete_invoice(c, Side::Sales, QStringLiteral("FX0001000000000"));
         }},
        {"audits", [&](db::Connection &c) { audit_card(c, Side::Purchase, jh); audit_card(c, Side::Sales, xs); }},
        {"VAT view", [](db::Connection &c) { vat_invoice(c, Side::Purchase, QStringLiteral("A")); vat_invoice(c, Side::Sales, QStringLiteral("B")); }},
        {"pickers", [&](db::Connection &c) {
             picker_cards(c, Side::Purchase, u8("总公司"));
             picker_detail(c, Side::Purchase, jh);
             picker_detail(c, Side::Sales, xs);
         }},
        {"queries", [&](db::Connection &c) {
             sales_cards_of_year(c, u8("客户甲"), 2024);
             sales_invoices_of_year(c, u8("客户甲"), 2024);
             sales_invoices_of_card(c, xs);
             sales_invoices_between(c, QDate(2024, 1, 1), QDate(2024, 2, 1), std::nullopt);
             purchase_invoices_of_line(c, QStringLiteral("K1"));
             // A month alone and a supplier alone are tried separately, since each must find an
             // index of its own. The call with neither filter is left out, because it reads the
             // whole table by design.
             purchase_invoices(c, {QDate(2024, 4, 1), std::nullopt});
             purchase_invoices(c, {std::nullopt, u8("华东钢厂")});
             purchase_invoices_between(c, QDate(2024, 1, 1), QDate(2024, 2, 1), u8("华东钢厂"));
         }},
    };
    // Only these tables are held to the rule; a scan of another table, such as the counterparties,
    // does not fail the test.
    const QStringList tables{QStringLiteral("c_jh"), QStringLiteral("c_xs"), QStringLiteral("qm_cgfp"),
                             QStringLiteral("qm_xsfp"), QStringLiteral("cw_hsk_jh"), QStringLiteral("cw_hsk_xs")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Without a recorded plan the loops below would have nothing to check and the case would
        // pass without proving anything.
        EXPECT_FALSE(plans.empty());
        // A failure prints the statement together with its plan steps, enough to see which
        // condition missed its index.
        for (const auto &p : plans)
            for (const QString &table : tables)
                EXPECT_FALSE(p.scans(table)) << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
