// The transfer windows, the daily stock report and the holding-cost windows
// as the user drives them.
#include "inventory_fixture.h"

#include "golden.h"

#include "inventory/forms/kc_rbb.h"
#include "inventory/forms/qm_kc_lx.h"
#include "inventory/forms/qm_ykd.h"
#include "inventory/forms/qm_ykd_sh.h"

#include "output/forms/reportgrid.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

// Clicks through the transfer, stock report and holding-cost windows against a prepared database
// and checks the boxes, grids, messages and stored cards that result. SetUp gives the tests the
// same three cards and list of rights before a window is built. The tests act through toolbar
// captions, picked rows and named controls, and the order of clicks matters: a report stays empty
// until it is queried, and a transfer can be confirmed once it has been saved. Two grids are
// compared with golden files, so changing the cards here changes what those files must hold.
class StockWindowsTest : public InventoryWindowTest {
protected:
    void SetUp() override
    {
        InventoryWindowTest::SetUp();
        grant("2505/1025A/1025B/1027/1025C/2306/2307/1014K/1014L/1014M/1014N/");
        addCard({.number = QStringLiteral("K0001000000001-0"), .balance = 10.0, .price = 3000.0});
        addCard({.number = QStringLiteral("K0001000000002-0"), .balance = 2.5, .price = 3000.0, .spec = QStringLiteral("22mm")});
        addCard({.number = QStringLiteral("K0001000000003-0"), .balance = 4.0, .price = 2000.0, .product = u8("线材"),
                 .spec = QStringLiteral("8mm")});
        // Keeps the quantities consistent: the first card gets 11 received, 1 sold and 10 left.
        // The statement has no where clause, so it has to run after the last addCard.
        conn().execute(QStringLiteral("update c_jh set 数量 = 当前库存 + 1, 入库数量 = 当前库存 + 1, 已销数量 = 1, 销售限价 = 3100"));
        // Takes the price limit off the third card again, which is why the transfer window offers
        // two rows and not three.
        conn().execute(QStringLiteral("update c_jh set 销售限价 = null where 进货号 = 'K0001000000003-0'"));
    }
};

TEST_F(StockWindowsTest, TransferOrderSavedConfirmedAndListed)
{
    {
        // The inner block closes this window before the confirmation window opens, so the order
        // reaches the second one through the database.
        qm_ykd w;
        // Only the priced cards are offered.
        ASSERT_EQ(grid(w).dataRowCount(), 2);
        w.pickRow(1);
        EXPECT_EQ(text(w, 3)->text(), QStringLiteral("K0001000000001-0"));
        EXPECT_EQ(text(w, 0)->text(), u8("螺纹钢"));
        text(w, 4)->setText(QStringLiteral("1.23456"));
        w.toolbarClick(u8("保存"));
        EXPECT_EQ(shown().lastMessage(), u8("移库单保存！"));
        // A successful save clears the boxes, and that is what makes the second save below fail on
        // empty fields.
        EXPECT_TRUE(text(w, 3)->text().isEmpty());
        EXPECT_EQ(grid(w, "M1").dataRowCount(), 1);
        EXPECT_EQ(grid(w, "M1").textMatrix(1, grid(w, "M1").columnOf(u8("接收分公司"))), u8("总公司"));
        // The typed 1.23456 is rounded to 1.2346 before it is taken off, leaving 8.7654.
        EXPECT_NEAR(cardValue(QStringLiteral("K0001000000001-0"), "当前库存").toDouble(), 10 - 1.2346, 1e-9);
        // Saving again with nothing picked names the empty boxes.
        w.toolbarClick(u8("保存"));
        EXPECT_EQ(shown().lastMessage(), u8("有空字段！"));
    }
    qm_ykd_sh sh;
    ASSERT_EQ(grid(sh).dataRowCount(), 1);
    // Forgets the messages of the first window, so an empty list afterwards proves that the three
    // clicks stayed silent.
    shown().shown.clear();
    child<QPushButton>(sh, QStringLiteral("Command1"))->click(); // nothing picked: nothing happens
    sh.toolbarClick(u8("删除"));
    sh.toolbarClick(u8("打印"));
    EXPECT_TRUE(shown().shown.isEmpty());
    sh.pickRow(1);
    // The number of the card to be created is shown before confirmation: the final 0 of the source
    // number gives way to A.
    EXPECT_EQ(text(sh, 4)->text(), QStringLiteral("K0001000000001-A"));
    text(sh, 3)->setText(QStringLiteral("2"));
    child<QPushButton>(sh, QStringLiteral("Command1"))->click();
    EXPECT_EQ(shown().lastMessage(), u8("移库商品办入库！"));
    EXPECT_TRUE(grid(sh).isEmptyGrid());
    EXPECT_TRUE(text(sh, 0)->text().isEmpty());
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000001-A"), "数量").toDouble(), 1.2346);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000001-A"), "件数").toDouble(), 2.0);
}

TEST_F(StockWindowsTest, DailyReportGeneratedThenQueried)
{
    kc_rbb w;
    child<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 5, 31));
    EXPECT_TRUE(grid(w).isEmptyGrid());
    w.toolbarClick(u8("打印"));
    EXPECT_EQ(shown().lastMessage(), u8("请先查询！再打印。"));
    w.toolbarClick(u8("导出"));
    EXPECT_EQ(shown().lastMessage(), u8("没有数据！"));
    // Gives the second card a transferred quantity before the report is generated.
    conn().execute(QStringLiteral("update c_jh set 移库数 = 0.5 where 进货号 = 'K0001000000002-0'"));
    w.toolbarClick(u8("报表生成"));
    // The grid waits for 查询.
    EXPECT_TRUE(grid(w).isEmptyGrid());
    w.toolbarClick(u8("查询"));
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/kc_rbb.csv")));

    // Narrows the rights while the window stays open: the refusal shows that they are checked at
    // the click, not when the window is built.
    grant("2505/");
    shown().shown.clear();
    w.toolbarClick(u8("报表生成"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
}

TEST_F(StockWindowsTest, StockInterestWindow)
{
    qm_kc_lx w;
    EXPECT_TRUE(grid(w).isEmptyGrid());
    child<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 3, 31));
    w.toolbarClick(u8("处理"));
    EXPECT_EQ(shown().lastMessage(), u8("请你输入每天的利率！"));
    child(w, QStringLiteral("Text"))->setText(QStringLiteral("0.0003"));
    w.toolbarClick(u8("处理"));
    // The storage fee of the warehouse has to be stored before 仓储费处理 is clicked.
    conn().execute(QStringLiteral("insert into pc_fk (分库名称, ccf) values (?, 2)"), {u8("一号库")});
    w.toolbarClick(u8("仓储费处理"));
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/qm_kc_lx.csv")));
}

TEST_F(StockWindowsTest, SoldGoodsWindowStartsEmptyAndShowsTheYear)
{
    // The sale is dated in March and carries a stored cost of 0, so the interest below has to come
    // from quantity and price: 2 x 3000 x 0.0003 x 30 = 54.
    conn().execute(QStringLiteral("insert into c_xs (销售调单, 进货单号, 调拨数量, 实发数量, 成本金额, 报表日期, 开单日期, 销售部门) "
                                  "values ('S1', 'K0001000000001-0', 2, 2, 0, '2024-03-30', '2024-03-28', ?)"),
                   {u8("销售一部")});
    qm_kc_xs_lx w;
    EXPECT_TRUE(grid(w).isEmptyGrid());
    child<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 3, 15));
    child(w, QStringLiteral("Text"))->setText(QStringLiteral("0.0003"));
    w.toolbarClick(u8("处理"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("Label2"))->text(), u8("处理3月份数据"));
    ASSERT_EQ(grid(w).dataRowCount(), 1);
    // 30 days on 2 t at 3000.
    EXPECT_EQ(grid(w).textMatrix(1, grid(w).columnOf(u8("利息成本"))), QStringLiteral("54"));
    // The total line sits in row 2 although dataRowCount is 1: it does not count as data.
    EXPECT_EQ(grid(w).textMatrix(2, 1), u8("合计:"));
    child<QDateEdit>(w, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 4, 15));
    w.toolbarClick(u8("查询"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("Label2"))->text(), u8("查询4月份数据"));
    // April has no sales, and then the total line is missing too.
    EXPECT_TRUE(grid(w).isEmptyGrid());
}

} // namespace
