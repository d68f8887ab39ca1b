/*
 * Tests the sign-in check and the login dialog on an account set filled with staff and rights
 * rows. check_sign_in looks up the name, compares the password, then needs exactly one rights row
 * for the formatted number; it returns a login context and leaves app() and the audit table rz
 * alone. The dialog adds the effects: it replaces app().login, writes the audit row, shows
 * refusals and calls its exit callback when the program must end. The check goes on after the
 * click on cmdOK has returned, so tests must handle events until checking() is false before they
 * look at the outcome.
 */
#include "account_set_fixture.h"
#include "other_programs_lock.h"
#include "staff_rows.h"

#include "db/connection.h"
#include "platform/paths.h"
#include "shell/appstate.h"
#include "shell/passwords.h"
#include "shell/scrambler.h"
#include "shell/signin.h"
#include "kit/background.h"
#include "shell/forms/frmLogin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace shell;
using testsupport::add_rights;
using testsupport::add_staff;

namespace {

// The base fixture already has user 007 signed in, so a test that expects a change of login uses
// another user, and one that expects none finds 007 still there.
class SignInTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        // Comes first, since the rows below go in through conn().
        AccountSetTest::SetUp();
        // Name, organisation code and organisation name are stored with spaces around them, so
        // that trimming in the login context shows.
        add_staff(conn(), 7, QStringLiteral("zhang"), QStringLiteral(" 张三 "), QStringLiteral("secret"),
                  QStringLiteral(" 1001 "), QStringLiteral(" 销售一部 "));
        add_rights(conn(), QStringLiteral("007"), QStringLiteral(".2001/.2002/"));
        // A four-digit ID: its rights row is keyed "1000", with no padding, while ID 7 is keyed
        // "007".
        add_staff(conn(), 1000, QStringLiteral("li si"), QStringLiteral("李四"), QStringLiteral("pw"));
        add_rights(conn(), QStringLiteral("1000"), QStringLiteral(".2101/"));
        // Has no rights row, so even the right password ends in NoRights.
        add_staff(conn(), 12, QStringLiteral("wang"), QStringLiteral("王五"), QStringLiteral("abc"));
        // The apostrophe would break an SQL statement put together from the typed name.
        add_staff(conn(), 20, QStringLiteral("o'neil"), QStringLiteral("欧尼"), QStringLiteral("q"));
        add_rights(conn(), QStringLiteral("020"), QStringLiteral(".2603/"));
        // Two rows share one name and one password, so the password cannot tell them apart and the
        // outcome is DuplicateUser.
        add_staff(conn(), 30, QStringLiteral("dup"), QStringLiteral("甲"), QStringLiteral("x"));
        add_staff(conn(), 31, QStringLiteral("dup"), QStringLiteral("乙"), QStringLiteral("x"));
    }

    // Counts audit rows by event and user; number is the formatted text, such as "007", not the
    // staff ID.
    int logRows(const QString &event, const QString &number)
    {
        return count(QStringLiteral("select * from rz where 功能=? and 工号=?"), {event, number});
    }
};

TEST(UserNumber, FormattedWithThreeDigitsAtLeast)
{
    // Zeros fill up to three digits and longer numbers stay whole: 12 gives "012", 12345 stays
    // "12345".
    const struct {
        qint64 id;
        const char *number;
    } cases[] = {{1, "001"}, {7, "007"}, {12, "012"}, {999, "999"}, {1000, "1000"}, {12345, "12345"}};
    for (const auto &c : cases)
        EXPECT_EQ(format_user_number(c.id), QString::fromLatin1(c.number)) << c.id;
}

// The one test at the limits a shipped program hashes with.
TEST_F(SignInTest, ShippedDefaultsHashWithTheInteractiveLimits)
{
    // QFile::copy does not overwrite, so this also fails if the folder already has a defaults.ini.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"),
                            platform::program_folder() + QStringLiteral("/defaults.ini")));
    // The fixture's trevanta.conf asks for the minimum limits; with it gone the shipped defaults
    // decide.
    ASSERT_TRUE(QFile::remove(platform::config_dir() + QStringLiteral("/trevanta.conf")));
    EXPECT_FALSE(minimum_hash_limits());
    const QString stored = hash_password(QStringLiteral("secret"));
    // libsodium's interactive Argon2id limits: 64 MiB and two passes.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$"))) << stored.toStdString();
    // An Argon2 string carries its own limits, so the check below runs at the interactive cost
    // whatever the settings say.
    conn().execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=7"), {stored});
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("secret")).outcome, SignInOutcome::SignedIn);
}

TEST_F(SignInTest, TestRunsHashWithTheMinimumLimitsOnlyWhenAsked)
{
    // True through the fixture's own trevanta.conf, which keeps the other tests of this class
    // quick: 8 KiB and one pass for a hash.
    EXPECT_TRUE(minimum_hash_limits());
    EXPECT_TRUE(hash_password(QStringLiteral("x")).startsWith(QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$")));
    // Anything but "minimum" keeps the interactive limits.
    for (const char *value : {"Minimum", "min", "", "0"}) {
        // Truncate replaces the fixture's file, and closing it writes the bytes out before the
        // setting is read. The result changes without a restart, so the setting is not fixed at
        // first use.
        QFile conf(platform::config_dir() + QStringLiteral("/trevanta.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(QByteArray("[passwords]\nhash_limits=\"") + value + "\"\n");
        conf.close();
        EXPECT_FALSE(minimum_hash_limits()) << value;
    }
}

TEST_F(SignInTest, OutcomesOfTheCheck)
{
    // number is what the login context holds afterwards. It is empty for the refusals before the
    // password is accepted, but NoRights comes later, so ID 12 still gives "012". The name with
    // the quoted condition finds nobody because it is compared as plain text.
    const struct {
        const char *name;
        const char *password;
        SignInOutcome outcome;
        const char *number;
    } cases[] = {
        {"zhang", "secret", SignInOutcome::SignedIn, "007"},
        {"  zhang  ", "secret", SignInOutcome::SignedIn, "007"},   // the name is trimmed
        {"zhang", "secret ", SignInOutcome::WrongPassword, ""},    // the password is not
        {"zhang", "Secret", SignInOutcome::WrongPassword, ""},
        {"zhang", "", SignInOutcome::WrongPassword, ""},
        {"nobody", "secret", SignInOutcome::UnknownUser, ""},
        {"", "", SignInOutcome::UnknownUser, ""},
        {"zhang' or '1'='1", "secret", SignInOutcome::UnknownUser, ""},
        {"o'neil", "q", SignInOutcome::SignedIn, "020"},
        {"li si", "pw", SignInOutcome::SignedIn, "1000"},
        {"dup", "x", SignInOutcome::DuplicateUser, ""},
        {"wang", "abc", SignInOutcome::NoRights, "012"},
        {"sys", "", SignInOutcome::WrongPassword, ""},             // null password matches nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SignInResult r =
            check_sign_in(conn(), QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.login.userNumber, QString::fromLatin1(c.number));
    }
    // Checking changes no program-wide state and writes no audit row.
    EXPECT_EQ(app().login.userNumber, QStringLiteral("007"));
    // Still the fixture's user, though the loop above signed in others successfully.
    EXPECT_EQ(app().login.userName, QStringLiteral("张三"));
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(SignInTest, SignedInContextIsTrimmedAndCarriesTheRightList)
{
    const SignInResult r = check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("secret"));
    ASSERT_EQ(r.outcome, SignInOutcome::SignedIn);
    // The row holds these three texts with spaces around them; the rights list comes from the
    // single row for "007".
    EXPECT_EQ(r.login.userName, QStringLiteral("张三"));
    EXPECT_EQ(r.login.orgCode, QStringLiteral("1001"));
    EXPECT_EQ(r.login.orgName, QStringLiteral("销售一部"));
    EXPECT_EQ(r.login.rightsList, QStringLiteral(".2001/.2002/"));
}

TEST_F(SignInTest, TwoRightRowsCountAsNoRights)
{
    // SetUp already gave "007" one row. Two rows are neither merged nor is one of them picked: the
    // user is refused.
    add_rights(conn(), QStringLiteral("007"), QStringLiteral(".2003/"));
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("secret")).outcome,
              SignInOutcome::NoRights);
}

TEST_F(SignInTest, ScrambledPasswordSignsInOnceAndIsReplaced)
{
    // Puts the older, reversible form of the password in place of the hash.
    conn().execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=7"),
                   {scramble_text(K_pwd(), QStringLiteral("old"))});
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("old")).outcome,
              SignInOutcome::SignedIn);
    // Read from the table, since the result of the check does not tell whether the row was
    // rewritten.
    const QString stored = conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where ID=7")).toString();
    EXPECT_TRUE(is_password_hash(stored));
    // The same password now has to match the new hash, which shows that the plain text was hashed
    // and not its scrambled form.
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("old")).outcome,
              SignInOutcome::SignedIn);
}

TEST_F(SignInTest, ScrambledPasswordSignsInWhenTheStaffRowCannotBeRewritten)
{
    // Another workstation's lock or a read-only file: the right password still counts.
    const QString scrambled = scramble_text(K_pwd(), QStringLiteral("old"));
    conn().execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=7"), {scrambled});
    // Must follow the update above, which it would refuse as well: from here on, updates of t_rybm
    // fail.
    refuse(QStringLiteral("before update"), QStringLiteral("t_rybm"), QStringLiteral("locked"));
    const SignInResult r = check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("old"));
    EXPECT_EQ(r.outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(r.login.userNumber, QStringLiteral("007"));
    // The old form is still there, so the next sign-in has to go by it again.
    EXPECT_EQ(conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where ID=7")).toString(), scrambled);
    // The failed rewrite does not make the check lenient: a wrong password is still told apart.
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("bad")).outcome,
              SignInOutcome::WrongPassword);
}

// --- The dialog --------------------------------------------------------------

struct LoginDialog {
    // The dialog calls the function when the program should end; here that only raises a counter,
    // so the test goes on. The counter belongs to the test and must outlive the dialog.
    explicit LoginDialog(int *exits)
        : dialog(nullptr, [exits](int) { ++*exits; })
    {
    }
    // Sets the texts as given, spaces included; trimming is left to the code under test.
    void type(const QString &name, const QString &password)
    {
        dialog.findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(name);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
    }
    void click(const char *button) { dialog.findChild<QPushButton *>(QString::fromLatin1(button))->click(); }
    // 确认, then the window's own event loop until the password check is done.
    void confirm()
    {
        click("cmdOK");
        // A check that never ends becomes a failure after 30 seconds instead of a hang.
        QDeadlineTimer deadline(30000);
        // The end of the check arrives as an event, so waiting without handling events would never
        // see it. One call takes at most 20 ms before the deadline is looked at again.
        while (dialog.checking() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(dialog.checking());
    }
    frmLogin dialog;
};

TEST_F(SignInTest, DialogKeepsOpenOnEveryRefusal)
{
    const struct {
        const char *name;
        const char *password;
        const char *message;
        const char *title;
    } cases[] = {
        {"nobody", "x", "系统没有此用户,请与管理员联系!", "提示!"},
        {"a'b", "x", "系统没有此用户,请与管理员联系!", "提示!"},
        {"dup", "x", "系统有重复用户,请与管理员联系!", "提示!"},
        {"zhang", "secret ", "Invalid Password, try again!", "Login"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int exits = 0;
        LoginDialog login(&exits);
        // The prompt records messages across dialogs; without this the second case would find two.
        prompt->get().shown.clear();
        login.type(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        login.confirm();
        // ASSERT, because shown[0] is read next.
        ASSERT_EQ(prompt->get().shown.size(), 1);
        EXPECT_EQ(prompt->get().shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(prompt->get().shown[0].title, QString::fromUtf8(c.title));
        EXPECT_FALSE(login.dialog.LoginSucceeded());
        // 0 is QDialog::Rejected and also the value before a dialog finishes, so this says only
        // that it was not accepted.
        EXPECT_EQ(login.dialog.result(), 0);
        EXPECT_EQ(exits, 0);
    }
    // A refusal leaves the connection open for another try, unlike quitting.
    EXPECT_TRUE(conn().isOpen());
}

// Another program holds the file's write lock past the wait while the
// sign-in writes its record: the clerk is signed in, and told that the
// record is missing and why; no save was lost, so none is said to be.
TEST_F(SignInTest, DialogSignsInWhileAnotherProgramHoldsTheLock)
{
    QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
    // Append keeps the fixture's settings, among them the minimum hash limits; a new section with
    // a wait of half a second is added after them.
    ASSERT_TRUE(conf.open(QIODevice::Append));
    conf.write("[server]\nlock_timeout_ms=\"500\"\n");
    conf.close();
    // The limit is read as the file is opened.
    const QString path = conn().filePath();
    conn().close();
    conn().openFile(path);
    // Database waits now run behind a window. The runner is program-wide, so it is taken back at
    // the end of the test.
    db::set_wait_runner(shell::wait_behind_window);
    {
        // The block bounds the lock: it is held during the sign-in and released before the audit
        // table is read.
        testsupport::OtherProgramsLock other(path);
        // Without the lock the audit row would simply be written and the test would prove nothing.
        ASSERT_TRUE(other.holds());
        int exits = 0;
        LoginDialog login(&exits);
        prompt->get().shown.clear();
        login.type(QStringLiteral("zhang"), QStringLiteral("secret"));
        login.confirm();
        EXPECT_TRUE(login.dialog.LoginSucceeded());
        EXPECT_EQ(exits, 0);
        ASSERT_EQ(prompt->get().shown.size(), 1);
        EXPECT_EQ(prompt->get().shown[0].text,
                  QStringLiteral("已经登录，但是这次登录没有记入系统日志：另一个程序（%1）正在保存，等待超过了时限。")
                      .arg(other.named()));
        // The login context is complete although the audit row failed: the record is not a
        // condition for signing in.
        EXPECT_EQ(app().login.userNumber, QStringLiteral("007"));
    }
    db::set_wait_runner({});
    // The wait ran out, so the row is missing and was not added once the lock was gone.
    EXPECT_EQ(logRows(QStringLiteral("登录系统"), QStringLiteral("007")), 0);
}

TEST_F(SignInTest, TheDialogStaysResponsiveWhileThePasswordIsChecked)
{
    // "pw" hashed at the shipped limits, so that the check takes a while.
    conn().execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=1000"),
                   {QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$qVrKvJYoJy9lRbbOAQJUow$"
                                   "j2PTaEijnwOzXGKilt46vgqbGm3BhyqR85lcjBteWCE")});
    int exits = 0;
    LoginDialog login(&exits);
    login.type(QStringLiteral("li si"), QStringLiteral("pw"));
    // Counts timer events. They are handled only if the event loop runs, so a count above zero
    // shows that the check did not block it. Declared before the timer that refers to it.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(1);
    login.click("cmdOK");
    // The click returned at once: the window is busy, not frozen.
    ASSERT_TRUE(login.dialog.checking());
    for (const char *name : {"cmdOK", "cmdCancel", "txtUserName", "txtPassword"})
        EXPECT_FALSE(login.dialog.findChild<QWidget *>(QString::fromLatin1(name))->isEnabled()) << name;
    // ASSERT, because the cursor is read through the pointer on the next line.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Esc and a second 确认 wait for the answer.
    QTest::keyClick(&login.dialog, Qt::Key_Escape);
    // cmdOK is disabled, and click() on a disabled button does nothing.
    login.click("cmdOK");
    EXPECT_EQ(exits, 0);

    // Waits here instead of calling confirm(), which would click cmdOK again.
    QDeadlineTimer deadline(30000);
    while (login.dialog.checking() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(login.dialog.checking());
    EXPECT_GT(ticks, 0); // events were handled during the check
    // Override cursors form a stack in Qt, so null means that the wait cursor was taken off as
    // often as it was set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(login.dialog.LoginSucceeded());
    EXPECT_EQ(app().login.userNumber, QStringLiteral("1000"));
    // Exactly one row: the second click started no second sign-in.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='登录系统' and 工号='1000'")), 1);
}

TEST_F(SignInTest, WrongPasswordSelectsTheTypedText)
{
    int exits = 0;
    LoginDialog login(&exits);
    login.type(QStringLiteral("zhang"), QStringLiteral("secrets"));
    login.confirm();
    // The refused password stays in the field but selected, so the next key typed replaces it.
    EXPECT_EQ(login.dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->selectedText(),
              QStringLiteral("secrets"));
}

TEST_F(SignInTest, LockScreenReplacesTheLoginContextAndLogs)
{
    // The fixture signed in 张三 as 007; 李四 takes over at the lock screen.
    int exits = 0;
    LoginDialog login(&exits);
    // The spaces show that the dialog trims the name too.
    login.type(QStringLiteral(" li si "), QStringLiteral("pw"));
    login.confirm();
    EXPECT_TRUE(login.dialog.LoginSucceeded());
    EXPECT_EQ(login.dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(app().login.userName, QStringLiteral("李四"));
    EXPECT_EQ(app().login.userNumber, QStringLiteral("1000"));
    EXPECT_EQ(app().login.rightsList, QStringLiteral(".2101/"));
    // Pins the other columns of the audit row as well: "--" as 号码 and 0 as 标记.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='登录系统' and 号码='--' and 标记=0 and 工号='1000'")),
              1);
    EXPECT_TRUE(prompt->get().shown.isEmpty());
}

// The password is right here, so this is no refusal to try again: one message, then the exit
// callback once, with no audit row.
TEST_F(SignInTest, UserWithoutRightsEndsTheProgram)
{
    int exits = 0;
    LoginDialog login(&exits);
    login.type(QStringLiteral("wang"), QStringLiteral("abc"));
    login.confirm();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(login.dialog.LoginSucceeded());
    ASSERT_EQ(prompt->get().shown.size(), 1);
    EXPECT_EQ(prompt->get().shown[0].text, QStringLiteral("你还没有权限，请与系统管理员联系！"));
    EXPECT_EQ(prompt->get().shown[0].title, QStringLiteral("提示！"));
    EXPECT_EQ(prompt->get().shown[0].icon, platform::Icon::Information);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(SignInTest, QuitEndsAtOnceAndClosesTheConnection)
{
    // 退出 and Esc alike.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        // The first pass closes the connection, so the second has to open it again; otherwise the
        // check for a closed connection would pass without Esc doing anything.
        if (!conn().isOpen())
            conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        int exits = 0;
        LoginDialog login(&exits);
        if (escape)
            QTest::keyClick(&login.dialog, Qt::Key_Escape);
        else
            login.click("cmdCancel");
        // No events are handled in between: the callback has run by the time the key or click
        // returns.
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(login.dialog.exitRequested());
        EXPECT_FALSE(login.dialog.LoginSucceeded());
        EXPECT_FALSE(conn().isOpen());
    }
    // Read after both passes: quitting asks for no confirmation either way.
    EXPECT_TRUE(prompt->get().shown.isEmpty());
}

} // namespace
