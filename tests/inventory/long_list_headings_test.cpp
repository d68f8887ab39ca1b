// The stock lists on a set longer than their window, at 1366 x 768: the
// headings and the fixed column stay in view as the rows scroll.
#include "inventory_fixture.h"

#include "grid_bands.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/stocklists.h"

#include "db/transaction.h"
#include "output/forms/reportgrid.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace invtest;

namespace {

class LongStockLists : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        grant("1014A/1014B/1014C/1014D/1014E/1014F/1014G/1014H/1016H/");
        conn().execute(QStringLiteral("insert into pc_cp (编码, 名称, 属性, 规格, 材质, 库存数) values ('1.01.001.0001', ?, 1, '20mm', 'HRB400', 0)"),
                       {u8("螺纹钢")});
        db::Transaction tx(conn());
        for (int i = 0; i < 1000; ++i)
            addCard({QStringLiteral("K2%1-0").arg(i, 4, 10, QLatin1Char('0')), 1.5 + i, 2500.0});
        tx.commit();
    }
};

TEST_F(LongStockLists, HeadingsStayInViewScrolledToTheEndAndToTheRight)
{
    const struct {
        const char *form;
        std::function<std::unique_ptr<QWidget>()> open;
    } cases[] = {
        {"kc_zgs", [] { return std::make_unique<inventory::kc_zgs>(); }},
        {"c_rkd_cx", [] { return std::make_unique<inventory::c_rkd_cx>(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        const std::unique_ptr<QWidget> w = c.open();
        w->resize(1366, 768);
        w->show();
        auto *grid = w->findChild<output::ReportGrid *>(QStringLiteral("M"));
        ASSERT_NE(grid, nullptr);
        ASSERT_GT(grid->listRowCount(), 900);
        // Narrower than its columns, so that it scrolls sideways too.
        if (grid->horizontalScrollBar()->maximum() == 0)
            w->resize(std::max(grid->frozenWidth() + 200, 400), 768);
        testsupport::expect_bands_stay(*grid);
    }
}

} // namespace
