#include "account_set_fixture.h"
#include "ledger_tellings.h"
#include "staff_rows.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/appstate.h"
#include "shell/codewidths.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"
#include "ledger/ledger.h"
#include "ledger/record.h"
#include "platform/endrequest.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/register.h"
#include "shell/startup.h"
#include "shell/writes.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>

using namespace shell;

namespace {

class MainWindowTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        FormRegistry::instance().clear();
        register_shell_forms();
        create_settings_key();
        // B is the value the tests start from; activation reads it back into app().osFamily, and
        // an empty one brings up a warning.
        setXver(QStringLiteral("B"));
    }
    void TearDown() override
    {
        FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }

    static void setXver(const QString &value)
    {
        platform::reg_save_setting(platform::HKEY_CURRENT_USER, settings_subkey(), QStringLiteral("xver"), value,
                                   platform::REG_SZ);
    }

    // A stand-in for a form no test has built: counts how often it is made;
    // a modal one closes itself as soon as its dialog loop runs.
    void registerForm(const char *name, OpenMode mode)
    {
        const QString formName = QString::fromLatin1(name);
        FormRegistry::instance().add(
            formName,
            [this, formName, mode](QWidget *parent) -> QWidget * {
                // Counts on building, not on opening: a modeless form that is merely opened again
                // leaves the number unchanged.
                ++opened[formName];
                auto *dialog = new QDialog(parent);
                dialog->setObjectName(formName);
                // A modal form blocks its opener until the dialog ends, so without this timer the
                // trigger() call in a test would not return.
                if (mode == OpenMode::Modal)
                    QTimer::singleShot(0, dialog, &QDialog::accept);
                return dialog;
            },
            mode);
    }

    // A missing action counts as disabled but also fails the test here, so a misspelt name cannot
    // pass as an expected disabled item.
    bool enabled(frmmain &w, const char *name)
    {
        QAction *a = w.menuAction(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isEnabled();
    }

    QHash<QString, int> opened;
};

// A prompt that runs a callback inside each message box, as a window
// activated by the box's closing would.
class ReentrantPrompt : public ScriptedPrompt {
public:
    std::function<void()> during;
    platform::Answer message(const QString &text, const QString &title, platform::Icon icon,
                             platform::Buttons buttons) override
    {
        // The base class handles the box first, so the callback runs when the message is already
        // in shown, and the answer is returned only afterwards.
        const platform::Answer a = ScriptedPrompt::message(text, title, icon, buttons);
        if (during)
            during();
        return a;
    }
};

TEST(CodeWidths, ParsedFromTheSetting)
{
    // Four single digits separated by dots are accepted, with blanks allowed around the whole. A
    // two-digit part, a missing part, a comma or a letter yields no value at all rather than a
    // partial one.
    const struct {
        const char *content;
        bool ok;
        std::array<qint16, 4> widths;
    } cases[] = {
        {"2.2.3.4", true, {2, 2, 3, 4}},
        {" 3.3.3.3 ", true, {3, 3, 3, 3}},
        {"12.2.3.4", false, {}},
        {"2.2.3", false, {}},
        {"2,2,3,4", false, {}},
        {"a.2.3.4", false, {}},
        {"", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        const auto w = parse_code_widths(QString::fromLatin1(c.content));
        ASSERT_EQ(w.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*w, c.widths);
        }
    }
}

TEST_F(MainWindowTest, CodeWidthsStopAtTheFirstBadSetting)
{
    // The expected length is the sum of the four widths plus three: 2+2+3+4+3 = 14 and 3+3+3+3+3 =
    // 15. The user row is taken before the product row, so a bad product row leaves the user
    // length set, while a missing user row leaves both at 0 even though the product row is good.
    const struct {
        const char *label;
        QList<QPair<const char *, const char *>> rows;
        bool ok;
        qint16 userLength, productLength;
    } cases[] = {
        {"seed", {{"用户", "2.2.3.4"}, {"产品", "2.2.3.4"}}, true, 14, 14},
        {"blanks", {{"用户", " 3.3.3.3 "}, {"产品", "2.2.3.4"}}, true, 15, 14},
        {"two products", {{"用户", "3.3.3.3"}, {"产品", "2.2.3.4"}, {"产品", "2.2.3.4"}}, false, 15, 0},
        {"no user row", {{"产品", "2.2.3.4"}}, false, 0, 0},
        {"malformed", {{"用户", "2.2.3.4"}, {"产品", "2.22.3.4"}}, false, 14, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        conn().execute(QStringLiteral("delete from x_sys"));
        for (const auto &row : c.rows)
            conn().execute(QStringLiteral("insert into x_sys (项目, 内容) values (?, ?)"),
                           {QString::fromUtf8(row.first), QString::fromUtf8(row.second)});
        // app() keeps its values from one case to the next. Without this reset a 14 left by an
        // earlier case would hide that loading stopped before setting it.
        AppState &s = app();
        s.userClassWidths = {};
        s.userClassWidths2 = {};
        s.productWidths = {};
        s.userClassCodeLength = s.userClassCodeLength2 = s.productCodeLength = 0;
        EXPECT_EQ(load_code_widths(conn(), s), c.ok);
        EXPECT_EQ(s.userClassCodeLength, c.userLength);
        // Both sets of user class widths come from the one 用户 row, so their lengths have to agree.
        EXPECT_EQ(s.userClassCodeLength2, c.userLength);
        EXPECT_EQ(s.productCodeLength, c.productLength);
    }
}

// A missing row is not fatal: load() shows a single box and carries on far enough to fill the
// status panel.
TEST_F(MainWindowTest, LoadWarnsOnceAndStillOpensWhenASettingIsMissing)
{
    conn().execute(QStringLiteral("delete from x_sys where 项目='用户'"));
    frmmain w;
    w.load();
    ASSERT_EQ(prompt->get().shown.size(), 1);
    EXPECT_EQ(prompt->get().shown[0].text, QStringLiteral("你可能无法使用本系统！"));
    EXPECT_EQ(prompt->get().shown[0].title, QStringLiteral("t"));
    EXPECT_EQ(prompt->get().shown[0].icon, platform::Icon::Information);
    // load() writes the user without the leading @ that activate() puts in front of the same text.
    EXPECT_EQ(w.statusPanel(1)->text(), QStringLiteral("当前用户是:  总公司的  张三"));
}

// Unlike a missing row, which only warns, a missing table lets the db::Error out of load() to the
// caller.
TEST_F(MainWindowTest, MissingCodeTableFailsTheLoad)
{
    // At start-up this error runs the data-source repair.
    conn().execute(QStringLiteral("drop table x_sys"));
    frmmain w;
    EXPECT_THROW(w.load(), db::Error);
}

TEST_F(MainWindowTest, PlacementDefaultsAndRoundTrip)
{
    {
        frmmain w;
        // An empty quit action lets the window close without ending the test program.
        w.setQuitAction([](int) {});
        w.load();
        // Placement is stored in units of one fifteenth of a pixel and divided as integers: 1000 /
        // 15 gives 66 and 6500 / 15 gives 433.
        EXPECT_EQ(w.pos(), QPoint(1000 / 15, 1000 / 15));
        EXPECT_EQ(w.size(), QSize(6500 / 15, 6500 / 15));
        w.show();
        w.move(20, 20);
        w.resize(9000 / 15, 6000 / 15);
        w.close();
    }
    // The width set above was 9000 / 15 = 600 pixels, and saving multiplies it by 15 again. The
    // second window then reads 9000 and 6000 back as 600 by 400.
    EXPECT_EQ(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("MainWidth")), QStringLiteral("9000"));
    EXPECT_EQ(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("MainHeight")), QStringLiteral("6000"));
    conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    frmmain again;
    again.load();
    EXPECT_EQ(again.size(), QSize(600, 400));
}

TEST_F(MainWindowTest, MenuRightsFollowTheRightList)
{
    for (const char *form : {"c_cgd", "c_rkd", "c_rkd_dy", "qm_ykd", "b_zt", "c_rkd_cx", "zj_tzd_nb",
                             "qm_year_xstjfx", "qm_fybb"})
        registerForm(form, OpenMode::Modeless);

    // An item is enabled when its right, written as a dot, the number and a slash, is in the list
    // and its form is registered. Items without a right, such as yxtsd, stay enabled whatever the
    // list holds.
    const struct {
        const char *rights;
        QStringList enabledItems;
        QStringList disabledItems;
    } cases[] = {
        {".2001/.2002/",
         {"xcgd", "xrkd", "ycjzt", "yxtsd", "yyk", "ykgzymxb", "ykcwztznb", "mnuWindowCascade", "mnuHelpAbout",
          "yjsq", "yemail"},
         {"yrkddy", "yndxstjbb", "yfyyb"}},
        {".2512/", {"yndxstjbb"}, {"yfyyb", "xcgd"}},
        {".2513/", {"yfyyb"}, {"yndxstjbb"}},
        // A right held for a form nobody has built yet: still disabled.
        {".2101/.2004/", {"ydht"}, {"xxsd", "yxsdxg"}},
    };
    // One window serves all the cases, so activate() has to disable what an earlier case enabled:
    // xcgd is on in the first case and off in the second.
    frmmain w;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rights);
        app().login.rightsList = QString::fromLatin1(c.rights);
        w.activate();
        for (const QString &name : c.enabledItems)
            EXPECT_TRUE(enabled(w, name.toLatin1().constData())) << name.toStdString();
        for (const QString &name : c.disabledItems)
            EXPECT_FALSE(enabled(w, name.toLatin1().constData())) << name.toStdString();
    }
}

TEST_F(MainWindowTest, UserWithoutRightsHasEveryGuardedItemDisabled)
{
    // With every form registered, a disabled item can only be due to the missing right and not to
    // a missing form.
    for (const MenuItem &item : menu_items())
        if (item.form && item.command == Command::OpenForm)
            registerForm(item.form, item.mode);
    frmmain w;
    app().login.rightsList.clear();
    w.activate();
    int guarded = 0;
    for (const MenuItem &item : menu_items()) {
        // A hidden action reads as disabled in any case.
        if (!item.name || !item.shown || item.command == Command::Submenu || item.command == Command::Separator)
            continue;
        const bool expectEnabled = !item.right;
        EXPECT_EQ(enabled(w, item.name), expectEnabled) << item.name;
        guarded += item.right ? 1 : 0;
    }
    // Without at least one guarded item the loop would pass and prove nothing about rights.
    EXPECT_GT(guarded, 0);
}

TEST_F(MainWindowTest, ToolbarTestsTheRightAtClick)
{
    registerForm("c_cgd", OpenMode::Modal);
    frmmain w;
    // The menu states are fixed by this activation. None follows, so the rights changed below
    // reach only the toolbar, which reads them at each click.
    w.activate();
    app().login.rightsList = QStringLiteral(".2002/");
    w.toolAction(QStringLiteral("New"))->trigger();
    ASSERT_EQ(prompt->get().shown.size(), 1);
    EXPECT_EQ(prompt->get().shown[0].text, QStringLiteral("你没有权限！"));
    EXPECT_EQ(prompt->get().shown[0].title, QStringLiteral("system"));
    EXPECT_EQ(prompt->get().shown[0].icon, platform::Icon::Information);
    EXPECT_EQ(opened.value(QStringLiteral("c_cgd")), 0);

    // The right granted since the last activation: the toolbar opens it
    // while the menu item still shows the old state.
    app().login.rightsList = QStringLiteral(".2001/");
    EXPECT_FALSE(w.menuAction(QStringLiteral("xcgd"))->isEnabled());
    w.toolAction(QStringLiteral("New"))->trigger();
    // trigger() returns only after the modal form has closed itself, so the count is final here.
    EXPECT_EQ(opened.value(QStringLiteral("c_cgd")), 1);
    EXPECT_EQ(FormRegistry::instance().openInstance(QStringLiteral("c_cgd")), nullptr); // modal: closed again

    // A button whose form is not registered is disabled.
    EXPECT_FALSE(w.toolAction(QStringLiteral("xsd"))->isEnabled());
    EXPECT_TRUE(w.toolAction(QStringLiteral("ie"))->isEnabled());
    EXPECT_TRUE(w.toolAction(QStringLiteral("exit"))->isEnabled());
}

TEST_F(MainWindowTest, ModelessFormsAreSingleInstances)
{
    registerForm("c_rkd", OpenMode::Modeless);
    registerForm("b_cp_xg", OpenMode::MdiChild);
    frmmain w;
    app().login.rightsList = QStringLiteral(".2002/.2604/");
    w.activate();
    w.menuAction(QStringLiteral("xrkd"))->trigger();
    QWidget *first = FormRegistry::instance().openInstance(QStringLiteral("c_rkd"));
    // Stops the test on null; otherwise two null pointers would compare equal below and look like
    // one shared instance.
    ASSERT_NE(first, nullptr);
    w.menuAction(QStringLiteral("xrkd"))->trigger();
    EXPECT_EQ(FormRegistry::instance().openInstance(QStringLiteral("c_rkd")), first);
    // The second trigger found the open form and did not run its factory again.
    EXPECT_EQ(opened.value(QStringLiteral("c_rkd")), 1);

    w.menuAction(QStringLiteral("xcpcx"))->trigger();
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 1);
    // A name nobody registered gives a null pointer, not an error.
    EXPECT_EQ(FormRegistry::instance().open(QStringLiteral("not_built")), nullptr);
}

TEST_F(MainWindowTest, ActivationShowsTheAccountSetAndTheNewUser)
{
    frmmain w;
    setXver(QStringLiteral(" B "));
    // Cleared so that the B found after activation must come from the setting, which was stored
    // with blanks and is trimmed on reading.
    app().osFamily.clear();
    app().login.orgName = QStringLiteral("销售一部");
    app().login.userName = QStringLiteral("李四");
    w.activate();
    EXPECT_EQ(app().osFamily, QStringLiteral("B"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("VQ Delmora企业经营管理软件〖商贸版〗 → 当前帐套是：>>")
                                   + platform::data_source_location(QStringLiteral("vq"), QStringLiteral("B")));
    // The location ends in the data file's path when no server database is in use, and in a slash
    // and the database name otherwise.
    EXPECT_TRUE(w.windowTitle().endsWith(serverDatabase.isEmpty() ? QStringLiteral("/work/vq_datax.dat")
                                                                  : QLatin1Char('/') + serverDatabase));
    EXPECT_EQ(w.statusPanel(1)->text(), QStringLiteral("@ 当前用户是:  销售一部的  李四"));
    EXPECT_TRUE(prompt->get().shown.isEmpty());
}

TEST_F(MainWindowTest, MissingFlagWarnsOncePerActivationBurst)
{
    // The prompt is handed over to the platform, and p stays usable only while it is installed.
    // The former prompt is kept to be put back at the end.
    auto owned = std::make_unique<ReentrantPrompt>();
    ReentrantPrompt *p = owned.get();
    auto previous = platform::setPrompt(std::move(owned));

    platform::reg_create_key(platform::HKEY_CURRENT_USER, settings_subkey());
    setXver(QString());
    app().osFamily = QStringLiteral("B");
    frmmain w;
    // Switched off by hand, so that finding it enabled later proves the menu pass ran in spite of
    // the warning.
    w.menuAction(QStringLiteral("yxtsd"))->setEnabled(false);
    // The box's closing activates the window again, while and after it shows.
    p->during = [&w] { w.activate(); };
    // This call shows the box, whose callback activates the window a second time; the next line is
    // a third activation. All of them together may show one box.
    w.activate();
    w.activate();
    EXPECT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].text, QStringLiteral("请和管理员联系"));
    EXPECT_EQ(p->shown[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(app().osFamily, QStringLiteral("B")); // kept
    // The menu pass ran all the same.
    EXPECT_TRUE(w.menuAction(QStringLiteral("yxtsd"))->isEnabled());

    // Once the window lost the focus to something else, the next activation warns again.
    QEvent deactivated(QEvent::ActivationChange);
    // sendEvent delivers the event before it returns, so the window has handled it by the time of
    // the next activation.
    QApplication::sendEvent(&w, &deactivated);
    w.activate();
    EXPECT_EQ(p->shown.size(), 2);
    // Put back while w still exists, because the callback refers to the window.
    platform::setPrompt(std::move(previous));
}

TEST_F(MainWindowTest, ExitWritesTheRecordAndThePlacement)
{
    int quits = 0;
    frmmain w;
    // Counting instead of quitting shows that the exit button asks to quit exactly once.
    w.setQuitAction([&quits](int) { ++quits; });
    w.load();
    w.show();
    w.toolAction(QStringLiteral("exit"))->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(conn().isOpen());
    // Exit closed the connection, and the record it wrote to rz can only be read through a new
    // one.
    conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='退出系统' and 号码='//' and 标记=0 and 工号='007'")),
              1);
    EXPECT_FALSE(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("MainLeft")).isEmpty());
}

// Drives the lock screen's modal dialog from inside its loop.
void at_lock_screen(std::function<void(frmLogin &)> act)
{
    // The callback is captured by copy, since this function has returned long before the timer
    // fires.
    QTimer::singleShot(0, [act] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *login = qobject_cast<frmLogin *>(w); login && login->isVisible()) {
                act(*login);
                return;
            }
    });
}

// Finds the fields and the button by object name. findChild gives null for a name the form does
// not have, so the three names must stay in step with the form.
void type_and_confirm(frmLogin &login, const QString &name, const QString &password)
{
    login.findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(name);
    login.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
    login.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
}

TEST_F(MainWindowTest, LockScreenWithAnotherUserReappliesTheMenuRights)
{
    registerForm("c_cgd", OpenMode::Modal);
    registerForm("c_rkd", OpenMode::Modeless);
    // Staff ID 12 becomes the user number 012, and the rights have to be stored under that
    // three-digit form to be found at login.
    testsupport::add_staff(conn(), 12, QStringLiteral("wang"), QStringLiteral("王五"), QStringLiteral("abc"));
    testsupport::add_rights(conn(), QStringLiteral("012"), QStringLiteral(".2002/"));
    app().login.rightsList = QStringLiteral(".2001/");
    frmmain w;
    w.setQuitAction([](int) {});
    w.activate();
    EXPECT_TRUE(w.menuAction(QStringLiteral("xcgd"))->isEnabled());

    at_lock_screen([](frmLogin &login) { type_and_confirm(login, QStringLiteral("wang"), QStringLiteral("abc")); });
    w.menuAction(QStringLiteral("yxtsd"))->trigger();

    EXPECT_EQ(app().login.userNumber, QStringLiteral("012"));
    // The rights changed from .2001/ to .2002/ through the login alone. The test makes no
    // activate() call after it, so the lock command itself has to bring the menu up to date.
    EXPECT_FALSE(w.menuAction(QStringLiteral("xcgd"))->isEnabled());
    EXPECT_TRUE(w.menuAction(QStringLiteral("xrkd"))->isEnabled());
    EXPECT_EQ(w.statusPanel(1)->text(), QStringLiteral("@ 当前用户是:  总公司的  王五"));
}

TEST_F(MainWindowTest, QuitAtTheLockScreenSkipsTheUnload)
{
    int exits = 0;
    frmmain w;
    w.setQuitAction([](int) {});
    // Leaving from the lock screen goes through its own exit action, separate from the quit action
    // above, and only this one is counted.
    w.setLockExitAction([&exits](int) { ++exits; });
    w.load();
    w.show();

    at_lock_screen([](frmLogin &login) { login.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click(); });
    w.menuAction(QStringLiteral("yxtsd"))->trigger();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(conn().isOpen());

    w.close(); // the process would be gone; nothing more is written
    conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    // An ordinary exit writes this row and the placement. Neither may appear here, even after the
    // close() above.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='退出系统'")), 0);
    EXPECT_TRUE(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("MainLeft")).isEmpty());
}

// Every way out of the program closes its ledger of saves: the record of a
// run that saved is left ended, so the next start reads no abnormal end and
// tells of nothing (a save stored after the last document's answer is read
// would be told as one the program may not have told).
TEST_F(MainWindowTest, EveryWayOutLeavesTheRecordEnded)
{
    const struct {
        const char *way;
        std::function<void(frmmain &)> out;
    } ways[] = {
        {"退出", [](frmmain &w) { w.toolAction(QStringLiteral("exit"))->trigger(); }},
        {"the window closed", [](frmmain &w) { w.close(); }},
        {"the lock screen's 退出",
         [](frmmain &w) {
             at_lock_screen([](frmLogin &login) { login.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click(); });
             w.menuAction(QStringLiteral("yxtsd"))->trigger();
         }},
        {"asked to end from outside",
         [](frmmain &w) {
             // The end request is process-wide state. It is withdrawn after closeSet() so that
             // later tests do not run as if the program were being ended.
             platform::note_end_request();
             w.closeSet();
             platform::forget_end_request();
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // The way tried before this one closed the connection.
        if (!conn().isOpen())
            conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        conn().useSaveMarks();
        ledger::open_set(conn());
        // Declared outside the block because the file is read after the window has been destroyed.
        QString record;
        {
            frmmain w;
            w.setQuitAction([](int) {});
            w.setLockExitAction([](int) {});
            w.load();
            w.show();
            // Runs one real save through run_write, with the given text as the failure message,
            // and adds a row to pc_fk.
            const auto write = [this](const char *failure) {
                return run_write(conn(), {QString::fromUtf8(failure)}, [this] {
                    conn().execute(QStringLiteral("insert into pc_fk (分库名称, ccf) values ('东仓', 1)"));
                    return db::Outcome::done();
                });
            };
            ASSERT_TRUE(write("进货单没有能够保存，请重做！%1").ok());
            // Marks the answers given so far as shown. The second save comes after this mark, so
            // its answer is still open when the program is left, which is the case the ended
            // record has to cover.
            ledger::answers_shown(ledger::answers_given());
            ASSERT_TRUE(write("仓库维护失败！%1").ok());
            // The record's path is fetched while the ledger is open, before the way out closes it.
            record = ledger::own_record(conn());
            ASSERT_FALSE(record.isEmpty());
            way.out(w);
        }
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The body starts after a head of kHeadBytes, which is skipped, and is decoded with the
        // series of the save marks.
        const std::optional<ledger::record::Body> body =
            ledger::record::decode(file.readAll().mid(ledger::record::kHeadBytes), ledger::mark_series());
        ASSERT_TRUE(body.has_value());
        EXPECT_TRUE(body->ended);
        if (!conn().isOpen())
            conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        // Stands for the next start of the program: opening the set again must find nothing to
        // tell.
        ledger::open_set(conn());
        const QStringList said = testsupport::ledger_tellings(conn());
        EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
        // Closed so that the next way starts with a fresh ledger.
        ledger::close();
    }
}

TEST_F(MainWindowTest, CalculatorFollowsTheFlagAndTriesTheConfiguredCalculatorsInTurn)
{
    const QString path = platform::config_dir() + QStringLiteral("/trevanta.conf");
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The original text is kept so that each case writes it afresh with one [commands] section,
    // instead of piling up sections.
    const QByteArray base = original.readAll();
    original.close();
    const auto configure = [&](const char *calculators) {
        QFile conf(path);
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(base + "\n[commands]\ncalculator=\"" + calculators + "\"\n");
    };
    frmmain w;
    // With an empty flag or C nothing is reported although the program does not exist. With A or B
    // the entries, separated by blanks, are tried in turn, and the message appears only if none
    // starts, which includes an empty list.
    const struct {
        const char *family;
        const char *calculators;
        bool message;
    } cases[] = {{"", "/nonexistent/calc", false},
                 {"C", "/nonexistent/calc", false},
                 {"B", "/nonexistent/calc", true},
                 {"A", "/nonexistent/calc /nonexistent/calc2", true},
                 {"A", "", true},
                 {"A", "/nonexistent/calc true", false}}; // the second one starts
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.calculators);
        configure(c.calculators);
        prompt->get().shown.clear();
        // Set directly and without an activation in between, which would read the flag from the
        // settings again.
        app().osFamily = QString::fromLatin1(c.family);
        w.menuAction(QStringLiteral("yjsq"))->trigger();
        ASSERT_EQ(prompt->get().shown.size(), c.message ? 1 : 0);
        if (c.message) {
            const QString text = prompt->get().shown[0].text;
            EXPECT_EQ(prompt->get().shown[0].icon, platform::Icon::Information);
            EXPECT_TRUE(text.startsWith(QStringLiteral("没有安装计算器"))) << text.toStdString();
            // Each program that was tried must be named in the message. For the empty list the
            // loop has nothing to check.
            for (const QString &tried : QString::fromLatin1(c.calculators).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                EXPECT_TRUE(text.contains(tried)) << text.toStdString();
        }
    }
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsShortcutsAndVisibility)
{
    frmmain w;
    // An empty shortcut stands for none, since an empty text gives an empty key sequence. Hidden
    // items must still exist under their names with their captions.
    const struct {
        const char *name;
        const char *caption;
        const char *shortcut;
        bool visible;
    } cases[] = {
        {"xcgd", "采购单", "F2", true},        {"xrkd", "入库单", "F3", true},
        {"xxsd", "销售单", "F4", true},        {"yxtsd", "系统锁定", "F12", true},
        {"ysjjh", "数据交换", "", false},      {"yprinterset", "打印机设置", "", false},
        {"xjs", "&F发票结算", "", false},      {"mnuHelpAbout", "&A关于", "", true},
        {"mnuWindowTileVertical", "Tile &Vertical", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QAction *a = w.findChild<QAction *>(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut)));
        EXPECT_EQ(a->isVisible(), c.visible);
    }
    // These keys are how toolAction() finds the buttons, so renaming one breaks the other tests
    // that look it up.
    const QStringList keys = {QStringLiteral("New"),    QStringLiteral("rkd"),    QStringLiteral("rygl"),
                              QStringLiteral("ie"),     QStringLiteral("xsd"),    QStringLiteral("menukc"),
                              QStringLiteral("menuxs"), QStringLiteral("menujxc"), QStringLiteral("menutz"),
                              QStringLiteral("exit")};
    for (const QString &key : keys)
        EXPECT_NE(w.toolAction(key), nullptr) << key.toStdString();
}

} // namespace
