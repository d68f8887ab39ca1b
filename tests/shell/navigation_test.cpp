/*
 * Tests the ways from the menu catalogue to a form: the function tree b_dh, the picture map
 * b_explorer1 and the main window that holds both. The fixture gives the signed-in user a rights
 * string and can register counting dialogs under the forms' names. A clicked node passes the
 * rights check and asks FormRegistry for its form; the tests then read the made and modal
 * counters, openInstance or the recorded prompts. The registry is one instance shared by the
 * tests, so it is emptied before and after each of them.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "platform/registry.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "kit/formregistry.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/register.h"
#include "shell/functiontree.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace shell;

namespace {

class NavigationTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        FormRegistry::instance().clear();
    }
    void TearDown() override
    {
        // The registered makers capture this fixture, so they are dropped while it still exists
        // and before the base class takes its own state down.
        FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }

    // May be called again while a window is open: the rights are looked up at the click, so the
    // next click is judged by the new string.
    void setRights(const QString &rights)
    {
        signIn(QStringLiteral("张三"), QStringLiteral("007"), QStringLiteral("0001"), QStringLiteral("总公司"), rights);
    }

    // A stand-in form that counts how often it is made; a modal one closes
    // itself as soon as its loop runs.
    void standIn(const char *name)
    {
        // The lambdas keep their own copy of the name, so the caller's pointer need not outlive
        // this call.
        const QString form = QString::fromLatin1(name);
        FormRegistry::instance().add(
            form,
            [this, form](QWidget *parent) -> QWidget * {
                // Counts makings, not clicks: a click that finds the form already open leaves the
                // number as it is.
                ++made[form];
                auto *dialog = new QDialog(parent);
                // At this point the opener has not yet chosen between modal and modeless, so the
                // question waits for the event loop. The dialog is the timer's context, so a
                // dialog deleted earlier takes the pending call with it.
                QTimer::singleShot(0, dialog, [this, form, dialog] {
                    if (dialog->isModal()) {
                        ++modal[form];
                        // Without this the modal loop would never end and the click that opened
                        // the form would not return.
                        dialog->accept();
                    }
                });
                return dialog;
            },
            OpenMode::Modeless);
    }

    // A small catalogue: two groups, entries, sub-entries, a six-character
    // action and a null one.
    void smallMenu()
    {
        // The seeded rows go first, so that the expected lists hold these rows alone.
        conn().execute(QStringLiteral("delete from x_sysmenu"));
        const struct {
            const char *group, *code, *name, *action;
        } rows[] = {
            {"采购", "20000000", "采购", nullptr},
            {"采购", "20000001", "采购单", "2001"},
            {"采购", "20000002", "入库单", "2002"},
            {"采购", "20000003", "入库单打印", "2003"},
            {"采购", "20010001", "采购单附页", "2002"},
            {"采购", "20020003", "打印附页", "2002"},
            {"采购", "20000009", "公共页", "200901"},
            {"采购", "20000010", "说明", nullptr},
            {"资金", "24000000", "资金", nullptr},
            {"资金", "24000002", "收付款", "2402"},
            {"资金", "24000013", "费用月报", "2513"},
            {"考核", "28000000", "考核", nullptr},
        };
        // A missing action is bound as an SQL null and not as empty text; in the tree such an
        // entry ends in its dot, as in "说明.".
        for (const auto &r : rows)
            conn().execute(QStringLiteral("insert into x_sysmenu (组, 编号, 名称, 动作) values (?, ?, ?, ?)"),
                           {QString::fromUtf8(r.group), QString::fromLatin1(r.code), QString::fromUtf8(r.name),
                            r.action ? QVariant(QString::fromLatin1(r.action)) : QVariant()});
    }

    // Puts each group, entry and sub-entry on one list in tree order, with its parents before it,
    // so that one comparison checks text, nesting and order together.
    static QStringList flat(const QList<FunctionGroup> &groups)
    {
        QStringList out;
        for (const FunctionGroup &g : groups) {
            out << g.name;
            for (const FunctionEntry &e : g.entries) {
                out << g.name + QLatin1Char('>') + e.text;
                for (const FunctionEntry &s : e.children)
                    out << g.name + QLatin1Char('>') + e.text + QLatin1Char('>') + s.text;
            }
        }
        return out;
    }

    QHash<QString, int> made;
    // Counts the dialogs that were modal when their timer ran; a form that never was reads as 0.
    QHash<QString, int> modal;
};

// Without any rights the groups, the entry with a null action and the six-character action still
// show; a four-character action needs its code in the string. 打印附页 carries the granted 2002 in two
// cases and yet shows in neither, because 入库单打印, whose code ends in the same 0003, is hidden
// there.
TEST_F(NavigationTest, FunctionTreeFollowsTheRights)
{
    smallMenu();
    const struct {
        const char *rights;
        QStringList nodes;
    } cases[] = {
        {"",
         {"采购", "采购>公共页.200901", "采购>说明.", "资金", "考核"}},
        {".2001/.2002/",
         {"采购", "采购>采购单.2001", "采购>采购单.2001>采购单附页.2002", "采购>入库单.2002", "采购>公共页.200901",
          "采购>说明.", "资金", "考核"}},
        // The sub-entry of a hidden entry is not hung under another one.
        {".2002/", {"采购", "采购>入库单.2002", "采购>公共页.200901", "采购>说明.", "资金", "考核"}},
        {".2003/.2513/",
         {"采购", "采购>入库单打印.2003", "采购>公共页.200901", "采购>说明.", "资金", "资金>费用月报.2513", "考核"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rights);
        EXPECT_EQ(flat(build_function_tree(conn(), QString::fromLatin1(c.rights))), c.nodes);
    }
}

TEST_F(NavigationTest, SeededCatalogueReachesEveryTreeTarget)
{
    // Every action code of the shipped catalogue opens a form of the tree's table.
    const QString all =
        conn().scalar(QStringLiteral("select group_concat(动作, '/') from x_sysmenu")).toString();
    // The joined string reads like "2001/2002", with no leading dots, and null actions are skipped
    // by group_concat. The tree must still let all of these codes through.
    const QList<FunctionGroup> groups = build_function_tree(conn(), all);
    int entries = 0;
    for (const FunctionGroup &g : groups)
        for (const FunctionEntry &e : g.entries) {
            ++entries;
            EXPECT_NE(b_dh::targetOf(function_node_code(e.text)), nullptr) << e.text.toStdString();
        }
    // Only top-level entries were counted, while the query counts all rows with an action, so a
    // row the tree leaves out or hangs as a child makes a difference here.
    EXPECT_EQ(entries, count(QStringLiteral("select * from x_sysmenu where 动作 is not null")));
}

TEST_F(NavigationTest, FunctionTreeOpensTheFormOfTheClickedEntry)
{
    smallMenu();
    for (const char *form : {"qm_fybb", "zj_fkd"})
        standIn(form);
    setRights(QStringLiteral(".2402/.2513/"));
    b_dh w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("导航"));
    QTreeWidget *tv = w.tree();
    QTreeWidgetItem *root = tv->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("系统功能"));
    EXPECT_TRUE(root->isExpanded());
    // The third group, 考核, has no entries and is still shown.
    ASSERT_EQ(root->childCount(), 3);

    // The root and the groups only carry other nodes: a click on them must make no form.
    w.nodeClick(root);
    w.nodeClick(root->child(1)); // a group node
    EXPECT_TRUE(made.isEmpty());

    QTreeWidgetItem *funds = root->child(1);
    ASSERT_EQ(funds->childCount(), 2);
    w.nodeClick(funds->child(1)); // 费用月报.2513: modeless
    EXPECT_EQ(made.value(QStringLiteral("qm_fybb")), 1);
    EXPECT_NE(FormRegistry::instance().openInstance(QStringLiteral("qm_fybb")), nullptr);
    w.nodeClick(funds->child(0)); // 收付款.2402: modal here
    EXPECT_EQ(modal.value(QStringLiteral("zj_fkd")), 1);
    EXPECT_EQ(FormRegistry::instance().openInstance(QStringLiteral("zj_fkd")), nullptr);
}

TEST_F(NavigationTest, MapTestsTheRightOfEveryNode)
{
    for (const MapNode &node : b_explorer1::nodes())
        standIn(node.form);
    // With no rights each visible node must refuse, with exactly one message and no form made.
    setRights(QString());
    b_explorer1 map;
    EXPECT_EQ(map.windowTitle(), QStringLiteral("导航图-标准版"));
    int visible = 0;
    for (const MapNode &node : b_explorer1::nodes()) {
        if (node.hidden)
            continue;
        ++visible;
        prompt->get().shown.clear();
        map.nodeClick(QString::fromLatin1(node.image));
        ASSERT_EQ(prompt->get().shown.size(), 1) << node.image;
        EXPECT_EQ(prompt->get().shown[0].text, QStringLiteral("你没有权限做此操作！"));
        EXPECT_EQ(prompt->get().shown[0].title, QStringLiteral("系统提示！"));
    }
    EXPECT_EQ(visible, 32);
    EXPECT_TRUE(made.isEmpty());

    // The cases with Image3 and Image37 cross their rights: 2008 opens the first and not the
    // second, 2509 the other way round. A node that tested its neighbour's code would fail here.
    const struct {
        const char *rights;
        const char *image;
        const char *form; // nullptr: refused
    } cases[] = {
        {".2008/", "Image3", "qm_month_jh"},
        {".2008/", "Image37", nullptr},
        {".2509/", "Image37", "qm_month_jh_bb"},
        {".2509/", "Image3", nullptr},
        {".2101/", "Image7", "c_xs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rights) + c.image);
        // The map stays the same object through all the cases; only the rights change under it.
        setRights(QString::fromLatin1(c.rights));
        made.clear();
        prompt->get().shown.clear();
        map.nodeClick(QString::fromLatin1(c.image));
        if (c.form)
            EXPECT_EQ(made.value(QString::fromLatin1(c.form)), 1);
        else
            EXPECT_TRUE(made.isEmpty());
        EXPECT_EQ(prompt->get().shown.isEmpty(), c.form != nullptr);
    }
    // 销售开单 opens modal.
    EXPECT_EQ(modal.value(QStringLiteral("c_xs")), 1);
}

TEST_F(NavigationTest, SharedNodesOpenOneInstanceAndHiddenNodesNeverShow)
{
    for (const MapNode &node : b_explorer1::nodes())
        standIn(node.form);
    setRights(QStringLiteral(".2304/.2402/"));
    b_explorer1 map;
    map.show();
    // Three pictures lead to one form. The first click makes it and the next two find it open, so
    // the count stays at 1.
    for (const char *image : {"Image6", "Image8", "Image12"})
        map.nodeClick(QString::fromLatin1(image));
    EXPECT_EQ(made.value(QStringLiteral("kc_zgs")), 1);
    for (const char *image : {"Image40", "Image41", "Image19"})
        map.nodeClick(QString::fromLatin1(image));
    EXPECT_EQ(made.value(QStringLiteral("zj_fkd")), 1);
    // The map opens this form modeless, although the function tree opens the same one modal.
    EXPECT_EQ(modal.value(QStringLiteral("zj_fkd")), 0);

    for (const MapNode &node : b_explorer1::nodes()) {
        auto *picture = map.findChild<QLabel *>(QString::fromLatin1(node.image));
        ASSERT_NE(picture, nullptr) << node.image;
        // isHidden asks for the label's own state. isVisible would also be false for labels on a
        // tab page that is not in front.
        EXPECT_EQ(picture->isHidden(), node.hidden) << node.image;
        auto *caption = map.findChild<QLabel *>(QStringLiteral("Label1(%1)").arg(node.label));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromUtf8(node.caption));
    }
    EXPECT_TRUE(map.findChild<QWidget *>(QStringLiteral("Picture5"))->isHidden());
    const QTabWidget *tabs = map.tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("资金管理"));

    // Moving over the purchasing region gives the pointer back; the others leave it.
    for (const char *region : {"Picture2", "Picture1"}) {
        SCOPED_TRACE(region);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // The event is handed straight to the region, so neither the real pointer nor the tab in
        // front matters.
        QApplication::sendEvent(map.findChild<QWidget *>(QString::fromLatin1(region)), &move);
        EXPECT_EQ(QApplication::overrideCursor() == nullptr, region == std::string("Picture1"));
        // Picture2 leaves the wait cursor set; it is taken off here so that the next pass and
        // later tests start without one.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

TEST_F(NavigationTest, MainWindowShowsTheMapWithoutACloseBoxAndToggles)
{
    register_shell_forms();
    create_settings_key();
    platform::reg_save_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("xver"),
                               QStringLiteral("B"), platform::REG_SZ);
    setRights(QStringLiteral(".2004/"));
    frmmain w;
    // An empty quit action keeps the closing at the end of this test from ending the test program.
    w.setQuitAction([](int) {});
    w.load();
    w.show();
    auto *map = qobject_cast<b_explorer1 *>(FormRegistry::instance().openInstance(QStringLiteral("b_explorer1")));
    ASSERT_NE(map, nullptr);
    auto *frame = qobject_cast<QMdiSubWindow *>(map->parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mdiArea(), w.mdiArea());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->isVisible());
    // At first start the main window is smaller than the map: the map still
    // begins at the area's top-left corner, wholly reachable.
    EXPECT_LT(w.mdiArea()->viewport()->width(), frame->width());
    EXPECT_EQ(frame->pos(), QPoint(0, 0));

    // It cannot be closed; 导航图 hides it and shows it with its tab.
    frame->close();
    EXPECT_TRUE(frame->isVisible());
    // A tab other than the first is chosen, so that the check after hiding and showing can tell a
    // kept map from a newly made one.
    map->tabs()->setCurrentIndex(2);
    QAction *item = w.menuAction(QStringLiteral("ydht"));
    ASSERT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(frame->isVisible());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(FormRegistry::instance().openInstance(QStringLiteral("b_explorer1")), map);
    EXPECT_EQ(map->tabs()->currentIndex(), 2);

    // The hidden box 导航 opens the function tree maximised and closes it.
    auto *box = w.findChild<QCheckBox *>(QStringLiteral("Check1"));
    box->click();
    QWidget *tree = FormRegistry::instance().openInstance(QStringLiteral("b_dh"));
    ASSERT_NE(tree, nullptr);
    auto *treeFrame = qobject_cast<QMdiSubWindow *>(tree->parentWidget());
    ASSERT_NE(treeFrame, nullptr);
    EXPECT_TRUE(treeFrame->isMaximized());
    EXPECT_EQ(treeFrame->size(), w.mdiArea()->viewport()->size());
    box->click();
    // The closed tree is deleted through a posted event, and no event loop runs here to deliver
    // it. Without this line the tree could still be found as an open instance.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FormRegistry::instance().openInstance(QStringLiteral("b_dh")), nullptr);
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 1); // no empty frame is left
    w.close();
}

} // namespace
