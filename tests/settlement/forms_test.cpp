// The settlement windows: how they are reached, and what each button does
// with the rights, the messages and the database.
#include "support/print/printing.h"
#include "support/print/printserver.h"
#include "account_set_fixture.h"
#include "list_keys.h"
#include "settle_rows.h"

#include "output/forms/reportgrid.h"
#include "output/handoff.h"
#include "platform/gui/droplist.h"
#include "printing/printer.h"
#include "platform/paths.h"
#include "settlement/forms/fp_wk.h"
#include "settlement/forms/hsk_dy.h"
#include "settlement/forms/hsk_hz_qd.h"
#include "settlement/forms/hsk_jh_new.h"
#include "settlement/forms/hsk_xs_new.h"
#include "settlement/forms/hsk_jh_not.h"
#include "settlement/forms/qm_jh_jsd_cx.h"
#include "settlement/forms/qm_xs_jsd_cx.h"
#include "settlement/forms/register.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"
#include "test_clock.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

using namespace settlement;
using namespace settletest;

namespace {

// Drives the settlement windows through their buttons, commands and grid signals, and checks the
// messages, the grids and the rows left in the database. A typical test adds rows, signs in with a
// list of rights, builds a window, acts on it, and compares the last prompt message with the
// expected one and a value read by SQL. Windows and tests share the form registry, the signed-in
// rights and shell::app(), through which an opener hands over a card number. The registry is
// emptied after each test.
class SettlementFormsTest : public testsupport::AccountSetTest {
protected:
    void TearDown() override
    {
        // The registry is a single instance that outlives the test, so it is cleared here, while
        // the base fixture is still up.
        shell::FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    // Signs the same user in again with another list, so rights can change while a window stays
    // open. Each code ends with a slash, as in "1009D/1008/".
    void rights(const char *list) { signIn(u8("张三"), QStringLiteral("007"), QStringLiteral("0001"), u8("总公司"), u8(list)); }
    template <typename T = QLineEdit>
    static T *child(QWidget &w, const char *name)
    {
        // A fatal assertion cannot be used in a function that returns a value, so a missing child
        // is recorded with its name and null goes back to the caller.
        T *c = w.findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static output::ReportGrid *grid(QWidget &w, const char *name = "M") { return child<output::ReportGrid>(w, name); }
    static void doubleClick(QWidget &w, int row, const char *name = "M")
    {
        auto *g = grid(w, name);
        // The cell is made current before the signal goes out, as it would be with a real mouse,
        // so a handler may read either the current row or the signal's argument. Row 1 is the
        // first data row.
        g->setCurrentCell(row, 1);
        Q_EMIT g->cellDoubleClicked(row, 1);
    }
    static void click(QWidget &w, int row, const char *name = "M")
    {
        auto *g = grid(w, name);
        // The signal is emitted even when the grid has no such row, which lets a test check that a
        // click on an empty grid picks nothing.
        g->setCurrentCell(row, 1);
        Q_EMIT g->cellClicked(row, 1);
    }
    QVariant value(const QString &sql) { return conn().scalar(sql); }
    // A sales card with one line, for the hidden direct print; its number.
    QString addPrintableSalesCard()
    {
        // The line and the card must carry the same number, since that number is what ties a sale
        // to its card.
        Sale s;
        s.card = QStringLiteral("XH0001000000001");
        addSale(conn(), s);
        Card card;
        card.number = QStringLiteral("XH0001000000001");
        addSalesCard(conn(), card);
        return card.number;
    }
    QByteArray requestFile()
    {
        QFile f(output::print_request_file());
        // A file that cannot be opened reads as empty, so the caller's comparison fails with a
        // plain difference.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SettlementFormsTest, MenusMapAndFunctionTreeOpenTheRegisteredWindows)
{
    auto &registry = shell::FormRegistry::instance();
    // Must come before the lookups below: menu items, map nodes and tree codes are checked against
    // what is registered.
    register_settlement_forms();
    const struct {
        const char *item, *form, *right;
    } items[] = {{"ycgjs", "hsk_jh_new", "2201"}, {"yxsjs", "hsk_xs_new", "2202"},
                 {"yhskdy", "hsk_dy", "2203"},    {"zfpglwkfp", "fp_wk", "2206"}};
    for (const auto &i : items) {
        SCOPED_TRACE(i.item);
        const shell::MenuItem *item = shell::find_menu_item(u8(i.item));
        ASSERT_TRUE(item);
        EXPECT_EQ(u8(item->form), u8(i.form));
        EXPECT_EQ(registry.defaultMode(u8(i.form)), shell::OpenMode::Modeless);
        // Each item is enabled by its own right and stays disabled under 2001, a right that none
        // of the four rows names.
        EXPECT_TRUE(shell::menu_item_enabled(*item, u8(i.right) + QStringLiteral("/"), registry));
        EXPECT_FALSE(shell::menu_item_enabled(*item, QStringLiteral("2001/"), registry));
    }
    const QStringList mapped{QStringLiteral("hsk_jh_new"), QStringLiteral("hsk_xs_new"), QStringLiteral("hsk_dy")};
    int pictures = 0;
    for (const shell::MapNode &node : shell::b_explorer1::nodes())
        if (mapped.contains(QString::fromLatin1(node.form))) {
            EXPECT_TRUE(registry.has(QString::fromLatin1(node.form))) << node.image;
            ++pictures;
        }
    // Five map nodes lead to only three forms, so some forms have more than one picture; the count
    // also catches a node that was dropped or renamed, which the loop alone would pass over.
    EXPECT_EQ(pictures, 5);
    for (const char *code : {"2201", "2202", "2203"})
        EXPECT_TRUE(registry.has(QString::fromLatin1(shell::b_dh::targetOf(QString::fromLatin1(code))->form))) << code;

    const struct {
        const char *name, *caption;
    } forms[] = {{"hsk_jh_new", "进货结算卡"}, {"hsk_xs_new", "销售结算卡"},   {"hsk_dy", "结算卡打印"},
                 {"hsk_hz_qd", "结算卡清单"},  {"qm_xs_jsd", "销售结算单明细"}, {"qm_jh_jsd_cx", "进货结算单"},
                 {"qm_xs_jsd_cx", "销售结算单"}, {"hsk_jh_not", "未做核算的进货入库单"}, {"fp_wk", "未开发票"}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        // Each window is opened through the registry by name, so a form registered under the wrong
        // name shows up as a wrong object name or caption.
        QWidget *w = registry.open(u8(f.name), shell::OpenMode::Modeless);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->objectName(), u8(f.name));
        EXPECT_EQ(w->windowTitle(), u8(f.caption));
    }
    // Opening all nine windows must not raise a single prompt, even with no card chosen.
    EXPECT_TRUE(shown().shown.isEmpty());
}

TEST_F(SettlementFormsTest, PurchaseBuilderFindsTicksAndSavesAfterTheCommit)
{
    rights("1009A/");
    addPartner(conn(), u8("华东钢厂"), u8("上"), QStringLiteral("hdgc"), u8("  月结  "));
    addPartner(conn(), u8("华东钢厂"), u8("外"), QStringLiteral("hdgc")); // a customer of the name is no supplier
    addPartner(conn(), u8("华北钢厂"), u8("上"), QStringLiteral("hbgc"));
    // Both receipts go to the default supplier, so 华北钢厂 has none and serves for the case of a
    // supplier with nothing to settle.
    for (const char *n : {"K1", "K2"}) {
        Receipt r{QString::fromLatin1(n)};
        r.received = 10.125;
        r.amount = 38475.25;
        addReceipt(conn(), r);
    }
    hsk_jh_new w;
    auto *partner = child(w, "jsdw");
    auto *list = child<platform::DropList>(w, "List");

    // Text that matches no partner gives a message and leaves the drop list hidden.
    partner->setText(QStringLiteral("zz"));
    QTest::keyClick(partner, Qt::Key_Return);
    EXPECT_EQ(shown().lastMessage(), u8("无此用户!请从新选择!"));
    EXPECT_FALSE(list->isVisible());

    partner->setText(QStringLiteral("hb"));
    QTest::keyClick(partner, Qt::Key_Return);
    // Return in the list picks the supplier found by the code typed before; with no receipts to
    // settle, the window clears the name again.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(shown().lastMessage(), u8("此用户没有入库单可以做核算卡！"));
    EXPECT_TRUE(partner->text().isEmpty());
    EXPECT_TRUE(grid(w, "M3")->isEmptyGrid());

    partner->setText(QStringLiteral("hd"));
    QTest::keyClick(partner, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(w.windowTitle(), u8("进货结算卡---华东钢厂"));
    // The terms were stored with blanks on both sides and must appear trimmed.
    EXPECT_EQ(child<QPlainTextEdit>(w, "Text2")->toPlainText(), u8("月结"));
    EXPECT_EQ(grid(w, "M3")->dataRowCount(), 2);

    w.command(u8("核算卡保存"));
    EXPECT_EQ(shown().lastMessage(), u8("请重新检查！")); // nothing ticked
    doubleClick(w, 1, "M3");
    doubleClick(w, 2, "M3");
    // Both rows are ticked: 2 × 10.125 = 20.25 and 2 × 38475.25 = 76950.5. Unticking the second
    // brings the amount back to 38475.25.
    EXPECT_EQ(child(w, "zong")->text(), QStringLiteral("20.25"));
    EXPECT_EQ(child(w, "jine")->text(), QStringLiteral("76950.5"));
    doubleClick(w, 2, "M3"); // untick
    EXPECT_EQ(grid(w, "M3")->textMatrix(1, 0), u8("√"));
    EXPECT_EQ(child(w, "jine")->text(), QStringLiteral("38475.25"));

    // The save refused for lack of rights must keep the tick on K1, because the next save goes
    // through without ticking again.
    rights("");
    w.command(u8("核算卡保存"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    rights("1009A/");
    // The count is taken first so that the save can be shown to raise exactly one message.
    const int before = int(shown().shown.size());
    w.command(u8("核算卡保存"));
    ASSERT_EQ(shown().shown.size(), before + 1);
    // With no card stored yet, the number is J, then the 0001 of the sign-in, then nine zeros.
    EXPECT_EQ(shown().lastMessage(), u8("你的核算卡号是：J0001000000000已保存！"));
    // The message is shown after the commit: the card and its stamp are there.
    EXPECT_EQ(value(u8("select 进货结算 from c_jh where 进货号='K1'")).toString(), QStringLiteral("J0001000000000"));
    // K2 was unticked, so it must stay free for a later card.
    EXPECT_TRUE(value(u8("select 进货结算 from c_jh where 进货号='K2'")).isNull());
    EXPECT_TRUE(grid(w, "M3")->isEmptyGrid());
    EXPECT_TRUE(partner->text().isEmpty());
    // The partner field and grid are emptied by the save, but the title keeps the last supplier.
    EXPECT_EQ(w.windowTitle(), u8("进货结算卡---华东钢厂"));
}

TEST_F(SettlementFormsTest, BuilderListsShowsAndDeletesCardsUnderItsRights)
{
    Receipt line{QStringLiteral("K1")};
    addReceipt(conn(), line);
    addPurchaseCard(conn(), {QStringLiteral("J0001000000003")});
    // No where clause is needed, as K1 is the only receipt; this stamps it as a line of the card
    // added above.
    conn().execute(u8("update c_jh set 进货结算='J0001000000003'"));
    hsk_jh_new w;

    w.command(u8("查询"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    rights("1009B/");
    w.command(u8("查询"));
    auto *cards = child<QListWidget>(w, "L");
    ASSERT_EQ(cards->count(), 1);
    // Choosing a card puts its number into Text1 and its lines into the grid; the delete command
    // then works from Text1.
    Q_EMIT cards->itemClicked(cards->item(0));
    EXPECT_EQ(child(w, "Text1")->text(), QStringLiteral("J0001000000003"));
    EXPECT_EQ(grid(w)->dataRowCount(), 1);

    // The purchase window asks for 1009D before its question and for 1008 after it.
    shown().shown.clear();
    w.command(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    // One message means the refusal came before the question was asked.
    EXPECT_EQ(shown().shown.size(), 1);
    rights("1009D/");
    // The scripted No serves one question only. The second delete has no answer scripted, gets
    // past its question and is stopped by the missing 1008.
    shown().expectAnswer(platform::Answer::No);
    w.command(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("删除结算单J0001000000003 ，如果此结算单已录入发票，则不要删除，是否要继续？"));
    w.command(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    EXPECT_EQ(count(QStringLiteral("select 1 from cw_hsk_jh")), 1);
    rights("1009D/1008/");
    w.command(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("删除结束"));
    // Deleting the card also clears its number from the receipt, which can then go onto another
    // card.
    EXPECT_TRUE(value(u8("select 进货结算 from c_jh")).isNull());
    w.command(u8("删除")); // the card is gone: no "删除结束" for nothing
    EXPECT_EQ(shown().lastMessage(), u8("没有单据"));

    // The sales window asks first and tests 1008A after the answer.
    hsk_xs_new sales;
    addSalesCard(conn(), {QStringLiteral("XH0001000000000")});
    // The rights that were enough for a purchase card do not let the sales window delete.
    rights("1009D/1008/");
    // Typing the number is enough; the card need not be picked from the list first.
    child(sales, "Text1")->setText(QStringLiteral("XH0001000000000"));
    sales.command(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    rights("1008A/");
    sales.command(u8("删除"));
    EXPECT_EQ(shown().lastMessage(), u8("删除结束"));
    EXPECT_EQ(count(QStringLiteral("select 1 from cw_hsk_xs")), 0);
}

TEST_F(SettlementFormsTest, BuilderOpensItsListsUnderTheirRights)
{
    register_settlement_forms();
    auto &registry = shell::FormRegistry::instance();
    hsk_jh_new purchase;
    purchase.command(u8("要结算的进货"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    // openInstance() only looks for a window that is already open, so it shows that the refused
    // command opened none.
    EXPECT_FALSE(registry.openInstance(QStringLiteral("hsk_jh_not")));
    // Each list has its own right, so both codes are given before the two commands run.
    rights("1009B/1009C/");
    purchase.command(u8("要结算的进货"));
    purchase.command(u8("结算单查询"));
    EXPECT_TRUE(registry.openInstance(QStringLiteral("hsk_jh_not")));
    EXPECT_TRUE(registry.openInstance(QStringLiteral("qm_jh_jsd_cx")));

    // The sales list of mode 4 is not built yet: the item sets the mode and opens nothing.
    rights("1008C/1008D/");
    hsk_xs_new sales;
    sales.command(u8("要结算的销售"));
    EXPECT_EQ(shell::app().listMode, 4);
    sales.command(u8("结算单查询"));
    EXPECT_TRUE(registry.openInstance(QStringLiteral("qm_xs_jsd_cx")));
}

TEST_F(SettlementFormsTest, PrintWindowHandsOverAndMarksTheChosenCard)
{
    addPurchaseCard(conn(), {QStringLiteral("J0001000000001")});
    addSalesCard(conn(), {QStringLiteral("XH0001000000001")});
    hsk_dy w;
    // Taken here and counted at the end: the window has four radio buttons, of which Op(2) must
    // stay hidden.
    const auto options = w.findChildren<QRadioButton *>();
    child<QRadioButton>(w, "Op(0)")->click();
    ASSERT_EQ(grid(w)->dataRowCount(), 1);

    // The right is tested before the choice: without 1008E the answer is about rights, and only
    // with it does the window ask for a number.
    child<QPushButton>(w, "Command4")->click();
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    rights("1008E/");
    child<QPushButton>(w, "Command4")->click();
    EXPECT_EQ(shown().lastMessage(), u8("请选择单号！"));
    click(w, 1);
    EXPECT_EQ(w.chosenNumber(), QStringLiteral("J0001000000001"));
    child<QPushButton>(w, "Command4")->click(); // no print program here: the files are written, then the failure told
    // The request file has CRLF line ends and names the card by JHHSKH for a purchase card and
    // XSHSKH for a sales card; DW and RY carry the signed-in department and user.
    EXPECT_EQ(requestFile(), QByteArray("[jfn]\r\nJHHSKH=J0001000000001\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n"));
    EXPECT_EQ(shown().lastMessage(), u8("请和系统管理员联系！"));
    child<QPushButton>(w, "Command3")->click();
    EXPECT_EQ(shown().lastMessage(), u8("核算单已打印，以后不再出现！"));
    // The mark 5 stands for printed and keeps the card out of the list, which is why the grid is
    // empty after the next click on Op(0).
    EXPECT_EQ(value(u8("select 作废标记 from cw_hsk_jh")).toInt(), 5);
    child<QRadioButton>(w, "Op(0)")->click();
    EXPECT_TRUE(grid(w)->isEmptyGrid());
    // Loading the list again must also drop the chosen number, or a later print would use a card
    // that is no longer shown.
    EXPECT_TRUE(w.chosenNumber().isEmpty());

    // The search finds printed cards too; a number that is none says so.
    child<QRadioButton>(w, "Op(1)")->click();
    child(w, "Text1")->setText(QStringLiteral("XH0009"));
    QTest::keyClick(child(w, "Text1"), Qt::Key_Return);
    EXPECT_EQ(shown().lastMessage(), u8("没有单据"));
    EXPECT_TRUE(grid(w)->isEmptyGrid());
    click(w, 1); // the empty grid picks nothing
    EXPECT_TRUE(w.chosenNumber().isEmpty());
    child(w, "Text1")->setText(QStringLiteral("XH0001000000001"));
    QTest::keyClick(child(w, "Text1"), Qt::Key_Return);
    click(w, 1);
    child<QPushButton>(w, "Command4")->click();
    // The file holds only the sales card, so the second request replaced the first and was not
    // added to it.
    EXPECT_EQ(requestFile(), QByteArray("[jfn]\r\nXSHSKH=XH0001000000001\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n"));
    // The row is deleted behind the window's back, while its number is still chosen, so the update
    // of the mark finds nothing.
    conn().execute(u8("delete from cw_hsk_xs"));
    child<QPushButton>(w, "Command3")->click(); // gone meanwhile: not reported as printed
    EXPECT_EQ(shown().lastMessage(), u8("没有单据"));
    EXPECT_EQ(options.size(), 4);
    EXPECT_FALSE(child<QRadioButton>(w, "Op(2)")->isVisibleTo(&w));
}

TEST_F(SettlementFormsTest, TheHiddenPrintButtonPrintsTheCardAndMarksIt)
{
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    // The card needs a sale on it as well, since this path prints the card's lines itself and does
    // not hand over a request file.
    const QString number = addPrintableSalesCard();
    hsk_dy w;
    auto *direct = child<QPushButton>(w, "Command1");
    // isVisibleTo() tells whether the button would show if the window did, so the check holds
    // although the window is never shown.
    EXPECT_FALSE(direct->isVisibleTo(&w));
    EXPECT_FALSE(direct->isEnabled());
    EXPECT_FALSE(child(w, "Text(1)")->isVisibleTo(&w));
    EXPECT_TRUE(child(w, "Text(1)")->isReadOnly());
    // Nothing shows or enables the button; its handler is reached here by enabling it.
    direct->setEnabled(true);
    // 1008E, enough for the hand-over button, does not cover direct printing, which wants 1011.
    rights("1008E/");
    direct->click();
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));

    rights("1011/");
    child<QRadioButton>(w, "Op(1)")->click();
    // With the right in place but no row clicked, the handler stops at the missing choice.
    direct->click();
    EXPECT_EQ(shown().lastMessage(), u8("请选择核算卡！"));
    click(w, 1);
    ASSERT_EQ(w.chosenNumber(), number);
    direct->click();
    // 客户甲 has no card in t_yhda here: said, and the card printed all the same.
    const auto said = std::find_if(shown().shown.begin(), shown().shown.end(),
                                   [](const auto &m) { return m.text == u8("无此用户或有重复用户！"); });
    EXPECT_NE(said, shown().shown.end());
    EXPECT_TRUE(QFile::exists(platform::program_folder() + QStringLiteral("/tmp/销售核算卡.pdf")));
    // The mark is set here too, although the partner was not found.
    EXPECT_EQ(value(u8("select 作废标记 from cw_hsk_xs")).toInt(), 5);
}

// On a print queue: the card gets its printed mark once its job has
// printed, and only then; a refused or held job leaves it unmarked.
TEST_F(SettlementFormsTest, TheHiddenPrintButtonMarksTheCardOnlyOnceItsJobPrinted)
{
    testsupport::PrintServer server;
    REQUIRE_PRINT_SERVER(server);
    // Wide enough for the print server of a busy machine to end the job that prints.
    testsupport::set_print_answer_ms(4000);
    ASSERT_TRUE(server.addQueuesOfEachEnd());
    const QString number = addPrintableSalesCard();
    hsk_dy w;
    auto *direct = child<QPushButton>(w, "Command1");
    direct->setEnabled(true);
    rights("1011/");
    child<QRadioButton>(w, "Op(1)")->click();
    click(w, 1);
    ASSERT_EQ(w.chosenNumber(), number);
    // The queue that prints comes last: all three cases use the same card, and once its mark is 5
    // the cases that expect 0 could no longer hold.
    const struct {
        const char *queue;
        int mark;
        QStringList said;
    } cases[] = {
        {"Closed", 0, {u8("打印机“Closed”现在拒绝接受打印任务")}},
        {"Held", 0, {u8("任务在队列中等待，还没有打印"), u8("这张结算卡没有标记为已打印。")}},
        {"Office", 5, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        printing::set_chosen_printer(QString::fromLatin1(c.queue));
        // Only the job that should print is followed to its end; the mark expected for the case
        // decides this.
        testsupport::follow_to_its_end(c.mark != 0);
        shown().shown.clear();
        direct->click();
        QStringList told;
        // The message about the unknown partner is left out, as it has nothing to do with the
        // queue.
        for (const auto &m : shown().shown)
            if (m.text != u8("无此用户或有重复用户！"))
                told << m.text;
        // The messages are joined and searched for a part, so the expected words may stand inside
        // a longer text.
        for (const QString &words : c.said)
            EXPECT_TRUE(told.join(QLatin1Char('|')).contains(words)) << told.join(QLatin1Char('|')).toStdString();
        // With no expected words the loop above checks nothing, so silence after a successful
        // print needs its own test.
        if (c.said.isEmpty()) {
            EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(value(u8("select 作废标记 from cw_hsk_xs")).toInt(), c.mark);
    }
}

TEST_F(SettlementFormsTest, StatementShowsTheCardEachOpenerHandsOver)
{
    register_settlement_forms();
    for (const char *card : {"XH1", "XH2"}) {
        addSalesCard(conn(), {QString::fromLatin1(card)});
        Sale s;
        s.line = card[2] - '0';
        s.card = QString::fromLatin1(card);
        addSale(conn(), s);
    }
    auto &registry = shell::FormRegistry::instance();
    // The key must be set before the window is opened, since that is how the opener hands over the
    // card.
    shell::app().currentDocKey = QStringLiteral("XH1");
    QWidget *first = registry.open(QStringLiteral("qm_xs_jsd"), shell::OpenMode::Modeless);
    ASSERT_TRUE(first);
    EXPECT_EQ(grid(*first)->textMatrix(1, 1), QStringLiteral("X0001000000001-1"));
    // One data row, then the total row directly under it.
    EXPECT_EQ(grid(*first)->textMatrix(2, 1), u8("合计:"));
    EXPECT_EQ(child(*first, "Text(0)")->text(), u8("客户甲"));
    // The first statement is still open here, so the second call must show the new card and not
    // the old contents.
    shell::app().currentDocKey = QStringLiteral("XH2");
    QWidget *second = registry.open(QStringLiteral("qm_xs_jsd"), shell::OpenMode::Modeless);
    ASSERT_TRUE(second);
    EXPECT_EQ(grid(*second)->textMatrix(1, 1), QStringLiteral("X0001000000001-2"));
}

TEST_F(SettlementFormsTest, CardLinesWindowListsASalesCardAndExportsOnlyAfterAQuery)
{
    Sale s;
    s.card = QStringLiteral("XH1");
    addSale(conn(), s);
    hsk_hz_qd w;
    // Nothing has been queried yet, so export stops with a message.
    child<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(shown().lastMessage(), u8("请先执行查询！"));
    // The blanks around the number must be ignored by the search.
    child(w, "Text1")->setText(QStringLiteral(" XH1 "));
    QTest::keyClick(child(w, "Text1"), Qt::Key_Return);
    EXPECT_EQ(grid(w)->dataRowCount(), 1);
    // A number that no sale carries empties the grid, so the lines of the earlier query do not
    // linger.
    child(w, "Text1")->setText(QStringLiteral("J0001000000000"));
    QTest::keyClick(child(w, "Text1"), Qt::Key_Return);
    EXPECT_TRUE(grid(w)->isEmptyGrid());
}

TEST_F(SettlementFormsTest, AListsQueryLeavesTheCurrentCellOnData)
{
    register_settlement_forms();
    for (const char *card : {"XH1", "XH2"}) {
        Card c{QString::fromLatin1(card)};
        // Today's date puts the cards into the month that the lists start on.
        c.date = testsupport::test_today_iso();
        addSalesCard(conn(), c);
        Sale s;
        s.line = card[2] - '0';
        s.card = c.number;
        addSale(conn(), s);
    }
    for (const char *number : {"J1", "J2", "J3", "J4"}) {
        Receipt r;
        r.number = QString::fromLatin1(number);
        // J1 and J2 go onto cards K1 and K2, while J3 and J4 stay free, so both the card list and
        // the list of unsettled receipts have two receipts to show.
        if (number[1] <= '2') { // on a card of its own; the others on none
            Card c{QStringLiteral("K") + QLatin1Char(number[1])};
            c.date = testsupport::test_today_iso();
            addPurchaseCard(conn(), c);
            r.card = c.number;
        }
        addReceipt(conn(), r);
    }
    // toolbarClick() is not a member of QWidget, hence the casts; they hold only while open and
    // query in a row name the same class.
    const struct {
        const char *form;
        std::function<std::unique_ptr<QWidget>()> open;
        std::function<void(QWidget &)> query;
    } windows[] = {
        {"qm_xs_jsd_cx", [] { return std::make_unique<qm_xs_jsd_cx>(); },
         [](QWidget &w) { static_cast<qm_xs_jsd_cx &>(w).toolbarClick(u8("查询")); }},
        {"qm_jh_jsd_cx", [] { return std::make_unique<qm_jh_jsd_cx>(); },
         [](QWidget &w) { static_cast<qm_jh_jsd_cx &>(w).toolbarClick(u8("查询")); }},
        {"hsk_jh_not", [] { return std::make_unique<hsk_jh_not>(); },
         [](QWidget &w) { static_cast<hsk_jh_not &>(w).toolbarClick(u8("查询")); }},
    };
    for (const auto &c : windows) {
        SCOPED_TRACE(c.form);
        const std::unique_ptr<QWidget> w = c.open();
        w->show();
        // Found by type among the direct children, so the loop need not know what each window
        // calls its grid.
        auto *list = w->findChild<output::ReportGrid *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(list, nullptr);
        testsupport::expect_query_keeps_to_data(*list, [&] { c.query(*w); });
    }
}

TEST_F(SettlementFormsTest, MonthListQueriesAMonthCopiesInvoicesAndComesBackToTheFullList)
{
    register_settlement_forms();
    for (const char *card : {"XH1", "XH2"}) {
        Card c{QString::fromLatin1(card)};
        // XH1 is dated January 2020 and XH2 today, so a query for one month must tell them apart.
        c.date = card[2] == '1' ? QStringLiteral("2020-01-05") : testsupport::test_today_iso();
        c.invoiceNumbers = QStringLiteral(",F7");
        addSalesCard(conn(), c);
        Sale s;
        s.line = card[2] - '0';
        s.card = c.number;
        addSale(conn(), s);
    }
    qm_xs_jsd_cx w;
    w.show();
    // On opening, the list holds both cards, whatever their month.
    EXPECT_EQ(grid(w)->dataRowCount(), 2);
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), u8("总公司"));
    // The 20th finds a card of the 5th: only the month of the chosen date counts.
    child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2020, 1, 20));
    w.toolbarClick(u8("查询"));
    EXPECT_EQ(grid(w)->dataRowCount(), 1);
    // The total stands in row 2, under the single data row, and is not part of dataRowCount().
    EXPECT_EQ(grid(w)->textMatrix(2, 1), u8("合计:"));

    w.toolbarClick(u8("结算发票"));
    EXPECT_EQ(shown().lastMessage(), u8("发票处理完成！！"));
    // Both lines get the number, including that of XH2, which the current query does not show: the
    // copy is not limited to the month.
    EXPECT_EQ(count(u8("select 1 from c_xs where 发票号=',F7'")), 2);

    w.toolbarClick(u8("导出"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));

    // Double click opens the statement of the row's card; coming back shows the full list again.
    doubleClick(w, 1);
    EXPECT_EQ(shell::app().currentDocKey, QStringLiteral("XH1"));
    EXPECT_TRUE(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_xs_jsd")));
    // Called directly to stand for the return from the statement; it drops the month query and
    // sets the date back to today.
    w.activate();
    EXPECT_EQ(grid(w)->dataRowCount(), 2);
    EXPECT_EQ(child<QDateEdit>(w, "DTPicker1")->date(), testsupport::test_today());
}

TEST_F(SettlementFormsTest, UninvoicedListReplacesItsGridAndTotalsWithEverySelection)
{
    Sale onCard;
    // The card has invoice F1 but its sale line does not yet, so the line counts as uninvoiced
    // until the numbers are copied.
    onCard.card = QStringLiteral("XH1");
    addSale(conn(), onCard);
    addSalesCard(conn(), {QStringLiteral("XH1"), u8("客户甲"), QStringLiteral("2024-03-01"), u8("总公司"), 5, u8("王会计"),
                          QStringLiteral(",F1")});
    fp_wk w;
    EXPECT_TRUE(grid(w)->isEmptyGrid());
    EXPECT_TRUE(child<QLabel>(w, "Label1")->text().isEmpty());
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), u8("请先处理后查询！"));
    w.toolbarClick(u8("导出"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    rights("1023/");
    // With the right given, the next hurdle is the empty grid.
    w.toolbarClick(u8("导出"));
    EXPECT_EQ(shown().lastMessage(), u8("没有数据！"));

    w.toolbarClick(u8("已做结算卡未开票查询"));
    EXPECT_EQ(grid(w)->dataRowCount(), 1);
    // The totals are those of the one listed line, 5 and 20000.
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), u8("总数量是： 5吨  总金额是: 20000 元"));
    const int messages = int(shown().shown.size());
    w.toolbarClick(u8("系统处理未开发票"));
    EXPECT_EQ(shown().shown.size(), messages); // no message after the copy
    // The copy gave the line its number, so the same query now finds nothing and must clear both
    // the old row and the old totals.
    w.toolbarClick(u8("已做结算卡未开票查询"));
    EXPECT_TRUE(grid(w)->isEmptyGrid());
    EXPECT_TRUE(child<QLabel>(w, "Label1")->text().isEmpty());
}

} // namespace
