/*
 * Drives the rights administration window through its named widgets and compares the outcome with
 * the database, the audit table rz and a fresh sign-in. A typical test picks a user or group,
 * ticks nodes, triggers an action and reads the stored list back. The prompt is scripted, so an
 * answer must be queued before the action that asks for it, and the messages shown can be
 * inspected afterwards. Failure cases rename a table away to make a save break off, then rename it
 * back to count what was left behind.
 */
#include "account_set_fixture.h"
#include "staff_rows.h"

#include "db/connection.h"
#include "platform/paths.h"
#include "admin/forms/qm_all_qxgl.h"
#include "shell/appstate.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"
#include "shell/forms/frmmain.h"
#include "shell/rights.h"
#include "shell/passwords.h"
#include "shell/rightsadmin.h"
#include "shell/signin.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// Supplies two staff members without rights rows and a signed-in administrator, plus helpers that
// work the window as a user would. Numbers appear padded to three digits: staff 12 is 012 in the
// lists and in x_ryquanxian, 7 is 007.
class RightsAdminTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        testsupport::add_staff(conn(), 12, QStringLiteral("wang"), QStringLiteral("王五"), QStringLiteral("abc"));
        testsupport::add_staff(conn(), 7, QStringLiteral("zhao"), QStringLiteral("赵六"), QString(),
                               QStringLiteral("2001"), QStringLiteral("一分公司"));
        // 1028Q lets this user save both user rights and groups, so tests that are not about
        // permission need no further sign-in.
        signIn(QStringLiteral("张三"), QStringLiteral("001"), QStringLiteral("0001"), QStringLiteral("总公司"),
               QStringLiteral("1028Q/.2610/"));
        // Saving for user 007 asks for this code, so it has to be in place before a window is
        // used.
        ASSERT_TRUE(set_access_code(QString::fromLatin1(kRightsSaveCode), QStringLiteral("8261")));
    }

    QString storedList(const QString &number)
    {
        // The qx column holds the stored form, so it must pass through read_right_list before it
        // can be compared with a plain list.
        return read_right_list(
            conn().scalar(QStringLiteral("select qx from x_ryquanxian where rybh=?"), {number}).toString());
    }

    // Selects the first item whose text ends as given. Pass the number with its point: 总公司/吴十.1012
    // also ends with 012, but not with .012.
    static void pick(QListWidget *list, const QString &endsWith)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().endsWith(endsWith)) {
                list->setCurrentRow(i);
                // Setting the current row in code does not emit itemClicked, so the signal is
                // raised by hand to make the window react as to a mouse click.
                Q_EMIT list->itemClicked(list->item(i));
                return;
            }
        ADD_FAILURE() << "no item " << endsWith.toStdString();
    }

    // Adds ticks to those already set; call tickAll(false) first for a clean start. A failed
    // ASSERT leaves this helper only, and the calling test runs on.
    static void tick(qm_all_qxgl &w, const QStringList &texts)
    {
        for (const QString &t : texts) {
            QTreeWidgetItem *node = w.nodeOf(t);
            ASSERT_NE(node, nullptr) << t.toStdString();
            node->setCheckState(0, Qt::Checked);
        }
    }

    static void press(qm_all_qxgl &w, const char *caption)
    {
        // The actions carry their Chinese caption as object name, which is why the caption serves
        // as the search key.
        QAction *a = w.findChild<QAction *>(QString::fromUtf8(caption));
        ASSERT_NE(a, nullptr) << caption;
        a->trigger();
    }

    // The iterator visits a parent before its children, so the texts come back in tree order, the
    // reverse of the order in a saved list. The root and group nodes are included when fully
    // ticked; a partially checked node is not.
    QStringList ticked(qm_all_qxgl &w)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(w.findChild<QTreeWidget *>(QStringLiteral("tv"))); *it; ++it)
            if ((*it)->checkState(0) == Qt::Checked)
                out << (*it)->text(0);
        return out;
    }
};

TEST_F(RightsAdminTest, WindowListsStaffGroupsAndTheCatalogue)
{
    conn().execute(QStringLiteral("insert into x_group (xgroup, quanxian) values ('销售组', '')"));
    qm_all_qxgl w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("权限管理"));
    const QStringList staff = [&] {
        QStringList s;
        auto *ry = w.findChild<QListWidget *>(QStringLiteral("ry"));
        for (int i = 0; i < ry->count(); ++i)
            s << ry->item(i)->text();
        return s;
    }();
    EXPECT_TRUE(staff.contains(QStringLiteral("总公司/王五.012")));
    EXPECT_TRUE(staff.contains(QStringLiteral("一分公司/赵六.007")));
    EXPECT_EQ(w.findChild<QListWidget *>(QStringLiteral("List1"))->item(0)->text(), QStringLiteral("销售组"));

    auto *tv = w.findChild<QTreeWidget *>(QStringLiteral("tv"));
    ASSERT_EQ(tv->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tv->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("组"));
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("采购入库"));
    EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("采购单.2001"));
    // Every catalogue code has its node.
    int rights = 0;
    // Rights sit two levels below the root, under their groups, so adding up the groups' children
    // gives the number to compare with the rows of x_quanxian.
    for (int g = 0; g < root->childCount(); ++g)
        rights += root->child(g)->childCount();
    EXPECT_EQ(rights, count(QStringLiteral("select * from x_quanxian")));
}

// The catalogue's groups keep the order it lists them in when its rows are
// rewritten in place (the server stores an updated row anew, at the end).
TEST_F(RightsAdminTest, TheCatalogueKeepsItsGroupOrderWhenItsRowsAreRewritten)
{
    const auto names = [&] {
        QStringList n;
        for (const CatalogueGroup &g : rights_catalogue(conn()))
            n << g.name;
        return n;
    };
    const QStringList before = names();
    // With a single group the order could not change, and the comparison below would prove
    // nothing.
    ASSERT_GE(before.size(), 2);
    // The column is set to itself: the contents stay equal, so a difference in names() could come
    // from the row order alone.
    conn().execute(QStringLiteral("update x_quanxian set 权限 = 权限 where 组 = ?"), {before.first()});
    EXPECT_EQ(names(), before);
}

TEST_F(RightsAdminTest, SavedListsKeepTickOrderAndCodeLengths)
{
    qm_all_qxgl w;
    pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".012"));
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text"))->text(), QStringLiteral("总公司/王五.012"));
    EXPECT_TRUE(ticked(w).isEmpty()); // no row yet

    // Tree order: 2001 before 1000B; the list runs the other way, four-character
    // codes with their point, five-character ones whole.
    tick(w, {QStringLiteral("采购单保存.1000B"), QStringLiteral("采购单.2001")});
    press(w, "权限保存");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("分配权限完成！"));
    EXPECT_EQ(storedList(QStringLiteral("012")), QStringLiteral("1000B/.2001/"));
    // The first save for a user is logged as 权限录入, with the operator's name and the user's number
    // joined by a slash. The later save over an existing row is logged as 权限修改 instead.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='权限录入' and 号码='张三/012' and 标记=0")), 1);

    // Shown again: exactly those nodes; then changed and saved over the row.
    w.tickAll(false);
    // The ticks were cleared just before, so those found now come from the stored list and not
    // from the earlier ticking.
    pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".012"));
    EXPECT_EQ(ticked(w), QStringList({QStringLiteral("采购单.2001"), QStringLiteral("采购单保存.1000B")}));
    w.nodeOf(QStringLiteral("采购单.2001"))->setCheckState(0, Qt::Unchecked);
    tick(w, {QStringLiteral("入库核价.1003A"), QStringLiteral("日志管理.1028P")});
    press(w, "权限保存");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("修改权限完成！"));
    // After the changes the tree holds 1000B, 1003A and 1028P in that order; the list runs
    // backwards, and 2001 is gone because its node was unticked.
    EXPECT_EQ(storedList(QStringLiteral("012")), QStringLiteral("1028P/1003A/1000B/"));
    EXPECT_EQ(count(QStringLiteral("select * from x_ryquanxian where rybh='012'")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='权限修改' and 号码='张三/012'")), 1);

    // The entry 1003A shows the node of 1003 ticked as well.
    w.tickAll(false);
    pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".012"));
    EXPECT_TRUE(ticked(w).contains(QStringLiteral("入库单显示打印.1003")));

    // Nothing ticked: the empty list, which grants nothing.
    w.tickAll(false);
    press(w, "权限保存");
    EXPECT_EQ(storedList(QStringLiteral("012")), QString());
}

TEST_F(RightsAdminTest, SavedUserSignsInWithExactlyTheTickedMenus)
{
    qm_all_qxgl w;
    pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".012"));
    // Three codes belong to menu items; 1028P is checked on the signed-in list itself, further
    // down.
    const QStringList nodes = {QStringLiteral("采购单.2001"), QStringLiteral("年度销售统计报表.2512"),
                               QStringLiteral("系统日志.2620"), QStringLiteral("日志管理.1028P")};
    tick(w, nodes);
    press(w, "权限保存");

    const SignInResult signedIn = check_sign_in(conn(), QStringLiteral("wang"), QStringLiteral("abc"));
    ASSERT_EQ(signedIn.outcome, SignInOutcome::SignedIn);
    EXPECT_TRUE(rights_contains(signedIn.login.rightsList, QStringLiteral("1028P")));

    // menu_item_enabled looks at the registry as well as the rights, so a placeholder dialog is
    // registered for the menu items that name a form. That leaves the right as the deciding
    // factor. The registry is shared, hence the clearing before and after.
    FormRegistry &forms = FormRegistry::instance();
    forms.clear();
    for (const MenuItem &item : menu_items())
        if (item.form)
            forms.add(QString::fromLatin1(item.form), [](QWidget *p) { return new QDialog(p); }, item.mode);
    const QSet<QString> held = {QStringLiteral("2001"), QStringLiteral("2512"), QStringLiteral("2620")};
    for (const MenuItem &item : menu_items()) {
        // Items without a right or without a form are left out, as the held set says nothing about
        // them.
        if (!item.right || !item.form)
            continue;
        EXPECT_EQ(menu_item_enabled(item, signedIn.login.rightsList, forms), held.contains(QLatin1String(item.right)))
            << item.name;
    }
    forms.clear();
}

// Two rows for one number make user_right_list return no value, and sign-in then answers NoRights.
// Saving leaves a single row with the new list, and its message is that of a first assignment, not
// of a change.
TEST_F(RightsAdminTest, DuplicateRowsAreReplacedSoTheUserCanSignIn)
{
    testsupport::add_rights(conn(), QStringLiteral("012"), QStringLiteral(".2001/"));
    testsupport::add_rights(conn(), QStringLiteral("012"), QStringLiteral(".2002/"));
    EXPECT_FALSE(user_right_list(conn(), QStringLiteral("012")).has_value());
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("wang"), QStringLiteral("abc")).outcome, SignInOutcome::NoRights);

    EXPECT_EQ(save_user_rights(conn(), QStringLiteral("012"), QStringLiteral(".2003/"), QStringLiteral("张三")).text,
              QStringLiteral("分配权限完成！"));
    EXPECT_EQ(count(QStringLiteral("select * from x_ryquanxian where rybh='012'")), 1);
    const SignInResult signedIn = check_sign_in(conn(), QStringLiteral("wang"), QStringLiteral("abc"));
    EXPECT_EQ(signedIn.outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(signedIn.login.rightsList, QStringLiteral(".2003/"));
}

TEST_F(RightsAdminTest, FourDigitUserNumbersSaveForThatUser)
{
    testsupport::add_staff(conn(), 1012, QStringLiteral("wu"), QStringLiteral("吴十"), QStringLiteral("pw"));
    // The number is what follows the last point, with surrounding blanks dropped: A.B.007 with a
    // trailing blank gives 007. Taking a fixed three characters would turn 1012 into 012, the
    // number of another user.
    EXPECT_EQ(staff_item_number(QStringLiteral("总公司/吴十.1012")), QStringLiteral("1012"));
    EXPECT_EQ(staff_item_number(QStringLiteral("总公司/A.B.007 ")), QStringLiteral("007"));
    qm_all_qxgl w;
    pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".1012"));
    tick(w, {QStringLiteral("采购单.2001")});
    press(w, "权限保存");
    // User 012 exists in the fixture, so a shortened number would have left a row here.
    EXPECT_EQ(count(QStringLiteral("select * from x_ryquanxian where rybh='012'")), 0);
    const SignInResult signedIn = check_sign_in(conn(), QStringLiteral("wu"), QStringLiteral("pw"));
    ASSERT_EQ(signedIn.outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(signedIn.login.rightsList, QStringLiteral(".2001/"));
}

TEST_F(RightsAdminTest, UserSevenNeedsTheAccessCode)
{
    // No value stands for a cancelled input. The entry with a trailing blank is refused, so the
    // code is compared as typed, unlike a group name, which is trimmed.
    const struct {
        std::optional<QString> entry;
        bool saved;
    } cases[] = {
        {std::nullopt, false},
        {QStringLiteral("8260"), false},
        {QStringLiteral("8261 "), false},
        {QStringLiteral("8261"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry.value_or(QStringLiteral("<cancel>")).toStdString());
        // Row and messages are cleared for each case, so the count and the index 0 below speak of
        // this save alone.
        conn().execute(QStringLiteral("delete from x_ryquanxian where rybh='007'"));
        prompt->get().shown.clear();
        qm_all_qxgl w;
        pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".007"));
        tick(w, {QStringLiteral("采购单.2001")});
        prompt->get().expectInput(c.entry);
        press(w, "权限保存");
        ASSERT_FALSE(prompt->get().shown.isEmpty());
        EXPECT_EQ(prompt->get().shown[0].kind, ScriptedPrompt::Shown::Input);
        EXPECT_EQ(prompt->get().shown[0].text, QStringLiteral("输入口令："));
        EXPECT_EQ(prompt->get().shown[0].title, QStringLiteral("口令"));
        // A saved case shows two things, the input and the completion message; a refused one shows
        // the input alone.
        EXPECT_EQ(count(QStringLiteral("select * from x_ryquanxian where rybh='007'")), c.saved ? 1 : 0);
        // A refused code ends the save silently.
        EXPECT_EQ(prompt->get().shown.size(), c.saved ? 2 : 1);
    }
}

TEST_F(RightsAdminTest, OperationsNeedTheirRights)
{
    // 1046 is enough to save a user's rights but not to save or delete groups; 1028Q covers the
    // user save and the group save; .2610 does not cover the user save.
    const struct {
        const char *rights;
        const char *button;
        bool allowed;
    } cases[] = {
        {".2610/", "权限保存", false}, {"1046/", "权限保存", true},  {"1028Q/", "权限保存", true},
        {"1046/", "组保存", false},    {"1046/", "删除组", false},   {"1028Q/", "组保存", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rights) + c.button);
        signIn(QStringLiteral("张三"), QStringLiteral("001"), QStringLiteral("0001"), QStringLiteral("总公司"),
               QString::fromLatin1(c.rights));
        prompt->get().shown.clear();
        qm_all_qxgl w;
        pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".012"));
        // Needed by the group save, which asks for a name.
        prompt->get().expectInput(QStringLiteral("新组"));
        press(w, c.button);
        // The loop judges only whether the denial appeared. An allowed case may still end with
        // some other message.
        const bool denied = prompt->get().sawMessage(QStringLiteral("你没有权限做此操作！"));
        EXPECT_EQ(denied, !c.allowed);
        if (denied) {
            EXPECT_EQ(prompt->get().shown.last().title, QStringLiteral("系统提示！"));
        }
    }
    // The allowed cases above saved rows for 012; they are removed so that the zero count at the
    // end shows that saving without a user writes nothing.
    conn().execute(QStringLiteral("delete from x_ryquanxian where rybh='012'"));
    qm_all_qxgl w;
    signIn(QStringLiteral("张三"), QStringLiteral("001"), QStringLiteral("0001"), QStringLiteral("总公司"),
           QStringLiteral("1046/"));
    press(w, "权限保存"); // no user shown
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("请选择用户！"));
    EXPECT_EQ(count(QStringLiteral("select * from x_ryquanxian where rybh='012'")), 0);
}

TEST_F(RightsAdminTest, GroupsAreSavedShownChangedAndDeleted)
{
    qm_all_qxgl w;
    auto *groups = w.findChild<QListWidget *>(QStringLiteral("List1"));
    tick(w, {QStringLiteral("销售单.2101"), QStringLiteral("销售单保存及打印.1005C")});
    // The blanks around the name are dropped before storing, as the lookup by the bare name below
    // shows.
    prompt->get().expectInput(QStringLiteral(" 销售组 "));
    press(w, "组保存");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("权限组已保存！"));
    EXPECT_EQ(prompt->get().shown.last().title, QStringLiteral("系统提示"));
    EXPECT_EQ(group_right_list(conn(), QStringLiteral("销售组")), QStringLiteral("1005C/.2101/"));
    ASSERT_EQ(groups->count(), 1);

    // The same name again: no second row, and the window says so.
    prompt->get().shown.clear();
    prompt->get().expectInput(QStringLiteral("销售组"));
    press(w, "组保存");
    EXPECT_EQ(prompt->get().lastMessage(), QString::fromUtf8(kGroupExists));
    EXPECT_EQ(count(QStringLiteral("select * from x_group where xgroup='销售组'")), 1);
    // Still one entry after two attempts: the refused duplicate is not logged.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='权限组录入' and 号码='权限组/销售组/张三'")), 1);

    // An empty name writes nothing.
    prompt->get().expectInput(QString());
    press(w, "组保存");
    EXPECT_EQ(count(QStringLiteral("select * from x_group")), 1);

    // 组修改 with no group shown changes nothing and says so.
    press(w, "组修改");
    EXPECT_EQ(prompt->get().lastMessage(), QString::fromUtf8(kGroupNotFound));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='权限组修改'")), 0);

    // Shown, changed, shown for a user and saved for him.
    w.tickAll(false);
    pick(groups, QStringLiteral("销售组"));
    // 1005C also shows the node of 1005 ticked, which it grants anyway.
    EXPECT_EQ(ticked(w), QStringList({QStringLiteral("销售单.2101"), QStringLiteral("销售单作废.1005"),
                                      QStringLiteral("销售单保存及打印.1005C")}));
    tick(w, {QStringLiteral("销售单打印.2102")});
    press(w, "组修改");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("权限组已修改！"));
    // Showing the group had ticked the node of 1005, so saving now writes .1005 as an entry of its
    // own. Tree order 2101, 2102, 1005, 1005C reversed gives this list.
    EXPECT_EQ(group_right_list(conn(), QStringLiteral("销售组")), QStringLiteral("1005C/.1005/.2102/.2101/"));
    // Order matters: picking the user sets whom the save is for, and picking the group afterwards
    // brings in its ticks while that user stays the target.
    pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".012"));
    pick(groups, QStringLiteral("销售组"));
    press(w, "权限保存");
    EXPECT_EQ(storedList(QStringLiteral("012")), QStringLiteral("1005C/.1005/.2102/.2101/"));

    press(w, "删除组");
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("权限组删除！"));
    EXPECT_EQ(count(QStringLiteral("select * from x_group")), 0);
    EXPECT_EQ(groups->count(), 0);
    EXPECT_TRUE(w.findChild<QLineEdit *>(QStringLiteral("Text1"))->text().isEmpty());
}

TEST_F(RightsAdminTest, FailedSaveRollsBackAndRecordsTheError)
{
    qm_all_qxgl w;
    pick(w.findChild<QListWidget *>(QStringLiteral("ry")), QStringLiteral(".012"));
    tick(w, {QStringLiteral("采购单.2001")});
    // The audit table is gone: the save cannot complete and must leave no row.
    conn().execute(QStringLiteral("alter table rz rename to rz_away"));
    press(w, "权限保存");
    EXPECT_TRUE(prompt->get().lastMessage().startsWith(QStringLiteral("你的分配权限没有完成，请重做！\n")));
    conn().execute(QStringLiteral("alter table rz_away rename to rz"));
    EXPECT_EQ(count(QStringLiteral("select * from x_ryquanxian where rybh='012'")), 0);
    // Record set 1 may be absent or closed after the failure, but not left open; hasRs is asked
    // first so that rs is not called for an absent one.
    EXPECT_FALSE(app().hasRs(1) && app().rs(1).isOpen());
}

TEST_F(RightsAdminTest, FailedGroupOperationIsReportedAndRecorded)
{
    qm_all_qxgl w;
    // Only the group table goes; rz stays, so the failure itself can still be logged.
    conn().execute(QStringLiteral("alter table x_group rename to x_group_away"));
    prompt->get().expectInput(QStringLiteral("采购组"));
    press(w, "组保存");
    // The layer's words follow on a line of their own; the driver's go to the log.
    EXPECT_TRUE(prompt->get().lastMessage().startsWith(QStringLiteral("权限组已没有保存，请重做！\n")));
    EXPECT_FALSE(prompt->get().lastMessage().contains(QStringLiteral("x_group")));
    EXPECT_EQ(prompt->get().shown.last().title, QString()); // the application's title
    conn().execute(QStringLiteral("alter table x_group_away rename to x_group"));
    EXPECT_EQ(count(QStringLiteral("select * from x_group")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='权限组录入'")), 0);
    // Errors are marked 1 where the ordinary entry for a rights save has 0, and 号码 ends with the
    // operator's name.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='权限操作错误！' and 标记=1 and 号码 like '%张三'")), 1);
}

TEST_F(RightsAdminTest, TickAllTicksEveryNode)
{
    qm_all_qxgl w;
    // click() changes the box and emits its signals, as a user's click does, so the window's own
    // handler does the ticking.
    w.findChild<QCheckBox *>(QStringLiteral("Check1"))->click();
    int nodes = 0;
    auto *tv = w.findChild<QTreeWidget *>(QStringLiteral("tv"));
    for (QTreeWidgetItemIterator it(tv); *it; ++it, ++nodes)
        EXPECT_EQ((*it)->checkState(0), Qt::Checked);
    // The count takes in the root and the groups, not just the rights.
    EXPECT_EQ(ticked(w).size(), nodes);
    // Every right code of the catalogue is granted by the ticked list.
    const QString list = w.tickedList();
    // group_concat puts all codes into one comma-separated value, so a single scalar call fetches
    // the whole catalogue.
    const QStringList codes =
        conn().scalar(QStringLiteral("select group_concat(编号, ',') from x_quanxian")).toString().split(QLatin1Char(','));
    for (const QString &code : codes)
        EXPECT_TRUE(rights_contains(list, code)) << code.toStdString();
    w.findChild<QCheckBox *>(QStringLiteral("Check1"))->click();
    EXPECT_TRUE(ticked(w).isEmpty());
}

} // namespace
