/*
 * Drives the purchase order window through its own widgets and checks the results in the database,
 * the grid and the scripted prompt. The fixture signs a user in and stores one supplier, one
 * product and one origin, and the tests then fill boxes, click buttons or send keys. Order numbers
 * are written out in full in the expectations, so they depend on how many orders a test has saved
 * before. The widget helpers look controls up by object name, while the key helpers send to
 * whatever has the focus, so those tests must show and activate the window first.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "platform/gui/droplist.h"
#include "platform/gui/flexgrid.h"
#include "purchasing/forms/c_cgd.h"
#include "purchasing/forms/register.h"
#include "shell/appstate.h"
#include "kit/formregistry.h"
#include "kit/keys.h"
#include "test_clock.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace purchasing;
using shell::app;

namespace {

// With a parenthesis after the name, u8("...") is an ordinary call to this function and not a u8
// string literal, so the result is a QString. The bytes are decoded as UTF-8, so this source has
// to be compiled with UTF-8 string literals.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// A list of codes, each closed by a slash. MissingRightsRefuseBeforeAnythingElse swaps in lists
// that lack one of the 1000x codes.
const char *kAllRights = "1000A/1000B/1000C/2001/";

class OrderWindowTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), QString::fromLatin1(kAllRights));
        // Matches the product code stored below: 1.01.001.0001 is 13 characters, dots included.
        app().productCodeLength = 13;
        // The lookup tests rely on the short codes in these three inserts: "hd" finds hdgc, "lw"
        // finds lwg and "a" finds as, while "zz" matches none of them. Changing a code here means
        // changing what those tests type.
        conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, ?)"),
                       {u8("华东钢厂"), u8("0001000001"), u8("hdgc"), u8("上")});
        conn().execute(QStringLiteral("insert into pc_cp (名称, 编码, jc, 属性) values (?, ?, ?, 1)"),
                       {u8("螺纹钢"), u8("1.01.001.0001"), u8("lwg")});
        conn().execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?)"), {u8("鞍山"), u8("as")});
    }

    // findChild returns null when no child has the name, and the callers use the result directly,
    // so the index must be that of an existing box. The same holds for the helpers below.
    QLineEdit *text(c_cgd &w, int i) { return w.findChild<QLineEdit *>(QStringLiteral("Text(%1)").arg(i)); }
    QComboBox *combo(c_cgd &w, int i) { return w.findChild<QComboBox *>(QStringLiteral("Combo(%1)").arg(i)); }
    QPushButton *button(c_cgd &w, const char *name) { return w.findChild<QPushButton *>(QString::fromLatin1(name)); }
    platform::FlexGrid *grid(c_cgd &w) { return w.findChild<platform::FlexGrid *>(QStringLiteral("M")); }
    QString label3(c_cgd &w) { return w.findChild<QLabel *>(QStringLiteral("Label3"))->text(); }

    // Sets what a save needs and leaves the origin box, the dates and the other combos as they
    // are. The text is set by code, not by keys, so QLineEdit emits textChanged but not
    // textEdited. With the defaults the amount is 2.5 x 100 = 250; the charges of 20 are not part
    // of it.
    void fill(c_cgd &w, const char *quantity = "2.5", const char *price = "100")
    {
        const std::pair<int, const char *> boxes[] = {
            {SupplierBox, "华东钢厂"}, {ProductNameBox, "螺纹钢"}, {ProductCodeBox, "1.01.001.0001"},
            {CertificateBox, "ZB1"},   {SpecBox, "Φ20"},         {ModelBox, "-"},
            {GradeBox, "HRB400"},      {ContractBox, "HT1"},      {ColourBox, "黑"},
            {ClassBox, "一级"},        {QuantityBox, quantity},   {PiecesBox, "3"},
            {PriceBox, price},         {ChargesBox, "20"},
        };
        for (const auto &[box, value] : boxes)
            text(w, box)->setText(u8(value));
        combo(w, KindCombo)->setEditText(u8("买断"));
    }
    int cards() { return count(QStringLiteral("select * from c_jh")); }
    int logRows(const char *event) { return count(QStringLiteral("select * from rz where 功能=?"), {u8(event)}); }
    QStringList gridNumbers(c_cgd &w)
    {
        QStringList out;
        platform::FlexGrid *g = grid(w);
        // A grid with one order also has two rows, a header and a data row, so the column count is
        // what tells it from the empty 2 x 2 grid. Without this test an empty list would come back
        // as one blank number.
        if (g->rows() == 2 && g->cols() == 2)
            return out;
        for (int r = 1; r < g->rows(); ++r)
            out << g->textMatrix(r, 1);
        return out;
    }
    // Clicks the data row that shows the number.
    void clickRow(c_cgd &w, const QString &number)
    {
        platform::FlexGrid *g = grid(w);
        for (int r = 1; r < g->rows(); ++r) {
            if (g->textMatrix(r, 1) == number) {
                // The current cell is set before the signal goes out, as emitting cellClicked by
                // hand does not move it. The delete test depends on the row being current, the
                // load test on the signal.
                g->setCurrentCell(r, 1);
                Q_EMIT g->cellClicked(r, 1);
                return;
            }
        }
        // ADD_FAILURE marks the test as failed but does not stop it, so the steps after a missed
        // click still run.
        ADD_FAILURE() << "no row " << number.toStdString();
    }
};

TEST_F(OrderWindowTest, OpensWithItsListsTodayAndTheUserLine)
{
    // The rows go in before the window is built because the combos are checked straight after
    // construction. 米 is expected ahead of 吨, 件 and 只, and the name sys must be kept out of the
    // buyers.
    conn().execute(QStringLiteral("insert into qm_b_dw (单位名称) values (?)"), {u8("米")});
    conn().execute(QStringLiteral("insert into t_rybm (人员名称) values ('sys')"));
    conn().execute(QStringLiteral("insert into t_rybm (人员名称) values (?)"), {u8("李四")});
    c_cgd w;
    EXPECT_EQ(w.windowTitle(), u8("采购单"));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("Label2"))->text(), u8("@ 当前用户是:  总公司的  张三"));
    EXPECT_EQ(text(w, ModelBox)->text(), u8("-"));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("Lrq"))->text(), testsupport::test_today_iso());
    EXPECT_EQ(w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->date(), testsupport::test_today());

    const auto items = [](QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    EXPECT_EQ(items(combo(w, KindCombo)), u8("买断 代销 退货").split(u' '));
    EXPECT_EQ(items(combo(w, UnitCombo)), u8("米 吨 件 只").split(u' '));
    EXPECT_FALSE(items(combo(w, BuyerCombo)).contains(u8("sys")));
    EXPECT_TRUE(items(combo(w, BuyerCombo)).contains(u8("李四")));
    EXPECT_TRUE(combo(w, BranchCombo)->currentText().isEmpty());
    // An empty order list is the 2 x 2 grid, and clicking it loads nothing.
    EXPECT_EQ(grid(w)->rows(), 2);
    EXPECT_EQ(grid(w)->cols(), 2);
    Q_EMIT grid(w)->cellClicked(1, 1);
    EXPECT_TRUE(label3(w).isEmpty());
}

TEST_F(OrderWindowTest, SaveWritesTheCardClearsTheBoxesAndListsIt)
{
    c_cgd w;
    fill(w);
    button(w, "Command(0)")->click();

    const QString number = u8("K0001000000000-0");
    EXPECT_EQ(prompt->get().lastMessage(), u8("进货单 K0001000000000-0 已保存!"));
    EXPECT_EQ(prompt->get().shown.last().title, u8("系统提示"));
    // Quantity times price, 2.5 x 100 = 250. The 20 in the charges box must not be added.
    EXPECT_EQ(conn().scalar(QStringLiteral("select 入库金额 from c_jh where 进货号=?"), {number}).toDouble(), 250.0);
    EXPECT_EQ(logRows("进货单录入"), 1);
    EXPECT_EQ(gridNumbers(w), QStringList{number});
    // clr: everything but 杂费 emptied, 型号 too.
    EXPECT_TRUE(text(w, SupplierBox)->text().isEmpty());
    EXPECT_TRUE(text(w, ModelBox)->text().isEmpty());
    EXPECT_TRUE(combo(w, KindCombo)->currentText().isEmpty());
    EXPECT_EQ(text(w, ChargesBox)->text(), u8("20"));

    // The next save needs 型号, 质保书号 and 合同号 typed again.
    fill(w);
    // The first save went through with the same boxes filled, so the emptied contract number is
    // the one difference that can cause the refusal. The card count staying at 1 shows that
    // nothing was written.
    text(w, ContractBox)->clear();
    button(w, "Command(0)")->click();
    EXPECT_EQ(prompt->get().lastMessage(), u8("有空字段，请重做！"));
    EXPECT_EQ(prompt->get().shown.last().title, u8("提示！"));
    EXPECT_EQ(cards(), 1);
}

// The desk's server session ended since its last statement, as a server
// restart ends it: the window opens with its list and says nothing.
TEST_F(OrderWindowTest, OpensWithItsListAfterTheServerEndedTheDesksSession)
{
    if (conn().backend() != db::Backend::PostgreSQL)
        GTEST_SKIP() << "a file has no session to lose";
    {
        c_cgd w;
        fill(w);
        button(w, "Command(0)")->click();
    }
    // Read through conn() itself, so this is the process behind the desk's own session. It has to
    // come before the termination, and the last check compares against it.
    const qint64 pid = conn().scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    {
        // A second connection ends the first one's session from outside. The timeout of 30000
        // milliseconds makes pg_terminate_backend wait for the process to be gone, so the window
        // below cannot open on a session that is still dying.
        db::Connection admin;
        admin.open(testsupport::server_url_of(serverDatabase));
        ASSERT_TRUE(admin.scalar(QStringLiteral("select pg_terminate_backend(%1, 30000)").arg(pid)).toBool());
    }
    // The save above has already shown a message, so the test compares the number of boxes before
    // and after and does not expect zero.
    const qsizetype boxes = prompt->get().shown.size();
    c_cgd w;
    EXPECT_EQ(prompt->get().shown.size(), boxes) << prompt->get().lastMessage().toStdString();
    EXPECT_EQ(gridNumbers(w), QStringList{u8("K0001000000000-0")});
    // A different process id proves that the statements now run on a new session.
    EXPECT_NE(conn().scalar(QStringLiteral("select pg_backend_pid()")).toLongLong(), pid);
}

TEST_F(OrderWindowTest, FailedSaveKeepsTheBoxesAndGivesTheNumberBack)
{
    c_cgd w;
    fill(w);
    // Makes the insert into c_jh fail with this text until allow lifts it again, so the window
    // sees a database error in the middle of a save.
    refuse(QStringLiteral("before insert"), QStringLiteral("c_jh"), QStringLiteral("disk full"));
    button(w, "Command(0)")->click();
    EXPECT_TRUE(prompt->get().lastMessage().startsWith(u8("进货单没有能够保存，请重做！错误原因是")));
    EXPECT_EQ(prompt->get().shown.last().title, u8("提示！"));
    EXPECT_EQ(prompt->get().shown.last().icon, platform::Icon::Information);
    EXPECT_EQ(text(w, SupplierBox)->text(), u8("华东钢厂"));
    EXPECT_EQ(text(w, ModelBox)->text(), u8("-"));
    // The error row must be in the log although the card was not written, so it must not be lost
    // along with the failed insert.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单录入错误！' and 标记=1")), 1);

    // The same boxes saved again get the number the failed save gave back.
    allow(QStringLiteral("c_jh"));
    button(w, "Command(0)")->click();
    EXPECT_EQ(prompt->get().lastMessage(), u8("进货单 K0001000000000-0 已保存!"));
}

TEST_F(OrderWindowTest, MissingRightsRefuseBeforeAnythingElse)
{
    c_cgd w;
    fill(w);
    // A null QString compares equal to an empty one, so this clicks the blank data row of the 2 x
    // 2 grid. Delete and modify then have a current row but no order behind it.
    clickRow(w, {}); // nothing listed yet
    struct Case {
        const char *button;
        const char *rights;
    } const cases[] = {
        {"Command(0)", "1000A/1000C/"},
        {"Command1", "1000B/1000C/"},
        {"Command2", "1000A/1000B/"},
    };
    // Each list lacks just the one 1000x code its button needs: 1000B for save, 1000A for delete,
    // 1000C for modify. The window was built with full rights, so a refusal here shows that the
    // rights are read at the click. Exactly one message means that neither the delete question nor
    // a check of the fields came first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        app().login.rightsList = QString::fromLatin1(c.rights);
        prompt->get().shown.clear();
        button(w, c.button)->click();
        ASSERT_EQ(prompt->get().shown.size(), 1);
        EXPECT_EQ(prompt->get().shown.first().text, u8("你没有权限做此操作！"));
        EXPECT_EQ(prompt->get().shown.first().title, u8("系统提示！"));
        EXPECT_EQ(cards(), 0);
        EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    }
}

TEST_F(OrderWindowTest, RowClickLoadsTheOrderAndModifyRewritesIt)
{
    c_cgd w;
    fill(w);
    button(w, "Command(0)")->click();
    const QString number = u8("K0001000000000-0");

    clickRow(w, number);
    EXPECT_EQ(label3(w), number);
    EXPECT_EQ(grid(w)->textMatrix(1, 0), u8("#"));
    EXPECT_EQ(text(w, SupplierBox)->text(), u8("华东钢厂"));
    EXPECT_EQ(text(w, QuantityBox)->text(), u8("2.5"));
    EXPECT_EQ(text(w, ModelBox)->text(), u8("-"));
    EXPECT_EQ(combo(w, KindCombo)->currentText(), u8("买断"));

    // The new amount is 4 x 100 = 400, against 250 before, so the check below shows that the
    // modify recalculates it and does not just store the quantity.
    text(w, QuantityBox)->setText(u8("4"));
    text(w, CertificateBox)->setText(u8("ZB1"));
    button(w, "Command2")->click();
    EXPECT_EQ(prompt->get().lastMessage(), u8("进货单 K0001000000000-0 已修改!"));
    EXPECT_EQ(conn().scalar(QStringLiteral("select 入库金额 from c_jh where 进货号=?"), {number}).toDouble(), 400.0);
    EXPECT_EQ(logRows("进货单修改"), 1);
    EXPECT_EQ(label3(w), number); // Label3 keeps the number
    EXPECT_TRUE(text(w, QuantityBox)->text().isEmpty());

    // Sales lines on the card: the modify refuses and changes nothing.
    conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号) values ('X1', 1, 'X1-1', ?)"),
                   {number});
    // The modify emptied the boxes, so the order has to be loaded again; otherwise the refusal
    // could come from empty fields and not from the sales line.
    clickRow(w, number);
    text(w, QuantityBox)->setText(u8("9"));
    button(w, "Command2")->click();
    EXPECT_TRUE(prompt->get().lastMessage().startsWith(u8("进货单没有能够修改，因为你的单子已有销售！！")));
    // Still 4 from the first modify, not the 9 just entered, and the log count below stays at 1
    // because a refused modify leaves no such row.
    EXPECT_EQ(conn().scalar(QStringLiteral("select 数量 from c_jh where 进货号=?"), {number}).toDouble(), 4.0);
    EXPECT_EQ(logRows("进货单修改"), 1);
}

TEST_F(OrderWindowTest, DeleteAsksAndRemovesTheCurrentRow)
{
    c_cgd w;
    // Two saves take consecutive numbers. The part that counts up stands before the "-0", so they
    // end in 000-0 and 001-0.
    for (int i = 0; i < 2; ++i) {
        fill(w);
        button(w, "Command(0)")->click();
    }
    const QString first = u8("K0001000000000-0");
    const QString second = u8("K0001000000001-0");
    {
        // Yes on an empty list deletes nothing and says nothing more.
        c_cgd empty;
        // Orders with 打印=1 drop out of the list, which gives an empty grid while both cards still
        // exist. form_ini reloads the list, as this window was built before the update. The flag
        // is set back afterwards so the rest of the test works on unprinted orders.
        conn().execute(QStringLiteral("update c_jh set 打印=1"));
        empty.form_ini();
        prompt->get().shown.clear();
        button(empty, "Command1")->click();
        ASSERT_EQ(prompt->get().shown.size(), 1);
        // With no order in the current row the question ends without a number; further down the
        // same question carries the number of the clicked row.
        EXPECT_EQ(prompt->get().lastMessage(), u8("系统将删除,是否要继续?"));
        EXPECT_EQ(cards(), 2);
        conn().execute(QStringLiteral("update c_jh set 打印=0"));
    }
    ASSERT_EQ(gridNumbers(w), (QStringList{first, second}));

    clickRow(w, second);
    // The No serves just the next question. The deletes after it are answered Yes again without
    // being scripted.
    prompt->get().expectAnswer(platform::Answer::No);
    button(w, "Command1")->click();
    EXPECT_EQ(prompt->get().lastMessage(), u8("系统将删除,是否要继续?") + second);
    EXPECT_EQ(prompt->get().shown.last().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(cards(), 2);

    // Ties a sales line to the first order only, so one grid holds an order that must stay and one
    // that can go.
    conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号) values ('X1', 1, 'X1-1', ?)"),
                   {first});
    clickRow(w, first);
    button(w, "Command1")->click(); // the scripted prompt answers Yes
    EXPECT_EQ(prompt->get().lastMessage(), u8("库单") + first + u8("已有销售！不能删除"));
    EXPECT_EQ(cards(), 2);

    clickRow(w, second);
    button(w, "Command1")->click();
    EXPECT_EQ(prompt->get().lastMessage(), u8("删除完成"));
    EXPECT_EQ(prompt->get().shown.last().title, u8("系统提示！"));
    EXPECT_EQ(gridNumbers(w), QStringList{first});
    // The log row identifies the deletion by user name, a slash and the order number.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单删除' and 号码=?"), {QString(u8("张三/") + second)}), 1);
}

TEST_F(OrderWindowTest, HandedOverOrderIsTheOnlyOneListedUntilTheWindowCloses)
{
    {
        c_cgd w;
        for (int i = 0; i < 2; ++i) {
            fill(w);
            button(w, "Command(0)")->click();
        }
    }
    // Marks both orders as printed, so neither would be listed on its own. Whatever the next
    // window shows must come from the key set below.
    conn().execute(QStringLiteral("update c_jh set 打印=1"));
    // The key is the order number with a T in front: TK0001000000001-0 stands for
    // K0001000000001-0.
    app().currentDocKey = u8("TK0001000000001-0");
    {
        c_cgd w;
        EXPECT_EQ(gridNumbers(w), QStringList{u8("K0001000000001-0")});
        fill(w);
        button(w, "Command(0)")->click();
        // The new order K0001000000002-0 has been saved but is not listed, because the key still
        // limits the grid.
        EXPECT_EQ(gridNumbers(w), QStringList{u8("K0001000000001-0")});
    }
    // Closing the window empties the key. The next window is back to the unprinted orders, and of
    // the three that is only the last one.
    EXPECT_TRUE(app().currentDocKey.isEmpty());
    c_cgd w;
    EXPECT_EQ(gridNumbers(w), QStringList{u8("K0001000000002-0")});
}

TEST_F(OrderWindowTest, EnterRunsThePickListsAndTheTabOrder)
{
    c_cgd w;
    w.show();
    QApplication::setActiveWindow(&w);
    // Focus changes need an active window. Without this wait the hasFocus checks below could fail
    // for reasons that have nothing to do with the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *suppliers = w.findChild<platform::DropList *>(QStringLiteral("List"));
    auto *products = w.findChild<platform::DropList *>(QStringLiteral("List1"));
    auto *origins = w.findChild<platform::DropList *>(QStringLiteral("List2"));

    // A supplier code that matches nothing keeps the list hidden.
    text(w, SupplierBox)->setFocus();
    text(w, SupplierBox)->setText(u8("zz"));
    QTest::keyClick(text(w, SupplierBox), Qt::Key_Return);
    // The three lists differ here: with no match the supplier list stays hidden, while the product
    // and origin lists open empty and need a second Enter to go away.
    EXPECT_FALSE(suppliers->isVisible());

    text(w, SupplierBox)->setText(u8("hd"));
    QTest::keyClick(text(w, SupplierBox), Qt::Key_Return);
    ASSERT_TRUE(suppliers->isVisible());
    EXPECT_TRUE(suppliers->hasFocus());
    EXPECT_EQ(suppliers->selectedItems().size(), 1); // the first match, ready for Enter
    QTest::keyClick(suppliers, Qt::Key_Return);
    EXPECT_FALSE(suppliers->isVisible());
    EXPECT_EQ(text(w, SupplierBox)->text(), u8("华东钢厂"));
    EXPECT_TRUE(text(w, ProductNameBox)->hasFocus());

    // A product code that matches nothing still shows the (empty) list.
    text(w, ProductNameBox)->setText(u8("zz"));
    QTest::keyClick(text(w, ProductNameBox), Qt::Key_Return);
    EXPECT_TRUE(products->isVisible());
    EXPECT_EQ(products->count(), 0);
    QTest::keyClick(text(w, ProductNameBox), Qt::Key_Return); // a second Enter hides it
    EXPECT_FALSE(products->isVisible());

    text(w, ProductNameBox)->setText(u8("lw"));
    QTest::keyClick(text(w, ProductNameBox), Qt::Key_Return);
    ASSERT_TRUE(products->isVisible());
    ASSERT_EQ(products->count(), 1);
    QTest::keyClick(products, Qt::Key_Return);
    EXPECT_EQ(text(w, ProductNameBox)->text(), u8("螺纹钢"));
    // One pick fills two boxes, the name and the code, which is why the focus goes past the code
    // box to the branch combo.
    EXPECT_EQ(text(w, ProductCodeBox)->text(), u8("1.01.001.0001"));
    EXPECT_TRUE(combo(w, BranchCombo)->hasFocus());

    // Enter in a combo moves on in tab order: 分公司 -> 采购性质.
    QTest::keyClick(combo(w, BranchCombo), Qt::Key_Return);
    EXPECT_TRUE(combo(w, KindCombo)->hasFocus());

    // An origin code that matches nothing still shows the (empty) list.
    text(w, OriginBox)->setFocus();
    text(w, OriginBox)->setText(u8("zz"));
    QTest::keyClick(text(w, OriginBox), Qt::Key_Return);
    EXPECT_TRUE(origins->isVisible());
    EXPECT_EQ(origins->count(), 0);
    text(w, OriginBox)->setFocus();
    QTest::keyClick(text(w, OriginBox), Qt::Key_Return); // a second Enter hides it
    EXPECT_FALSE(origins->isVisible());
    text(w, OriginBox)->setText(u8("a"));
    QTest::keyClick(text(w, OriginBox), Qt::Key_Return);
    QTest::keyClick(origins, Qt::Key_Return);
    EXPECT_EQ(text(w, OriginBox)->text(), u8("鞍山"));
    EXPECT_TRUE(combo(w, BuyerCombo)->hasFocus());

    auto *ship = w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"));
    ship->setFocus();
    QTest::keyClick(ship, Qt::Key_Return);
    EXPECT_TRUE(text(w, SpecBox)->hasFocus());
    auto *production = w.findChild<QDateEdit *>(QStringLiteral("DTPicker2"));
    production->setFocus();
    QTest::keyClick(production, Qt::Key_Return);
    // Enter in the last date only moves the focus to the save button. The card count below
    // confirms that arriving there does not press it.
    EXPECT_TRUE(button(w, "Command(0)")->hasFocus());
    EXPECT_EQ(cards(), 0); // Enter never saves
}

// Keys go to the focused widget only, as a clerk's do.
QWidget *focused()
{
    // Null while no window of the application has the focus, so a test must activate its window
    // before using the helpers below.
    return QApplication::focusWidget();
}

void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), Qt::Key(k), modifiers);
}

void type(const char *text)
{
    // The focus is looked up again for each character, so the text follows if a key moves it. An
    // empty string sends nothing. Characters go out as single bytes, so only ASCII can be typed
    // this way.
    for (const char *c = text; *c; ++c)
        QTest::keyClick(focused(), *c);
}

// The focus is in the named control (a combo box's own line edit counts).
bool focusIn(QWidget &w, const char *name)
{
    QWidget *control = w.findChild<QWidget *>(QString::fromLatin1(name));
    // An editable combo gives the focus to its inner line edit, so comparing with the named
    // control alone would miss it. A missing control or no focus at all counts as false.
    return control && focused() && (focused() == control || control->isAncestorOf(focused()));
}

TEST_F(OrderWindowTest, AWholeOrderIsKeyedInAndSavedByKeysAlone)
{
    c_cgd w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(focusIn(w, "Text(0)"));
    // The supplier and the product from their pick lists.
    type("hd");
    // The first Enter opens the pick list, which takes the focus with its first match selected;
    // the second Enter accepts that match.
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn(w, "Text(1)"));
    type("lw");
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn(w, "Combo(0)"));
    // Then each box typed and left with Enter, which walks the Tab order.
    const struct {
        // typed goes into the control that has the focus at that moment, and next is where Enter
        // must lead. In the second step MD is typed in Combo(1) and Enter moves to Text(5). An
        // empty typed leaves the control as it was.
        const char *typed, *next;
    } steps[] = {
        {"", "Combo(1)"},        {"MD", "Text(5)"},   {"ZB1", "Text(9)"},     {"HT1", "DTPicker1"},
        {"", "Text(6)"},         {"20x1250", "Text(7)"}, {"", "Text(8)"},     {"HRB400", "Text(11)"},
        {"B", "Text(12)"},       {"A", "Text(13)"},   {"2.5", "Text(14)"},    {"3", "Text(15)"},
        {"100", "Combo(2)"},     {"T", "Text(17)"},   {"15", "Text(18)"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.next);
        type(step.typed);
        key(Qt::Key_Return);
        // Stops at the first wrong move, since the remaining text would otherwise end up in the
        // wrong boxes and hide where the walk went astray.
        ASSERT_TRUE(focusIn(w, step.next)) << focused()->objectName().toStdString();
    }
    // The origin from its list, then Enter to 生产日期, to 保存, and Enter there saves.
    key(Qt::Key_Return);
    // The origin box is still empty, yet the first Enter opens its list, and this one takes the
    // stored origin, 鞍山.
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn(w, "Combo(3)"));
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn(w, "DTPicker2"));
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn(w, "Command(0)"));
    EXPECT_EQ(cards(), 0);
    key(Qt::Key_Return);

    EXPECT_EQ(prompt->get().lastMessage(), u8("进货单 K0001000000000-0 已保存!"));
    QStringList row;
    // The column order here must match the joined string below. If no card was saved, value(0)
    // yields an empty row, so the comparison fails cleanly.
    for (const QVariant &v : db::query_rows(conn(), QStringLiteral("select 供应商, 产品名称, 产品编码, 进货方式, 质保书号, "
                                                                   "原进货合同, 规格, 材质, 颜色, 等级, 数量, 件数, 估计进价, "
                                                                   "入库金额, 单位, 估计运费, 产地 from c_jh"))
                                 .rows.value(0))
        row << v.toString();
    // The amount is again 2.5 x 100 = 250, with the charges of 15 kept in their own column.
    EXPECT_EQ(row.join(QLatin1Char('|')), u8("华东钢厂|螺纹钢|1.01.001.0001|MD|ZB1|HT1|20x1250|HRB400|B|A|2.5|3|100|250|T|15|鞍山"));
    EXPECT_TRUE(focusIn(w, "Text(0)"));
}

TEST_F(OrderWindowTest, EscAsksBeforeTypedWorkIsLost)
{
    const auto shownActive = [](c_cgd &w) {
        w.show();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    };
    const QString question = QString::fromUtf8(shell::kit::kCloseUnsaved);
    {
        // Nothing typed: Esc closes it without a word.
        c_cgd w;
        ASSERT_TRUE(shownActive(w));
        key(Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(prompt->get().sawMessage(question));
    }
    c_cgd w;
    ASSERT_TRUE(shownActive(w));
    type("hd");
    // Asked; Enter's answer, No, keeps the window and what was typed.
    key(Qt::Key_Escape);
    ASSERT_TRUE(prompt->get().sawMessage(question));
    // The button set makes No the default, unlike the plain YesNo of the delete question, so a
    // stray Enter cannot throw typed work away.
    EXPECT_EQ(prompt->get().shown.last().buttons, platform::Buttons::YesNoDefaultNo);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(text(w, SupplierBox)->text(), u8("hd"));
    // A date changed by its keys is typed work too.
    prompt->get().shown.clear();
    {
        c_cgd dated;
        ASSERT_TRUE(shownActive(dated));
        dated.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setFocus();
        // Up steps the date like a clerk's key press and types no text, so the window must watch
        // its date boxes as well as its text boxes.
        key(Qt::Key_Up);
        key(Qt::Key_Escape);
        EXPECT_TRUE(prompt->get().sawMessage(question));
        EXPECT_TRUE(dated.isVisible());
    }
    // Yes closes it.
    QApplication::setActiveWindow(&w);
    text(w, SupplierBox)->setFocus();
    prompt->get().expectAnswer(platform::Answer::Yes);
    key(Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());

    // Once the order is saved, Esc closes again without a word.
    c_cgd saved;
    ASSERT_TRUE(shownActive(saved));
    fill(saved);
    // Gives the window real key input on top of what fill sets by code. The silent Esc at the end
    // then shows that the save has reset the unsaved state.
    type("x"); // typed by the keys
    button(saved, "Command(0)")->setFocus();
    key(Qt::Key_Return);
    ASSERT_EQ(cards(), 1);
    prompt->get().shown.clear();
    key(Qt::Key_Escape);
    EXPECT_FALSE(saved.isVisible());
    EXPECT_FALSE(prompt->get().sawMessage(question));
}

TEST_F(OrderWindowTest, ActivationFromAnotherWindowPutsTheDashBack)
{
    c_cgd w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Case {
        const char *name;
        QWidget *other;
        const char *model;
    };
    QDialog printForm;
    QMessageBox message; // what the Qt prompt shows
    const Case cases[] = {{"another window", &printForm, "-"}, {"a message box", &message, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The box is emptied before each case, so a dash found afterwards can only come from the
        // activation. The pair of cases pins the difference: coming back from an ordinary window
        // restores it, coming back from a message box must leave the box empty.
        text(w, ModelBox)->clear();
        c.other->show();
        QApplication::setActiveWindow(c.other);
        QApplication::processEvents();
        c.other->hide();
        QApplication::setActiveWindow(&w);
        // Lets the queued activation and focus events arrive before the box is read.
        QApplication::processEvents();
        EXPECT_EQ(text(w, ModelBox)->text(), u8(c.model));
    }
}

TEST_F(OrderWindowTest, FailedLookupIsReportedAndTheWindowGoesOn)
{
    c_cgd w;
    // The table is dropped after the window is built, so the failure hits the lookup on Enter and
    // not the opening. The expected result is a single message and a list that stays hidden.
    conn().execute(QStringLiteral("drop table pc_cd"));
    text(w, OriginBox)->setText(u8("as"));
    QTest::keyClick(text(w, OriginBox), Qt::Key_Return);
    EXPECT_EQ(prompt->get().shown.size(), 1);
    EXPECT_EQ(prompt->get().shown.last().title, u8("提示！"));
    EXPECT_FALSE(w.findChild<platform::DropList *>(QStringLiteral("List2"))->isVisible());
}

TEST_F(OrderWindowTest, RefreshPutsDashesBackAndKeepsTheGrid)
{
    c_cgd w;
    fill(w);
    button(w, "Command(0)")->click();
    clickRow(w, u8("K0001000000000-0"));
    // Clears differently from a save: 型号 gets its dash back where a save leaves it empty, and the
    // charges are emptied where a save keeps them. The loaded number and the grid stay.
    button(w, "Command3")->click();
    for (int box : {ModelBox, CertificateBox, ContractBox})
        EXPECT_EQ(text(w, box)->text(), u8("-"));
    EXPECT_TRUE(text(w, SupplierBox)->text().isEmpty());
    EXPECT_TRUE(text(w, ChargesBox)->text().isEmpty());
    EXPECT_EQ(label3(w), u8("K0001000000000-0"));
    EXPECT_EQ(gridNumbers(w).size(), 1);
}

TEST_F(OrderWindowTest, RegisteredAsAModalFormThatUnloadsOnQuit)
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    // The registry is one shared instance for the whole process, so it is emptied before and after
    // to keep forms from leaking between tests.
    forms.clear();
    register_purchasing_forms();
    EXPECT_EQ(forms.defaultMode(QStringLiteral("c_cgd")), shell::OpenMode::Modal);

    // Opened without waiting (the navigation map), 退出 unloads it and
    // empties the hand-over.
    app().currentDocKey = u8("TK0001000000000-0");
    // Modeless overrides the registered default, because a modal open would wait for the window to
    // close and the click below would never be reached.
    QWidget *w = forms.open(QStringLiteral("c_cgd"), shell::OpenMode::Modeless);
    ASSERT_NE(w, nullptr);
    w->findChild<QPushButton *>(QStringLiteral("Command(1)"))->click();
    // Deferred deletion normally waits for an event loop, and none is running here, so the event
    // is delivered by hand. From this point w no longer points to a live window and must not be
    // used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(forms.openInstance(QStringLiteral("c_cgd")), nullptr);
    EXPECT_TRUE(app().currentDocKey.isEmpty());
    forms.clear();
}

} // namespace
