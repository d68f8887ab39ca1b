/*
 * Drives the funds windows with keys, clicks and toolbar actions, then checks what the window
 * shows and what reached the database. Children are found by object name, messages are read from
 * the scripted prompt through shown(), and grant() signs the clerk in again with a new list of
 * rights. Many tests press a button first without the right and then with it, relying on the
 * refusal to keep the typed boxes. Tests that open windows by name must call
 * register_funds_forms() themselves, because the teardown empties the registry.
 */
#include "funds_fixture.h"

#include "funds/forms/documentlayouts.h"
#include "funds/forms/register.h"
#include "funds/forms/zj_fkd.h"
#include "funds/forms/zj_ini.h"
#include "funds/forms/zj_yzf.h"
#include "funds/forms/zj_yzf_1.h"

#include "platform/gui/droplist.h"
#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace funds;
using fundstest::Broken;
using fundstest::u8;

namespace {

// Adds the steps shared by the window tests: activating a window, picking from a drop list, and
// filling the receipt window up to the point of saving.
class FundsFormsTest : public fundstest::FundsWindowTest {
protected:
    // Waits until the window is really active. Without that, focus changes and hasFocus() would
    // not be dependable, and the tests on leaving a box or moving to the next one rest on them.
    static void showActive(QWidget &w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // Enter in the box, then the list's first entry picked with the keyboard.
    static void pickFirst(QWidget &w, const char *box, const char *typed, const char *list)
    {
        auto *b = child(w, box);
        b->setText(u8(typed));
        QTest::keyClick(b, Qt::Key_Return);
        auto *l = child<platform::DropList>(w, list);
        // A fatal check leaves only this helper, not the calling test, so later failures in a test
        // may merely follow from a list that did not open here.
        ASSERT_TRUE(l->isVisible());
        QTest::keyClick(l, Qt::Key_Return);
        EXPECT_FALSE(l->isVisible());
    }
    // The receipt window filled for a payment of 1500 to 华东钢厂 through its bank.
    void fillPayment(zj_fkd &w, const QString &bank = u8("工行城西"))
    {
        // The search codes find their entries by their beginning: hd leads to hdgc, which is 华东钢厂,
        // and zgs to 总公司. Picking, unlike setting the text, also makes the window remember the
        // counterparty.
        pickFirst(w, "Text(0)", "hd", "List");
        child<QComboBox>(w, "Combo(0)")->setCurrentText(u8("付款"));
        child<QComboBox>(w, "Combo(1)")->setCurrentText(u8("电汇"));
        child<QComboBox>(w, "Combo(2)")->setCurrentText(u8("货款"));
        child<QComboBox>(w, "Combo(3)")->setCurrentText(u8("王五"));
        child(w, "Text(2)")->setText(QStringLiteral("1500"));
        child(w, "Text(4)")->setText(QStringLiteral("2024-03-05"));
        pickFirst(w, "Text(6)", "zgs", "List(6)");
        child<QPushButton>(w, "Command2")->click();
        // The two entries are the banks inserted by the fixture. The mouse events go to the
        // viewport because that is the widget in which an item view receives them, and
        // visualItemRect() is given in its coordinates.
        auto *banks = child<platform::DropList>(w, "List2");
        ASSERT_EQ(banks->count(), 2);
        const QPoint first = banks->visualItemRect(banks->item(0)).center();
        QTest::mouseClick(banks->viewport(), Qt::LeftButton, {}, first);
        EXPECT_TRUE(child(w, "Text(7)")->text().isEmpty()); // a click only selects
        QTest::mouseDClick(banks->viewport(), Qt::LeftButton, {}, first);
        EXPECT_EQ(child(w, "Text(7)")->text(), bank);
    }
};

// Follows three ways to a window: the menu item with its right, the function tree's node, and the
// picture map. A menu item must be enabled by its own right and stay disabled with a foreign one
// such as 2001.
TEST_F(FundsFormsTest, TheMenusTheMapAndTheTreeOpenTheFundsWindows)
{
    register_funds_forms();
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    const struct {
        const char *form;
        shell::OpenMode mode;
        const char *menuItem;
        const char *right;
    } cases[] = {
        {"zj_fkd", shell::OpenMode::Modeless, "xsfk", "2402"},
        {"zj_yzf", shell::OpenMode::Modeless, "yyzf", "2404"},
        {"zj_ini", shell::OpenMode::Modeless, "yyhzj", "2606"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(forms.defaultMode(u8(c.form)), c.mode);
        const shell::MenuItem *item = shell::find_menu_item(u8(c.menuItem));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(shell::menu_item_enabled(*item, u8(c.right) + u8("/"), forms));
        EXPECT_FALSE(shell::menu_item_enabled(*item, u8("2001/"), forms));
        const shell::FunctionTarget *node = shell::b_dh::targetOf(u8(c.right));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(u8(node->form), u8(c.form));
    }
    EXPECT_EQ(forms.defaultMode(QStringLiteral("zj_yzf_1")), shell::OpenMode::Modal);

    grant("2402/2404/");
    shell::b_explorer1 map;
    int opened = 0;
    for (const shell::MapNode &node : shell::b_explorer1::nodes()) {
        const QString form = u8(node.form);
        if (form != QLatin1String("zj_fkd") && form != QLatin1String("zj_yzf"))
            continue;
        // Closing everything before each click means that an instance found afterwards was opened
        // by this node and is not left over from the one before.
        forms.closeAll();
        map.nodeClick(u8(node.image));
        EXPECT_NE(forms.openInstance(form), nullptr) << node.image;
        ++opened;
    }
    // Four map nodes lead to the two windows. The count also keeps the loop from passing when no
    // node matches.
    EXPECT_EQ(opened, 4);
}

// Follows a payment from refusal through saving to a second attempt. The typed 1500 is stored as
// -1500 because the type is 付款. The refused save keeps the boxes, so the second press can save
// without filling them again.
TEST_F(FundsFormsTest, APaymentIsSavedForThePickedCounterpartyAndTheBoxesClearedAfter)
{
    zj_fkd w;
    showActive(w);
    EXPECT_EQ(w.windowTitle(), u8("收付款"));
    EXPECT_EQ(child<QComboBox>(w, "Combo(6)")->currentText(), u8("外部收据"));
    fillPayment(w);
    EXPECT_EQ(w.windowTitle(), u8("收付款---华东钢厂"));
    EXPECT_EQ(child(w, "Text(6)")->text(), u8("总公司"));

    tool(w, "保存");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    EXPECT_EQ(count(QStringLiteral("select * from sksj")), 0);

    grant("1016B/");
    tool(w, "保存");
    EXPECT_EQ(shown().lastMessage(), u8("付款单据保存完成！"));
    EXPECT_EQ(shown().shown.last().title, u8("提示！"));
    EXPECT_DOUBLE_EQ(
        conn().scalar(QStringLiteral("select 金额 from sksj where 收款单号='S0001000000000'")).toDouble(), -1500);
    EXPECT_EQ(conn().scalar(QStringLiteral("select 付款单位名称 from sksj")).toString(), u8("华东钢厂"));
    for (const char *box : {"Text(0)", "Text(2)", "Text(4)", "Text(6)", "Text(7)"})
        EXPECT_TRUE(child(w, box)->text().isEmpty()) << box;
    EXPECT_TRUE(child<QComboBox>(w, "Combo(0)")->currentText().isEmpty());
    // This box returns to its starting value instead of becoming empty.
    EXPECT_EQ(child<QComboBox>(w, "Combo(6)")->currentText(), u8("外部收据"));

    // The emptied name box forgot the pick: a typed name is not booked to 华东钢厂.
    EXPECT_TRUE(w.picked().isEmpty());
    EXPECT_EQ(w.windowTitle(), u8("收付款"));
    fillPayment(w);
    // Overwriting the name after a pick makes the two disagree, so the save asks for a choice from
    // the list. The row count stays at 1 and the amount remains in its box.
    child(w, "Text(0)")->setText(u8("华北钢厂"));
    tool(w, "保存");
    EXPECT_EQ(shown().lastMessage(), u8("请从列表中选择收付单位！"));
    EXPECT_EQ(count(QStringLiteral("select * from sksj")), 1);
    EXPECT_EQ(child(w, "Text(2)")->text(), QStringLiteral("1500"));
}

// A counterparty and a bank stored with names longer than the 12 characters
// a clerk may type into 收付单位 and 银行: picked, they are saved whole.
TEST_F(FundsFormsTest, ALongCounterpartyAndBankArePickedAndSavedWhole)
{
    // The names have 21 and 15 characters. They are written to the tables before the window is
    // used, and the search code hdgc stays as it was, so fillPayment() still finds the partner
    // with hd.
    const QString partner = u8("江苏省无锡市新吴区宏达金属材料贸易有限公司");
    const QString bank = u8("中国工商银行无锡新吴支行营业部");
    conn().execute(QStringLiteral("update t_yhda set 用户名称=? where 用户检索码='hdgc'"), {partner});
    conn().execute(QStringLiteral("update qm_bank set bank=? where bh='1'"), {bank});
    grant("1016B/");
    zj_fkd w;
    showActive(w);
    fillPayment(w, bank);
    EXPECT_EQ(child(w, "Text(0)")->text(), partner);
    // The box and the remembered pick must both hold the whole name. If the box cut it to 12
    // characters, the two would differ and the save would be refused as in the test before.
    EXPECT_EQ(w.picked(), partner);
    tool(w, "保存");
    EXPECT_EQ(shown().lastMessage(), u8("付款单据保存完成！"));
    EXPECT_EQ(count(QStringLiteral("select * from sksj where 付款单位名称=? and 银行=?"), {partner, bank}), 1);
}

// Covers two kinds of failure with one filled window: a type that is turned down and an insert
// that the database rejects. After both, the boxes and the pick are intact and the counter is
// untouched.
TEST_F(FundsFormsTest, AFailedSaveKeepsWhatWasTyped)
{
    grant("1016B/");
    breakWrites("sksj", "before insert", Broken::Fails);
    zj_fkd w;
    showActive(w);
    fillPayment(w);
    child<QComboBox>(w, "Combo(0)")->setCurrentText(u8("退款"));
    tool(w, "保存");
    EXPECT_EQ(shown().lastMessage(), u8("收付类型只能是“收款”或“付款”！"));
    child<QComboBox>(w, "Combo(0)")->setCurrentText(u8("付款"));
    tool(w, "保存");
    // Only the beginning is compared, which leaves room for further text behind the message.
    EXPECT_TRUE(shown().lastMessage().startsWith(u8("收付款单没有能够保存，请重做！")));
    EXPECT_EQ(child(w, "Text(0)")->text(), u8("华东钢厂"));
    EXPECT_EQ(child(w, "Text(2)")->text(), QStringLiteral("1500"));
    EXPECT_EQ(w.picked(), u8("华东钢厂"));
    EXPECT_TRUE(counter("qc_sksj").isNull());
}

TEST_F(FundsFormsTest, TheReceiptListTogglesWithItsTotals)
{
    grant("1016B/");
    {
        // Saves one receipt of 1500 and one payment of -1500, both dated 2024-03-05. The block
        // ends this window's life, so the list is tested in a new one.
        zj_fkd w;
        showActive(w);
        fillPayment(w);
        child<QComboBox>(w, "Combo(0)")->setCurrentText(u8("收款"));
        tool(w, "保存");
        fillPayment(w);
        tool(w, "保存");
    }
    zj_fkd w;
    showActive(w);
    auto *grid = child<platform::FlexGrid>(w, "M");
    tool(w, "导出");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    grant("1016B/1016D/");
    tool(w, "导出");
    EXPECT_EQ(shown().lastMessage(), u8("请先执行查询！"));

    // The range is set by hand because the saved rows carry a fixed date, which a range based on
    // the current day would miss.
    child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2024, 3, 1));
    child<QDateEdit>(w, "DTPicker2")->setDate(QDate(2024, 3, 31));
    tool(w, "查询");
    ASSERT_TRUE(grid->isVisible());
    // The selection starts with receipts only, so the payment is left out and the total is 1500.
    ASSERT_EQ(grid->rows(), 3); // the receipt and the totals row
    EXPECT_EQ(grid->textMatrix(2, 2), u8("合计:"));
    EXPECT_EQ(grid->textMatrix(2, 12), QStringLiteral("1500"));
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), u8("合计金额:  1,500.000 元"));

    tool(w, "查询"); // back to the entry, no query
    EXPECT_FALSE(grid->isVisible());
    child<QComboBox>(w, "Combo1")->setCurrentText({});
    tool(w, "查询");
    // An empty type selects both directions: heading, two rows and totals, with 1500 - 1500 = 0.
    ASSERT_EQ(grid->rows(), 4);
    EXPECT_EQ(grid->textMatrix(3, 12), QStringLiteral("0"));

    tool(w, "查询");
    child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2025, 1, 1));
    child<QDateEdit>(w, "DTPicker2")->setDate(QDate(2025, 1, 31));
    tool(w, "查询");
    // A period without rows leaves a bare grid of two rows and two columns, without a totals row,
    // and the label falls back to zero.
    EXPECT_EQ(grid->rows(), 2);
    EXPECT_EQ(grid->cols(), 2);
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), u8("合计金额:  0.000 元"));

    // The right is checked on every press, even on one that would only hide the list, so the grid
    // stays visible.
    grant("");
    tool(w, "查询");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    EXPECT_TRUE(grid->isVisible());
}

TEST_F(FundsFormsTest, EntryAidsOfTheReceiptWindow)
{
    zj_fkd w;
    showActive(w);
    // A search code without counterparties says so and shows the empty list.
    auto *name = child(w, "Text(0)");
    name->setText(QStringLiteral("zz"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(shown().lastMessage(), u8("无此用户!请从新选择!"));
    EXPECT_EQ(shown().shown.last().title, u8("提示!"));
    auto *list = child<platform::DropList>(w, "List");
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(name, Qt::Key_Return); // closes without a new search
    EXPECT_FALSE(list->isVisible());
    // Still one message: the second Enter ran no search, otherwise the notice would have appeared
    // again.
    EXPECT_EQ(shown().shown.size(), 1);

    // The list filter offers customers for receipts and suppliers otherwise.
    auto *filter = child(w, "Text(8)");
    filter->setText(QStringLiteral("h"));
    QTest::keyClick(filter, Qt::Key_Return);
    // Among the codes starting with h, only 百分 with h% is a customer, while hdgc and hbgc belong
    // to suppliers. Hence one entry here and two after the switch to 付款.
    EXPECT_EQ(child<platform::DropList>(w, "List1")->count(), 1);
    // The list has to be closed first, because Enter on an open list closes it without searching,
    // as shown above for the name box.
    QTest::keyClick(child<platform::DropList>(w, "List1"), Qt::Key_Escape);
    child<QComboBox>(w, "Combo1")->setCurrentText(u8("付款"));
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(child<platform::DropList>(w, "List1")->count(), 2);

    // A click into the date box drops the calendar; a picked date lands in the box.
    auto *date = child(w, "Text(4)");
    auto *calendar = child<QCalendarWidget>(w, "dtp(0)");
    EXPECT_FALSE(calendar->isVisible());
    QTest::mouseClick(date, Qt::LeftButton);
    ASSERT_TRUE(calendar->isVisible());
    // The signal is sent directly, so the test does not depend on where the calendar draws that
    // day.
    Q_EMIT calendar->clicked(QDate(2024, 3, 5));
    EXPECT_EQ(date->text(), QStringLiteral("2024-03-05"));
    EXPECT_FALSE(calendar->isVisible());
}

// Uses two windows: the first for the calculated amount, the second for a complete registration.
// The clerk, the organisation and the bearer are already filled in from the sign-in.
TEST_F(FundsFormsTest, AnExpenseIsRegisteredWithItsAmountAndTheTickKept)
{
    zj_yzf w;
    showActive(w);
    EXPECT_EQ(w.windowTitle(), u8("管理费用"));
    EXPECT_EQ(child(w, "x_t(0)")->text(), u8("张三"));
    EXPECT_EQ(child(w, "x_t(1)")->text(), u8("总公司"));
    EXPECT_EQ(child(w, "x_t(11)")->text(), u8("总公司"));
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), u8("正数付出，负是收进。"));

    child(w, "x_t(6)")->setText(QStringLiteral("3"));
    child(w, "x_t(9)")->setFocus();
    child(w, "x_t(9)")->setText(QStringLiteral("12.5"));
    // Moving the focus away from the price box triggers the calculation, 12.5 * 3 = 37.5. Setting
    // the text alone would not be enough to show this.
    child(w, "x_t(13)")->setFocus();
    EXPECT_EQ(child(w, "x_t(10)")->text(), QStringLiteral("37.5"));

    // The expense name goes into the table before the second window is created, so it is there
    // whenever that window reads its list.
    conn().execute(QStringLiteral("insert into qm_b_fyxm (费用名称) values (?)"), {u8("代垫运杂费")});
    zj_yzf fresh;
    showActive(fresh);
    QTest::mouseClick(child(fresh, "x_t(3)"), Qt::LeftButton);
    auto *names = child<platform::DropList>(fresh, "Com_x(0)");
    ASSERT_TRUE(names->isVisible());
    QTest::keyClick(names, Qt::Key_Return);
    EXPECT_EQ(child(fresh, "x_t(3)")->text(), u8("代垫运杂费"));
    child(fresh, "x_t(4)")->setText(u8("其他"));
    // The amount is typed directly, without price and weight. With the tick set below, 100 is
    // stored as -100. No date is typed although the save requires one, so the window brings its
    // own.
    child(fresh, "x_t(10)")->setText(QStringLiteral("100"));
    child<QPushButton>(fresh, "Command1")->click();
    QTest::keyClick(child<platform::DropList>(fresh, "List1"), Qt::Key_Return);
    child<QCheckBox>(fresh, "Check1")->setChecked(true);

    tool(fresh, "费用保存");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    grant("1016E/");
    tool(fresh, "费用保存");
    EXPECT_EQ(shown().lastMessage(), u8("你的费用登记单已保存，请按确认！"));
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select 金额 from cw_yzf")).toDouble(), -100);
    EXPECT_EQ(conn().scalar(QStringLiteral("select 银行 from cw_yzf")).toString(), u8("工行城西"));
    for (int box = 3; box <= 14; ++box)
        EXPECT_TRUE(fresh.findChild<QLineEdit *>(QStringLiteral("x_t(%1)").arg(box))->text().isEmpty()) << box;
    EXPECT_EQ(child(fresh, "x_t(0)")->text(), u8("张三"));
    EXPECT_TRUE(child<QCheckBox>(fresh, "Check1")->isChecked());

    // Missing boxes: nothing told, nothing numbered.
    const int messages = int(shown().shown.size());
    tool(fresh, "费用保存");
    EXPECT_EQ(shown().shown.size(), messages);
    EXPECT_EQ(count(QStringLiteral("select * from cw_yzf")), 1);
}

TEST_F(FundsFormsTest, TheRegistrationListAndTheConfirmation)
{
    // Fills every box with a placeholder, then gives real values to those that matter here. The
    // applicant must be 总公司, since the confirmation lists only the signed-in organisation's rows.
    ExpenseEntry e;
    for (QString &box : e.box)
        box = QStringLiteral("x");
    e.box[ApplicantBox] = u8("总公司");
    e.box[DateBox] = QStringLiteral("2024-03-05");
    e.box[AmountBox] = QStringLiteral("500");
    ASSERT_TRUE(save_expense(conn(), e).ok());
    // The same entry with the tick becomes the second row, with number 0001000000001 and amount
    // -500.
    e.receipt = true;
    ASSERT_TRUE(save_expense(conn(), e).ok());

    register_funds_forms();
    zj_yzf w;
    showActive(w);
    auto *grid = child<platform::FlexGrid>(w, "M");
    tool(w, "查询");
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    grant("1016F/");
    tool(w, "查询");
    EXPECT_FALSE(grid->isVisible()); // filled, not shown
    EXPECT_EQ(grid->rows(), 3);
    EXPECT_EQ(grid->textMatrix(0, 1), u8("费用登记号"));
    tool(w, "显示");
    EXPECT_TRUE(grid->isVisible());
    tool(w, "显示");
    EXPECT_FALSE(grid->isVisible());

    // The confirmation runs modally from the toolbar; here it is driven directly.
    zj_yzf_1 c;
    showActive(c);
    EXPECT_EQ(c.windowTitle(), u8("运费确认"));
    auto *open = child<platform::FlexGrid>(c, "M");
    // One heading row and the two open registrations.
    ASSERT_EQ(open->rows(), 3);
    child(c, "Text(1)")->setText(QStringLiteral("480"));
    // No row has been chosen, so the number box is empty and the confirmation finds nothing to
    // update.
    child<QPushButton>(c, "Command")->click();
    EXPECT_EQ(shown().lastMessage(), u8("实际金额没有保存！"));

    // Row 2 is the second registration, as row 0 holds the headings. The click copies its number
    // and its signed amount into the boxes. Confirming the typed 480 then stores -480, because the
    // registration was a receipt.
    Q_EMIT open->cellClicked(2, 1);
    EXPECT_EQ(child(c, "Text(0)")->text(), QStringLiteral("0001000000001"));
    EXPECT_EQ(child(c, "Text(2)")->text(), QStringLiteral("-500"));
    child(c, "Text(1)")->setText(QStringLiteral("480"));
    child<QPushButton>(c, "Command")->click();
    EXPECT_EQ(shown().lastMessage(), u8("实际金额已保存！"));
    EXPECT_EQ(shown().shown.last().title, u8("系统"));
    EXPECT_DOUBLE_EQ(
        conn().scalar(QStringLiteral("select 实际金额 from cw_yzf where 费用登记号='0001000000001'")).toDouble(), -480);
    EXPECT_EQ(open->rows(), 2); // the confirmed row left the list
    EXPECT_TRUE(child(c, "Text(0)")->text().isEmpty());

    // The toolbar opens it through the registry and waits for it.
    bool seen = false;
    // The timer must be set before the button is triggered: that call returns only when the modal
    // window has closed. The callback runs in the window's own event loop and closes it; otherwise
    // the test would wait forever.
    QTimer::singleShot(0, [&] {
        QWidget *opened = shell::FormRegistry::instance().openInstance(QStringLiteral("zj_yzf_1"));
        seen = opened && opened->isModal();
        if (opened)
            opened->close();
    });
    tool(w, "运费确认");
    EXPECT_TRUE(seen);
}

// Adds an opening balance, changes it and adds another for a typed name. Unlike the receipt
// window, this one accepts a name that was not picked from the list.
TEST_F(FundsFormsTest, OpeningBalanceWindow)
{
    zj_ini w;
    showActive(w);
    EXPECT_EQ(w.windowTitle(), u8("台帐资金、发票期初数管理"));
    EXPECT_FALSE(child<QGroupBox>(w, "Frame2")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(w, "Option1")->isChecked());

    pickFirst(w, "Text(0)", "df", "List");
    EXPECT_EQ(child(w, "Text(0)")->text(), u8("东方客户"));
    EXPECT_TRUE(child(w, "Text(1)")->hasFocus());
    child(w, "Text(1)")->setText(QStringLiteral("-2500"));
    child<QPushButton>(w, "Command1(0)")->click();
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));

    grant("1028K/");
    // The refusal kept both boxes, so this press saves the -2500 typed before.
    child<QPushButton>(w, "Command1(0)")->click();
    EXPECT_EQ(shown().lastMessage(), u8("添加OK"));
    EXPECT_TRUE(child(w, "Text(1)")->text().isEmpty());
    child(w, "Text(1)")->setText(QStringLiteral("100"));
    child<QPushButton>(w, "Command1(0)")->click();
    // A new row empties the amount box, while changing the amount of an existing name keeps it.
    // The 100 is therefore still there for the next name.
    EXPECT_EQ(child(w, "Text(1)")->text(), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select 初始值 from cw_zj_ini")).toDouble(), 100);

    // A name typed by hand gets a row of its own.
    child(w, "Text(0)")->setText(u8("西方客户"));
    child<QPushButton>(w, "Command1(0)")->click();
    EXPECT_EQ(shown().lastMessage(), u8("添加OK"));
    EXPECT_EQ(count(QStringLiteral("select * from cw_zj_ini where 用户名=?"), {u8("西方客户")}), 1);
}

TEST_F(FundsFormsTest, OpeningBalanceWindowsInvoiceTabBehindItsDisabledFrame)
{
    zj_ini w;
    showActive(w);
    auto *frame = child<QGroupBox>(w, "Frame2");
    ASSERT_FALSE(frame->isEnabled());
    // Nothing enables the frame; its handlers are reached here by enabling it.
    frame->setEnabled(true);
    auto *list = child<platform::DropList>(w, "List1");
    // Enter opens the list when it is hidden and hides it when it is open, so two calls in a row
    // cancel each other.
    auto search = [&](const char *typed) {
        child(w, "Text(3)")->setText(u8(typed));
        QTest::keyClick(child(w, "Text(3)"), Qt::Key_Return);
    };
    // Suppliers or customers as the option stands; Enter again hides the list.
    search("h");
    ASSERT_TRUE(list->isVisible());
    // Option1 is checked when the window opens and offers suppliers: hdgc and hbgc both begin with
    // h.
    EXPECT_EQ(list->count(), 2);
    search("h");
    EXPECT_FALSE(list->isVisible());
    child<QRadioButton>(w, "Option2")->setChecked(true);
    // An empty code does not limit the search, so the customers appear from the start of the list,
    // with dfkh ahead of h%.
    search("");
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->item(0)->text(), u8("东方客户"));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(child(w, "Text(3)")->text(), u8("东方客户"));
    EXPECT_TRUE(child(w, "Text(4)")->hasFocus());

    child(w, "Text(4)")->setText(QStringLiteral("300"));
    child<QDateEdit>(w, "DTPicker2")->setDate(QDate(2003, 6, 1));
    child<QPushButton>(w, "Command1(2)")->click();
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    EXPECT_EQ(count(QStringLiteral("select * from cw_kp_u_")), 0);

    grant("1028L/");
    // The refusal left the name, amount and date in place. This press writes them as one row with
    // the note 上年结转, adds one audit row and empties the two text boxes.
    child<QPushButton>(w, "Command1(2)")->click();
    EXPECT_EQ(shown().lastMessage(), u8("添加/修改OK"));
    EXPECT_EQ(count(QStringLiteral("select * from cw_kp_u_ where yh=? and zy=? and lastyje=300 and rq='2003-06-01'"),
                    {u8("东方客户"), u8("上年结转")}),
              1);
    EXPECT_EQ(auditRows("客户发票期初"), 1);
    EXPECT_TRUE(child(w, "Text(3)")->text().isEmpty());
    EXPECT_TRUE(child(w, "Text(4)")->text().isEmpty());
}

// Both page windows share one layout and differ in caption and title, so a single set of checks
// runs over the two.
TEST_F(FundsFormsTest, TheReceiptAndExpensePageLayouts)
{
    const struct {
        const char *what;
        // Each case builds its own window type. The factory returns it as a QWidget, and the
        // window is destroyed at the end of its round.
        std::function<std::unique_ptr<QWidget>()> make;
        const char *caption, *title;
    } cases[] = {
        {"qm_sfk", [] { return std::make_unique<qm_sfk>(); }, "收款、付款单", "收款、付款单"},
        {"qm_fy", [] { return std::make_unique<qm_fy>(); }, "费用单", "费 用 单"},
    };
    const QStringList headings{"", u8("货物及应收劳务名称"), u8("规格型号"), u8("单位"), u8("数量"),
                               u8("单价"), u8("金额"), u8("税率"), u8("税额")};
    // Widths in twips, in the same order as the headings. The first column has no heading and is
    // only 2 wide, so it is practically invisible.
    const int widths[] = {2, 2000, 1400, 500, 1400, 1400, 1400, 600, 1400};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> w = c.make();
        EXPECT_EQ(w->windowTitle(), u8(c.caption));
        EXPECT_EQ(child<QLabel>(*w, "Label1(0)")->text(), u8(c.title));
        EXPECT_EQ(child<QLabel>(*w, "Label1(1)")->text(), u8("xx公司"));
        EXPECT_EQ(child<QLabel>(*w, "Label2(6)")->text(), u8("供 货 单 位："));
        EXPECT_EQ(child<QLabel>(*w, "Label2(26)")->text(), u8("："));
        EXPECT_EQ(child<QLabel>(*w, "Label2(27)")->text(), u8("价税合计（大写）"));
        EXPECT_EQ(child<QLabel>(*w, "Label2(4)")->text(), u8("销货单位（章）"));
        // 存 放 垛 位 stands beside Text1(5): the right column's boxes count down.
        EXPECT_EQ(child(*w, "Text1(5)")->y(), child<QLabel>(*w, "Label2(25)")->y());
        auto *goods = w->findChild<platform::FlexGrid *>(QStringLiteral("M"));
        ASSERT_NE(goods, nullptr);
        ASSERT_EQ(goods->cols(), 9);
        for (int col = 0; col < 9; ++col) {
            EXPECT_EQ(goods->textMatrix(0, col), headings[col]) << col;
            EXPECT_EQ(goods->colWidthTwips(col), widths[col]) << col;
        }
        EXPECT_TRUE(goods->textMatrix(1, 1).isEmpty());
        EXPECT_NE(w->findChild<platform::FlexGrid *>(QStringLiteral("M1")), nullptr);
        // Closing the page must clear the shared document key. It is set again in each round, so
        // the second window cannot pass thanks to the first.
        shell::app().currentDocKey = QStringLiteral("X1");
        w->show();
        w->close();
        EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
    }
}

} // namespace
