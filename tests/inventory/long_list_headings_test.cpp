// The stock lists on a set longer than their window, at 1366 x 768: the
// headings and the fixed column stay in view as the rows scroll, and the
// keys of a list take a clerk to its end, read whole, and back.
#include "inventory_fixture.h"

#include "grid_bands.h"
#include "list_keys.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/stocklists.h"

#include "db/transaction.h"
#include "list_gate.h"
#include "output/forms/reportgrid.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <thread>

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

struct StockList {
    const char *form;
    std::function<std::unique_ptr<QWidget>()> open;
    std::function<void(QWidget &)> query; // the window's 查询
};
const StockList kStockLists[] = {
    {"kc_zgs", [] { return std::make_unique<inventory::kc_zgs>(); },
     [](QWidget &w) { static_cast<inventory::kc_zgs &>(w).toolbarClick(u8("查询")); }},
    {"c_rkd_cx", [] { return std::make_unique<inventory::c_rkd_cx>(); },
     [](QWidget &w) { static_cast<inventory::c_rkd_cx &>(w).toolbarClick(u8("查询")); }},
};

// The window shown and active, its list's grid with the focus.
output::ReportGrid *focus_list(QWidget &w)
{
    w.resize(1366, 768);
    w.show();
    QApplication::setActiveWindow(&w);
    if (!QTest::qWaitForWindowActive(&w))
        return nullptr;
    auto *grid = w.findChild<output::ReportGrid *>(QStringLiteral("M"));
    if (grid)
        grid->setFocus();
    return grid;
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

// The current cell lies in the viewport, out from under the heading row.
bool current_shown(const output::ReportGrid &grid)
{
    const QRect cell = grid.visualRect(grid.model()->index(grid.currentRow(), grid.currentColumn()));
    return cell.top() >= grid.frozenHeight() && cell.bottom() <= grid.viewport()->height();
}

TEST_F(LongStockLists, CtrlEndReadsTheWholeListOnceAndShowsItsLastRow)
{
    for (const StockList &c : kStockLists) {
        SCOPED_TRACE(c.form);
        const std::unique_ptr<QWidget> w = c.open();
        output::ReportGrid *grid = focus_list(*w);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->canFetchMore());
        ASSERT_LT(grid->dataRowCount(), 1000);
        press(Qt::Key_End, Qt::ControlModifier);
        EXPECT_FALSE(grid->canFetchMore());
        EXPECT_EQ(grid->dataRowCount(), 1000);
        // The last data row is current, the totals row of every card below it in view.
        const int totals = grid->rows() - 1;
        EXPECT_EQ(grid->currentRow(), grid->dataRowCount());
        EXPECT_EQ(grid->textMatrix(totals, 1), QStringLiteral("合计:"));
        EXPECT_TRUE(current_shown(*grid));
        EXPECT_LE(grid->visualRect(grid->model()->index(totals, 1)).bottom(), grid->viewport()->height());
        // Down and Ctrl+End once more change nothing.
        const int rows = grid->rows();
        for (const Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            press(m ? Qt::Key_End : Qt::Key_Down, m);
            EXPECT_EQ(grid->rows(), rows);
            EXPECT_EQ(grid->currentRow(), grid->dataRowCount());
            EXPECT_TRUE(current_shown(*grid));
        }
        // Ctrl+Home: the first data cell at the top-left, under the bands.
        press(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(grid->currentRow(), 1);
        EXPECT_EQ(grid->currentColumn(), 1);
        EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    }
}

TEST_F(LongStockLists, AQueryLeavesTheCurrentCellOnDataAndAHeadingClickKeepsThePlace)
{
    for (const StockList &c : kStockLists) {
        SCOPED_TRACE(c.form);
        const std::unique_ptr<QWidget> w = c.open();
        output::ReportGrid *grid = focus_list(*w);
        ASSERT_NE(grid, nullptr);
        testsupport::expect_query_keeps_to_data(*grid, [&] { c.query(*w); });
    }
}

// Esc while the rest is read stops it: the rows read so far are shown, the
// view stays, and the next Ctrl+End reads on from there.
TEST_F(LongStockLists, EscStopsReadingTheRestAndTheNextCtrlEndGoesOn)
{
    if (testsupport::on_server())
        GTEST_SKIP() << "the gate holds a read of an account-set file";
    {
        db::Transaction tx(conn());
        for (int i = 0; i < 6000; ++i)
            addCard({QStringLiteral("K3%1-0").arg(i, 4, 10, QLatin1Char('0')), 1.0, 2500.0});
        tx.commit();
    }
    const std::unique_ptr<QWidget> w = kStockLists[1].open();
    output::ReportGrid *grid = focus_list(*w);
    ASSERT_NE(grid, nullptr);
    const int firstPage = grid->dataRowCount();
    grid->setCurrentCell(2, 1);
    // Esc comes while the work reads its first slice.
    std::atomic<bool> pressed{false};
    testsupport::ListRestGate gate(10, [&] {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                press(Qt::Key_Escape);
                pressed = true;
            },
            Qt::QueuedConnection);
        for (int i = 0; i < 1000 && !pressed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    press(Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(gate.reached());
    EXPECT_TRUE(grid->canFetchMore());
    EXPECT_GT(grid->dataRowCount(), firstPage);
    EXPECT_LT(grid->dataRowCount(), 7000);
    EXPECT_EQ(grid->currentRow(), 2);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(grid->canFetchMore());
    EXPECT_EQ(grid->dataRowCount(), 7000);
    EXPECT_EQ(grid->currentRow(), grid->dataRowCount());
}

} // namespace
