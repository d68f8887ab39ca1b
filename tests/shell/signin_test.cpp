#include "account_set_fixture.h"
#include "staff_rows.h"

#include "db/connection.h"
#include "shell/appstate.h"
#include "shell/passwords.h"
#include "shell/scrambler.h"
#include "shell/signin.h"
#include "shell/forms/frmLogin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace shell;
using testsupport::add_rights;
using testsupport::add_staff;

namespace {

class SignInTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        add_staff(conn(), 7, QStringLiteral("zhang"), QStringLiteral(" 张三 "), QStringLiteral("secret"),
                  QStringLiteral(" 1001 "), QStringLiteral(" 销售一部 "));
        add_rights(conn(), QStringLiteral("007"), QStringLiteral(".2001/.2002/"));
        add_staff(conn(), 1000, QStringLiteral("li si"), QStringLiteral("李四"), QStringLiteral("pw"));
        add_rights(conn(), QStringLiteral("1000"), QStringLiteral(".2101/"));
        add_staff(conn(), 12, QStringLiteral("wang"), QStringLiteral("王五"), QStringLiteral("abc"));
        add_staff(conn(), 20, QStringLiteral("o'neil"), QStringLiteral("欧尼"), QStringLiteral("q"));
        add_rights(conn(), QStringLiteral("020"), QStringLiteral(".2603/"));
        add_staff(conn(), 30, QStringLiteral("dup"), QStringLiteral("甲"), QStringLiteral("x"));
        add_staff(conn(), 31, QStringLiteral("dup"), QStringLiteral("乙"), QStringLiteral("x"));
    }

    int logRows(const QString &event, const QString &number)
    {
        return count(QStringLiteral("select * from rz where 功能=? and 工号=?"), {event, number});
    }
};

TEST(UserNumber, FormattedWithThreeDigitsAtLeast)
{
    const struct {
        qint64 id;
        const char *number;
    } cases[] = {{1, "001"}, {7, "007"}, {12, "012"}, {999, "999"}, {1000, "1000"}, {12345, "12345"}};
    for (const auto &c : cases)
        EXPECT_EQ(format_user_number(c.id), QString::fromLatin1(c.number)) << c.id;
}

TEST_F(SignInTest, OutcomesOfTheCheck)
{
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
    EXPECT_EQ(app().login.userName, QStringLiteral("张三"));
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(SignInTest, SignedInContextIsTrimmedAndCarriesTheRightList)
{
    const SignInResult r = check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("secret"));
    ASSERT_EQ(r.outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(r.login.userName, QStringLiteral("张三"));
    EXPECT_EQ(r.login.orgCode, QStringLiteral("1001"));
    EXPECT_EQ(r.login.orgName, QStringLiteral("销售一部"));
    EXPECT_EQ(r.login.rightsList, QStringLiteral(".2001/.2002/"));
}

TEST_F(SignInTest, TwoRightRowsCountAsNoRights)
{
    add_rights(conn(), QStringLiteral("007"), QStringLiteral(".2003/"));
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("secret")).outcome,
              SignInOutcome::NoRights);
}

TEST_F(SignInTest, LegacyScrambledPasswordSignsInOnceAndIsReplaced)
{
    conn().execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=7"),
                   {scramble_text(K_pwd(), QStringLiteral("old"))});
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("old")).outcome,
              SignInOutcome::SignedIn);
    const QString stored = conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where ID=7")).toString();
    EXPECT_TRUE(is_password_hash(stored));
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("old")).outcome,
              SignInOutcome::SignedIn);
}

TEST_F(SignInTest, LegacyPasswordSignsInWhenTheStaffRowCannotBeRewritten)
{
    // Another workstation's lock or a read-only file: the right password still counts.
    const QString scrambled = scramble_text(K_pwd(), QStringLiteral("old"));
    conn().execute(QStringLiteral("update t_rybm set 人员暗码=? where ID=7"), {scrambled});
    refuse(QStringLiteral("before update"), QStringLiteral("t_rybm"), QStringLiteral("locked"));
    const SignInResult r = check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("old"));
    EXPECT_EQ(r.outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(r.login.userNumber, QStringLiteral("007"));
    EXPECT_EQ(conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where ID=7")).toString(), scrambled);
    EXPECT_EQ(check_sign_in(conn(), QStringLiteral("zhang"), QStringLiteral("bad")).outcome,
              SignInOutcome::WrongPassword);
}

// --- The dialog --------------------------------------------------------------

struct LoginDialog {
    explicit LoginDialog(int *exits)
        : dialog(nullptr, [exits](int) { ++*exits; })
    {
    }
    void type(const QString &name, const QString &password)
    {
        dialog.findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(name);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
    }
    void click(const char *button) { dialog.findChild<QPushButton *>(QString::fromLatin1(button))->click(); }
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
        prompt->get().shown.clear();
        login.type(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        login.click("cmdOK");
        ASSERT_EQ(prompt->get().shown.size(), 1);
        EXPECT_EQ(prompt->get().shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(prompt->get().shown[0].title, QString::fromUtf8(c.title));
        EXPECT_FALSE(login.dialog.LoginSucceeded());
        EXPECT_EQ(login.dialog.result(), 0);
        EXPECT_EQ(exits, 0);
    }
    EXPECT_TRUE(conn().isOpen());
}

TEST_F(SignInTest, WrongPasswordSelectsTheTypedText)
{
    int exits = 0;
    LoginDialog login(&exits);
    login.type(QStringLiteral("zhang"), QStringLiteral("secrets"));
    login.click("cmdOK");
    EXPECT_EQ(login.dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->selectedText(),
              QStringLiteral("secrets"));
}

TEST_F(SignInTest, LockScreenReplacesTheLoginContextAndLogs)
{
    // The fixture signed in 张三 as 007; 李四 takes over at the lock screen.
    int exits = 0;
    LoginDialog login(&exits);
    login.type(QStringLiteral(" li si "), QStringLiteral("pw"));
    login.click("cmdOK");
    EXPECT_TRUE(login.dialog.LoginSucceeded());
    EXPECT_EQ(login.dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(app().login.userName, QStringLiteral("李四"));
    EXPECT_EQ(app().login.userNumber, QStringLiteral("1000"));
    EXPECT_EQ(app().login.rightsList, QStringLiteral(".2101/"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='登录系统' and 号码='--' and 标记=0 and 工号='1000'")),
              1);
    EXPECT_TRUE(prompt->get().shown.isEmpty());
}

TEST_F(SignInTest, UserWithoutRightsEndsTheProgram)
{
    int exits = 0;
    LoginDialog login(&exits);
    login.type(QStringLiteral("wang"), QStringLiteral("abc"));
    login.click("cmdOK");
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
        if (!conn().isOpen())
            conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        int exits = 0;
        LoginDialog login(&exits);
        if (escape)
            QTest::keyClick(&login.dialog, Qt::Key_Escape);
        else
            login.click("cmdCancel");
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(login.dialog.exitRequested());
        EXPECT_FALSE(login.dialog.LoginSucceeded());
        EXPECT_FALSE(conn().isOpen());
    }
    EXPECT_TRUE(prompt->get().shown.isEmpty());
}

} // namespace
