/*
 * Drives the master data windows as a clerk would: a test builds a form, finds its controls by
 * object name, fills boxes, clicks buttons, and then compares the last message, the controls and
 * the database rows. Rights belong to the signed-in user and not to the form, so a test can sign
 * in again while a window is open and repeat the same click to see it first refused and then
 * carried out. The piece windows get their lot through the shared application state, and the
 * registry tests open a window by name, including a modal one that blocks until it is closed.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "masterdata/codetree.h"
#include "masterdata/forms/b_cd.h"
#include "masterdata/forms/b_ck.h"
#include "masterdata/forms/b_cp.h"
#include "masterdata/forms/b_yhda.h"
#include "masterdata/forms/frm_jz.h"
#include "masterdata/forms/jg_group.h"
#include "masterdata/forms/register.h"
#include "masterdata/forms/rkd_jz.h"
#include "masterdata/forms/ry_group.h"
#include "masterdata/forms/yhda_group.h"
#include "masterdata/orgunits.h"
#include "masterdata/pieceweights.h"
#include "masterdata/staff.h"
#include "masterdata/warehouses.h"
#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"
#include "shell/forms/commandtable.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/signin.h"
#include "shell/staff_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

// The common refusal text; tests pair it with a row count or a later success to show that the
// click wrote nothing.
const QString kNoRight = QStringLiteral("你没有权限做此操作！");

// Adds short access to controls, messages and sign-in to the account-set fixture. Controls are
// found by the object names the forms give them, such as Text(1) or Command(0), so renaming one in
// a form breaks these tests.
class FormTest : public testsupport::AccountSetTest {
protected:
    template <class T = QWidget>
    T *child(QWidget *form, const QString &name)
    {
        // A missing control is reported with its name. EXPECT is used because the ASSERT macros of
        // GoogleTest return without a value and cannot stand in a function that returns a pointer.
        T *w = form->findChild<T *>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    QLineEdit *edit(QWidget *form, const QString &name) { return child<QLineEdit>(form, name); }
    // A click on a disabled button does nothing in Qt, so a test that expects a message also
    // relies on the button being enabled.
    void click(QWidget *form, const QString &button) { child<QPushButton>(form, button)->click(); }
    platform::FlexGrid *grid(QWidget *form, const QString &name = "M") { return child<platform::FlexGrid>(form, name); }
    // Messages are recorded by the fixture's prompt instead of waiting for a user, which lets a
    // click return at once.
    QString last() { return (*prompt)->lastMessage(); }
    // Signs the same person in again with a new rights text. The new text replaces the old one, so
    // rights from an earlier call do not add up.
    void withRights(const QString &rights) { signIn("张三", "007", "0001", "总公司", rights); }
};

TEST_F(FormTest, EveryMenuTargetOfTheseWindowsIsRegisteredWithItsMode)
{
    // The registry is one shared instance for the whole process. It is emptied first so that the
    // entries found below come from register_masterdata_forms alone, and emptied again at the end
    // for the tests that follow.
    shell::FormRegistry::instance().clear();
    register_masterdata_forms();
    const QStringList mine{"b_cp", "b_yhda", "ry_group", "jg_group", "b_ck", "b_cd"};
    int seen = 0;
    for (const shell::MenuItem &item : shell::menu_items()) {
        // Other menu items and forms of other modules are passed over; just the windows named in
        // mine are compared.
        if (item.command != shell::Command::OpenForm || !mine.contains(QString::fromLatin1(item.form)))
            continue;
        ++seen;
        SCOPED_TRACE(item.name);
        EXPECT_TRUE(shell::FormRegistry::instance().has(item.form));
        EXPECT_EQ(shell::FormRegistry::instance().defaultMode(item.form), item.mode);
    }
    // Guards the loop itself: if a menu item vanished or its form name changed, the loop would
    // check less and still pass. Six names must give six hits.
    EXPECT_EQ(seen, mine.size());
    for (const shell::ToolButton &b : shell::tool_buttons()) {
        // A toolbar button need not open a form, so its form pointer is tested before it is read.
        if (b.form && QString::fromLatin1(b.form) == "ry_group") {
            EXPECT_EQ(shell::FormRegistry::instance().defaultMode(b.form), b.mode);
        }
    }
    // These two windows are not in the list taken from the menu and are checked by name.
    EXPECT_EQ(shell::FormRegistry::instance().defaultMode("rkd_jz"), shell::OpenMode::Modal);
    EXPECT_TRUE(shell::FormRegistry::instance().has("yhda_group"));
    shell::FormRegistry::instance().clear();
}

TEST_F(FormTest, ProductTreeProposesSavesAndRefusesDuplicates)
{
    // The widths give the digits of the four code levels, as in 01.01.001.0000. They must be set
    // before the window is built.
    shell::app().productWidths = {2, 2, 3, 4};
    // One node on each of the first three levels, each under the one before; levels not yet used
    // are filled with zeros.
    conn().execute("insert into pc_cp (编码, 名称, jc) values ('01.00.000.0000', '钢材', 'gc'), "
                   "('01.01.000.0000', '板材', 'bc'), ('01.01.001.0000', '冷轧', 'lz')");
    auto form = std::make_unique<b_cp>();
    EXPECT_EQ(form->windowTitle(), "产品设置");
    auto *tv = child<QTreeWidget>(form.get(), "tv");
    ASSERT_EQ(tv->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tv->topLevelItem(0);
    EXPECT_EQ(root->text(0), "产品");
    EXPECT_TRUE(root->isExpanded());
    // Goes down from the root through the three levels, which shows that the tree nests the rows
    // by their codes.
    QTreeWidgetItem *cold = root->child(0)->child(0)->child(0);
    ASSERT_TRUE(cold);
    EXPECT_EQ(cold->text(0), "冷轧");
    auto *finalBox = child<QCheckBox>(form.get(), "Check2");
    EXPECT_FALSE(finalBox->isEnabled());

    // No node selected: said so.
    click(form.get(), "add1");
    EXPECT_EQ(last(), QString::fromUtf8(kNoNodeSelected));

    tv->setCurrentItem(cold);
    // The selected node is on level three with code 01.01.001.0000, so its first child gets serial
    // 1 on the last level: 01.01.001.0001. That is the deepest level, and the box for a final
    // product is ticked with it.
    click(form.get(), "add1");
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "01.01.001.0001");
    EXPECT_TRUE(finalBox->isChecked());
    edit(form.get(), "Text(2)")->setText("冷轧板1.0");
    edit(form.get(), "Text(3)")->setText("lzb");

    click(form.get(), "Command(0)"); // without 1028I
    EXPECT_EQ(last(), kNoRight);
    // Still the three rows from the start, so the refusal came before the insert.
    EXPECT_EQ(count("select * from pc_cp"), 3);

    // The window is the same one that was just refused, and the typed texts are still in its
    // boxes; the right is looked up at the click.
    withRights(".1028I/");
    child<QCheckBox>(form.get(), "Check")->setChecked(true);
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), "产品已保存！");
    EXPECT_EQ(count("select * from pc_cp where 编码='01.01.001.0001' and 名称='冷轧板1.0' and 属性=1"), 1);
    EXPECT_TRUE(edit(form.get(), "Text(2)")->text().isEmpty());
    // Rebuilt after the save: the new product hangs under its category.
    cold = tv->topLevelItem(0)->child(0)->child(0)->child(0);
    ASSERT_EQ(cold->childCount(), 1);
    EXPECT_EQ(cold->child(0)->text(0), "冷轧板1.0");

    // The code is new and only the name repeats an existing node, here one on another branch of
    // the tree. The name alone is enough for a refusal.
    edit(form.get(), "Text(1)")->setText("02.00.000.0000");
    edit(form.get(), "Text(2)")->setText("钢材");
    edit(form.get(), "Text(3)")->setText("x");
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), QString::fromUtf8(kDuplicateNodeName));
    EXPECT_EQ(count("select * from pc_cp where 名称='钢材'"), 1);
}

TEST_F(FormTest, ClassTreeTellsHowManyRowsCarryAName)
{
    // The class tree has its own widths, apart from those of the product tree.
    shell::app().userClassWidths = {2, 2, 3, 4};
    conn().execute("insert into pc_yhda (编码, 名称) values ('01.00.000.0000', '华东'), ('02.00.000.0000', '华中')");
    auto form = std::make_unique<b_yhda>();
    EXPECT_EQ(form->windowTitle(), "用户设置");
    auto *tv = child<QTreeWidget>(form.get(), "tv");
    EXPECT_TRUE(child<QCheckBox>(form.get(), "Check2")->isEnabled());
    // Selects the node while it still has the old name. The table is changed behind the window's
    // back in the next step, and the tree is not told.
    tv->setCurrentItem(tv->topLevelItem(0)->child(0));
    conn().execute("update pc_yhda set 名称='华东区' where 名称='华东'"); // renamed elsewhere meanwhile
    click(form.get(), "add1");
    // The name shown in the tree is looked up in the table and no row has it any more. The number
    // of rows found is the whole message, and no code is proposed.
    EXPECT_EQ(last(), "0");
    EXPECT_TRUE(edit(form.get(), "Text(1)")->text().isEmpty());

    // Unticking 立即刷新 rebuilds as well.
    conn().execute("insert into pc_yhda (编码, 名称) values ('03.00.000.0000', '华南')");
    auto *now = child<QCheckBox>(form.get(), "Check1");
    // Setting the tick by code emits no clicked signal; the click that follows turns the box off
    // again, and this is the action under test.
    now->setChecked(true);
    now->click();
    // The third row was inserted after the window had been built, so it can only appear through a
    // rebuild.
    EXPECT_EQ(tv->topLevelItem(0)->childCount(), 3);

    withRights(".1017/");
    // With the root selected, the proposal is for a new node on the first level: 01 to 03 are in
    // use, so 04 comes next.
    tv->setCurrentItem(tv->topLevelItem(0));
    click(form.get(), "add1");
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "04.00.000.0000");
    edit(form.get(), "Text(2)")->setText("华北");
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), "用户档案已保存！");
    // The short code box was left empty and is stored as an empty text, not as NULL.
    EXPECT_EQ(count("select * from pc_yhda where 编码='04.00.000.0000' and 名称='华北' and jc=''"), 1);
}

TEST_F(FormTest, StaffWindowProposesAddsAndNeverShowsAPassword)
{
    // A department besides the head office, so that choosing an organisation makes a visible
    // difference to the proposed number.
    conn().execute("insert into t_jgsz (机构编码, 机构名称, 机构性质, 机构说明) values ('1001', '销售一部', '部门', 'd')");
    auto form = std::make_unique<ry_group>();
    EXPECT_EQ(form->windowTitle(), "人员管理");
    // Changing needs a picked row, so its button starts out disabled.
    EXPECT_FALSE(child<QPushButton>(form.get(), "Command(1)")->isEnabled());
    EXPECT_TRUE(grid(form.get())->rows() == 2 && grid(form.get())->cols() == 2); // only the administrator exists

    auto *org = child<QComboBox>(form.get(), "Combo(0)");
    ASSERT_EQ(org->findText("销售一部"), 1);
    // Emits the signal that a choice by the user would send. Selecting an entry by code does not
    // send it, and the number would not be proposed.
    org->activated(1);
    // The staff number is the organisation code 1001 followed by a four-digit serial, here the
    // first.
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "10010001");
    edit(form.get(), "Text(0)")->setText("王五");
    edit(form.get(), "Text(4)")->setText("wang");
    edit(form.get(), "Text(2)")->setText("secret");
    // The limit applies to typing only; longer logins that are already stored are covered by a
    // later test.
    EXPECT_EQ(shell::kit::typing_limit(edit(form.get(), "Text(4)")), 10);
    EXPECT_EQ(edit(form.get(), "Text(2)")->echoMode(), QLineEdit::Password);

    click(form.get(), "Command1(0)"); // nothing selected in the class list
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), kNoRight);

    withRights(".1028G/");
    click(form.get(), "Command(0)");
    // The class box is still empty, because the button that copies the class was clicked with no
    // entry selected.
    EXPECT_EQ(last(), QString::fromUtf8(kStaffEmptyField));
    child<QListWidget>(form.get(), "List(0)")->setCurrentRow(1);
    click(form.get(), "Command1(0)");
    EXPECT_EQ(edit(form.get(), "Text(3)")->text(), "一般用户");
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), QString::fromUtf8(kStaffSaved));
    EXPECT_EQ(count("select * from t_rybm where login='wang' and 人员编码='10010001' and 机构编码='1001'"), 1);
    // The add button is locked after a save, so a second click cannot add the same person twice. A
    // completed change unlocks it again.
    EXPECT_FALSE(child<QPushButton>(form.get(), "Command(0)")->isEnabled());

    // Picking the row fills the card, the password box stays empty.
    platform::FlexGrid *m = grid(form.get());
    // The heading and the new person. The administrator is stored in the same table but is not
    // listed.
    ASSERT_EQ(m->rows(), 2);
    EXPECT_EQ(m->textMatrix(1, 3), "wang");
    // Goes through all the headings to make sure that no column for the password is shown.
    for (int c = 0; c < m->cols(); ++c)
        EXPECT_FALSE(m->textMatrix(0, c).contains("暗码"));
    // Leaves a text in the password box, so that the box being empty after the pick proves it was
    // cleared and not just never filled.
    edit(form.get(), "Text(2)")->setText("typed");
    m->cellClicked(1, 2);
    EXPECT_EQ(edit(form.get(), "Text(0)")->text(), "王五");
    EXPECT_TRUE(edit(form.get(), "Text(2)")->text().isEmpty());
    EXPECT_TRUE(child<QPushButton>(form.get(), "Command(1)")->isEnabled());

    // Changing asks for another right than adding: 1028H here, 1028G before. The new sign-in takes
    // the earlier one away.
    withRights(".1028H/");
    edit(form.get(), "Text(0)")->setText("王五五");
    click(form.get(), "Command(1)");
    EXPECT_EQ(last(), QString::fromUtf8(kStaffModified));
    EXPECT_EQ(count("select * from t_rybm where 人员名称='王五五' and 机构编码='1001'"), 1);
    // After a change the window is back in its state for adding, with the two buttons swapped.
    EXPECT_TRUE(child<QPushButton>(form.get(), "Command(0)")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(form.get(), "Command(1)")->isEnabled());
}

TEST_F(FormTest, StaffWindowRefusesASecondLogin)
{
    withRights(".1028G/");
    auto form = std::make_unique<ry_group>();
    // Fills all five boxes, so the empty-field check passes and the clash over the login, which
    // the administrator already has, is what remains.
    const char *boxes[][2] = {{"Text(0)", "假"}, {"Text(1)", "00010009"}, {"Text(2)", "x"}, {"Text(3)", "一般用户"},
                              {"Text(4)", "sys"}};
    for (const auto &b : boxes)
        edit(form.get(), b[0])->setText(QString::fromUtf8(b[1]));
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), QString::fromUtf8(kStaffDuplicateLogin));
    EXPECT_EQ(count("select * from t_rybm where login='sys'"), 1);
}

// A login longer than the 10 characters a clerk may type into the box (a
// rename at an upgrade, an older set, an import) is picked whole, kept by a
// change of the password alone, and signs in as the clerk was told; cut to
// 10 it would be unknown, or the other clerk's login.
TEST_F(FormTest, StaffWindowKeepsALongLoginWhenOnlyThePasswordChanges)
{
    // The login is exactly 10 characters long, the same text that is left when the longer login of
    // the second case is cut.
    testsupport::add_staff(conn(), 20, QString::fromUtf8("clerk00001"), QString::fromUtf8("甲"), QStringLiteral("first-a"));
    // Cut to 10 characters, clerk0001~2 becomes clerk0001~, which nobody has. clerk00001~2 becomes
    // clerk00001, an existing login with another password, so the cut would reach a different
    // account.
    const struct {
        qint64 id;
        const char *login;
        shell::SignInOutcome cut; // what signing in with the first 10 characters gives
    } cases[] = {
        {21, "clerk0001~2", shell::SignInOutcome::UnknownUser},
        {22, "clerk00001~2", shell::SignInOutcome::WrongPassword},
    };
    for (const auto &c : cases) {
        testsupport::add_staff(conn(), c.id, QString::fromUtf8(c.login), QString::fromUtf8("乙"), QStringLiteral("first-b"));
        // Sign-in also requires rights; without this row the check after the change would end in
        // NoRights instead of SignedIn.
        testsupport::add_rights(conn(), shell::format_user_number(c.id), QStringLiteral("2001/"));
    }
    withRights(".1028H/");
    auto form = std::make_unique<ry_group>();
    // The password is entered with simulated key presses, which go to a visible window with the
    // focus as they would at the desk.
    form->show();
    platform::FlexGrid *m = grid(form.get());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login);
        const QString login = QString::fromUtf8(c.login);
        // Row 0 is the heading, so 0 can mean that the login was not found; the search stops at
        // the first match.
        int row = 0;
        for (int r = 1; r < m->rows() && !row; ++r)
            if (m->textMatrix(r, 3) == login)
                row = r;
        ASSERT_GT(row, 0);
        m->cellClicked(row, 2);
        QLineEdit *loginBox = edit(form.get(), "Text(4)");
        // The box shows 11 or 12 characters although typing stops at 10: filling it from the row
        // must not cut the text.
        EXPECT_EQ(loginBox->text(), login);
        QLineEdit *password = edit(form.get(), "Text(2)");
        password->setFocus();
        // Just the password is typed. The other boxes go back as the pick filled them, and a
        // shortened login would be saved here without anyone having edited it.
        QTest::keyClicks(password, QStringLiteral("second"));
        click(form.get(), "Command(1)");
        EXPECT_EQ(last(), QString::fromUtf8(kStaffModified));
        // Read back by ID, since a lookup by login would miss a row whose login had been changed.
        EXPECT_EQ(conn().scalar("select login from t_rybm where ID=?", {c.id}).toString(), login);
        EXPECT_EQ(shell::check_sign_in(conn(), login, QStringLiteral("second")).outcome, shell::SignInOutcome::SignedIn);
        EXPECT_EQ(shell::check_sign_in(conn(), login.left(10), QStringLiteral("second")).outcome, c.cut);
    }
    // This account was given no rights. NoRights, as opposed to WrongPassword, shows that its
    // first password still fits and that the changes did not touch it.
    EXPECT_EQ(shell::check_sign_in(conn(), QString::fromUtf8("clerk00001"), QStringLiteral("first-a")).outcome,
              shell::SignInOutcome::NoRights);
}

TEST_F(FormTest, OrganisationWindow)
{
    auto form = std::make_unique<jg_group>();
    EXPECT_EQ(form->windowTitle(), "机构管理");
    auto *kind = child<QComboBox>(form.get(), "Combo");
    // Choosing the kind brings the first free code for it. Branches start at 2001.
    kind->activated(kind->findText("分公司"));
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "2001");
    edit(form.get(), "Text(0)")->setText("南京分公司");
    // Emitting the signal above left the selected entry of the box where it was, so it is set here
    // before saving.
    kind->setCurrentIndex(kind->findText("分公司"));
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), kNoRight);

    withRights(".1028E/.1028F/");
    click(form.get(), "Command(0)");
    // The description is still missing. It is required as well and is the one field filled before
    // the next attempt.
    EXPECT_EQ(last(), QString::fromUtf8(kOrgEmptyField));
    child<QPlainTextEdit>(form.get(), "Text(2)")->setPlainText("江苏");
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), QString::fromUtf8(kOrgSaved));
    EXPECT_EQ(count("select * from t_jgsz where 机构编码='2001' and 机构名称='南京分公司' and 机构性质='分公司'"), 1);
    EXPECT_TRUE(edit(form.get(), "Text(1)")->text().isEmpty());

    platform::FlexGrid *m = grid(form.get());
    // Heading, head office and the new branch, which is therefore row 2.
    ASSERT_EQ(m->rows(), 3);
    m->cellClicked(2, 1);
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "2001");
    // While a stored organisation is in the boxes, adding is locked and only a change is possible.
    EXPECT_FALSE(child<QPushButton>(form.get(), "Command(0)")->isEnabled());
    edit(form.get(), "Text(0)")->setText("南京公司");
    click(form.get(), "Command(1)");
    EXPECT_EQ(last(), QString::fromUtf8(kOrgModified));
    EXPECT_EQ(count("select * from t_jgsz where 机构编码='2001' and 机构名称='南京公司'"), 1);

    // Department codes lie below the branch codes, which begin at 2001. With 1999 in use there is
    // no number left for a department.
    conn().execute("insert into t_jgsz (机构编码, 机构名称, 机构性质, 机构说明) values ('1999', '末部', '部门', 'd')");
    // A marker text: if no code can be proposed, the message is all that happens and the box keeps
    // its content.
    edit(form.get(), "Text(1)")->setText("keep");
    kind->activated(kind->findText("部门"));
    EXPECT_EQ(last(), QString::fromUtf8(kOrgCodesUsedUp));
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "keep");
}

TEST_F(FormTest, WarehouseAndOriginWindows)
{
    {
        auto form = std::make_unique<b_ck>();
        EXPECT_EQ(form->windowTitle(), "仓库维护");
        edit(form.get(), "Text")->setText("一号库");
        click(form.get(), "Command(0)");
        EXPECT_EQ(last(), kNoRight);
        withRights(".1028M/");
        click(form.get(), "Command(0)");
        // A successful save empties the box, and the new row in the list confirms it.
        EXPECT_TRUE(edit(form.get(), "Text")->text().isEmpty());
        ASSERT_EQ(grid(form.get())->rows(), 2);
        EXPECT_EQ(grid(form.get())->textMatrix(1, 1), "一号库");
        // The same name a second time is refused, even with the right to save.
        edit(form.get(), "Text")->setText("一号库");
        click(form.get(), "Command(0)");
        EXPECT_EQ(last(), QString::fromUtf8(kWarehouseExists));
        // The rate belongs to a stored warehouse, so a row is picked before the value is typed and
        // saved with the window's second button.
        grid(form.get())->cellClicked(1, 2);
        edit(form.get(), "Text1")->setText("2.5");
        click(form.get(), "Command1");
        EXPECT_EQ(last(), QString::fromUtf8(kWarehouseRateSaved));
        EXPECT_EQ(count("select * from pc_fk where 分库名称='一号库' and ccf=2.5"), 1);
    }
    // Takes the right away again. The origin window uses the same one, and its refusal could not
    // be seen otherwise.
    withRights({});
    auto form = std::make_unique<b_cd>();
    EXPECT_EQ(form->windowTitle(), "产地维护");
    edit(form.get(), "Text(1)")->setText("上海");
    edit(form.get(), "Text(2)")->setText("sh");
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), kNoRight);
    withRights(".1028M/");
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), QString::fromUtf8(kOriginSaved));
    EXPECT_EQ(count("select * from pc_cd where 产地='上海' and jc='sh'"), 1);
    // A second window reads the list anew from the table, so the row it offers was really stored.
    auto reopened = std::make_unique<b_cd>();
    grid(reopened.get())->cellClicked(1, 1);
    EXPECT_EQ(edit(reopened.get(), "Text(1)")->text(), "上海");
    click(reopened.get(), "Command1");
    EXPECT_EQ(last(), QString::fromUtf8(kOriginDeleted));
    EXPECT_EQ(count("select * from pc_cd"), 0);
}

TEST_F(FormTest, PieceWindowFromTheDocumentKey)
{
    withRights(".1002A/");
    // The pieces of a lot are lettered in order, so K1 gets a and b. The piece of lot K2 must not
    // show up in the list or total of K1.
    add_piece(conn(), "K1", "0.33333");
    add_piece(conn(), "K1", "0.33333");
    add_piece(conn(), "K2", "9");
    // A transfer number on piece b marks it as sold; piece a stays free.
    conn().execute("update jzb set 调拨单号='X1' where 件号='b' and 入库单号='K1'");
    // The lot is handed over with blanks around it and has to be set before the window is built,
    // which reads and trims it.
    shell::app().currentDocKey = " K1 ";
    auto form = std::make_unique<rkd_jz>();
    EXPECT_EQ(form->windowTitle(), "件重维护");
    EXPECT_EQ(edit(form.get(), "Text1")->text(), "K1");
    platform::FlexGrid *m = grid(form.get());
    ASSERT_EQ(m->rows(), 4); // heading, two pieces, totals
    EXPECT_EQ(m->textMatrix(3, 1), "合计:");
    // 0.33333 twice is 0.66666. The total shows 0.6666, so the digits after the fourth are cut
    // off; rounding would show 0.6667.
    EXPECT_EQ(m->textMatrix(3, 3), "0.6666");
    EXPECT_EQ(m->textMatrix(1, 2), "a");

    // The sold piece is picked but stays.
    m->cellClicked(2, 1);
    // The box shows the weight with all its stored digits, unlike the total.
    EXPECT_EQ(edit(form.get(), "Text3")->text(), "0.33333");
    click(form.get(), "Command4");
    EXPECT_EQ(last(), QString::fromUtf8(kPieceSold));
    EXPECT_EQ(count("select * from jzb where 入库单号='K1'"), 2);

    edit(form.get(), "Text3")->setText("1.5");
    click(form.get(), "Command1");
    EXPECT_TRUE(edit(form.get(), "Text3")->text().isEmpty());
    // The new piece takes the next letter, c, and goes in before the totals, which move down to
    // row 4. The total 2.16666 is again cut, to 2.1666.
    ASSERT_EQ(m->rows(), 5);
    EXPECT_EQ(m->textMatrix(3, 2), "c");
    EXPECT_EQ(m->textMatrix(4, 3), "2.1666");

    // A weight the total cannot hold is refused and stays in the box.
    edit(form.get(), "Text3")->setText("1000000000000000");
    click(form.get(), "Command1");
    EXPECT_EQ(last(), QString::fromUtf8(kPieceOutOfRange));
    // The rejected text stays so that it can be corrected, and the unchanged row count shows that
    // no piece was added.
    EXPECT_EQ(edit(form.get(), "Text3")->text(), "1000000000000000");
    EXPECT_EQ(m->rows(), 5);
    edit(form.get(), "Text3")->clear();

    // Clearing a sales number and writing the column back releases the piece.
    platform::FlexGrid *m1 = grid(form.get(), "M1");
    // Heading and three pieces; this second grid has no totals row.
    ASSERT_EQ(m1->rows(), 4);
    EXPECT_EQ(m1->textMatrix(2, 4), "X1");
    // Only the cells with the sales number may be edited by hand here, not the ones that identify
    // the piece.
    EXPECT_FALSE(m1->item(2, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(m1->item(2, 4)->flags() & Qt::ItemIsEditable);
    // Changes the grid alone. The table still has X1 until the button writes the column back.
    m1->setTextMatrix(2, 4, "");
    click(form.get(), "Command3");
    EXPECT_EQ(last(), QString::fromUtf8(kPieceModified));
    EXPECT_EQ(count("select * from jzb where 入库单号='K1' and trim(调拨单号)<>''"), 0);

    // Typing another lot number shows that lot.
    edit(form.get(), "Text1")->setText("K2");
    // The list follows the text box without a button: heading, one piece and totals.
    EXPECT_EQ(m->rows(), 3);
    form->reject();
    // Closing the window clears the shared key, so a window opened later does not start with this
    // lot.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
}

TEST_F(FormTest, ReceiptHandOffThroughTheRegistry)
{
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    forms.clear();
    register_masterdata_forms();
    add_piece(conn(), "K7", "2");
    shell::app().currentDocKey = "K7 ";
    QString shownLot;
    int shownRows = 0;
    // Opening a modal window blocks in its own event loop, so the checks must be queued
    // beforehand. The timer fires once that loop runs, looks at the window from inside and closes
    // it; without the close the test would hang.
    QTimer::singleShot(0, [&] {
        QWidget *open = forms.openInstance("rkd_jz");
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isModal() || open->windowModality() != Qt::NonModal);
        // The values are copied to the outer variables because the window is gone once open
        // returns.
        shownLot = open->findChild<QLineEdit *>("Text1")->text();
        shownRows = open->findChild<platform::FlexGrid *>("M")->rows();
        open->close();
    });
    EXPECT_EQ(forms.open("rkd_jz"), nullptr); // modal: returns when closed
    EXPECT_EQ(shownLot, "K7");
    // Heading, the one piece and the totals.
    EXPECT_EQ(shownRows, 3);
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
    // Once closed, the window is no longer known to the registry.
    EXPECT_EQ(forms.openInstance("rkd_jz"), nullptr);
    forms.clear();
}

TEST_F(FormTest, PieceWritesNeedTheReceiptRight)
{
    // No sign-in with rights precedes this, so the lot is given and a weight is typed, and the
    // missing right is the reason for the refusal.
    shell::app().currentDocKey = "K1";
    auto form = std::make_unique<rkd_jz>();
    edit(form.get(), "Text3")->setText("1");
    click(form.get(), "Command1");
    EXPECT_EQ(last(), kNoRight);
    EXPECT_EQ(count("select * from jzb"), 0);
}

TEST_F(FormTest, OlderPieceWindowListsThePiecesOfNoLot)
{
    withRights(".1002A/");
    // One piece without a lot and one of lot K1; the window may list just the first.
    conn().execute("insert into jzb (入库单号, 件号, 件重) values ('', 'a', 1), ('K1', 'a', 2)");
    auto form = std::make_unique<frm_jz>();
    EXPECT_EQ(form->windowTitle(), "件重登记");
    platform::FlexGrid *m = grid(form.get());
    ASSERT_EQ(m->rows(), 2); // heading and the one piece without a lot
    EXPECT_EQ(m->textMatrix(0, 1).toUpper(), "ID");
    auto *modify = child<QPushButton>(form.get(), "Command2");
    // Changing needs a picked piece. The box for its ID is hidden until then and is hidden and
    // emptied again after the change.
    EXPECT_FALSE(modify->isEnabled());
    EXPECT_TRUE(edit(form.get(), "Text1")->isHidden());

    // Nothing hands the window a lot, so its save does nothing.
    edit(form.get(), "Text")->setText("3");
    click(form.get(), "Command1");
    EXPECT_EQ(count("select * from jzb"), 2);

    // The pick shows the ID taken from column 1. The weight 3 typed before is still in its box and
    // replaces the stored 1.
    m->cellClicked(1, 1);
    EXPECT_FALSE(edit(form.get(), "Text1")->isHidden());
    EXPECT_EQ(edit(form.get(), "Text1")->text(), m->textMatrix(1, 1));
    ASSERT_TRUE(modify->isEnabled());
    click(form.get(), "Command2");
    EXPECT_EQ(count("select * from jzb where 入库单号='' and 件重=3"), 1);
    EXPECT_TRUE(edit(form.get(), "Text1")->isHidden());
    EXPECT_TRUE(edit(form.get(), "Text1")->text().isEmpty());
    // Neither the save without a lot nor the change reported anything, so nothing has been
    // recorded since the test began.
    EXPECT_TRUE(last().isEmpty()); // without a message
}

TEST_F(FormTest, CardEditorLoadsSavesAndModifies)
{
    // The organisation 2001 decides the proposed code, and the branch name supplies the suffix
    // that the saved name gets below.
    signIn("张三", "007", "2001", "南京分公司", ".1034/.1035/");
    auto form = std::make_unique<yhda_group>();
    EXPECT_EQ(form->windowTitle(), "用户档案");
    // A new window starts ready for adding: first code of the organisation proposed, kind preset,
    // change button locked.
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "2001000001");
    EXPECT_FALSE(child<QPushButton>(form.get(), "Command(1)")->isEnabled());
    EXPECT_EQ(child<QComboBox>(form.get(), "Combo(5)")->currentText(), "外");

    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), QString::fromUtf8(kCardMissingField));
    const char *boxes[][2] = {{"Text(0)", "甲"}, {"Text(2)", "jia"}, {"Text(3)", "甲公司"}, {"Text(4)", "老甲"},
                              {"Text(9)", "5"}};
    for (const auto &b : boxes)
        edit(form.get(), b[0])->setText(QString::fromUtf8(b[1]));
    click(form.get(), "Command(0)");
    EXPECT_EQ(last(), QString::fromUtf8(kCardSaved));
    // The typed name is stored with the branch's short name attached: 甲 saved by the branch 南京分公司
    // becomes 甲-南京.
    EXPECT_EQ(count("select * from t_yhda where 用户名称='甲-南京' and 用户编码='2001000001' and 性质='外'"), 1);
    // After a save the code box is empty and adding is locked until the button for a new card
    // brings the next proposal.
    EXPECT_TRUE(edit(form.get(), "Text(1)")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(form.get(), "Command(0)")->isEnabled());

    platform::FlexGrid *m = grid(form.get());
    ASSERT_EQ(m->rows(), 2);
    // A click on the heading must not load anything; the boxes stay empty.
    m->cellClicked(0, 2); // the heading row
    EXPECT_TRUE(edit(form.get(), "Text(0)")->text().isEmpty());
    m->cellClicked(1, 2);
    EXPECT_EQ(edit(form.get(), "Text(0)")->text(), "甲-南京");
    EXPECT_EQ(edit(form.get(), "Text(9)")->text(), "5");
    EXPECT_TRUE(child<QPushButton>(form.get(), "Command(1)")->isEnabled());
    edit(form.get(), "Text(3)")->setText("甲厂");
    click(form.get(), "Command(1)");
    EXPECT_EQ(last(), QString::fromUtf8(kCardSaved));
    // The name already has its suffix when the card is loaded, and a change does not attach it a
    // second time.
    EXPECT_EQ(count("select * from t_yhda where 用户简称='甲厂' and 用户名称='甲-南京'"), 1);

    // The search lists the cards whose search code begins with the box.
    for (const auto &[text, rows] : {std::pair{"ji", 2}, std::pair{"zz", 1}, std::pair{"", 2}}) {
        // The row counts include the heading: one card matches ji, none matches zz, and an empty
        // box lists all the cards.
        edit(form.get(), "Text(2)")->setText(QString::fromLatin1(text));
        click(form.get(), "Command1");
        EXPECT_EQ(m->rows(), rows) << text;
    }

    click(form.get(), "Command(2)");
    // Serial 1 is in use, so the new card gets serial 2, and adding is possible again.
    EXPECT_EQ(edit(form.get(), "Text(1)")->text(), "2001000002");
    EXPECT_TRUE(child<QPushButton>(form.get(), "Command(0)")->isEnabled());

    // Export is guarded by its own right.
    click(form.get(), "Command(3)");
    // The rights to add and to change, which the user has, do not cover the export.
    EXPECT_EQ(last(), kNoRight);
}

} // namespace
