/*
 * Drives the report windows as a user would: a test sets date pickers and fields by object name,
 * calls the click handler with the button's caption, and compares the grid with a golden CSV file
 * or checks the last message shown. SetUp signs in a user with the rights the windows ask for, and
 * some tests sign in again with fewer. Windows that open one another go through the form registry
 * and pass their parameters in the shared shell::app() state, so tests of those register the forms
 * first.
 */
#include "reports_fixture.h"

#include "reports/forms/c_xm_hs.h"
#include "reports/forms/c_xs_z.h"
#include "reports/forms/c_xsbb.h"
#include "reports/forms/linereport.h"
#include "reports/forms/monthlist.h"
#include "reports/forms/monthstatement.h"
#include "reports/forms/qm_xs_cx.h"
#include "reports/forms/register.h"
#include "reports/forms/xs_bb.h"

#include "golden.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formregistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

using namespace reports;
using reportstest::u8;
using testsupport::matches_golden;

namespace {

class ReportFormsTest : public reportstest::ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        grant("1003B 1003C 1003D 1002B 1005F 1005G 1025D 1025E 1025F 1025G 1025H 1025I 1025J 1107 1108 1109 1110 "
              "1014I 1014J 1031");
    }
    void TearDown() override
    {
        // Open windows are closed while the registry still knows them, and both steps come before
        // the base fixture is torn down.
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        ReportsTest::TearDown();
    }
    // Signs the same user in again with a new list of rights. The new list replaces the old one,
    // so an empty string takes the rights away in the middle of a test.
    void grant(const char *rights) { signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8(rights)); }
    ScriptedPrompt &shown() { return prompt->get(); }

    // Text fields are the default type and need no template argument. A name such as Text1(0) is a
    // plain object name, not an index.
    template <typename T = QLineEdit>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(u8(name));
        // An ASSERT macro cannot be used in a function that returns a value, so a missing child is
        // reported with EXPECT and the name.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static output::ReportGrid &grid(QWidget &w, const char *name = "M") { return *child<output::ReportGrid>(w, name); }
    static void setDate(QWidget &w, const char *picker, const QDate &d) { child<QDateEdit>(w, picker)->setDate(d); }
};

TEST_F(ReportFormsTest, MonthlyPurchaseList)
{
    qm_month_jh w;
    setDate(w, "DTPicker1", QDate(2003, 3, 17));
    w.toolbarClick(u8("处理"));
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/qm_month_jh.csv")));
    // The range query takes its two ends from DTPicker2 and DTPicker3; DTPicker1 chose the month
    // for 处理.
    setDate(w, "DTPicker2", QDate(2003, 3, 1));
    setDate(w, "DTPicker3", QDate(2003, 3, 31));
    w.rangeClick(u8("查询"));
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/qm_month_jh_range.csv")));
    // A click on a range line picks its number; a lot that sales draw on stays.
    w.pick(1);
    // pick() puts the lot number of grid row 1 into Text1, and 删除 takes the lot to delete from
    // that field.
    EXPECT_EQ(child(w, "Text1")->text(), u8("K0001000000001-0"));
    w.rangeClick(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("库单K0001000000001-0已有销售！不能删除"));
    EXPECT_EQ(count(QStringLiteral("select * from c_jh where 进货号=?"), {u8("K0001000000001-0")}), 1);
    // Without the right nothing is asked.
    grant("");
    // Text1 still names the lot with sales, so only the rights have changed: the message shows
    // that they are checked before the lot is.
    w.rangeClick(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
}

TEST_F(ReportFormsTest, MonthlyPurchaseListDeletesAFreeLotAndSaysSo)
{
    // This lot has no sales, settlement or other hold, so the delete can go through.
    lot("K0001000000017-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {});
    qm_month_jh w;
    w.rangeClick(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("请单击要删除的进货单！"));
    child(w, "Text1")->setText(u8("K0001000000017-0"));
    w.rangeClick(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("删除K0001000000017-0"));
    // The test asks only that success is not reported twice, whether the second click meets an
    // empty field or a lot that is gone.
    w.rangeClick(u8("删除"));
    EXPECT_NE(shown().lastMessage(), u8("删除K0001000000017-0"));
}

TEST_F(ReportFormsTest, MonthlySalesListNeverDeletes)
{
    qm_month_xs w;
    setDate(w, "DTPicker1", QDate(2003, 3, 1));
    w.toolbarClick(u8("处理"));
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/qm_month_xs.csv")));
    child<QCheckBox>(w, "Check1")->setChecked(true);
    // With Check1 set, this filter leaves the lines on which nothing was delivered.
    w.filterClick(1);
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/qm_month_xs_undelivered.csv")));
    w.pick(1);
    EXPECT_EQ(child(w, "Text1(0)")->text(), u8("X0001000000001"));
    w.rangeClick(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("暂时不能！"));
    // The refusal also clears the picked number, so a further delete would have to start from a
    // new pick.
    EXPECT_TRUE(child(w, "Text1(0)")->text().isEmpty());
    setDate(w, "DTPicker2", QDate(2003, 3, 1));
    setDate(w, "DTPicker3", QDate(2003, 3, 31));
    w.rangeClick(u8("查询"));
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/qm_month_xs_range.csv")));
}

TEST_F(ReportFormsTest, MonthlyListReadsAPageAtATimeUnderTheWholeListsTotals)
{
    // 520 rows are 20 more than one page. The names are padded to three digits so that text order
    // equals number order, and i % 2 delivers 1 on odd rows and 0 on even ones.
    for (int i = 1; i <= 520; ++i)
        conn().execute(QStringLiteral("insert into qm_month_xs (yh, rq, cpmc, sl, sfsl, je, bm) "
                                      "values (?, '2003-03-05', 'X', 0.1, ?, 0.1, '')"),
                       {u8("用户%1").arg(i, 3, 10, QLatin1Char('0')), i % 2});
    qm_month_xs w;
    setDate(w, "DTPicker1", QDate(2003, 3, 1));
    // 查询 reads the stored month as it is, so rows inserted straight into qm_month_xs show up
    // without a rebuild.
    w.toolbarClick(u8("查询"));
    output::ReportGrid &g = grid(w);
    EXPECT_EQ(g.dataRowCount(), 500);
    // listRowCount() counts the whole list, dataRowCount() only the rows loaded so far.
    EXPECT_EQ(g.listRowCount(), 520);
    // The totals row sums the whole list, each figure as an amount.
    const auto expectTotals = [&] {
        // The totals row sits right below the loaded rows, at 501 first and at 521 after
        // fetchAll(). Its figures must not change with loading: 520 × 0.1 is 52, where the first
        // page alone would give 50, and the 260 odd rows give 260 delivered.
        const int row = g.dataRowCount() + 1;
        EXPECT_EQ(g.textMatrix(row, 1), u8("合计:"));
        EXPECT_EQ(g.textMatrix(row, g.columnOf(u8("数量"))), u8("52"));
        EXPECT_EQ(g.textMatrix(row, g.columnOf(u8("实发数量"))), u8("260"));
        EXPECT_EQ(g.textMatrix(row, g.columnOf(u8("金额"))), u8("52"));
    };
    expectTotals();
    g.fetchAll();
    EXPECT_EQ(g.dataRowCount(), 520);
    EXPECT_EQ(g.textMatrix(520, 1), u8("用户520"));
    expectTotals();
    // A filter is a list of its own, read from its first page.
    child<QCheckBox>(w, "Check1")->setChecked(true);
    w.filterClick(1);
    // The 260 even rows have nothing delivered. They fit in one page, which puts the totals at row
    // 261 with a delivered sum of 0.
    EXPECT_EQ(g.listRowCount(), 260);
    EXPECT_EQ(g.dataRowCount(), 260);
    EXPECT_EQ(g.textMatrix(261, g.columnOf(u8("实发数量"))), u8("0"));
}

TEST_F(ReportFormsTest, MonthlyStatements)
{
    grant("");
    {
        qm_month_jh_bb refused;
        // The right is checked when the window is shown: the message appears before any button is
        // clicked and the grid stays empty.
        refused.show();
        EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
        EXPECT_TRUE(grid(refused).isEmptyGrid());
    }
    // These two rights are enough for the purchase and the sales statement together.
    grant("1025G 1025I");
    qm_month_jh_bb receipts;
    receipts.show();
    setDate(receipts, "DTPicker1", QDate(2003, 3, 31));
    receipts.toolbarClick(u8("处理"));
    EXPECT_TRUE(matches_golden(grid(receipts), QStringLiteral("reports/golden/qm_month_jh_bb.csv")));
    setDate(receipts, "DTPicker2", QDate(2003, 3, 1));
    setDate(receipts, "DTPicker3", QDate(2003, 3, 31));
    // The range query combines this name filter with the two dates.
    child(receipts, "Text")->setText(u8("华北"));
    receipts.rangeQuery();
    EXPECT_TRUE(matches_golden(grid(receipts), QStringLiteral("reports/golden/qm_month_jh_bb_range.csv")));
    qm_month_xs_bb sales;
    sales.show();
    setDate(sales, "DTPicker1", QDate(2003, 3, 2));
    sales.toolbarClick(u8("处理"));
    EXPECT_TRUE(matches_golden(grid(sales), QStringLiteral("reports/golden/qm_month_xs_bb.csv")));
}

TEST_F(ReportFormsTest, ReceiptsAndSalesReports)
{
    rep_jh receipts;
    setDate(receipts, "DTPicker1", QDate(2003, 3, 1));
    setDate(receipts, "DTPicker2", QDate(2003, 3, 31));
    receipts.toolbarClick(u8("查询"));
    EXPECT_TRUE(matches_golden(grid(receipts), QStringLiteral("reports/golden/rep_jh.csv")));
    // The label is compared to the letter, and the spacing around 吨 differs between this window
    // and the sales one below.
    EXPECT_EQ(child<QLabel>(receipts, "Label1")->text(), u8("总数量是： 15  吨 总金额是: 42751 元"));
    rep_xs sales;
    setDate(sales, "DTPicker1", QDate(2003, 3, 1));
    setDate(sales, "DTPicker2", QDate(2003, 3, 31));
    child<QCheckBox>(sales, "Check1")->setChecked(true);
    sales.toolbarClick(u8("查询"));
    EXPECT_TRUE(matches_golden(grid(sales), QStringLiteral("reports/golden/rep_xs.csv")));
    // A customer without sales must clear the rows and sums of the query before, not leave them
    // standing.
    child(sales, "Text1")->setText(u8("无此用户"));
    sales.toolbarClick(u8("查询"));
    EXPECT_TRUE(grid(sales).isEmptyGrid());
    EXPECT_EQ(child<QLabel>(sales, "Label1")->text(), u8("总数量是： 0 吨  总金额是: 0 元"));
}

TEST_F(ReportFormsTest, SalesEnquiry)
{
    qm_xs_cx w;
    setDate(w, "DTPicker1", QDate(2003, 3, 1));
    setDate(w, "DTPicker2", QDate(2003, 3, 31));
    w.toolbarClick(u8("查询"));
    w.toolbarClick(u8("查询")); // one totals row
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/qm_xs_cx.csv")));
}

TEST_F(ReportFormsTest, DailySalesReport)
{
    xs_bb w;
    // Printing needs a queried grid, so a new window answers with a message instead.
    w.toolbarClick(u8("打印"));
    EXPECT_EQ(shown().lastMessage(), u8("请先查询！再打印。"));
    setDate(w, "DTPicker1", QDate(2003, 3, 12));
    w.toolbarClick(u8("生成报表"));
    EXPECT_TRUE(grid(w).isEmptyGrid()); // shown on 查询
    w.toolbarClick(u8("查询"));
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/xs_bb.csv")));
}

TEST_F(ReportFormsTest, YearlyTotalsOpenTheDetailListOfAProduct)
{
    // openDetail() finds the detail window by name in the registry, so the forms must be
    // registered before it is called.
    register_reports_forms();
    c_xs_z w;
    EXPECT_EQ(child<QDateEdit>(w, "DTPicker1")->date(), QDate(2003, 3, 2));
    w.toolbarClick(u8("销售生成"));
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("reports/golden/c_xs_z.csv")));
    w.openDetail(1);
    // The detail window is told what to list through shell::app(): mode 2 is the list of one
    // product.
    EXPECT_EQ(shell::app().listMode, 2);
    auto *detail = qobject_cast<c_xsbb *>(shell::FormRegistry::instance().openInstance(QStringLiteral("c_xsbb")));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->windowTitle(), u8("01.001.001.0001的销售明细报表"));
    EXPECT_TRUE(matches_golden(grid(*detail), QStringLiteral("reports/golden/c_xsbb_product.csv")));
    detail->close();
    // Closing the detail window clears the key and date it was opened with, so the next list does
    // not inherit them.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
    EXPECT_TRUE(shell::app().dateParam.isEmpty());
}

// The list settlement opens with its button 要结算的销售, read a page at a time.
TEST_F(ReportFormsTest, LinesToSettleArriveAPageAtATime)
{
    register_reports_forms();
    // The mode has to be set before the window opens, because the window takes its title and its
    // list from it.
    shell::app().listMode = 4;
    shell::FormRegistry::instance().open(QStringLiteral("c_xsbb"), shell::OpenMode::Modeless);
    auto *w = qobject_cast<c_xsbb *>(shell::FormRegistry::instance().openInstance(QStringLiteral("c_xsbb")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u8("要结算的销售单查询"));
    EXPECT_TRUE(matches_golden(grid(*w), QStringLiteral("reports/golden/c_xsbb_to_settle.csv")));
    output::ReportGrid &g = grid(*w);
    // Shrinking the page to three rows makes a short list need a second page; the new size applies
    // from the refresh on.
    g.spec().pages->rows = 3;
    ASSERT_TRUE(g.refresh());
    EXPECT_EQ(g.dataRowCount(), 3);
    EXPECT_TRUE(g.canFetchMore());
    // Three loaded rows put the totals at row 4, and the 14 there already covers the lines not yet
    // fetched.
    EXPECT_EQ(g.textMatrix(4, 1), u8("合计:"));
    EXPECT_EQ(g.textMatrix(4, g.columnOf(u8("调拨数量"))), u8("14"));
    EXPECT_TRUE(g.fetchMore());
    EXPECT_FALSE(g.canFetchMore());
    // Loaded in two steps, the grid must equal the one read at full page size above, with no line
    // lost, repeated or moved.
    EXPECT_TRUE(matches_golden(g, QStringLiteral("reports/golden/c_xsbb_to_settle.csv")));
}

TEST_F(ReportFormsTest, ProductSalesTree)
{
    c_xm_hs w;
    auto *tree = child<QTreeWidget>(w, "tv");
    QTreeWidgetItem *root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), u8("产品"));
    // The product lies four levels below the root; the first child is taken at each level.
    QTreeWidgetItem *product = root->child(0)->child(0)->child(0)->child(0);
    ASSERT_NE(product, nullptr);
    w.nodeClick(product);
    EXPECT_TRUE(matches_golden(grid(w, "M"), QStringLiteral("reports/golden/c_xm_hs_cards.csv")));
    w.cardDoubleClick(1);
    // Double-clicking the first card in M fills the second grid, M1, with the two lines behind it.
    EXPECT_EQ(grid(w, "M1").dataRowCount(), 2);
    // The root stands for no single product, so clicking it empties the card grid.
    w.nodeClick(root);
    EXPECT_TRUE(grid(w, "M").isEmptyGrid());
}

} // namespace
