/*
 * Drives the sales windows through their named controls and checks what they show, ask and write.
 * SalesFormsTest signs a user in and stores customers, a product and two cards;
 * SalesNoteWindowsTest adds a saved note for the windows that print, confirm, maintain or reload
 * one. Boxes go to a scripted prompt that records them and gives prepared answers, so an answer is
 * prepared before the click that asks. Rights, the current note's key and the form registry live
 * outside the windows and are set before a window reads them.
 */
#include "support/print/printing.h"
#include "account_set_fixture.h"
#include "sales_rows.h"
#include "widget_lookup.h"

#include "db/connection.h"
#include "db/transaction.h"
#include "platform/gui/droplist.h"
#include "platform/gui/flexgrid.h"
#include "printing/printer.h"
#include "output/forms/reportgrid.h"
#include "platform/paths.h"
#include "sales/forms/b_ht_xs.h"
#include "sales/forms/c_xs.h"
#include "sales/forms/c_xs_dy.h"
#include "sales/forms/c_xs_sh.h"
#include "sales/forms/c_xs_xg.h"
#include "sales/forms/register.h"
#include "sales/forms/x_jggl.h"
#include "shell/appstate.h"
#include "shell/passwords.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"
#include "shell/rights.h"
#include "test_clock.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace sales;
using lottest::u8;
using testsupport::child;
using testsupport::click;
using testsupport::clickRow;

namespace {

constexpr const char *kRefusal = "你没有权限做此操作！";

// Common ground for the window tests. Controls are found by object name, so renaming one in a form
// breaks these tests at run time and not at compile time.
class SalesFormsTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base class ends just its own SetUp, so without this check the code below
        // would go on without an account set.
        if (IsSkipped())
            return;
        // The registry is one per process, and forms registered by an earlier test could still be
        // in it.
        shell::FormRegistry::instance().clear();
        // Rights are one text of codes with a slash after each. These let a test query cards, save
        // notes and change price limits until it grants something else.
        grant("1005A/1005C/1016A/");
        // The length of a code such as 01.02.003.0004, dots included.
        shell::app().productCodeLength = 14;
        // The code that the price test has to type to go below a limit.
        ASSERT_TRUE(shell::set_access_code(QString::fromLatin1(shell::kPriceOverrideCode), u8("5150")));

        // Both search codes begin with hd, so a customer search must find the party marked 外 and
        // pass over the one marked 上.
        conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values "
                                      "(?, '0001000007', 'hdsm', '外'), (?, '0001000001', 'hdgc', '上')"),
                       {u8("宏达商贸"), u8("华东钢厂")});
        // The search code lwg is what typing "lw" into the product box finds.
        conn().execute(QStringLiteral("insert into pc_cp (名称, 编码, jc, 属性) values (?, '01.02.003.0004', 'lwg', 1)"),
                       {u8("螺纹钢")});
        conn().execute(QStringLiteral("insert into t_rybm (人员名称) values (?)"), {u8("李四")});
        salestest::addPricedCards(conn(), {"K1", "K2"});
        // K1's two pieces weigh 2.5 + 2.48 = 4.98, the quantity a line takes when both are ticked.
        conn().execute(QStringLiteral("insert into jzb (ID, 入库单号, 件号, 件重) values "
                                      "(1, 'K1', 'a', 2.5), (2, 'K1', 'b', 2.48), (3, 'K2', 'a', 3)"));
    }
    void TearDown() override
    {
        // Windows are closed first, while the registry still knows them and the account set is
        // still there.
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }
    void grant(const QString &rights)
    {
        // Signing in again replaces the rights, also for windows already open, which is how tests
        // withdraw a right halfway.
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), rights);
    }

    ScriptedPrompt &shown() { return prompt->get(); }
    static void enter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }
    static platform::FlexGrid *grid(QWidget &w, const char *name) { return child<platform::FlexGrid>(w, name); }

    // 查询 for the product, then the card in that list row picked by Enter.
    void pickCard(c_xs &w, int row)
    {
        // Two columns mean that no list has been read yet. With cards already shown the query is
        // skipped, so a second pick works on the same list or, after a save, on the one the window
        // has read again.
        auto *cards = grid(w, "M");
        if (cards->cols() == 2) {
            child(w, "x_cp")->setText(u8("螺纹钢"));
            click(w, "Command(0)");
        }
        // Enter acts on the current cell, so the row has to be made current first.
        cards->setCurrentCell(row, 1);
        enter(cards);
    }
    void fillHeader(c_xs &w)
    {
        // The search text hd leaves one customer in the list, and row 0 below is that one.
        child(w, "x_yh")->setText(u8("hd"));
        enter(child(w, "x_yh"));
        auto *list = child<platform::DropList>(w, "List");
        list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        enter(list);
        child<QComboBox>(w, "Combo(0)")->setCurrentText(u8("合同"));
        child<QComboBox>(w, "Combo(2)")->setCurrentText(u8("电汇"));
        child<QComboBox>(w, "Combo(1)")->setCurrentText(u8("李四"));
    }
    // Types a price into a line's price cell and lets the check run.
    void typePrice(c_xs &w, int line, const char *price)
    {
        grid(w, "m1")->item(line, PriceCol)->setText(u8(price));
        QCoreApplication::processEvents();
    }
    QVariant card(const char *number, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is joined into the statement and has
        // to be a literal from the tests. The card number is bound.
        return conn().scalar(QStringLiteral("select ") + u8(column) + QStringLiteral(" from c_jh where 进货号=?"),
                             {QString::fromLatin1(number)});
    }
};

TEST_F(SalesFormsTest, RegisteredForTheMenuToolbarMapAndFunctionTree)
{
    sales::register_sales_forms();
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    const struct {
        const char *form;
        shell::OpenMode mode;
    } registered[] = {{"c_xs", shell::OpenMode::Modal},
                      {"c_xs_dy", shell::OpenMode::Modal},
                      {"c_xs_sh", shell::OpenMode::Modal},
                      {"c_xs_xg", shell::OpenMode::Modeless},
                      {"x_jggl", shell::OpenMode::Modal},
                      {"b_ht_xs", shell::OpenMode::Modeless}};
    for (const auto &r : registered) {
        SCOPED_TRACE(r.form);
        EXPECT_TRUE(forms.has(QString::fromLatin1(r.form)));
        EXPECT_EQ(forms.defaultMode(QString::fromLatin1(r.form)), r.mode);
    }
    // The text has to hold the items' own rights, or menu_item_enabled would say no for that
    // reason and tell nothing about the registration.
    const QString rights = QStringLiteral("2101/2102/2103/2104/2401/");
    for (const char *item : {"xxsd", "xjggl", "yxsht", "yxsdxg", "yxsckddy", "yxssh"}) {
        SCOPED_TRACE(item);
        const shell::MenuItem *m = shell::find_menu_item(QString::fromLatin1(item));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(shell::menu_item_enabled(*m, rights, forms));
    }
    // Starts false, so a toolbar without an xsd button fails the test just as an unavailable one
    // does.
    bool toolbar = false;
    for (const shell::ToolButton &b : shell::tool_buttons())
        if (QLatin1String(b.key) == QLatin1String("xsd"))
            toolbar = shell::tool_button_available(b, forms);
    EXPECT_TRUE(toolbar);
    QStringList mapped;
    for (const shell::MapNode &n : shell::b_explorer1::nodes())
        if (forms.has(QString::fromLatin1(n.form)))
            mapped << QString::fromLatin1(n.form);
    EXPECT_TRUE(mapped.contains(QStringLiteral("c_xs")));
    EXPECT_TRUE(mapped.contains(QStringLiteral("x_jggl")));
    for (const char *form : {"c_xs_dy", "c_xs_sh", "c_xs_xg"})
        EXPECT_TRUE(mapped.contains(QString::fromLatin1(form))) << form;
    for (const char *code : {"2101", "2102", "2103", "2104", "2401"}) {
        const shell::FunctionTarget *t = shell::b_dh::targetOf(QString::fromLatin1(code));
        ASSERT_NE(t, nullptr) << code;
        EXPECT_TRUE(forms.has(QString::fromLatin1(t->form))) << code;
    }

    // 退出 unloads the note window and empties the hand-over.
    shell::app().currentDocKey = u8("X0001000000001");
    // Opened modeless although the form's default is modal, so that open() returns and the test
    // can press the button itself.
    QWidget *w = forms.open(QStringLiteral("c_xs"), shell::OpenMode::Modeless);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u8("销售单"));
    click(*w, "Command(3)");
    // A widget released with deleteLater() goes when its DeferredDelete event is delivered.
    // Without sending it here, the closed window could still exist at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(forms.openInstance(QStringLiteral("c_xs")), nullptr);
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
}

// A prompt that notes, for every box it shows, whether a write was still open.
class WatchingPrompt : public ScriptedPrompt {
public:
    // One entry per message box, in the order shown.
    QList<bool> openTransaction;
    platform::Answer message(const QString &text, const QString &title, platform::Icon icon,
                             platform::Buttons buttons) override
    {
        // Noted before the base class handles the box, so it is the state at the moment a user
        // would be kept waiting.
        openTransaction << shell::app().mainConnection().inTransaction();
        return ScriptedPrompt::message(text, title, icon, buttons);
    }
};

TEST_F(SalesFormsTest, NoteIsEnteredAndSavedFromTheWindow)
{
    c_xs w;
    // Command1 saves changes to a loaded note, so it is off on a new one.
    // LoadedNoteIsModifiedKeepingItsMark finds it on and Command(1) off.
    EXPECT_FALSE(child<QPushButton>(w, "Command1")->isEnabled());
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), u8("@ 当前用户是:  总公司的  张三"));
    // Index 0 is the first entry; findText gives -1 for a missing one.
    EXPECT_EQ(child<QComboBox>(w, "Combo(1)")->findText(u8("李四")), 0);

    // The product by its search code.
    child(w, "x_cp")->setText(u8("lw"));
    enter(child(w, "x_cp"));
    auto *products = child<platform::DropList>(w, "List1");
    // The list shows name.code, and picking an entry splits it between the box and the label.
    EXPECT_EQ(products->currentItem()->text(), u8("螺纹钢.01.02.003.0004"));
    enter(products);
    EXPECT_EQ(child(w, "x_cp")->text(), u8("螺纹钢"));
    EXPECT_EQ(child<QLabel>(w, "L_bm(1)")->text(), u8("01.02.003.0004"));

    click(w, "Command(0)");
    auto *cards = grid(w, "M");
    ASSERT_EQ(cards->rows(), 4); // heading, two cards, 合计
    EXPECT_EQ(cards->textMatrix(3, 1), u8("合计:"));
    // The stock of both cards, 20 + 20.
    EXPECT_EQ(cards->textMatrix(3, 7), u8("40"));

    // The 合计 row picks nothing; the same card may be picked twice.
    cards->setCurrentCell(3, 1);
    enter(cards);
    pickCard(w, 1);
    pickCard(w, 1);
    auto *lines = grid(w, "m1");
    // Heading, the two picks of K1 and the total row; Enter on the cards' 合计 row has added no
    // line.
    ASSERT_EQ(lines->rows(), 4);
    EXPECT_EQ(lines->textMatrix(1, CardCol), u8("K1"));
    EXPECT_EQ(lines->textMatrix(2, QuantityCol), u8("20"));
    EXPECT_EQ(lines->textMatrix(2, PriceCol), u8("3900"));
    EXPECT_EQ(lines->textMatrix(3, CardCol), u8("合计金额:"));
    EXPECT_EQ(lines->textMatrix(3, QuantityCol), u8("40"));
    // The total row uses the price column for the amount: 3900 x 40 = 156000.
    EXPECT_EQ(lines->textMatrix(3, PriceCol), u8("156000"));

    // Ticking K1's pieces makes the last line's quantity and records them.
    Q_EMIT cards->cellClicked(1, 1);
    auto *pieces = child<QListWidget>(w, "List2");
    ASSERT_EQ(pieces->count(), 2);
    // The ticks go to the last line and leave the first pick of K1 at 20. The last line becomes
    // 2.5 + 2.48 = 4.98 and the total 24.98.
    pieces->item(0)->setCheckState(Qt::Checked);
    pieces->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(lines->textMatrix(2, QuantityCol), u8("4.98"));
    EXPECT_EQ(lines->textMatrix(3, QuantityCol), u8("24.98"));
    // A piece unticked and ticked again must not be recorded twice, so Combo1 still counts 2.
    pieces->item(1)->setCheckState(Qt::Unchecked);
    pieces->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(child<QComboBox>(w, "Combo1")->count(), 2);

    fillHeader(w);
    EXPECT_EQ(child(w, "x_yh")->text(), u8("宏达商贸"));
    EXPECT_EQ(child<QLabel>(w, "L_bm(0)")->text(), u8("0001000007"));

    auto watching = std::make_unique<WatchingPrompt>();
    // Taken before the move below, which leaves the unique_ptr empty.
    WatchingPrompt *seen = watching.get();
    // The fixture's prompt waits in previous during the save and is put back before an ASSERT can
    // leave the test.
    auto previous = platform::setPrompt(std::move(watching));
    click(w, "Command(1)");
    const auto watched = platform::setPrompt(std::move(previous)); // seen lives as long as this

    ASSERT_EQ(seen->shown.size(), 1);
    EXPECT_EQ(seen->shown.first().text, u8("出库单 X0001000000000 已保存!"));
    EXPECT_EQ(seen->shown.first().title, u8("系统提示"));
    // The box has to come after the transaction has ended. It waits for the user, and an open
    // write could hold its locks for as long.
    EXPECT_EQ(seen->openTransaction, QList<bool>{false});
    // Both lines draw on K1, 20 and 4.98, so the card ends below zero: the save does not stop at
    // an empty stock.
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 20 - 20 - 4.98);
    // Both ticked pieces now carry the note's number.
    EXPECT_EQ(count(QStringLiteral("select * from jzb where 调拨单号='X0001000000000'")), 2);
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 购货单位编码='0001000007' and 业务员=?"), {u8("李四")}), 2);

    // Back to an empty note; the card list is read again, without its 合计 row.
    EXPECT_EQ(lines->rows(), 1);
    EXPECT_TRUE(child(w, "x_yh")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(w, "L_bm(0)")->text().isEmpty());
    EXPECT_TRUE(child<QComboBox>(w, "Combo(0)")->currentText().isEmpty());
    // The payment method survives the reset, unlike the sales type checked above it.
    EXPECT_EQ(child<QComboBox>(w, "Combo(2)")->currentText(), u8("电汇"));
    EXPECT_EQ(child<QComboBox>(w, "Combo1")->count(), 0);
    EXPECT_EQ(cards->rows(), 3);
    EXPECT_EQ(cards->textMatrix(1, 7), u8("-4.98"));
}

TEST_F(SalesFormsTest, PriceBelowTheLimitNeedsTheSupervisorCode)
{
    c_xs w;
    pickCard(w, 1);
    auto *lines = grid(w, "m1");
    // The rows run in order on one line and build on each other: stands is the price after a row,
    // and a later refusal falls back to it. A refused 3800 returns to 3950; once 5150 lets 3800
    // stand, the refused 3700 returns to 3800.
    const struct {
        const char *typed;
        std::optional<QString> code; // the answer to the masked box; nullopt: cancelled
        bool asked;
        const char *stands;
    } cases[] = {
        {"4000", std::nullopt, false, "4000"},   // raised: no question
        {"3950", std::nullopt, false, "3950"},   // lowered, still at or above the limit
        {"3800", u8("794"), true, "3950"},       // the shipped code is not this set's code
        {"3800", std::nullopt, true, "3950"},    // cancelled
        {"3800", u8("5150"), true, "3800"},      // the configured code keeps the lower price
        {"3700", u8("5150 "), true, "3800"},
    };
    // The last row's code ends in a blank and is refused, so a typed code is not trimmed before it
    // is compared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        shown().shown.clear();
        // Prepared just for the rows that ask, and before the typing, because the check runs
        // inside typePrice.
        if (c.asked)
            shown().expectInput(c.code);
        typePrice(w, 1, c.typed);
        if (c.asked) {
            // Two boxes in a fixed order: the notice about the limit, then the masked input.
            ASSERT_EQ(shown().shown.size(), 2);
            EXPECT_EQ(shown().shown.at(0).text, u8("价格不能小于销售限价！"));
            EXPECT_EQ(shown().shown.at(0).icon, platform::Icon::Information);
            EXPECT_EQ(shown().shown.at(1).kind, ScriptedPrompt::Shown::SecretInput);
            EXPECT_EQ(shown().shown.at(1).text, u8("输入密码："));
            EXPECT_EQ(shown().shown.at(1).title, u8("请输入主管口令"));
        } else {
            EXPECT_TRUE(shown().shown.isEmpty());
        }
        EXPECT_EQ(lines->textMatrix(1, PriceCol), u8(c.stands));
        // The card gives 20 t, so the total has to follow the price that stands, also after a
        // refused one is put back: 3950 x 20 = 79000.
        EXPECT_EQ(lines->textMatrix(2, PriceCol), common::Money::fromText(u8(c.stands)).mul(common::Money::fromText(u"20")).toPlainText());
    }
}

TEST_F(SalesFormsTest, RightsAreTestedBeforeAnythingHappens)
{
    // These codes do not cover what the buttons below ask for. The windows can still be made, and
    // the refusal comes at the click.
    grant(QStringLiteral("2101/2401/"));
    {
        c_xs w;
        // Filled in so that a missing product cannot be the reason why nothing is listed.
        child(w, "x_cp")->setText(u8("螺纹钢"));
        for (const char *button : {"Command(0)", "Command(1)"}) {
            SCOPED_TRACE(button);
            shown().shown.clear();
            click(w, button);
            ASSERT_EQ(shown().shown.size(), 1);
            EXPECT_EQ(shown().lastMessage(), u8(kRefusal));
            EXPECT_EQ(shown().shown.last().title, u8("系统提示！"));
        }
        // Still two columns, so the query did not run.
        EXPECT_EQ(grid(w, "M")->cols(), 2);
    }
    x_jggl w; // K1 and K2 carry limits: no call to publish
    // The query in this window works without the right, which lets a card be picked before the
    // refusals are tried.
    click(w, "x_cx");
    clickRow(w, 1);
    // Values in the three boxes keep an empty box from being the reason why nothing changes.
    child(w, "Text(7)")->setText(QStringLiteral("1"));
    child(w, "Text(10)")->setText(QStringLiteral("1"));
    child(w, "Text(11)")->setText(QStringLiteral("1"));
    for (const char *button : {"x_save", "Command1", "Command2"}) {
        SCOPED_TRACE(button);
        shown().shown.clear();
        click(w, button);
        ASSERT_EQ(shown().shown.size(), 1);
        EXPECT_EQ(shown().lastMessage(), u8(kRefusal));
    }
    EXPECT_DOUBLE_EQ(card("K1", "销售限价").toDouble(), 3900);
    // Price changes are recorded in rz, so a refused click must leave no entry there either.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(SalesFormsTest, TypingOverAPickedCustomerDropsItsCode)
{
    c_xs w;
    pickCard(w, 1);
    fillHeader(w);
    EXPECT_EQ(child<QLabel>(w, "L_bm(0)")->text(), u8("0001000007"));
    // Once the name is edited it may no longer be the picked customer's. A code left behind would
    // file the note under the wrong customer.
    QTest::keyClicks(child(w, "x_yh"), u8("x"));
    EXPECT_TRUE(child<QLabel>(w, "L_bm(0)")->text().isEmpty());
    click(w, "Command(1)");
    // The note is saved all the same, with the name as typed; null and '' both count as no code.
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 购货单位=? and (购货单位编码 is null or 购货单位编码='')"), {u8("宏达商贸x")}), 1);

    // 清除 forgets a picked customer's code with its name.
    pickCard(w, 1);
    fillHeader(w);
    click(w, "Command(2)");
    EXPECT_TRUE(child<QLabel>(w, "L_bm(0)")->text().isEmpty());
    EXPECT_EQ(grid(w, "m1")->rows(), 1);
}

TEST_F(SalesFormsTest, EnterWalksFromTheCustomerToTheSaveButton)
{
    c_xs w;
    w.show();
    QApplication::setActiveWindow(&w);
    // Focus is reported for an active window, so the test stops here if the window does not become
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(QApplication::focusWidget(), child(w, "x_cp"));
    // A new note's date starts at the day after the test clock's today.
    EXPECT_EQ(child<QDateEdit>(w, "DTPicker2")->date(), testsupport::test_today().addDays(1));

    child(w, "x_yh")->setText(u8("hd"));
    enter(child(w, "x_yh"));
    auto *list = child<platform::DropList>(w, "List");
    EXPECT_EQ(QApplication::focusWidget(), list);
    list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    enter(list);
    EXPECT_FALSE(list->isVisible());
    const char *chain[] = {"Combo(0)", "Combo(2)", "Combo(1)", "Command(1)"};
    for (const char *next : chain) {
        SCOPED_TRACE(next);
        QWidget *focus = QApplication::focusWidget();
        QWidget *expected = w.findChild<QWidget *>(QString::fromLatin1(next));
        // A combo box that can be typed into hands the focus to its inner line edit, whose parent
        // is the combo, so both count as arrived.
        EXPECT_TRUE(focus == expected || (focus && focus->parentWidget() == expected));
        if (focus)
            enter(focus);
    }
    // Enter in the 规格 box goes to 查询.
    child(w, "Text1")->setFocus();
    enter(child(w, "Text1"));
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(w, "Command(0)"));
}

// A sales note by keys alone, sent to the focused widget: the product and
// the card picked by Enter, the header by Enter, the line's quantity changed
// in the line grid, which Tab leaves, and 保存 pressed by Enter.
TEST_F(SalesFormsTest, NoteWithAChangedLineQuantityIsSavedByKeysAlone)
{
    c_xs w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto focused = [] { return QApplication::focusWidget(); };
    // Goes to whatever has the focus at that moment. A wrong step sends the later keys elsewhere,
    // which the focusIn checks between them bring to light.
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focused(), Qt::Key(k), m); };
    // Each key to the widget that has the focus then: a cell's editor opens on the first.
    const auto type = [&](const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(focused(), *c);
    };
    const auto focusIn = [&](const char *name) {
        QWidget *control = w.findChild<QWidget *>(QString::fromLatin1(name));
        // The focus may sit in a child, such as a combo's line edit, so a control holding the
        // focused widget counts too.
        return control && (focused() == control || control->isAncestorOf(focused()));
    };
    ASSERT_TRUE(focusIn("x_cp"));
    type("lw");
    key(Qt::Key_Return); // the product list, its first entry ready
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn("Text1"));
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn("Command(0)"));
    key(Qt::Key_Return); // 查询: the cards, the first one current
    ASSERT_TRUE(focusIn("M"));
    key(Qt::Key_Return); // picked into a line
    ASSERT_TRUE(focusIn("x_yh"));
    type("hd");
    key(Qt::Key_Return); // the customer list, its first entry ready
    key(Qt::Key_Return);
    ASSERT_TRUE(focusIn("Combo(0)"));
    // 销售类别, 付款方式, 业务员 each chosen with Down and left with Enter; Enter ends on 保存.
    for (const char *next : {"Combo(2)", "Combo(1)", "Command(1)"}) {
        // The loop names the control where Enter should arrive and not the one being filled: the
        // first round sets Combo(0) and lands in Combo(2).
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        ASSERT_TRUE(focusIn(next)) << next;
    }
    // Tab on to the lines, the quantity typed over, Enter keeps it.
    auto *lines = grid(w, "m1");
    // At most 30 steps, so a broken tab order ends in the assertion below and not in an endless
    // loop.
    for (int i = 0; i < 30 && focused() != lines; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(focused(), lines);
    // Ctrl+Home gives a known starting cell; the Right keys are then counted from the column it
    // reached.
    key(Qt::Key_Home, Qt::ControlModifier);
    for (int c = lines->currentColumn(); c < QuantityCol; ++c)
        key(Qt::Key_Right);
    ASSERT_EQ(lines->currentRow(), 1);
    ASSERT_EQ(lines->currentColumn(), int(QuantityCol));
    type("2.5");
    key(Qt::Key_Return);
    QApplication::processEvents(); // the editor hands its text to the cell in the next turn
    EXPECT_EQ(lines->textMatrix(1, QuantityCol), u8("2.5"));
    // Tab leaves the lines; round to 保存, and Enter saves.
    for (int i = 0; i < 30 && !focusIn("Command(1)"); ++i)
        key(Qt::Key_Tab);
    ASSERT_TRUE(focusIn("Command(1)"));
    key(Qt::Key_Return);
    EXPECT_EQ(shown().lastMessage(), u8("出库单 X0001000000000 已保存!"));
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select 调拨数量 from c_xs where 销售调拨单号='X0001000000000'")).toDouble(), 2.5);
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 购货单位编码='0001000007' and 销售类别=? and 付款方式=? and 业务员=?"),
                    {u8("合同"), u8("本票"), u8("李四")}),
              1);
    // The typed quantity leaves the stock and not the card's full 20, so 17.5 remains.
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 20 - 2.5);
}

TEST_F(SalesFormsTest, CustomerSearchThatFindsNothingShowsAnEmptyList)
{
    c_xs w;
    w.show();
    child(w, "x_yh")->setText(u8("zz"));
    enter(child(w, "x_yh"));
    auto *list = child<platform::DropList>(w, "List");
    // A search without a match still opens the list, and Enter on it, having nothing to take,
    // leaves the typed text alone.
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 0);
    enter(list);
    EXPECT_EQ(child(w, "x_yh")->text(), u8("zz"));
}

TEST_F(SalesFormsTest, PriceWindowListsSetsAndChangesLimits)
{
    // Done before the window is made, because the window counts the cards without a limit as it
    // opens.
    conn().execute(QStringLiteral("update c_jh set 销售限价=null"));
    x_jggl w;
    EXPECT_EQ(w.windowTitle(), u8("价格管理"));
    EXPECT_EQ(shown().lastMessage(), u8("当前有2条记录没有限价，请马上发布！"));
    EXPECT_EQ(shown().shown.last().title, u8("系统提示！"));
    auto *list = grid(w, "M");
    ASSERT_EQ(list->rows(), 3);

    list->setCurrentCell(2, 1);
    enter(list);
    EXPECT_EQ(child(w, "Text(0)")->text(), u8("K2"));
    EXPECT_EQ(child(w, "Text(1)")->text(), u8("10"));
    EXPECT_EQ(child(w, "Text(6)")->text(), u8("20"));
    child(w, "Text(7)")->setText(u8("3950"));
    child(w, "Text(8)")->setText(u8("01"));
    click(w, "x_save");
    // One click brings two boxes: the success, then the reminder with the cards counted again. The
    // success is therefore the last but one.
    EXPECT_EQ(shown().shown.at(shown().shown.size() - 2).text, u8("销售限价修改已完成!"));
    EXPECT_EQ(shown().lastMessage(), u8("当前有1条记录没有限价，请马上发布！"));
    EXPECT_DOUBLE_EQ(card("K2", "销售限价").toDouble(), 3950);
    EXPECT_TRUE(child(w, "Text(0)")->text().isEmpty());
    EXPECT_TRUE(child(w, "Text(8)")->text().isEmpty());
    // Heading and K1 remain: K2 left this list as soon as it had a limit.
    EXPECT_EQ(list->rows(), 2);

    // A second 定价 at once has no card.
    click(w, "x_save");
    EXPECT_EQ(shown().lastMessage(), u8("没有卡可以做价格！"));

    // A card that went away after it was listed: said, not recorded, no success.
    clickRow(w, 1);
    // The window still lists K1 and has it picked, so the save itself has to notice that the card
    // is gone.
    conn().execute(QStringLiteral("delete from c_jh where 进货号='K1'"));
    child(w, "Text(7)")->setText(u8("3950"));
    shown().shown.clear();
    click(w, "x_save");
    // Exactly one box, so neither the success nor the reminder may follow the error.
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().lastMessage(), u8("库卡 K1 不存在，销售限价没有修改！"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 号码='进货号=K1'")), 0);

    // Bulk add over the query result, then the query shows the new limits.
    click(w, "x_cx");
    ASSERT_EQ(list->rows(), 2);
    // Command1 adds to the limit, 3950 + 100 = 4050. Command2 below sets it, so 4200 stands
    // whatever the limit was before.
    child(w, "Text(10)")->setText(u8("100"));
    click(w, "Command1");
    EXPECT_DOUBLE_EQ(card("K2", "销售限价").toDouble(), 4050);
    EXPECT_TRUE(child(w, "Text(10)")->text().isEmpty());
    EXPECT_FALSE(child<QProgressBar>(w, "ProgressBar1")->isVisible());
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='批量加价' and 号码='进货号=K2'")), 1);
    child(w, "Text(11)")->setText(u8("4200"));
    click(w, "Command2");
    EXPECT_DOUBLE_EQ(card("K2", "销售限价").toDouble(), 4200);
}

TEST_F(SalesFormsTest, SalesContractSheetLooksUpTheCompanyAndCustomers)
{
    // A third party whose search code begins with hd, marked 内. Text(0) has to offer just this one
    // and Text(1) just the one marked 外; the supplier 华东钢厂 belongs in neither.
    conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, '0001000000', 'hdgs', '内')"),
                   {u8("华东公司")});
    b_ht_xs w;
    EXPECT_EQ(w.windowTitle(), u8("销售合同"));
    EXPECT_EQ(w.objectName(), u8("b_ht_xs"));
    auto *list = child<QListWidget>(w, "List1");
    const struct {
        const char *box;
        QStringList expected;
    } cases[] = {{"Text(0)", {u8("华东公司")}}, {"Text(1)", {u8("宏达商贸")}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        child(w, c.box)->setText(u8("hd"));
        enter(child(w, c.box));
        QStringList found;
        // Read inside the loop because both boxes fill the same List1, and the second search
        // replaces the first result.
        for (int i = 0; i < list->count(); ++i)
            found << list->item(i)->text();
        EXPECT_EQ(found, c.expected);
    }
}

// The 订货单位 box holds eight characters of a name: two customers whose
// names begin alike are told apart by the tooltip, which follows the pick.
TEST_F(SalesFormsTest, SalesContractSheetTellsALongCustomerWhole)
{
    // The names differ at the eleventh character, beyond the eight the box has room for.
    const QString names[] = {u8("江苏省无锡市新吴区宏达金属材料贸易有限公司"), u8("江苏省无锡市新吴区宏远金属材料贸易有限公司")};
    for (int i = 0; i < 2; ++i)
        conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, '外')"),
                       {names[i], QStringLiteral("000100002%1").arg(i), QStringLiteral("wxxw%1").arg(i)});
    b_ht_xs w;
    w.show();
    auto *buyer = child(w, "Text(1)");
    auto *list = child<QListWidget>(w, "List1");
    for (const QString &name : names) {
        buyer->setText(u8("wxxw"));
        enter(buyer);
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // Emitting the signal does the work of a mouse click without having to find the entry's
        // place on the screen.
        Q_EMIT list->itemClicked(found.first());
        EXPECT_EQ(buyer->text(), name);
        EXPECT_EQ(buyer->toolTip(), name);
    }
    // A text that was not picked from the list must not keep the tooltip of the last pick.
    buyer->setText(u8("华东公司"));
    EXPECT_TRUE(buyer->toolTip().isEmpty());
}

// A note of two lines saved through the engine: 10 t of K1 and 2 t of K2, "不开票".
class SalesNoteWindowsTest : public SalesFormsTest {
protected:
    void SetUp() override
    {
        SalesFormsTest::SetUp();
        // Needed again: the return in SalesFormsTest::SetUp leaves that function and not this one.
        if (IsSkipped())
            return;
        grant(QStringLiteral("1005A/1005B/1005C/1005D/1005E/"));
        // Takes the stock of K1 to 20 - 10 = 10 and of K2 to 20 - 2 = 18, from which the stock
        // figures in the tests below start.
        ASSERT_TRUE(save_sales_note(conn(), salestest::noteOf({{"K1", "10", "4000"}, {"K2", "2", "4000"}})).ok());
    }
    static void tool(QWidget &w, const char *text) { child<QAction>(w, text)->trigger(); }
};

TEST_F(SalesNoteWindowsTest, PrintWindowMarksThePickedNoteOnlyByTheVirtualPrint)
{
    c_xs_dy w;
    EXPECT_EQ(w.windowTitle(), u8("销售出库单打印"));
    auto *lines = grid(w, "M");
    ASSERT_EQ(lines->rows(), 3);
    EXPECT_EQ(lines->rowSpan(1, 1), 2); // the note's number once over its lines
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("请选择单号！"));
    // Row 2 lies under the joined number cell, and picking it must still give the note's number.
    clickRow(w, 2);
    EXPECT_EQ(child(w, "Text")->text(), u8("X0001000000000"));
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("虚拟打印完成！以后不再出现。"));
    // One click marks both lines, since the mark goes to the note as a whole.
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 打印=1")), 2);
    // Two columns are what an empty list shows: the marked note no longer comes up.
    EXPECT_EQ(grid(w, "M")->cols(), 2);
    EXPECT_TRUE(child(w, "Text")->text().isEmpty());
    child(w, "Text")->setText(u8(" X0001000000099 "));
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("没有单据"));

    // Withdrawn while the window is open, which shows that the rights are looked up at the click.
    grant(QStringLiteral("1005A/"));
    for (const char *button : {"Command2", "Command3"}) {
        shown().shown.clear();
        click(w, button);
        EXPECT_EQ(shown().lastMessage(), u8(kRefusal)) << button;
    }
}

TEST_F(SalesNoteWindowsTest, LongListsAreReadAPageAtATimeWithANoteKeptWholeAcrossPages)
{
    // After the two saved lines: 497 lines of one note, then 120 of a second
    // that the first page of 500 rows cuts.
    {
        // One transaction around the 617 inserts spares a commit per row.
        db::Transaction t(conn());
        // Not reset between the notes, so the keys run from L000001 to L000617 without a repeat.
        int key = 0;
        for (const auto &[note, lines] : {std::pair{"X0002000000000", 497}, std::pair{"X0003000000000", 120}})
            for (int line = 1; line <= lines; ++line)
                conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量, 打印) "
                                              "values (?, ?, ?, 'K1', 1, 0)"),
                               {QString::fromLatin1(note), line, QStringLiteral("L%1").arg(++key, 6, 10, QLatin1Char('0'))});
        t.commit();
    }
    const int all = 2 + 497 + 120;
    const auto check = [&](QWidget &w, const char *name) {
        SCOPED_TRACE(name);
        auto *lines = child<output::ReportGrid>(w, name);
        // 500 rows are loaded, yet the length of the whole list, 619, is already known.
        EXPECT_EQ(lines->dataRowCount(), 500);
        EXPECT_EQ(lines->listRowCount(), all);
        const int keyCol = lines->columnOf(QStringLiteral("销售调单"));
        ASSERT_GT(keyCol, 0);
        const bool joined = QString::fromLatin1(name) == QStringLiteral("M"); // the maintenance list joins nothing
        if (joined) {
            // Rows 1 and 2 are the saved note and rows 3 to 499 the 497 lines, which leaves row
            // 500 for the first line of the last note.
            EXPECT_EQ(lines->rowSpan(3, 1), 497);
            EXPECT_EQ(lines->rowSpan(500, 1), 1); // the one line of the second note read so far
        }
        // Scrolled to the end: the next page, the second note still one cell.
        w.show();
        lines->scrollToBottom();
        // Gives the grid the event loop turn in which it can read on after the scroll.
        QApplication::processEvents();
        EXPECT_GT(lines->dataRowCount(), 500);
        if (joined) {
            // The joined cell begins at row 500 and has to grow with the page: with n rows loaded
            // it covers n - 499, so 120 once the 619 rows are there.
            EXPECT_EQ(lines->rowSpan(500, 1), lines->dataRowCount() - 499);
        }
        lines->fetchAll();
        ASSERT_EQ(lines->dataRowCount(), all);
        QSet<QString> keys;
        // Data rows start at 1, below the heading.
        for (int r = 1; r <= all; ++r)
            keys << lines->textMatrix(r, keyCol);
        EXPECT_EQ(keys.size(), all); // no line skipped or read twice
        EXPECT_EQ(lines->textMatrix(all, keyCol), QStringLiteral("L000617"));
    };
    {
        c_xs_dy w;
        check(w, "M");
    }
    {
        c_xs_sh w;
        check(w, "M");
    }
    {
        c_xs_xg w;
        check(w, "M1");
    }
}

TEST_F(SalesNoteWindowsTest, PrintWindowsHiddenButtonPrintsTheNoteStraightOnThePrinter)
{
    // With a real printer installed, the clicks below would send the note to it.
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    c_xs_dy w;
    // isVisibleTo asks about the button itself; isVisible would be false anyway while the window
    // is not shown.
    EXPECT_FALSE(child<QPushButton>(w, "Command1")->isVisibleTo(&w));
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("请选择单号！"));
    clickRow(w, 1);
    shown().expectInput(QStringLiteral("4")); // no such layout: nothing printed or marked
    click(w, "Command1");
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 打印=1")), 0);
    // No new pick is made here: the attempt with the unknown layout has left the note chosen.
    shown().expectInput(QStringLiteral("1"));
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("你的销售调拨单已打印完成，请确认！"));
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 打印=1")), 2);
    EXPECT_EQ(grid(w, "M")->cols(), 2); // listed again: the note has left the list
}

TEST_F(SalesNoteWindowsTest, ConfirmationWindowConfirmsThePickedLine)
{
    c_xs_sh w;
    EXPECT_EQ(w.windowTitle(), u8("销售审核"));
    ASSERT_EQ(grid(w, "M")->rows(), 3);
    clickRow(w, 1);
    EXPECT_EQ(child(w, "Text1(0)")->text(), u8("10"));
    EXPECT_EQ(child(w, "Text1(8)")->text(), u8("K1"));
    EXPECT_EQ(child<QGroupBox>(w, "Frame1")->title(), u8("审核   X0001000000000-1"));
    // The confirmed quantity takes the place of the billed one. 9.5 instead of 10 puts half a
    // tonne back, so the stock of 10 becomes 10.5.
    child(w, "Text1(1)")->setText(u8("9.5"));
    child(w, "Text1(2)")->setText(u8("3"));
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("出库审核完成！"));
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 10.5);
    EXPECT_TRUE(child(w, "Text1(1)")->text().isEmpty());
    EXPECT_TRUE(child(w, "Text1(7)")->text().isEmpty());
    EXPECT_EQ(grid(w, "M")->rows(), 2); // the confirmed line leaves the list

    // Pressing 审核 again does nothing; a note's number lists all its lines; one without keeps the list.
    shown().shown.clear();
    // The confirmation emptied the boxes, so no picked line is left that a second press could book
    // again.
    click(w, "Command1");
    EXPECT_TRUE(shown().shown.isEmpty());
    child(w, "Text2")->setText(u8("X0001000000000"));
    click(w, "Command3");
    // Both lines again, the confirmed one included, unlike the list the window opened with.
    EXPECT_EQ(grid(w, "M")->rows(), 3);
    child(w, "Text2")->setText(u8("X9"));
    click(w, "Command3");
    EXPECT_EQ(grid(w, "M")->rows(), 3);
}

TEST_F(SalesNoteWindowsTest, MaintenanceAsksBeforeDeletingAndVoidsWithoutAsking)
{
    c_xs_xg w;
    EXPECT_EQ(w.windowTitle(), u8("销售单维护"));
    auto *lines = grid(w, "M1");
    ASSERT_EQ(lines->rows(), 3);
    Q_EMIT lines->cellDoubleClicked(1, 1);
    EXPECT_EQ(child(w, "Text")->text(), u8("X0001000000000-1"));
    EXPECT_EQ(child(w, "Text2")->text(), u8("10"));

    // Prepared before the tool is triggered, because the question is asked inside that call.
    shown().expectAnswer(platform::Answer::No);
    tool(w, "删除");
    EXPECT_EQ(shown().lastMessage(), u8("系统将删除,是否要继续?X0001000000000-1"));
    // Still 20 - 10: the answer No leaves the stock alone.
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 10);

    shown().shown.clear();
    tool(w, "作废");
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().lastMessage(), u8("作废完成！"));
    // The voided 10 t are back on the card, 10 + 10 = 20.
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 20);
    EXPECT_EQ(lines->rows(), 2);
    EXPECT_TRUE(child(w, "Text")->text().isEmpty());

    // Row 1 is K2's line now that K1's has left the list. Deleting it returns its 2 t, 18 + 2 =
    // 20.
    Q_EMIT lines->cellDoubleClicked(1, 1);
    shown().expectAnswer(platform::Answer::Yes);
    tool(w, "删除");
    EXPECT_EQ(shown().lastMessage(), u8("删除完成！货物已在库，可以继续销售！"));
    EXPECT_DOUBLE_EQ(card("K2", "当前库存").toDouble(), 20);
    EXPECT_EQ(lines->cols(), 2);

    // "1005" is held through any right that contains it; 删除 needs its own.
    grant(QStringLiteral("1005E/"));
    shown().shown.clear();
    tool(w, "删除");
    EXPECT_EQ(shown().lastMessage(), u8(kRefusal));
    EXPECT_TRUE(shell::has_right(QString::fromLatin1(kRightVoidLine)));
}

TEST_F(SalesNoteWindowsTest, LoadedNoteIsModifiedKeepingItsMark)
{
    // The window loads the note while it is constructed, so the key must be in place first.
    shell::app().currentDocKey = u8("X0001000000000");
    c_xs w;
    auto *lines = grid(w, "m1");
    ASSERT_EQ(lines->rows(), 4);
    // Loaded lines come with their stored key: the note's number, a dash and the line's number.
    EXPECT_EQ(lines->textMatrix(2, LineKeyCol), u8("X0001000000000-2"));
    EXPECT_TRUE(child<QCheckBox>(w, "Check")->isChecked());
    EXPECT_EQ(child(w, "x_yh")->text(), u8("宏达商贸"));
    EXPECT_FALSE(child<QPushButton>(w, "Command(1)")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(w, "Command1")->isEnabled());
    // The quantity of a loaded line is locked, while its price can still be changed below.
    EXPECT_FALSE(lines->item(1, QuantityCol)->flags() & Qt::ItemIsEditable);

    // 4100 lies above the limit of 3900, so no supervisor code is asked for. With 10 t on the
    // line, the stored amount becomes 41000.
    typePrice(w, 1, "4100");
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("修改完成！"));
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 型号=?"), {u8("不开票")}), 2);
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select 总金额 from c_xs where 分录id=1")).toDouble(), 41000);

    grant(QStringLiteral("1005A/"));
    shown().shown.clear();
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8(kRefusal));
}

} // namespace
