// The settlement queries and writes reach the goods lines through an index:
// none reads the whole c_jh or c_xs, nor the card tables where it asks for
// one card or one month. The uninvoiced selections read the index that holds
// only the lines without invoice number, whole: every entry is a row they show.
#include "account_set_fixture.h"
#include "query_plans.h"
#include "settle_rows.h"

#include "settlement/cardlists.h"
#include "settlement/cardprint.h"
#include "settlement/cards.h"

#include <gtest/gtest.h>
#include <functional>

using namespace settlement;
using namespace settletest;

namespace {

// Holds a small set with a few goods lines, one card of each kind and one purchase invoice, on
// which the plans of the settlement statements are taken.
class SettlementPlanTest : public testsupport::AccountSetTest {
protected:
    // The base set-up comes first, since the rows are written through the connection the base
    // class provides.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        for (const char *n : {"K1", "K2", "K3"})
            addReceipt(conn(), Receipt{QString::fromLatin1(n)});
        // Gives the keys X0001000000001-1 to X0001000000001-3; the sales card saved below takes
        // the second.
        for (int line = 1; line <= 3; ++line) {
            Sale s;
            s.line = line;
            addSale(conn(), s);
        }
        addPurchaseCard(conn(), {QStringLiteral("J1"), u8("华东钢厂"), QStringLiteral("2024-03-01"), u8("总公司"), 0,
                                 u8("王会计"), QStringLiteral(",A"), 10.0});
        addSalesCard(conn(), {QStringLiteral("XH1"), u8("客户甲"), QStringLiteral("2024-03-01"), u8("总公司"), 5, u8("王会计"),
                              QStringLiteral(",B")});
        addPurchaseInvoice(conn(), QStringLiteral("FJ1"), QStringLiteral("J1"), QStringLiteral("K1"), 10);
    }
};

TEST_F(SettlementPlanTest, LinesAndCardsAreFoundThroughAnIndex)
{
    // Both requests name goods lines written in SetUp, K2 and X0001000000001-2. The two save cases
    // check that the save succeeded, because a refused one might stop before its later statements
    // and leave their plans unseen.
    const CardRequest purchase{u8("华东钢厂"), QStringLiteral("0001"), u8("总公司"), QDate(2024, 3, 5), {QStringLiteral("K2")}};
    const CardRequest sales{u8("客户甲"), QStringLiteral("0001"), u8("总公司"), QDate(2024, 3, 5),
                            {QStringLiteral("X0001000000001-2")}};
    // The cases run in this order on one account set, so later ones work on what the saves and
    // deletes before them left. The tables list names what a case must not scan in addition to
    // c_jh and c_xs; an empty list leaves scans of the card tables allowed, as in the saves and
    // the copies.
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
        QStringList tables;
    } cases[] = {
        {"purchase candidates", [](db::Connection &c) { candidate_lines(c, CardKind::Purchase, u8("华东钢厂")); }, {}},
        {"sales candidates", [](db::Connection &c) { candidate_lines(c, CardKind::Sales, u8("客户甲")); }, {}},
        {"purchase card save", [&](db::Connection &c) { EXPECT_TRUE(create_card(c, CardKind::Purchase, purchase).ok()); }, {}},
        {"sales card save", [&](db::Connection &c) { EXPECT_TRUE(create_card(c, CardKind::Sales, sales).ok()); }, {}},
        {"purchase card delete", [](db::Connection &c) { delete_card(c, CardKind::Purchase, QStringLiteral("J0001000000000")); },
         {QStringLiteral("cw_hsk_jh"), QStringLiteral("qm_cgfp")}},
        {"sales card delete", [](db::Connection &c) { delete_card(c, CardKind::Sales, QStringLiteral("XH0001000000000")); },
         {QStringLiteral("cw_hsk_xs"), QStringLiteral("cw_hsk_xs_mx"), QStringLiteral("qm_xsfp")}},
        {"one card", [](db::Connection &c) { card_rows(c, CardKind::Sales, QStringLiteral("XH1")); }, {QStringLiteral("cw_hsk_xs")}},
        {"one month", [](db::Connection &c) { card_view_month(c, CardKind::Purchase, QDate(2024, 3, 1)); },
         {QStringLiteral("cw_hsk_jh")}},
        {"statement", [](db::Connection &c) { statement_lines(c, QStringLiteral("XH1")); }, {}},
        {"card lines", [](db::Connection &c) { sales_card_lines(c, QStringLiteral("XH1")); }, {}},
        {"mark printed", [](db::Connection &c) { mark_printed(c, CardKind::Sales, QStringLiteral("XH1")); },
         {QStringLiteral("cw_hsk_xs")}},
        {"purchase copy", [](db::Connection &c) { copy_invoice_numbers(c, CardKind::Purchase); }, {}},
        {"sales copy", [](db::Connection &c) { copy_invoice_numbers(c, CardKind::Sales); }, {}},
        {"unsettled receipts", [](db::Connection &c) { unsettled_receipts(c); }, {}},
        {"lines without invoice number", [](db::Connection &c) { uninvoiced_lines(c, Uninvoiced::NoInvoiceNumber); }, {}},
        {"lines on no card", [](db::Connection &c) { uninvoiced_lines(c, Uninvoiced::NotOnCard); }, {}},
        {"lines on a card without number", [](db::Connection &c) { uninvoiced_lines(c, Uninvoiced::OnCardNotInvoiced); }, {}},
    };
    // The one step that is let through, spelled exactly as SQLite's query plan words it. Renaming
    // the index means changing this text as well, or the uninvoiced cases fail.
    const QString uninvoiced = QStringLiteral("SCAN c_xs USING INDEX c_xs_无发票号");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Without a single recorded plan the loops below would have nothing to check and the case
        // would pass emptily.
        EXPECT_FALSE(plans.empty());
        // The allowed step is taken out before the check, as it too is a scan of c_xs. removeAll
        // compares whole strings, so a scan of c_xs without this index, or through another one,
        // stays in and fails.
        for (auto &p : plans)
            p.steps.removeAll(uninvoiced);
        // Each statement's plan is checked against the two goods tables plus the case's own; a
        // failure prints the SQL and its remaining steps.
        for (const auto &p : plans)
            for (const QString &table : QStringList{QStringLiteral("c_jh"), QStringLiteral("c_xs")} + c.tables)
                EXPECT_FALSE(p.scans(table)) << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
