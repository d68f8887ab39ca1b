// The settlement lists against their golden files, on one small account set:
// two suppliers' receipts, a purchase card, two sales cards and their lines.
#include "account_set_fixture.h"
#include "golden.h"
#include "settle_rows.h"

#include "output/forms/reportgrid.h"
#include "settlement/cards.h"
#include "settlement/forms/fp_wk.h"
#include "settlement/forms/hsk_dy.h"
#include "settlement/forms/hsk_jh_not.h"
#include "settlement/forms/qm_jh_jsd_cx.h"
#include "settlement/forms/qm_xs_jsd.h"
#include "shell/appstate.h"

#include <QRadioButton>
#include <gtest/gtest.h>

using namespace settlement;
using namespace settletest;

namespace {

// Compares five settlement lists, cell by cell as exported, with stored golden files. SetUp()
// builds one account set that all the lists read, and its rows are chosen for their edge cases:
// missing quantities and costs, a zero amount, long decimals and a sale on no card. A change to
// any row may therefore alter several golden files at once. The sales cards are inserted directly,
// while the purchase card is made by create_card(), so its number and the stamp on its receipt
// come from the real code.
class SettlementGoldenTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        struct R {
            const char *number, *supplier, *kind;
            // QVariant lets a field be null, written {}, which is not the same as the 0.0 beside
            // it in the third receipt.
            QVariant received, amount;
        } receipts[] = {
            {"K0001000000001-0", "华东钢厂", "买断", 10.125, 38475.5},
            {"K0001000000002-0", "华东钢厂", "买断", 0.3333, 1.00005},
            {"K0001000000003-0", "华北钢厂", "代销", {}, 0.0},
            {"K0001000000004-0", "华北钢厂", "移库", 4.0, 100.0},
        };
        for (const R &r : receipts) {
            Receipt line{QString::fromLatin1(r.number)};
            line.supplier = u8(r.supplier);
            line.kind = u8(r.kind);
            line.received = r.received;
            line.amount = r.amount;
            addReceipt(conn(), line);
        }
        addPartner(conn(), u8("客户甲"), u8("外"), QStringLiteral("khj"), {}, u8("工商银行"), QStringLiteral("6222-01"),
                   u8("北京路1号"));
        struct S {
            int line;
            QVariant delivered, amount, cost;
            const char *card;
        } sales[] = {
            {1, 5.0, 20000.0, 18000.0, "XH0001000000000"},
            {2, 2.25, 9000.45, {}, "XH0001000000000"},
            {3, {}, 400.0, {}, nullptr},
            {4, 1.5, 6000.0, 5000.0, "XH0001000000001"},
        };
        for (const S &s : sales) {
            Sale line;
            line.line = s.line;
            line.delivered = s.delivered;
            line.amount = s.amount;
            line.cost = s.cost;
            // A null pointer becomes a null QVariant, so the sale is stored without a card and not
            // with an empty number.
            line.card = s.card ? QVariant(QString::fromLatin1(s.card)) : QVariant();
            addSale(conn(), line);
        }
        addSalesCard(conn(), {QStringLiteral("XH0001000000000"), u8("客户甲"), QStringLiteral("2024-03-15")});
        addSalesCard(conn(), {QStringLiteral("XH0001000000001"), u8("客户甲"), QStringLiteral("2024-04-02"), u8("上海分公司")});
        // Must follow the receipts, since it stamps K0001000000002-0; the other three stay without
        // a card.
        const db::Outcome card = create_card(conn(), CardKind::Purchase,
                                             {u8("华东钢厂"), QStringLiteral("0001"), u8("总公司"), QDate(2024, 3, 20),
                                              {QStringLiteral("K0001000000002-0")}});
        // A fatal failure in SetUp() keeps the test body from running, so no list is compared with
        // half-built data.
        ASSERT_TRUE(card.ok());
    }
    static const platform::FlexGrid &grid(QWidget &w) { return *w.findChild<output::ReportGrid *>(QStringLiteral("M")); }
};

// The lists are compared with non-fatal checks, so one mismatch does not hide the others.
TEST_F(SettlementGoldenTest, Lists)
{
    hsk_jh_not receipts;
    EXPECT_TRUE(testsupport::matches_golden(*receipts.grid(), QStringLiteral("settlement/golden/hsk_jh_not.csv")));

    // Set before the window is built, because the statement takes its card from here.
    shell::app().currentDocKey = QStringLiteral("XH0001000000000");
    qm_xs_jsd statement;
    EXPECT_TRUE(testsupport::matches_golden(grid(statement), QStringLiteral("settlement/golden/qm_xs_jsd.csv")));

    qm_jh_jsd_cx months;
    months.activate();
    EXPECT_TRUE(testsupport::matches_golden(*months.grid(), QStringLiteral("settlement/golden/qm_jh_jsd_cx.csv")));

    hsk_dy print;
    // The click loads the sales cards; the grid is compared only after it.
    print.findChild<QRadioButton *>(QStringLiteral("Op(1)"))->click();
    EXPECT_TRUE(testsupport::matches_golden(grid(print), QStringLiteral("settlement/golden/hsk_dy_sales.csv")));

    fp_wk uninvoiced;
    uninvoiced.toolbarClick(u8("未开结算卡查询"));
    EXPECT_TRUE(testsupport::matches_golden(*uninvoiced.grid(), QStringLiteral("settlement/golden/fp_wk_not_on_card.csv")));
}

} // namespace
