/*
 * Drives the bank and product windows as a user would, by filling boxes, typing and clicking, then
 * checks the messages shown, the grid and the rows left in the database. Within a test the steps
 * build on each other: an action is first tried without its right, the right is granted, and the
 * same action then goes through. Taking the messages also empties their list, so a check sees just
 * what was said since the previous one. The other tests go through the form registry, which
 * outlives a single test, and compare the menu's entries, opening modes and captions with what was
 * registered.
 */
#include "forms_test_support.h"

#include "masterdata/counterparty.h"
#include "masterdata/forms/b_cp_xg.h"
#include "masterdata/forms/qm_bank_ini.h"
#include "masterdata/forms/register.h"
#include "platform/gui/flexgrid.h"
#include "shell/forms/commandtable.h"
#include "test_clock.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

using namespace masterdata;
using namespace mdtest;

namespace {

class BankFormTest : public FormTest {
protected:
    // Writes the texts into Text(0), Text(1) and so on, in order. Boxes past the end of the list
    // keep what they hold, so three texts leave Text(3) as it was; each index used must have a box
    // on the form.
    static void fill(QWidget &form, const QStringList &texts)
    {
        for (int i = 0; i < texts.size(); ++i)
            form.findChild<QLineEdit *>(QStringLiteral("Text(%1)").arg(i))->setText(texts.at(i));
    }
};

TEST_F(BankFormTest, SaveModifyDeleteFromTheBoxes)
{
    qm_bank_ini form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("银行维护"));
    EXPECT_EQ(child<QDateEdit>(form, QStringLiteral("DTPicker1"))->date(), testsupport::test_today());
    auto *grid = child<platform::FlexGrid>(form, QStringLiteral("M"));
    // An empty table still gives two rows: the heading in row 0 and one blank row.
    EXPECT_EQ(grid->rows(), 2);

    fill(form, {QStringLiteral("01"), QStringLiteral("工行"), QStringLiteral("6222"), QStringLiteral("50")});
    click(form, QStringLiteral("Command1(0)"));
    EXPECT_EQ(takeMessages(), QStringList{u(kRefusal)});
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank")), 0);

    grant(QStringLiteral("1028M/"));
    // A fixed day in place of today's, so the query below can name 2024-03-01 outright.
    child<QDateEdit>(form, QStringLiteral("DTPicker1"))->setDate(QDate(2024, 3, 1));
    click(form, QStringLiteral("Command1(0)"));
    // The title has to be looked at before takeMessages(), which empties the list.
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().shown.first().title, u(kBankDoneTitle));
    EXPECT_EQ(takeMessages(), QStringList{u(kBankSaved)});
    EXPECT_EQ(grid->textMatrix(1, 2), QStringLiteral("工行"));
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank where bh='01' and qc=50 and qcrq='2024-03-01'")), 1);

    // A click on the row brings it back into the boxes.
    fill(form, {QString(), QString(), QString(), QString()});
    grid->setCurrentCell(1, 1);
    Q_EMIT grid->cellClicked(1, 1);
    // The boxes were blanked first, so 6222 and 50 can only have come from the row.
    EXPECT_EQ(form.findChild<QLineEdit *>(QStringLiteral("Text(2)"))->text(), QStringLiteral("6222"));
    EXPECT_EQ(form.findChild<QLineEdit *>(QStringLiteral("Text(3)"))->text(), QStringLiteral("50"));

    // No account 02 was ever saved, so a modify with all its texts filled in finds nothing to
    // change.
    fill(form, {QStringLiteral("02"), QStringLiteral("建行"), QStringLiteral("1")});
    click(form, QStringLiteral("Command1(1)"));
    EXPECT_EQ(takeMessages(), QStringList{u(kBankModifyNotFound)});
    // With Text(2) empty the delete stops at the missing-text message and puts no question.
    fill(form, {QStringLiteral("02"), QStringLiteral("建行"), QString()});
    click(form, QStringLiteral("Command1(3)"));
    EXPECT_EQ(takeMessages(), QStringList{u(kBankMissing)});

    fill(form, {QStringLiteral("01"), QStringLiteral("工行"), QStringLiteral("6222")});
    // The scripted No serves one question: the account stays. The second click has no scripted
    // answer and the delete goes through, with the boxes still holding account 01.
    shown().expectAnswer(platform::Answer::No);
    click(form, QStringLiteral("Command1(3)"));
    EXPECT_EQ(takeMessages(), QStringList{bank_delete_question(QStringLiteral("工行"))});
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank")), 1);
    click(form, QStringLiteral("Command1(3)"));
    EXPECT_EQ(takeMessages(), (QStringList{bank_delete_question(QStringLiteral("工行")), u(kBankDeleted)}));
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank")), 0);
    // The last account gone, the grid is empty too.
    EXPECT_EQ(grid->rows(), 2);
    // One record for the save that went through and one for the delete; the refused, incomplete
    // and declined tries add none.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能 in ('银行录入','银行删除')")), 2);
}

TEST_F(BankFormTest, ADatabaseErrorIsShownAndNothingIsReportedDone)
{
    grant(QStringLiteral("1028M/"));
    qm_bank_ini form;
    // Makes the database itself turn the insert down. The right is granted above, so the save gets
    // past the permission check and reaches this failure.
    refuse(QStringLiteral("before insert"), QStringLiteral("qm_bank"), QStringLiteral("拒绝"));
    fill(form, {QStringLiteral("01"), QStringLiteral("工行"), QStringLiteral("6222")});
    click(form, QStringLiteral("Command1(0)"));
    const QStringList messages = takeMessages();
    ASSERT_EQ(messages.size(), 1);
    // The database's own words go to the log and the record; the box says the program's.
    EXPECT_FALSE(messages.first().contains(QStringLiteral("拒绝"))) << messages.first().toStdString();
    EXPECT_FALSE(messages.first().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select * from qm_bank")), 0);
    // Only the error record, with the database's words, after the rollback.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 标记=0")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='银行录入' and 标记=1 and 号码 like '%拒绝%'")), 1);
    // A transaction left open by the failed save would take in whatever this connection does next.
    EXPECT_FALSE(conn().inTransaction());
}

class ProductFormTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // The lengths of a product code's parts: 01.01.000.0001 splits into 2, 2, 3 and 4 digits.
        shell::app().productWidths = {2, 2, 3, 4};
        // Two top categories, 01 and 02, one category 01.01 below the first, and a single product
        // in it. The tests count on this code order: the product is the grid's row 3.
        for (const auto &[code, name] : {std::pair{"01.00.000.0000", "钢材"}, std::pair{"01.01.000.0000", "板材"},
                                         std::pair{"01.01.000.0001", "冷轧板"}, std::pair{"02.00.000.0000", "有色"}})
            conn().execute(QStringLiteral("insert into pc_cp (编码,名称,jc,库存上限) values (?,?,'x',7)"),
                           {u(code), u(name)});
    }
};

TEST_F(ProductFormTest, EditInTheGridAndSave)
{
    b_cp_xg form;
    form.show();
    auto *grid = child<platform::FlexGrid>(form, QStringLiteral("M"));
    auto *editor = child<QLineEdit>(form, QStringLiteral("Text4"));
    // The heading and the four rows put in by SetUp.
    ASSERT_EQ(grid->rows(), 5);
    EXPECT_EQ(grid->textMatrix(0, 3), QStringLiteral("简称"));

    // A typed character opens the editor in front of the cell's text; Enter puts it back.
    grid->setCurrentCell(3, 2);
    QTest::keyClick(grid, Qt::Key_N);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("n冷轧板"));
    editor->setText(QStringLiteral("冷轧卷"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(grid->textMatrix(3, 2), QStringLiteral("冷轧卷"));

    // Enter opens the editor on the text as it is.
    grid->setCurrentCell(3, 5);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(editor->text(), QString());
    editor->setText(QStringLiteral("1,500"));
    QTest::keyClick(editor, Qt::Key_Return);

    // Leaving the editor elsewhere writes into the cell it was opened on.
    grid->setCurrentCell(2, 3);
    QTest::keyClick(grid, Qt::Key_B);
    // The current cell moves while the editor is still open on row 2, column 3. The b typed before
    // that cell's x must land there as bx, and row 1 must keep its own name.
    grid->setCurrentCell(1, 2);
    // The focus event is sent by hand, so the result does not depend on which window really has
    // the focus.
    QFocusEvent leave(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(editor, &leave);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(grid->textMatrix(2, 3), QStringLiteral("bx"));
    EXPECT_EQ(grid->textMatrix(1, 2), QStringLiteral("钢材"));

    // The code is the row's key and is not edited.
    grid->setCurrentCell(3, 1);
    QTest::keyClick(grid, Qt::Key_9);
    EXPECT_FALSE(editor->isVisible());

    clickTool(form, QStringLiteral("保存"));
    EXPECT_EQ(takeMessages(), QStringList{u(kRefusal)});
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 名称='冷轧卷'")), 0);
    grant(QStringLiteral("1028I/"));
    // Nothing is typed again: the refused save must have left the edits in the grid for this one
    // to write.
    clickTool(form, QStringLiteral("保存"));
    EXPECT_EQ(takeMessages(), QStringList{u(kProductsSaved)});
    // The 1,500 typed in column 5 is stored as 1, the part before the comma.
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 编码='01.01.000.0001' and 名称='冷轧卷' and 库存下限=1")),
              1);
    // The upper limit was not edited, so saving the grid must leave it at 7 in all four rows.
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 库存上限=7")), 4);
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 编码='01.01.000.0000' and jc='bx'")), 1);

    // 删除 removes nothing, with or without its right.
    clickTool(form, QStringLiteral("删除"));
    EXPECT_EQ(takeMessages(), QStringList{u(kRefusal)});
    grant(QStringLiteral("1028J/"));
    clickTool(form, QStringLiteral("删除"));
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp")), 4);
}

TEST_F(ProductFormTest, OpensMaximisedInTheMainWindow)
{
    QMainWindow main;
    auto *mdi = new QMdiArea(&main);
    main.setCentralWidget(mdi);
    main.resize(900, 700);
    main.show();
    auto &registry = shell::FormRegistry::instance();
    registry.setMainWindow(&main, mdi);
    register_masterdata_forms();
    QWidget *form = registry.open(QStringLiteral("b_cp_xg"));
    ASSERT_TRUE(form);
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isMaximized());
    // The registry outlives this test, while the window and its area are locals. The forms are
    // closed first and the pointers then dropped, or the registry would keep pointing at destroyed
    // widgets.
    registry.closeAll();
    registry.setMainWindow(nullptr, nullptr);
}

TEST_F(ProductFormTest, TreeNarrowsTheGridToACategory)
{
    b_cp_xg form;
    auto *tree = child<QTreeWidget>(form, QStringLiteral("tv"));
    auto *grid = child<platform::FlexGrid>(form, QStringLiteral("M"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("产品"));
    ASSERT_EQ(root->childCount(), 2);
    // First category 01, then 01.01 below it.
    QTreeWidgetItem *plates = root->child(0)->child(0);
    ASSERT_TRUE(plates);
    EXPECT_EQ(plates->text(0), QStringLiteral("板材.01.01.000.0000"));
    EXPECT_EQ(plates->childCount(), 0); // products stay out of the tree

    // The grid now has the heading, category 01.01 itself and its one product, which makes three
    // rows.
    form.nodeClick(plates);
    EXPECT_EQ(grid->rows(), 3);
    EXPECT_EQ(grid->textMatrix(2, 1), QStringLiteral("01.01.000.0001"));
    // The root does not bring back the whole list: it leaves a blank grid of two rows and two
    // columns.
    form.nodeClick(root);
    EXPECT_EQ(grid->rows(), 2);
    EXPECT_EQ(grid->cols(), 2);

    // Saving an empty grid writes nothing and still finishes.
    grant(QStringLiteral("1028I/"));
    clickTool(form, QStringLiteral("保存"));
    EXPECT_EQ(takeMessages(), QStringList{u(kProductsSaved)});
}

TEST(MasterdataForms, MenuItemsOpenTheRegisteredFormsInTheirModes)
{
    auto &registry = shell::FormRegistry::instance();
    // Starts from an empty registry, so the modes read below come from this registration alone; it
    // is cleared again at the end for later tests.
    registry.clear();
    register_masterdata_forms();
    const struct {
        const char *item;
        const char *form;
        const char *right;
        shell::OpenMode mode;
    } items[] = {
        {"xyhda", "qm_yhda", "2605", shell::OpenMode::Modeless},
        {"yjldw", "qm_b_dw", "2621", shell::OpenMode::Modal},
        {"yfywh", "qm_b_fyxm", "2615", shell::OpenMode::Modal},
        {"ypjwh", "qm_b_pjxm", "2614", shell::OpenMode::Modal},
        {"ybank", "qm_bank_ini", "2617", shell::OpenMode::Modeless},
        {"xcpcx", "b_cp_xg", "2604", shell::OpenMode::MdiChild},
    };
    for (const auto &i : items) {
        SCOPED_TRACE(i.item);
        const shell::MenuItem *item = shell::find_menu_item(u(i.item));
        ASSERT_TRUE(item);
        EXPECT_EQ(u(item->form), u(i.form));
        EXPECT_EQ(item->mode, i.mode);
        EXPECT_EQ(registry.defaultMode(u(i.form)), i.mode);
        EXPECT_TRUE(shell::menu_item_enabled(*item, u(i.right) + QStringLiteral("/"), registry));
        // The right to save inside the bank window does not open any of these menu items.
        EXPECT_FALSE(shell::menu_item_enabled(*item, QStringLiteral("1028M/"), registry));
    }
    // The card is opened by the list only, modally.
    EXPECT_EQ(registry.defaultMode(QStringLiteral("qm_yhda_xg")), shell::OpenMode::Modal);
    registry.clear();
}

class RegisteredFormTest : public FormTest {};

TEST_F(RegisteredFormTest, EachFactoryMakesItsFormWithItsCaption)
{
    register_masterdata_forms();
    shell::app().currentDocKey = u(kAddModeKey);
    const struct {
        const char *name;
        const char *caption;
    } forms[] = {
        {"qm_yhda", "用户资料"},   {"qm_yhda_xg", "用户档案修改"}, {"qm_b_dw", "单位维护"},
        {"qm_b_fyxm", "费用维护"}, {"qm_b_pjxm", "票据维护"},       {"qm_bank_ini", "银行维护"},
        {"b_cp_xg", "产品修改"},
    };
    auto &registry = shell::FormRegistry::instance();
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        // The mode is given outright because some of these forms are registered as modal, and a
        // modal one would hold the loop until somebody closed it.
        QWidget *w = registry.open(u(f.name), shell::OpenMode::Modeless);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->objectName(), u(f.name));
        EXPECT_EQ(w->windowTitle(), u(f.caption));
    }
    // Opening the forms, even on empty tables, must not put up any message.
    EXPECT_TRUE(takeMessages().isEmpty());
}

} // namespace

