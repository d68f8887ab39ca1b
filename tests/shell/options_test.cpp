/*
 * Tests how account sets are named, created from the template, switched to and chosen, first
 * through the functions and then through the dialogs b_zt, qm_option and qm_zt. Creation copies a
 * file and leaves the current set open; a switch moves both the connection and the data source
 * record vq to another file. The functions throw db::Error on failure, while the dialogs turn it
 * into a message. After a failure the tests look for the same state: previous() is open and
 * recorded, and no half-made file remains.
 */
#include "account_set_fixture.h"
#include "account_sets_fixture.h"
#include "staff_rows.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/datasource.h"
#include "platform/gui/flexgrid.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/sets/accountset.h"
#include "admin/forms/b_zt.h"
#include "admin/forms/qm_option.h"
#include "admin/forms/qm_zt.h"
#include "shell/appstate.h"
#include "shell/forms/frmLogin.h"
#include "shell/options.h"
#include "shell/signin.h"
#include "shell/startup.h"
#include "test_clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace shell;

namespace {

using shelltest::AccountSetsTest;

// Year, month and day are joined as plain numbers, so 5 March 2002 gives 2002, 3 and 5, or
// N200235.dat. As nothing is padded, two dates can share a name; it is then up to the creation to
// refuse the file that exists.
TEST(AccountSetNames, ProposedNameHasNoLeadingZeros)
{
    testsupport::TempHome home;
    const struct {
        QDate date;
        const char *name;
    } cases[] = {
        {QDate(2002, 3, 5), "N200235.dat"},
        {QDate(2002, 1, 12), "N2002112.dat"},
        {QDate(2002, 11, 2), "N2002112.dat"}, // the same name as 12 January
        {QDate(2010, 10, 10), "N20101010.dat"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(proposed_account_set_path(c.date),
                  platform::program_folder() + QStringLiteral("/work/") + QString::fromLatin1(c.name));
}

TEST_F(AccountSetsTest, CreationCopiesTheTemplateAndKeepsTheCurrentSet)
{
    // The current set's administrator has no password: a plain copy, which
    // does not take the template's permissions.
    ASSERT_TRUE(QFile::setPermissions(template_account_set_path(), QFile::ReadOwner | QFile::WriteOwner
                                                                       | QFile::ReadGroup | QFile::ReadOther));
    const QString target = proposed_account_set_path(QDate(2002, 3, 5));
    create_account_set_from_template(target, QStringLiteral("张三"));
    EXPECT_EQ(bytes(target), bytes(template_account_set_path()));
    // Qt reports the current user's rights beside the owner's, so these four flags mean reading
    // and writing for the owner alone. Group and others get nothing, although the template let
    // them read.
    EXPECT_EQ(QFile::permissions(target), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ASSERT_TRUE(conn().isOpen());
    EXPECT_EQ(conn().filePath(), previous());
    EXPECT_EQ(current_account_set_file(QStringLiteral("B")), previous());
    // The record goes into the set that was open, as user, slash and path. The new file gets no
    // row of its own, which is why it can equal the template byte for byte.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='新建帐套' and 号码=? and 标记=0"),
                    {QString(QStringLiteral("张三/") + target)}),
              1);
}

// With a password set, the new file is no longer a plain copy: the current administrator's
// password is written into it.
TEST_F(AccountSetsTest, NewSetTakesTheAdministratorPasswordOfTheCurrentSet)
{
    ASSERT_TRUE(set_admin_password(conn(), QStringLiteral("s3cret!")));
    // Kept to show that the password goes into the copy and never into the template, from which
    // later sets are made.
    const QByteArray templateBefore = bytes(template_account_set_path());
    const QString target = platform::program_folder() + QStringLiteral("/work/third.dat");
    create_account_set_from_template(target, QStringLiteral("sys"));
    EXPECT_EQ(bytes(template_account_set_path()), templateBefore);

    // The new set must be the open one, since the sign-in check reads the users of the connection
    // it is given.
    switch_account_set(target);
    const SignInResult admin = check_sign_in(conn(), QStringLiteral("sys"), QStringLiteral("s3cret!"));
    ASSERT_EQ(admin.outcome, SignInOutcome::SignedIn);
    EXPECT_TRUE(admin.login.rightsList.contains(QStringLiteral(".2610/")));
    // Only the administrator is there; the other users of the current set are not carried over.
    EXPECT_EQ(count(QStringLiteral("select * from t_rybm")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0); // the record stayed in the previous set
}

TEST_F(AccountSetsTest, NewSetThatCannotTakeThePasswordIsNotLeftBehind)
{
    ASSERT_TRUE(set_admin_password(conn(), QStringLiteral("s3cret!")));
    {
        // The trigger is copied along with the template. The copying itself therefore succeeds,
        // and the failure comes only when the password is written into the new file.
        db::Connection templ;
        templ.openFile(template_account_set_path());
        templ.execute(QStringLiteral("create trigger refuse before update on t_rybm "
                                     "begin select raise(abort, 'refused'); end"));
        // Closed before the creation, so that the trigger is in the file and no second connection
        // holds the template during the copy.
        templ.close();
    }
    const QString target = platform::program_folder() + QStringLiteral("/work/fourth.dat");
    EXPECT_THROW(create_account_set_from_template(target, QStringLiteral("sys")), db::Error);
    // A set whose administrator has no password could never be signed in to.
    EXPECT_FALSE(QFile::exists(target));
    // The same path is free for another attempt, so the failure has not used up the name.
    EXPECT_TRUE(new_account_set_problem(target).isEmpty());
    ASSERT_TRUE(conn().isOpen());
    EXPECT_EQ(conn().filePath(), previous());
}

TEST_F(AccountSetsTest, CreationNeverOverwritesAndSaysWhy)
{
    const QString existing = platform::program_folder() + QStringLiteral("/work/old.dat");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // The check and the creation are given the same paths and must agree: where the first names a
    // problem, the second throws and does no work.
    const struct {
        const char *label;
        QString path;
        QString problemStart;
    } cases[] = {
        {"existing", existing, QStringLiteral("文件已存在，不能覆盖原有的帐套")},
        {"the current set", previous(), QStringLiteral("文件已存在，不能覆盖原有的帐套")},
        {"no folder", platform::program_folder() + QStringLiteral("/nowhere/x.dat"), QStringLiteral("文件夹不存在")},
        {"empty", QString(), QStringLiteral("请选新建帐套路径文件！！")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(new_account_set_problem(c.path).startsWith(c.problemStart));
        EXPECT_THROW(create_account_set_from_template(c.path, QStringLiteral("张三")), db::Error);
    }
    EXPECT_EQ(bytes(existing), QByteArray("keep me"));
    // An attempt refused for its path leaves no record in the log.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='新建帐套'")), 0);
    EXPECT_EQ(conn().filePath(), previous());

    // The template is removed only now, so that the cases above fail for their own reasons. The
    // path asked about next is free and its folder exists, which leaves the template as the only
    // problem.
    ASSERT_TRUE(QFile::remove(template_account_set_path()));
    EXPECT_TRUE(new_account_set_problem(platform::program_folder() + QStringLiteral("/work/n.dat"))
                    .startsWith(QStringLiteral("帐套模板不存在")));
}

TEST_F(AccountSetsTest, NewSetDialogRefusesAnExistingFile)
{
    b_zt w;
    auto *target = w.findChild<QLineEdit *>(QStringLiteral("Text1"));
    // The date comes from the test clock, so the proposed name does not depend on the day the test
    // runs.
    EXPECT_EQ(target->text(), proposed_account_set_path(testsupport::test_today()));
    w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    // The click returns only after the creation has finished, so the message can be read at once.
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("创建完成！帐套为") + target->text());
    // The same day proposes the same name: the second creation is refused.
    w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    EXPECT_TRUE(prompt->get().lastMessage().startsWith(QStringLiteral("文件已存在")));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='新建帐套'")), 1);

    target->clear();
    w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("请选新建帐套路径文件！！"));
    EXPECT_EQ(prompt->get().shown.last().title, QStringLiteral("系统提示！"));
}

// The dialog copies on a worker while the main connection is closed; a copy
// that fails there is told afterwards, on the window's thread, with the set
// that was open reopened and no file left behind.
TEST_F(AccountSetsTest, NewSetDialogCopiesOnAWorkerAndTellsTheOutcomeAfterwards)
{
    ASSERT_TRUE(set_admin_password(conn(), QStringLiteral("s3cret!")));
    const QString made = platform::program_folder() + QStringLiteral("/work/made.dat");
    const QString refused = platform::program_folder() + QStringLiteral("/work/refused.dat");
    const struct {
        const char *what;
        QString target;
        bool templateRefusesThePassword;
        QString message; // what the message holds
        bool fileLeft;
    } cases[] = {
        {"copied", made, false, QStringLiteral("创建完成！帐套为") + made, true},
        {"the new set refuses the password", refused, true, QStringLiteral("SQL 语句执行失败。"), false},
    };
    // One dialog serves both cases, so the second also shows that it still works after a finished
    // copy.
    b_zt w;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The trigger stays in the template from here on, so the case that needs it must come
        // last.
        if (c.templateRefusesThePassword) {
            db::Connection templ;
            templ.openFile(template_account_set_path());
            templ.execute(QStringLiteral("create trigger refuse before update on t_rybm "
                                         "begin select raise(abort, 'refused'); end"));
            templ.close();
        }
        prompt->get().shown.clear();
        w.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(c.target);
        w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        // One message in all: the outcome is told once, and neither the copying nor the reopening
        // adds another.
        ASSERT_EQ(prompt->get().shown.size(), 1);
        EXPECT_TRUE(prompt->get().lastMessage().contains(c.message)) << prompt->get().lastMessage().toStdString();
        EXPECT_EQ(prompt->get().shown.last().title, QStringLiteral("系统提示"));
        EXPECT_EQ(QFile::exists(c.target), c.fileLeft);
        ASSERT_TRUE(conn().isOpen());
        EXPECT_EQ(conn().filePath(), previous());
        // The window load_cj must be gone when the click returns, after a failure as well as after
        // a success.
        for (QWidget *top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->objectName() == QStringLiteral("load_cj") && top->isVisible());
    }
    // Two rows for one new set: the attempt that failed at the password is recorded too, unlike
    // one refused for its path before the copy.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='新建帐套'")), 2);
}

TEST_F(AccountSetsTest, SwitchReopensOnTheChosenSet)
{
    const QString path = newAccountSetWithUser();
    // The blanks around the path are dropped before it is used; both the record and the connection
    // hold the bare path.
    switch_account_set(QStringLiteral(" ") + path + QStringLiteral(" "));
    EXPECT_EQ(current_account_set_file(QStringLiteral("B")), path);
    ASSERT_TRUE(conn().isOpen());
    EXPECT_EQ(conn().filePath(), path);
    // The user zhou comes with the new set, so this sign-in shows that its data is being read and
    // not only its path reported.
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhou"), QStringLiteral("pw")).outcome, SignInOutcome::SignedIn);
}

TEST_F(AccountSetsTest, ChosenFileReplacesAServerAccountSet)
{
    const QString path = newAccountSetWithUser();
    const auto serverRecord = [] {
        platform::write_server_data_source(QStringLiteral("vq"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("books"),
                                           QStringLiteral("clerk"), QStringLiteral("B"));
    };
    // A file that cannot be opened leaves the server record as it was.
    serverRecord();
    // The file is tried before the record is rewritten. In the other order a wrong choice would
    // lose the server's address.
    EXPECT_THROW(switch_account_set(platform::program_folder() + QStringLiteral("/work/gone.dat")), db::Error);
    auto record = platform::read_data_source(QStringLiteral("vq"), QStringLiteral("B"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isServer());

    switch_account_set(path);
    record = platform::read_data_source(QStringLiteral("vq"), QStringLiteral("B"));
    ASSERT_TRUE(record);
    // The record changes its kind as well as its path: what named a server now names a file.
    EXPECT_TRUE(record->isAccess());
    EXPECT_EQ(platform::data_source_location(QStringLiteral("vq"), QStringLiteral("B")), path);
    ASSERT_TRUE(conn().isOpen());
    EXPECT_EQ(conn().filePath(), path);
}

TEST_F(AccountSetsTest, FailedSwitchKeepsThePreviousSetOpen)
{
    const QString text = platform::program_folder() + QStringLiteral("/work/notes.dat");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // SQLite takes a file of no bytes for a new, empty database, so this one needs content
        // that is plainly something else.
        f.write("this is no database at all, just some text that is long enough");
    }
    const QString empty = platform::program_folder() + QStringLiteral("/work/empty.dat");
    {
        db::Connection c;
        // A valid database without the tables of an account set: it can be opened and must still
        // be refused.
        c.createFile(empty);
        c.close();
    }
    const struct {
        const char *label;
        QString path;
        QString family;
    } cases[] = {
        {"missing", platform::program_folder() + QStringLiteral("/work/gone.dat"), QStringLiteral("B")},
        {"not a database", text, QStringLiteral("B")},
        {"no account set", empty, QStringLiteral("B")},
        // The family's root holds no data source vq: nothing can be rewritten.
        {"no data source", newAccountSetWithUser(), QStringLiteral("A")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The last case brings a good file, but under this family there is no record to rewrite,
        // so the switch fails after the file and must still go back to the previous set.
        app().osFamily = c.family;
        const QByteArray before = bytes(c.path);
        EXPECT_THROW(switch_account_set(c.path), db::Error);
        // The chosen file is only looked at: none is made into an account set.
        EXPECT_EQ(bytes(c.path), before);
        // A -wal file beside the chosen one would show that it had been opened for writing.
        EXPECT_FALSE(QFile::exists(c.path + QStringLiteral("-wal")));
        // Set back at once, so that the family of one case does not reach the checks or the next
        // case.
        app().osFamily = QStringLiteral("B");
        EXPECT_EQ(current_account_set_file(QStringLiteral("B")), previous());
        ASSERT_TRUE(conn().isOpen());
        EXPECT_EQ(conn().filePath(), previous());
        // Looks into the data as well as at the path: zhou exists only in the sets made by
        // newAccountSetWithUser.
        EXPECT_EQ(count(QStringLiteral("select * from t_rybm where login='zhou'")), 0);
    }
}

// The text is read as far as it forms a number: "12.5t" gives 12.5, a leading blank is skipped,
// and text that starts with no number gives 0. A negative number is kept as it is.
TEST_F(AccountSetsTest, WriteOffMinimumStoresTheLeadingNumber)
{
    const struct {
        const char *typed;
        const char *stored;
    } cases[] = {{"12.5t", "12.5"}, {"abc", "0"}, {"", "0"}, {" 7", "7"}, {"-3", "-3"}};
    for (const auto &c : cases) {
        EXPECT_TRUE(save_write_off_minimum(QString::fromLatin1(c.typed)).ok());
        EXPECT_EQ(write_off_minimum_text(), QString::fromLatin1(c.stored)) << c.typed;
    }
    // A number the setting cannot keep is refused; the stored one stays.
    EXPECT_EQ(save_write_off_minimum(QString(400, u'9')).text, QStringLiteral("销卡库存最低量数值过大，没有保存！"));
    EXPECT_EQ(write_off_minimum_text(), QStringLiteral("-3"));
    // Without the settings key nothing is stored, and it is said.
    testsupport::TempHome other;
    // The new home has no settings key yet, so the saving must report a failure and not pass in
    // silence.
    EXPECT_EQ(save_write_off_minimum(QStringLiteral("5")).kind, db::Outcome::Kind::Failed);
}

// Drives the login dialog that follows a switch from inside its loop.
void sign_in_when_asked(const QString &name, const QString &password)
{
    // Call this just before the click that opens the login, because that click does not return
    // until the dialog is closed. The timer then fires inside the dialog's own loop. It fires
    // once: if no login is visible at that moment, nothing is filled in.
    QTimer::singleShot(0, [name, password] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *login = qobject_cast<frmLogin *>(w); login && login->isVisible()) {
                login->findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(name);
                login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
                login->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                return;
            }
    });
}

TEST_F(AccountSetsTest, OptionsDialogSwitchesAndSignsInAgain)
{
    const QString path = newAccountSetWithUser();
    qm_option w;
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), previous());

    // Nothing chosen: nothing happens.
    w.Command2_Click();
    EXPECT_TRUE(prompt->get().shown.isEmpty());

    // A file that is no account set: told so, the previous set stays.
    prompt->get().expectFile(platform::program_folder() + QStringLiteral("/work/gone.dat"));
    w.Command1_Click();
    // The file dialog's filter is recorded like a message, which lets the test read it here.
    EXPECT_EQ(prompt->get().shown.last().text, QStringLiteral("vq data (*.dat)|*.dat"));
    w.Command2_Click();
    EXPECT_TRUE(prompt->get().lastMessage().startsWith(QStringLiteral("所选帐套无法打开，仍使用原帐套。")));
    EXPECT_EQ(conn().filePath(), previous());

    prompt->get().expectFile(path);
    w.Command1_Click();
    // Two fields are in play: Text1 showed the set in use when the dialog opened, and Text holds
    // the one picked.
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("Text"))->text(), path);
    // Set up before the switch, which asks for a new sign-in before it returns.
    sign_in_when_asked(QStringLiteral("zhou"), QStringLiteral("pw"));
    w.Command2_Click();
    EXPECT_TRUE(prompt->get().sawMessage(QStringLiteral("新帐套已选择，请重新登录！！")));
    EXPECT_EQ(conn().filePath(), path);
    // The number and the rights now come from the new set's user, and the sign-in below is logged
    // in that set, as conn() already points to it.
    EXPECT_EQ(app().login.userNumber, QStringLiteral("020"));
    EXPECT_EQ(app().login.rightsList, QStringLiteral(".2001/"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='登录系统' and 工号='020'")), 1);
}

TEST_F(AccountSetsTest, OptionsDialogSavesTheWriteOffMinimum)
{
    qm_option w;
    w.findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("12.5t"));
    w.findChild<QPushButton *>(QStringLiteral("Command3"))->click();
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("销卡库存最低量已保存！"));
    EXPECT_EQ(prompt->get().shown.last().title, QStringLiteral("提示！"));
    // A second dialog reads the stored setting, so it shows 12.5 where the first was given
    // "12.5t".
    qm_option again;
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("Text2"))->text(), QStringLiteral("12.5"));
}

TEST_F(AccountSetsTest, ChooserListsTheSetsAndNamesTheChosenOne)
{
    // No list yet: said, and the chooser stays usable.
    {
        // The list file does not exist yet, and the message already comes while the dialog is
        // being built.
        qm_zt empty;
        EXPECT_TRUE(prompt->get().lastMessage().startsWith(QStringLiteral("帐套列表无法打开：")));
    }
    {
        db::Connection list;
        list.createFile(platform::program_folder() + QStringLiteral("/work/sys.mdb"));
        list.execute(QStringLiteral("create table sys_zt (路径 TEXT, 说明 TEXT)"));
        list.execute(QStringLiteral("insert into sys_zt values ('/data/a.dat', '甲'), ('/data/b.dat', '乙')"));
        list.close();
    }
    // The chooser keeps its choice under orbane in family A, apart from the record vq in family B
    // that names the main set.
    platform::write_access_data_source(QStringLiteral("orbane"), QStringLiteral("/data/old.dat"),
                                       workgroup_file_path(), QStringLiteral("A"));
    prompt->get().shown.clear();
    qm_zt w;
    EXPECT_TRUE(prompt->get().shown.isEmpty());
    platform::FlexGrid *grid = w.grid();
    // One heading row and the two sets of the list.
    EXPECT_EQ(grid->rows(), 3);
    EXPECT_EQ(grid->textMatrix(2, 1), QStringLiteral("/data/b.dat"));
    // The list has /data/a.dat in this row. The current cell shows the recorded choice instead, so
    // the text on display is not the list's own.
    EXPECT_EQ(grid->textMatrix(1, 1), QStringLiteral("/data/old.dat")); // the current cell
    // The list has been read into the grid and its connection closed again, so the file is not
    // held while the dialog is open.
    EXPECT_FALSE(app().secondConnection().isOpen());

    grid->setCurrentCell(2, 1);
    // A double click takes the path from the current cell, which is why the cell is set first.
    w.M_DblClick();
    EXPECT_EQ(chosen_account_set(), QStringLiteral("/data/b.dat"));
    EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("新帐套已选择，请重新登录！！"));
    // The main account set is not touched.
    EXPECT_EQ(current_account_set_file(QStringLiteral("B")), previous());
}

} // namespace
