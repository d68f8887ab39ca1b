// The stock card view's two grids against their golden files: one stock
// card with its totals, and sales lines confirmed and not yet confirmed.
#include "account_set_fixture.h"
#include "golden.h"
#include "lot_rows.h"

#include "output/forms/reportgrid.h"
#include "purchasing/forms/c_rkd.h"
#include "purchasing/forms/qm_rkd.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace purchasing;

namespace {

class ReportGoldenTest : public testsupport::AccountSetTest {};

TEST_F(ReportGoldenTest, StockCardView)
{
    lottest::Lot lot;
    lot.received = 19.5;
    lot.price = 3.14159;
    lottest::addLot(conn(), lot);
    // 19.5 × 3.14159 = 61.261005, written directly because no receipt is confirmed here. Its six
    // decimals let the golden file show how the grid presents the amount.
    conn().execute(QStringLiteral("update c_jh set 入库金额=61.261005 where 进货号=?"), {lot.number});
    // The first sale omits the last two values, the other two give them. 10.00005 and 1.00005
    // carry a fifth decimal, so a change in the grid's rounding can show up against the golden
    // file.
    lottest::addSale(conn(), lot.number, 1, 5.0);
    lottest::addSale(conn(), lot.number, 2, 4.25, 3.5, 10.00005);
    lottest::addSale(conn(), lot.number, 3, 0.3333, 0.3333, 1.00005);
    // The window takes no argument, so the card must be chosen before it is built.
    shell::app().currentDocKey = lot.number;
    qm_rkd w;
    EXPECT_TRUE(testsupport::matches_golden(*w.findChild<output::ReportGrid *>(QStringLiteral("M")),
                                            QStringLiteral("purchasing/golden/qm_rkd_card.csv")));
    EXPECT_TRUE(testsupport::matches_golden(*w.findChild<output::ReportGrid *>(QStringLiteral("M1")),
                                            QStringLiteral("purchasing/golden/qm_rkd_sales.csv")));
}

TEST_F(ReportGoldenTest, PendingReceipts)
{
    for (const char *n : {"K0001000000001-0", "K0001000000002-0", "K0001000000003-0"}) {
        lottest::Lot lot;
        lot.number = QString::fromLatin1(n);
        if (lot.number.endsWith(QStringLiteral("2-0")))
            lot.received = 20.0; // received: not pending
        lottest::addLot(conn(), lot);
    }
    // Built after the cards are stored, since nothing here asks the window to reload. Cards 1 and
    // 3 are the pending ones.
    c_rkd w;
    EXPECT_TRUE(testsupport::matches_golden(*w.findChild<output::ReportGrid *>(QStringLiteral("M")),
                                            QStringLiteral("purchasing/golden/c_rkd_pending.csv")));
}

} // namespace
