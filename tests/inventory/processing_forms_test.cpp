// The processing windows, the available stock list and the stock period
// lists as the user drives them: their openers, searches, messages and
// lists (golden files).
#include "inventory_fixture.h"

#include "golden.h"

#include "inventory/adjustments.h"
#include "inventory/closing.h"
#include "inventory/forms/qm_jg.h"
#include "inventory/forms/qm_jg_sh.h"
#include "inventory/forms/register.h"
#include "inventory/forms/stocklists.h"

#include "output/forms/reportgrid.h"
#include "output/handoff.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

// Works on four cards of which each differs in what a window selects by: one with stock and a
// price, one with a balance of zero, one without 销售限价 and one that is closed. A processing unit
// and a product with search codes are there for the boxes that look them up.
class ProcessingFormsTest : public InventoryWindowTest {
protected:
    void SetUp() override
    {
        InventoryWindowTest::SetUp();
        // 2311 is the right of the order window. 1005F is the one the exports ask for, as the
        // tests show that grant "2311/" alone.
        grant("2311/1005F/");
        // The length of a full product code with its dots: 2.01.001.0001 has 13 characters.
        shell::app().productCodeLength = 13;
        addCard({.number = QStringLiteral("K0001000000001-0"), .balance = 20.0, .price = 3000.0});
        addCard({.number = QStringLiteral("K0001000000002-0"), .balance = 0.0, .price = 2000.0, .spec = QStringLiteral("22mm")});
        addCard({.number = QStringLiteral("K0001000000003-0"), .balance = 4.0, .price = 2000.0, .product = u8("线材"),
                 .spec = QStringLiteral("8mm")});
        addCard({.number = QStringLiteral("K0001000000004-0"), .balance = 1.5, .product = u8("线材"), .spec = QStringLiteral("6.5mm"),
                 .mark = 1, .closedOn = QStringLiteral("2024-02-03"), .gainLoss = -1.5});
        // Touches the cards added so far, so it has to follow them. 开平数 starts at 1 so that the
        // acceptance test can tell an addition from an overwritten value.
        conn().execute(QStringLiteral("update c_jh set 数量 = 当前库存 + 2, 开平数 = 1, 件重 = '/2.5', 销售限价 = 3100"));
        // Runs after the update that priced every card, and leaves this open card with stock but
        // no price.
        conn().execute(QStringLiteral("update c_jh set 销售限价 = null where 进货号 = 'K0001000000003-0'"));
        // The search code hdjg is what a typed "hd" finds.
        conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, '0001000001', 'hdjg', '外')"),
                       {u8("宏达加工厂")});
        addProduct(QStringLiteral("2.01.001.0001"), u8("开平板"));
        conn().execute(QStringLiteral("update pc_cp set jc = 'kpb'"));
    }
    // Enter in the box, then the list's first entry picked.
    static void searchAndPick(QWidget &w, QLineEdit *box, const char *list, const char *typed)
    {
        box->setText(u8(typed));
        QTest::keyClick(box, Qt::Key_Return);
        auto *entries = child<QListWidget>(w, u8(list));
        // A failed assertion ends this helper only; the calling test goes on.
        ASSERT_TRUE(entries->isVisible());
        entries->setCurrentRow(0);
        QTest::keyClick(entries, Qt::Key_Return);
        EXPECT_FALSE(entries->isVisible());
    }
    // No print program here: the hand-off files are written, then the failure is told.
    void expectHandOff(const char *line)
    {
        QFile f(output::print_request_file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is opened without text mode, so the CRLF line ends are compared as written. DW
        // and RY hold the branch and the user name that grant signed in with.
        EXPECT_EQ(QString::fromUtf8(f.readAll()),
                  QString(u8("[jfn]\r\n") + u8(line) + u8("\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n")));
        EXPECT_EQ(shown().lastMessage(), u8("请和系统管理员联系！"));
    }
};

// Follows both ways into a window, the menu item and the tree node, to the same form name, and
// checks the right that each menu item asks for.
TEST_F(ProcessingFormsTest, TheMenusAndTheTreeOpenTheWindows)
{
    // Fills the registry that TearDown clears again, so each test that needs the forms has to
    // register them itself.
    register_inventory_forms();
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    const struct {
        const char *menuItem, *form, *right;
    } cases[] = {
        {"ykp", "qm_jg", "2311"}, {"ykgzymxb", "c_rkd_cx", ""}, {"ywzjgyb", "qm_jg_yb", ""}, {"ykcwztznb", "zj_tzd_nb", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        const shell::MenuItem *item = shell::find_menu_item(u8(c.menuItem));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(u8(item->form), u8(c.form));
        // An empty right makes the list of rights a bare "/", so those windows must be open to a
        // user who has none.
        EXPECT_TRUE(shell::menu_item_enabled(*item, u8(c.right) + u8("/"), forms));
        EXPECT_EQ(forms.defaultMode(u8(c.form)), shell::OpenMode::Modeless);
    }
    // A neighbouring code does not do: 2310 leaves the item that needs 2311 disabled.
    EXPECT_FALSE(shell::menu_item_enabled(*shell::find_menu_item(QStringLiteral("ykp")), u8("2310/"), forms));
    const shell::FunctionTarget *node = shell::b_dh::targetOf(QStringLiteral("2311"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(u8(node->form), QStringLiteral("qm_jg"));

    auto *order = qobject_cast<qm_jg *>(forms.open(QStringLiteral("qm_jg")));
    ASSERT_NE(order, nullptr);
    order->toolbarClick(u8("确认"));
    // 确认 opens the acceptance window through the registry, which is why it can be found there by
    // name.
    EXPECT_NE(forms.openInstance(QStringLiteral("qm_jg_sh")), nullptr);
}

// Takes one order through its whole life in a single window, and follows the balance of the card:
// 20, then 17.5 once 2.5 is ordered, then 20 again after the delete.
TEST_F(ProcessingFormsTest, OrderSavedListedDeletedAndPrinted)
{
    qm_jg w;
    w.show();
    // The list waits for 查询; only the priced open cards are offered.
    EXPECT_TRUE(grid(w).isEmptyGrid());
    w.toolbarClick(u8("查询"));
    // The first two cards. The third has no 销售限价 and the fourth is closed, while a balance of zero
    // does not keep the second one out.
    ASSERT_EQ(grid(w).dataRowCount(), 2);
    // Row 1 is the first card, as row 0 holds the headings. Picking it fills the boxes with its
    // number, balance and supplier, and M1 with its orders, of which there are none yet.
    w.pickCard(1);
    EXPECT_EQ(text(w, 3)->text(), QStringLiteral("K0001000000001-0"));
    EXPECT_EQ(text(w, 4)->text(), QStringLiteral("20"));
    EXPECT_EQ(text(w, 13)->text(), u8("华东钢厂"));
    EXPECT_TRUE(grid(w, "M1").isEmptyGrid());
    searchAndPick(w, text(w, 6), "List", "hd");
    EXPECT_EQ(text(w, 6)->text(), u8("宏达加工厂"));
    searchAndPick(w, text(w, 8), "List1", "kp");
    EXPECT_EQ(text(w, 8)->text(), u8("开平板"));
    // Replaces the whole balance of 20 that the pick put there.
    text(w, 4)->setText(QStringLiteral("2.5"));
    w.toolbarClick(u8("保存"));
    EXPECT_EQ(shown().lastMessage(), u8("加工单保存"));
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000001-0"), "当前库存").toDouble(), 17.5);
    // Saving empties the quantity but keeps the card, whose orders are then shown in M1.
    EXPECT_TRUE(text(w, 4)->text().isEmpty());
    EXPECT_EQ(text(w, 3)->text(), QStringLiteral("K0001000000001-0"));
    ASSERT_EQ(grid(w, "M1").dataRowCount(), 1);
    EXPECT_EQ(grid(w, "M1").textMatrix(1, grid(w, "M1").columnOf(u8("加工产品"))), u8("开平板"));
    EXPECT_EQ(grid(w, "M1").textMatrix(1, grid(w, "M1").columnOf(u8("加工单位"))), u8("宏达加工厂"));

    // Cleared so that the count below starts here: printing with no order picked gives one
    // message, and the delete after it must not add a second.
    shown().shown.clear();
    w.toolbarClick(u8("打印"));
    EXPECT_EQ(shown().lastMessage(), u8("请选择单号！"));
    w.toolbarClick(u8("删除")); // nothing picked: nothing happens
    EXPECT_EQ(shown().shown.size(), 1);
    w.pickOrder(1);
    // Numbering starts from zero when there is no order yet.
    EXPECT_EQ(child(w, QStringLiteral("Text2(0)"))->text(), QStringLiteral("JG0001000000000"));
    EXPECT_EQ(child(w, QStringLiteral("Text2(2)"))->text(), QStringLiteral("2.5"));
    w.toolbarClick(u8("打印"));
    // This window writes the key as jgDH and the acceptance window as JGDH; the comparison tells
    // the two apart.
    expectHandOff("jgDH=JG0001000000000");
    // The order's own quantity goes back, whatever the box was changed to.
    child(w, QStringLiteral("Text2(2)"))->setText(QStringLiteral("100"));
    w.toolbarClick(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("加工单删除完成！"));
    // 17.5 + 2.5, not the 117.5 that the changed box would give.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000001-0"), "当前库存").toDouble(), 20.0);
    EXPECT_TRUE(child(w, QStringLiteral("Text2(0)"))->text().isEmpty());
    EXPECT_TRUE(grid(w, "M1").isEmptyGrid());
}

// Places two orders on one card, accepts the first and deletes the second. What the first one
// leaves in the boxes must not reach the second, and only the accepted quantity may stay off the
// source card.
TEST_F(ProcessingFormsTest, AcceptanceTakesTheSearchedCodeOfItsOwnOrderOnly)
{
    {
        qm_jg order;
        order.toolbarClick(u8("查询"));
        // 2.34567 has one decimal more than is kept: the order comes back as 2.3457, and all later
        // figures rest on that.
        for (const char *quantity : {"2.34567", "1"}) {
            order.pickCard(1);
            text(order, 4)->setText(QString::fromLatin1(quantity));
            // The name is typed and not picked from the search list, so the order brings no
            // product code along.
            text(order, 8)->setText(u8("开平板"));
            order.toolbarClick(u8("保存"));
        }
    }
    qm_jg_sh w;
    w.show();
    // This window lists the waiting orders as it opens, without 查询.
    ASSERT_EQ(grid(w).dataRowCount(), 2);
    w.pickRow(1);
    // The new card takes the number of its source with a letter in place of the final 0. Once -A
    // exists, the next order is offered -B.
    EXPECT_EQ(text(w, 4)->text(), QStringLiteral("K0001000000001-A"));
    EXPECT_EQ(child(w, QStringLiteral("Text1"))->text(), QStringLiteral("JG0001000000000"));
    searchAndPick(w, text(w, 6), "List1", "kpb");
    EXPECT_EQ(text(w, 10)->text(), QStringLiteral("2.01.001.0001"));
    // Saving refuses empty fields, so the boxes that the pick and the search leave open are given
    // any text.
    for (int box : {7, 8, 9, 11})
        text(w, box)->setText(QStringLiteral("x"));
    w.toolbarClick(u8("保存"));
    EXPECT_EQ(shown().lastMessage(), u8("加工单审核"));
    EXPECT_EQ(cardValue(QStringLiteral("K0001000000001-A"), "产品编码").toString(), QStringLiteral("2.01.001.0001"));
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000001-A"), "数量").toDouble(), 2.3457);
    // The accepted order can still be printed; it has left the list.
    EXPECT_EQ(child(w, QStringLiteral("Text1"))->text(), QStringLiteral("JG0001000000000"));
    w.toolbarClick(u8("打印"));
    expectHandOff("JGDH=JG0001000000000");
    // The second order has moved up to row 1.
    ASSERT_EQ(grid(w).dataRowCount(), 1);

    // The next order does not inherit the code searched for the last one.
    w.pickRow(1);
    EXPECT_TRUE(text(w, 10)->text().isEmpty());
    EXPECT_EQ(text(w, 4)->text(), QStringLiteral("K0001000000001-B"));
    // One empty box is enough to refuse the save, and the order stays in the list for the delete
    // that follows.
    text(w, 7)->clear();
    w.toolbarClick(u8("保存"));
    EXPECT_EQ(shown().lastMessage(), u8("有空字段！！"));
    w.toolbarClick(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("加工单删除完成！"));
    EXPECT_TRUE(grid(w).isEmptyGrid());
    // The second order took 1 and its delete brought it back, so only the accepted 2.3457 is
    // missing: 17.6543.
    EXPECT_NEAR(cardValue(QStringLiteral("K0001000000001-0"), "当前库存").toDouble(), 20 - 2.3457, 1e-9);
    // Acceptance adds its quantity to the 1 set at the start: 3.3457. The deleted order adds
    // nothing.
    EXPECT_NEAR(cardValue(QStringLiteral("K0001000000001-0"), "开平数").toDouble(), 1 + 2.3457, 1e-9);
}

TEST_F(ProcessingFormsTest, AvailableStockListsOpenCardsByWildcardPrefixes)
{
    c_rkd_cx w;
    // Opening lists every open card, whatever its balance, with the totals.
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/c_rkd_cx.csv")));
    // Fills both boxes, runs the query and joins the card numbers of column 1. Data rows run from
    // 1 to dataRowCount(), which leaves out the headings and the totals row.
    const auto listed = [&](const char *product, const char *spec) {
        child(w, QStringLiteral("Text1"))->setText(u8(product));
        child(w, QStringLiteral("Text2"))->setText(u8(spec));
        w.toolbarClick(u8("查询"));
        QStringList out;
        for (int r = 1; r <= grid(w).dataRowCount(); ++r)
            out << grid(w).textMatrix(r, 1);
        return out.join(u',');
    };
    // Blanks round the text are dropped, and what is typed must match from the start: 纹 finds
    // nothing, as the name begins with 螺, while %钢 does. 2_mm fits 20mm and 22mm; %2m fits 22mm
    // only. The closed 线材 card is missing from the first case.
    const struct {
        const char *product, *spec, *cards;
    } cases[] = {
        {" 线 ", "", "K0001000000003-0"},
        {"%钢", "2_mm", "K0001000000001-0,K0001000000002-0"},
        {"", "%2m", "K0001000000002-0"},
        {"纹", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listed(c.product, c.spec), u8(c.cards)) << c.product << " / " << c.spec;
    // The last case found no card, which the export below relies on for its message.
    EXPECT_TRUE(grid(w).isEmptyGrid());
    shown().shown.clear();
    w.toolbarClick(u8("导出"));
    EXPECT_EQ(shown().lastMessage(), u8("没有数据！"));
    grant("2311/");
    // Lists the cards again first, so that the refusal comes from the missing right and not from
    // an empty list.
    listed("", "");
    w.toolbarClick(u8("导出"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
}

TEST_F(ProcessingFormsTest, PeriodListsSelectThePickedYearOrMonth)
{
    // The first two days lie in the picked year and the third is the last day before it. day[3] is
    // the final digit of the year, so the row of 2023 gets 9.0, a figure that would stand out in
    // the list.
    for (const char *day : {"2024-01-31", "2024-12-01", "2023-12-31"})
        conn().execute(QStringLiteral("insert into qm_tzd (jhh, tzrq, fgs, cp, gg, sl, tzr) values (?, ?, ?, ?, '20mm', ?, ?)"),
                       {QString(QStringLiteral("K-") + QString::fromLatin1(day)), QString::fromLatin1(day), u8("总公司"), u8("螺纹钢"),
                        day[3] == '3' ? 9.0 : -1.25, u8("张三")});
    // Two orders lie on the first and last day of May 2024; the others fall in May of the year
    // before and on the first of June. They are inserted out of number order, so the order of the
    // list does not come from the inserts.
    const struct {
        const char *number, *date;
        double quantity, fee;
    } orders[] = {{"JG0001000000003", "2024-05-31", 2.5, 100}, {"JG0001000000001", "2024-05-01", 1.25, 50.5},
                  {"JG0001000000002", "2023-05-15", 7, 0}, {"JG0001000000004", "2024-06-01", 3, 0}};
    for (const auto &o : orders)
        conn().execute(QStringLiteral("insert into qm_jg (jgdh, jhh, jsfgs, cp, sl, js, 加工费用, zdrq) values (?, 'K0001000000001-0', ?, ?, ?, 2, ?, ?)"),
                       {QString::fromLatin1(o.number), u8("总公司"), u8("螺纹钢"), o.quantity, o.fee, QString::fromLatin1(o.date)});
    conn().execute(QStringLiteral("insert into qm_jg (jgdh, sl) values ('JG0001000000009', 5)")); // no date: never listed

    // Both open on their fixed starting day.
    zj_tzd_nb year;
    EXPECT_TRUE(grid(year).isEmptyGrid());
    // Any day of the year will do, as only 2024 counts.
    child<QDateEdit>(year, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 7, 4));
    year.toolbarClick(u8("查询"));
    EXPECT_TRUE(testsupport::matches_golden(grid(year), QStringLiteral("inventory/golden/zj_tzd_nb.csv")));

    qm_jg_yb month;
    EXPECT_TRUE(grid(month).isEmptyGrid());
    // A day in the middle of the month, on which no order was made, must still bring the orders of
    // the 1st and the 31st.
    child<QDateEdit>(month, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 5, 17));
    month.toolbarClick(u8("查询"));
    EXPECT_TRUE(testsupport::matches_golden(grid(month), QStringLiteral("inventory/golden/qm_jg_yb.csv")));

    // The rights are taken away while the window is open with its list filled, and the click must
    // already go by the new ones.
    grant("2311/");
    shown().shown.clear();
    month.toolbarClick(u8("导出"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
}

} // namespace
