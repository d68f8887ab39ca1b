// The fund report windows: their openers, their rebuild buttons, their
// grids (golden files) and their hand-overs.
#include "funds_fixture.h"
#include "golden.h"
#include "list_keys.h"
#include "output/output_test_support.h"

#include "funds/forms/bankreports.h"
#include "funds/forms/expensereports.h"
#include "funds/forms/fundsummaries.h"
#include "funds/forms/kh_zj.h"
#include "funds/forms/register.h"
#include "funds/forms/reviewlists.h"
#include "funds/forms/zj_cx.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace funds;
using fundstest::u8;

namespace {

// Gives one bank an opening amount of 10000 and books two documents and two expenses to it. The
// documents bring 3000 and -1000, while the expenses take 500 and give back 200. The balance
// expected in several tests is therefore 10000 + 3000 - 1000 - 500 + 200 = 11700; a change to any
// of these amounts changes it and the golden files.
class FundReportFormsTest : public fundstest::FundsWindowTest {
protected:
    void SetUp() override
    {
        FundsWindowTest::SetUp();
        // A skip in the base SetUp does not end this override, so it has to return before it uses
        // anything the base has not prepared.
        if (IsSkipped())
            return;
        // Windows are opened by name through the registry, so they must be registered before a
        // test asks for one.
        register_funds_forms();
        conn().execute(QStringLiteral("update qm_bank set qc = 10000, qcrq = '2024-01-01', zh = 'A1' where bank = ?"),
                       {u8("工行城西")});
        const struct {
            const char *no, *date, *who;
            double amount;
        } docs[] = {{"S1", "2024-02-01", "东方客户", 3000}, {"S2", "2024-02-03", "华东钢厂", -1000}};
        // The rows go straight into the table so that their numbers and signs are fixed. The kind
        // follows from the sign: below 0 is 付款, otherwise 收款.
        for (const auto &d : docs)
            conn().execute(QStringLiteral("insert into sksj (收款单号, 收款日期, 属性, 付款单位名称, 金额, 银行, 款项用途, "
                                          "票据号, 收款机构名称) values (?, ?, ?, ?, ?, ?, '货款', 'P1', '总公司')"),
                           {u8(d.no), u8(d.date), d.amount < 0 ? u8("付款") : u8("收款"), u8(d.who), d.amount,
                            u8("工行城西")});
        const struct {
            const char *no, *date, *name;
            double amount;
        } costs[] = {{"F1", "2024-02-02", "差旅费", 500}, {"F2", "2024-02-04", "代垫运杂费", -200}};
        // The sign runs the other way from sksj: a positive expense lowers the bank balance, so
        // -200 raises it.
        for (const auto &c : costs)
            conn().execute(QStringLiteral("insert into cw_yzf (费用登记号, 申请日期, 费用名称, 金额, 最终承担用户, 银行, "
                                          "申请机构名称, 记帐人员, 简要说明, 费用承担机构) values (?, ?, ?, ?, ?, ?, ?, "
                                          "'张三', '说明', '总公司')"),
                           {u8(c.no), u8(c.date), u8(c.name), c.amount, u8("东方客户"), u8("工行城西"), u8("总公司")});
    }
    static output::ReportGrid *grid(QWidget &w, const char *name = "M") { return child<output::ReportGrid>(w, name); }
    // Raises the signal directly instead of simulating the mouse, so the grid need not be visible.
    // The current cell is set first, as a real double click would do, for handlers that read it.
    static void doubleClick(output::ReportGrid *g, int row)
    {
        g->setCurrentCell(row, 1);
        Q_EMIT g->cellDoubleClicked(row, 1);
    }
};

TEST_F(FundReportFormsTest, EveryWindowOpensFromItsMenuItemMapPictureAndTreeNode)
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    const struct {
        // right is null for windows that have no function number to check; they are tested through
        // the menu item and the registry alone.
        const char *form, *menuItem, *right;
    } cases[] = {
        {"zj_cx", "xywtz", "2403"},   {"qm_bank", "ybankz", "2514"},    {"zj_jzcx", "yzjfx", "2507"},
        {"qm_fybb", "yfyyb", "2513"}, {"qm_ld_zjcx", "xldxc", "2803"},  {"kh_zj", "yywzjyeb", "2804"},
        {"qm_cw_yfzk", "yyfzkcx", "2406"}, {"qm_cw_zjl", "yjyhdxjllb", nullptr}, {"cw_jh_sh", "yjhcwsh", nullptr},
        {"cw_xs_sh", "yxscwsh", nullptr}, {"cw_ysyf", "xxysz", nullptr},
    };
    // Rights form one string in which each number ends with a slash.
    grant("2403/2514/2507/2513/2803/2804/2406/2805/1025K/1025M/1025O/1026G/");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        const shell::MenuItem *item = shell::find_menu_item(u8(c.menuItem));
        ASSERT_NE(item, nullptr);
        // Passes just the item's own right, not the full grant above, so the item must not depend
        // on another one. An item without a right must be enabled on an empty string.
        EXPECT_TRUE(shell::menu_item_enabled(*item, c.right ? u8(c.right) + u8("/") : QString(), forms));
        if (c.right) {
            const shell::FunctionTarget *node = shell::b_dh::targetOf(u8(c.right));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(u8(node->form), u8(c.form));
        }
        // Modal windows are opened modeless here, so the test is not held up.
        forms.closeAll();
        QWidget *w = forms.open(u8(c.form), shell::OpenMode::Modeless);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), forms.entry(u8(c.form))->caption);
    }
    shell::b_explorer1 map;
    // The loop skips nodes of other windows, so without a count it would also pass if the map no
    // longer had any of these five.
    int opened = 0;
    for (const shell::MapNode &node : shell::b_explorer1::nodes()) {
        const QString form = u8(node.form);
        if (!QStringList{u8("zj_cx"), u8("zj_jzcx"), u8("qm_fybb"), u8("qm_bank"), u8("qm_cw_yfzk")}.contains(form))
            continue;
        // Closes all windows first, so the instance found after the click can only come from that
        // click.
        forms.closeAll();
        map.nodeClick(u8(node.image));
        EXPECT_NE(forms.openInstance(form), nullptr) << node.image;
        ++opened;
    }
    EXPECT_EQ(opened, 5);
}

TEST_F(FundReportFormsTest, TheBankJournalsQueryLeavesTheCurrentCellOnData)
{
    grant("1025K/1025L/");
    auto *journal = qobject_cast<qm_bank *>(shell::FormRegistry::instance().open(QStringLiteral("qm_bank")));
    ASSERT_NE(journal, nullptr);
    journal->show();
    // The query is passed as a callback because the helper has to run it on the grid itself.
    testsupport::expect_query_keeps_to_data(*grid(*journal), [&] { tool(*journal, "处理"); });
}

TEST_F(FundReportFormsTest, TheBankJournalHandsABankToItsDetailWhichTotalsToTheBalance)
{
    grant("1025K/1025L/");
    auto *journal = qobject_cast<qm_bank *>(shell::FormRegistry::instance().open(QStringLiteral("qm_bank")));
    ASSERT_NE(journal, nullptr);
    tool(*journal, "处理");
    output::ReportGrid *g = grid(*journal);
    EXPECT_TRUE(testsupport::matches_golden(*g, QStringLiteral("funds/golden/qm_bank.csv")));

    doubleClick(g, g->rows() - 1); // the totals row hands nothing over
    EXPECT_EQ(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_bank_mx")), nullptr);
    // Row 0 holds the headings, so row 1 is the first bank.
    doubleClick(g, 1);
    auto *detail = qobject_cast<qm_bank_mx *>(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_bank_mx")));
    ASSERT_NE(detail, nullptr);
    // The opening amount has arrived with the hand-over, before 处理 has computed anything.
    EXPECT_EQ(child<QLabel>(*detail, "Label3")->text(), QStringLiteral("10000"));
    tool(*detail, "处理");
    output::ReportGrid *lines = grid(*detail);
    EXPECT_TRUE(testsupport::matches_golden(*lines, QStringLiteral("funds/golden/qm_bank_mx.csv")));
    // The last row is the totals row, and its column 5 carries the closing balance worked out at
    // the top of the class.
    EXPECT_EQ(lines->textMatrix(lines->rows() - 1, 5), QStringLiteral("11700"));
    detail->close();
    // The values handed over sit in the shared application state. They must be empty again after
    // the detail closes, or they would still be there for the next window.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
    EXPECT_EQ(shell::app().amountParam, 0);
}

// A balance the window writes into the totals row after the grid has summed
// its columns is exported as a number a sheet can sum, like the sums.
TEST_F(FundReportFormsTest, ABalanceWrittenIntoTheTotalsRowIsExportedAsANumber)
{
    grant("1025K/1025L/1026I/1026J/");
    const struct {
        const char *what;
        // Each callback opens its window, runs 处理 and returns it filled, so the export below is
        // the same for both.
        std::function<QWidget *()> open;
        const char *balanceColumn;
        QString balance;
    } cases[] = {
        {"bank detail",
         [] {
             auto *journal = shell::FormRegistry::instance().open(QStringLiteral("qm_bank"));
             tool(*journal, "处理");
             doubleClick(grid(*journal), 1);
             QWidget *detail = shell::FormRegistry::instance().openInstance(QStringLiteral("qm_bank_mx"));
             tool(*detail, "处理");
             return detail;
         },
         "款项", QStringLiteral("n:11700")},
        {"cash flow",
         [] {
             auto *w = new qm_cw_zjl;
             // The window is on the heap and the loop ends with close(), which this attribute
             // turns into its deletion.
             w->setAttribute(Qt::WA_DeleteOnClose);
             tool(*w, "处理");
             return w;
         },
         "余额", QStringLiteral("n:11700")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *w = c.open();
        ASSERT_NE(w, nullptr);
        output::ReportGrid *g = grid(*w);
        const QString file = home->path() + QStringLiteral("/") + u8(c.what);
        // The name is announced before the export runs, and without the ending .xlsx that the file
        // carries when it is read back.
        shown().expectFile(file);
        ASSERT_TRUE(g->exportGrid());
        const QMap<QString, QString> sheet = outputtest::read_sheet(file + QStringLiteral(".xlsx"));
        // The grid counts rows from 0 and the sheet from 1, so the last grid row, rows() - 1, is
        // sheet row rows().
        const QString row = QString::number(g->rows()); // the totals row, under the headings' row 1
        // Turns the column index into a sheet letter, 0 into A; this holds for the first 26
        // columns.
        const QString column(QChar(u'A' + g->columnOf(u8(c.balanceColumn))));
        EXPECT_EQ(g->textMatrix(g->rows() - 1, g->columnOf(u8(c.balanceColumn))), QStringLiteral("11700"));
        // The prefix gives the cell type, n for a number and s for text. The grid shows 11700
        // either way, so only the sheet can reveal a balance exported as text.
        EXPECT_EQ(sheet.value(column + row), c.balance);
        EXPECT_EQ(sheet.value(QStringLiteral("B") + row), u8("s:合计:"));
        w->close();
    }
}

TEST_F(FundReportFormsTest, WorkingCapitalShowsAnOpeningDebtAsReceivable)
{
    // Removes the expenses of the set-up so that they do not enter the figures.
    conn().execute(QStringLiteral("delete from cw_yzf"));
    // The opening is dated after the February 2024 documents. Its sign is negative, and the report
    // must show it as a positive 5,000.00 on the receivable side.
    conn().execute(QStringLiteral("update t_yhda set 期初余额 = -5000, 期初日期 = '2025-01-01' where 用户名称 = ?"),
                   {u8("东方客户")});
    grant("1026G/");
    qm_ld_zjcx w;
    // Opening the window computes nothing; the grid stays empty until 处理 runs.
    EXPECT_TRUE(grid(w)->isEmptyGrid());
    tool(w, "处理");
    output::ReportGrid *g = grid(w);
    ASSERT_EQ(g->rows(), 5);
    EXPECT_EQ(g->textMatrix(3, 2), QStringLiteral("5,000.00"));
    EXPECT_TRUE(testsupport::matches_golden(*g, QStringLiteral("funds/golden/qm_ld_zjcx.csv")));
    doubleClick(g, 4); // the totals row opens nothing
    EXPECT_EQ(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_cw_yszk")), nullptr);
}

TEST_F(FundReportFormsTest, ReceiptsSummaryRebuildsTheMonthAndAnEmptyQueryClearsTheGrid)
{
    grant("1025M/1025N/");
    zj_jzcx w;
    // Any day will do here, as the month is taken from it.
    child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2024, 2, 9));
    tool(w, "处理");
    EXPECT_TRUE(testsupport::matches_golden(*grid(w), QStringLiteral("funds/golden/zj_jzcx.csv")));
    child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2024, 3, 9));
    // March has not been rebuilt, so the query finds no rows and must clear February's from the
    // grid instead of leaving them on view.
    tool(w, "查询");
    EXPECT_TRUE(grid(w)->isEmptyGrid());

    // The range runs from the day of the first document to the day of the second, so both lie on
    // its ends.
    child<QDateEdit>(w, "DTPicker2")->setDate(QDate(2024, 2, 1));
    child<QDateEdit>(w, "DTPicker3")->setDate(QDate(2024, 2, 3));
    w.listDocuments(); // 查询 of the documents' toolbar
    EXPECT_TRUE(testsupport::matches_golden(*grid(w), QStringLiteral("funds/golden/zj_jzcx_documents.csv")));
}

TEST_F(FundReportFormsTest, TheBalanceTableListsAUnitAndOpensTheLedgerOfARow)
{
    // The set-up has no such unit; it is added and two counterparties are assigned to it, so that
    // the lists have something to show.
    conn().execute(QStringLiteral("insert into t_jgsz (机构名称) values ('一部')"));
    conn().execute(QStringLiteral("update t_yhda set 负责分公司 = '一部' where 用户名称 in (?, ?)"),
                   {u8("东方客户"), u8("华东钢厂")});
    conn().execute(QStringLiteral("insert into cw_zj_ini (用户名, 初始值, 日期) values (?, 100, '2024-01-01'), "
                                  "(?, 50, '2024-01-01')"),
                   {u8("东方客户"), u8("华东钢厂")});
    grant("1026H/1016G/");
    kh_zj w;
    auto *units = child<QListWidget>(w, "List");
    units->setCurrentRow(0);
    // Setting the row from code does not raise itemClicked, which Qt sends for mouse clicks, so
    // the signal is raised by hand to fill the second list.
    Q_EMIT units->itemClicked(units->item(0));
    EXPECT_EQ(child<QListWidget>(w, "List1")->count(), 2);
    child<QDateEdit>(w, "DTPicker2")->setDate(QDate(2024, 12, 31));
    child<QPushButton>(w, "Command2")->click();
    output::ReportGrid *g = grid(w);
    EXPECT_TRUE(testsupport::matches_golden(*g, QStringLiteral("funds/golden/kh_zj.csv")));

    // The totals row stands for no counterparty, so a double click there must not open a ledger.
    doubleClick(g, g->rows() - 1);
    EXPECT_EQ(shell::FormRegistry::instance().openInstance(QStringLiteral("zj_cx")), nullptr);
    doubleClick(g, 1);
    auto *ledger = qobject_cast<zj_cx *>(shell::FormRegistry::instance().openInstance(QStringLiteral("zj_cx")));
    ASSERT_NE(ledger, nullptr);
    // The ledger is already filled although no button was pressed in it: the double click hands
    // over the counterparty and runs the query too.
    EXPECT_EQ(child<QLineEdit>(*ledger, "Text1(4)")->text(), QStringLiteral("3000"));
    EXPECT_EQ(child<QLineEdit>(*ledger, "Text1(8)")->text(), QStringLiteral("3300"));
    // The label repeats the amount of the box above, with two decimals.
    EXPECT_EQ(child<QLabel>(*ledger, "Label2(12)")->text(), u8("( 3300.00 )  元"));
    EXPECT_TRUE(testsupport::matches_golden(*grid(*ledger, "M2"), QStringLiteral("funds/golden/zj_cx_documents.csv")));
}

TEST_F(FundReportFormsTest, ExpenseReportCashFlowAndPayablesLists)
{
    grant("1025O/1025P/1026I/1016I/1016J/");
    {
        // Each window has its own block, so it is destroyed before the next one is created.
        qm_fybb w;
        child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2024, 2, 1));
        tool(w, "处理");
        EXPECT_TRUE(testsupport::matches_golden(*grid(w), QStringLiteral("funds/golden/qm_fybb.csv")));
    }
    {
        qm_cw_zjl w;
        // Before 处理 the label shows the bank's opening amount alone; afterwards Label1(6) has the
        // closing balance of 11700, the same as in the bank detail.
        EXPECT_EQ(child<QLabel>(w, "Label1(4)")->text(), u8("10000元"));
        tool(w, "处理");
        EXPECT_TRUE(testsupport::matches_golden(*grid(w), QStringLiteral("funds/golden/qm_cw_zjl.csv")));
        EXPECT_EQ(child<QLabel>(w, "Label1(6)")->text(), u8("11700元"));
    }
    {
        qm_cw_yfzk w;
        // tool() finds the button by its caption, and this window's caption is not the plain 处理 of
        // the others.
        tool(w, "应付处理");
        EXPECT_TRUE(testsupport::matches_golden(*grid(w), QStringLiteral("funds/golden/qm_cw_yfzk.csv")));
    }
}

} // namespace
