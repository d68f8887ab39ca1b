// The receivables windows: their openers, their processing buttons, their
// grids (golden files) and their hand-overs.
#include "receivables_fixture.h"
#include "golden.h"
#include "widget_lookup.h"

#include "funds/forms/register.h"
#include "receivables/forms/receivableforms.h"
#include "receivables/forms/register.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTreeWidget>

using namespace receivables;
using receivablestest::u8;
using testsupport::child;

namespace {

// Drives the windows through their toolbar actions, check boxes, date pickers and grid double
// clicks. A double click hands its row on to a second window, which the test then finds through
// the form registry. Finished grids are compared with golden files, and stored rows are read back
// from the database where a window must or must not have written them. The form registry is one
// shared instance, so forms are registered before each test, and windows are closed and
// registrations cleared after it.
class ReceivablesFormsTest : public receivablestest::ReceivablesTest {
protected:
    void SetUp() override
    {
        ReceivablesTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for
        // here. Otherwise forms would be registered for a test that does not run.
        if (IsSkipped())
            return;
        register_receivables_forms();
        funds::register_funds_forms();
    }
    void TearDown() override
    {
        // Windows go first, then their registrations and the base fixture last, so that a closing
        // window still has its surroundings.
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        ReceivablesTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    void grant(const char *rights) { signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8(rights)); }
    static void tool(QWidget &w, const char *text) { child<QAction>(w, text)->trigger(); }
    static output::ReportGrid *grid(QWidget &w, const char *name = "M") { return child<output::ReportGrid>(w, name); }
    // Makes the cell current before sending the signal, as a real double click would, because a
    // handler may look at the current row instead of the arguments.
    static void doubleClick(output::ReportGrid *g, int row, int column = 1)
    {
        g->setCurrentCell(row, column);
        Q_EMIT g->cellDoubleClicked(row, column);
    }
    // Finds a window that the action under test should have opened. The result is null if there is
    // none or if it has another type, whereas show opens the window itself.
    template <typename T>
    T *open(const char *form)
    {
        return qobject_cast<T *>(shell::FormRegistry::instance().openInstance(u8(form)));
    }
    template <typename T>
    T *show(const char *form)
    {
        return qobject_cast<T *>(shell::FormRegistry::instance().open(u8(form), shell::OpenMode::Modeless));
    }
};

TEST_F(ReceivablesFormsTest, EveryWindowOpensFromItsMenuItemMapPictureAndTreeNode)
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    const struct {
        const char *form, *menuItem, *right;
    } cases[] = {{"qm_cw_yszk", "yyszkcx", "2405"},
                 {"qm_ks_zhangmu", "ykszmmx", nullptr},
                 {"qm_cw_kp", "ycgkpcx", "2408"},
                 {"qm_cw_kp_", "ykpqkcx", "2407"}};
    grant("2405/2407/2408/2206/");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        const shell::MenuItem *item = shell::find_menu_item(u8(c.menuItem));
        ASSERT_NE(item, nullptr);
        // An item has to be enabled by its own right alone. qm_ks_zhangmu is listed without a
        // right, so it must be enabled with an empty rights text, and its tree node is not looked
        // up.
        EXPECT_TRUE(shell::menu_item_enabled(*item, c.right ? u8(c.right) + u8("/") : QString(), forms));
        if (c.right) {
            const shell::FunctionTarget *node = shell::b_dh::targetOf(u8(c.right));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(u8(node->form), u8(c.form));
        }
        // Starts from no windows, so that one left over from the case before cannot stand in.
        forms.closeAll();
        QWidget *w = forms.open(u8(c.form), shell::OpenMode::Modeless);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), forms.entry(u8(c.form))->caption);
    }
    shell::b_explorer1 map;
    for (const char *form : {"qm_cw_yszk", "qm_cw_kp", "qm_cw_kp_"}) {
        for (const shell::MapNode &node : shell::b_explorer1::nodes()) {
            if (u8(node.form) != u8(form))
                continue;
            forms.closeAll();
            map.nodeClick(u8(node.image));
            EXPECT_NE(forms.openInstance(u8(form)), nullptr) << node.image;
        }
    }
}

TEST_F(ReceivablesFormsTest, TheSummaryHandsACustomerToItsStatementWhichKeepsIt)
{
    grant("2405/1016K/1016L/");
    auto *summary = show<qm_cw_yszk>("qm_cw_yszk");
    ASSERT_NE(summary, nullptr);
    tool(*summary, "应收处理");
    output::ReportGrid *g = grid(*summary);
    EXPECT_TRUE(testsupport::matches_golden(*g, QStringLiteral("receivables/golden/qm_cw_yszk.csv")));

    // Row 0 holds the headings, so row 1 is the first customer.
    doubleClick(g, 1);
    auto *detail = open<qm_cw_yszk_mx>("qm_cw_yszk_mx");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->partner(), u8("东方客户"));
    EXPECT_EQ(detail->windowTitle(), u8("应收帐款明细（客户档案）---报表日期"));
    // Whatever the shared key holds later, 处理 works on the customer the window opened for.
    shell::app().currentDocKey = u8("西方客户");
    tool(*detail, "处理");
    EXPECT_TRUE(testsupport::matches_golden(*grid(*detail), QStringLiteral("receivables/golden/qm_cw_yszk_mx.csv")));
    EXPECT_EQ(count(u8("select * from cw_zk_s where yh=?"), {u8("西方客户")}), 0);
    detail->close();
    // The key held 西方客户 a moment ago. Closing the statement empties it even though the value was
    // not the window's own customer.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
}

TEST_F(ReceivablesFormsTest, AStatementWithoutAStartDateSaysSoAndDoesNotProcess)
{
    // The shared key is how the statement window learns its customer, so setting it before opening
    // takes the place of the double click.
    shell::app().currentDocKey = u8("无此客户");
    auto *detail = show<qm_cw_yszk_mx>("qm_cw_yszk_mx");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(shown().sawMessage(u8(kNoStartDate)));
    // Gives the unknown name a receipt, so that 处理 would have something to write if it ran without
    // a start date.
    conn().execute(u8("insert into sksj (收款单号, 收款日期, 属性, 付款单位名称, 金额) values ('S9', '2024-01-01', '收款', ?, 1)"),
                   {u8("无此客户")});
    tool(*detail, "处理");
    EXPECT_EQ(count(QStringLiteral("select * from cw_zk_s")), 0);
}

TEST_F(ReceivablesFormsTest, ThePayablesSummaryOpensTheSupplierStatement)
{
    grant("2406/1016I/1016J/");
    QWidget *payables = show<QWidget>("qm_cw_yfzk");
    ASSERT_NE(payables, nullptr);
    tool(*payables, "应付处理");
    output::ReportGrid *g = grid(*payables);
    for (int row = 1; row < g->rows(); ++row) {
        if (g->textMatrix(row, 2) == u8("华东钢厂"))
            doubleClick(g, row);
    }
    auto *detail = open<qm_cw_yfzk_mx>("qm_cw_yfzk_mx");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->partner(), u8("华东钢厂"));
    child<QCheckBox>(*detail, "Check1")->setChecked(false);
    tool(*detail, "处理");
    EXPECT_TRUE(testsupport::matches_golden(*grid(*detail), QStringLiteral("receivables/golden/qm_cw_yfzk_mx.csv")));
}

TEST_F(ReceivablesFormsTest, TheWorkingCapitalOpensTheReceivablesSummary)
{
    // 2405 is the right of the receivables summary, granted here as well because the double click
    // has to open that window.
    grant("2803/1026G/2405/");
    QWidget *capital = show<QWidget>("qm_ld_zjcx");
    ASSERT_NE(capital, nullptr);
    child<QAction>(*capital, "处理")->trigger();
    output::ReportGrid *g = grid(*capital);
    for (int row = 1; row < g->rows(); ++row) {
        if (g->textMatrix(row, 1) == u8("应收帐款"))
            doubleClick(g, row);
    }
    EXPECT_NE(open<qm_cw_yszk>("qm_cw_yszk"), nullptr);
}

TEST_F(ReceivablesFormsTest, TheOverviewShowsBothSidesOfAPartnerAndTheirNet)
{
    ASSERT_TRUE(receivables_rebuild(conn(), true).ok());
    // Sets the supplier row of the same name, which receivables_rebuild leaves alone, to give the
    // net its other side: 840 receivable less 90 payable is the 750 expected below.
    conn().execute(u8("update t_yhda set 期末余额 = 90 where 性质 = '上' and 用户名称 = ?"), {u8("东方客户")});
    auto *w = show<qm_ks_zhangmu>("qm_ks_zhangmu");
    ASSERT_NE(w, nullptr);
    auto *tree = child<QTreeWidget>(*w, "tv");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 4);
    w->showPartner(u8("东方客户"));
    EXPECT_EQ(child<QLineEdit>(*w, "Text2")->text(), u8("840"));
    EXPECT_EQ(child<QLineEdit>(*w, "Text1")->text(), u8("90"));
    EXPECT_EQ(child<QLabel>(*w, "Label1")->text(), u8("750元"));
    EXPECT_EQ(grid(*w, "M1")->textMatrix(2, 1), u8("应收合计:"));
    // Asking for 客商 right after a partner with figures shows that nothing of the last partner
    // stays behind in the label or the grid.
    w->showPartner(u8("客商"));
    EXPECT_EQ(child<QLabel>(*w, "Label1")->text(), u8("0元"));
    EXPECT_TRUE(grid(*w, "M")->isEmptyGrid());
}

TEST_F(ReceivablesFormsTest, TheInvoicingStatusCarriesTheYearItShowsAndKeepsOpeningsTypedByHand)
{
    grant("2408/1016M/1016N/1016O/");
    ASSERT_TRUE(funds::save_invoice_opening(conn(), {u8("华北钢厂"), QStringLiteral("77"), QDate(2025, 1, 1), true}).ok());
    auto *w = show<qm_cw_kp>("qm_cw_kp");
    ASSERT_NE(w, nullptr);
    child<QDateEdit>(*w, "DTPicker1")->setDate(QDate(2024, 6, 30));
    tool(*w, "处理");
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), u8("以入库日期统计"));
    EXPECT_TRUE(testsupport::matches_golden(*grid(*w), QStringLiteral("receivables/golden/qm_cw_kp.csv")));

    // The picker moved on without 查询: the carry is still of the year shown.
    child<QDateEdit>(*w, "DTPicker1")->setDate(QDate(2030, 1, 1));
    tool(*w, "年结转");
    EXPECT_TRUE(shown().sawMessage(u8(kCarried)));
    // 900 is the 2400 due less the 1500 invoiced in 2024, dated to the first day of the next year.
    // A carry that followed the picker to 2030 would not have written this row.
    EXPECT_EQ(value(u8("select lastyje from cw_kp_u where yh=? and zy=? and rq=?"),
                    {u8("华东钢厂"), u8(kOpeningRow), u8("2025-01-01")})
                  .toDouble(),
              900);
    EXPECT_EQ(count(u8("select * from cw_kp_u where yh=? and zy=?"), {u8("华北钢厂"), u8(kOpeningRow)}), 1);

    // A year with nothing stored is refused and writes nothing.
    tool(*w, "查询");
    // 查询 has made 2030 the year shown, so the next carry works on that year and finds no rows.
    EXPECT_TRUE(grid(*w)->isEmptyGrid());
    const int rows = count(QStringLiteral("select * from cw_kp_u"));
    tool(*w, "年结转");
    EXPECT_TRUE(shown().sawMessage(u8(kNothingToCarry)));
    EXPECT_EQ(count(QStringLiteral("select * from cw_kp_u")), rows);
}

TEST_F(ReceivablesFormsTest, TheSalesStatusOpensTheCustomersLinesOfThePickedYear)
{
    grant("2407/1016P/1016Q/");
    auto *w = show<qm_cw_kp_>("qm_cw_kp_");
    ASSERT_NE(w, nullptr);
    child<QDateEdit>(*w, "DTPicker1")->setDate(QDate(2024, 12, 31));
    child<QCheckBox>(*w, "Check1")->setChecked(false);
    tool(*w, "处理");
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), u8("以开单日期统计"));
    EXPECT_TRUE(testsupport::matches_golden(*grid(*w), QStringLiteral("receivables/golden/qm_cw_kp_.csv")));
    doubleClick(grid(*w), 1);
    auto *detail = open<qm_cw_kp_mx_>("qm_cw_kp_mx_");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->partner(), u8("东方客户"));
    // The detail window has a picker and a box of its own. The engine's detail calls take just a
    // year, so 1 January asks for the whole of 2024.
    child<QDateEdit>(*detail, "DTPicker1")->setDate(QDate(2024, 1, 1));
    child<QCheckBox>(*detail, "Check1")->setChecked(false);
    tool(*detail, "处理");
    EXPECT_TRUE(testsupport::matches_golden(*grid(*detail), QStringLiteral("receivables/golden/qm_cw_kp_mx_.csv")));
}

} // namespace
