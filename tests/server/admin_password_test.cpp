// The administrator's new password on a server account set, given by the
// account-set tool through the desk's data source or the server's string, by
// the owner or by a login granted just what the change needs: afterwards the
// old password is refused and the new one signs in, with one audit row. A
// login that lacks a right is refused with what it lacks, before anything is
// written.
#include "server_desk.h"

#include "db/recordset.h"
#include "shell/sets/accountset.h"
#include "shell/sets/adminpassword.h"
#include "shell/signin.h"

namespace servertest {
namespace {

const QString kOld = QStringLiteral("Old-pass 17");
const QString kNew = QStringLiteral("New pass'9%");

TEST_F(ServerDesk, TheAdministratorIsGivenANewPasswordByALoginThatMayWriteTheStaffTable)
{
    // Every login has the server's password, which the tool finds in PGPASSWORD.
    const QString password = testsupport::OwnServer::password().replace(QLatin1Char('\''), QStringLiteral("''"));
    for (const char *role : {"reader", "clerk", "scribe"})
        ASSERT_TRUE(server.admin(QStringLiteral("create role %1 login password '%2'").arg(QLatin1String(role), password)));
    // reader: what the README grants; clerk: everything but changing a row;
    // scribe: everything but adding to the audit log.
    for (const char *grant :
         {"grant select on schema_version, t_rybm to reader", "grant update (人员暗码) on t_rybm to reader",
          "grant insert on rz to reader", "grant select, insert, delete on all tables in schema public to clerk",
          "grant select, update on all tables in schema public to scribe"})
        conn().execute(u8(grant));
    ASSERT_TRUE(server.admin(QStringLiteral("create database empty")));
    const auto as = [&](const char *login) {
        return QStringLiteral("server=127.0.0.1;port=%1;database=books;uid=%2").arg(server.port()).arg(QLatin1String(login));
    };
    struct Case {
        const char *name;
        QStringList args;
        int code;
        const char *says;
        QString recordedAs; // 号码 of the audit row; empty: nothing changes
    };
    const QString tool = QStringLiteral("admin-password");
    const Case cases[] = {
        {"the desk's data source", {tool}, 0, "密码已经改好", QStringLiteral("postgres")},
        {"the owner by the server's string", {tool, toolServer(QStringLiteral("books"))}, 0, "密码已经改好",
         QStringLiteral("postgres")},
        {"a login granted what the change needs", {tool, as("reader")}, 0, "密码已经改好", QStringLiteral("reader")},
        {"a login that may not change the staff table", {tool, as("clerk")}, 1,
         "帐套服务器上的用户 clerk 没有修改系统管理员密码所需的权限：缺少 t_rybm 的 UPDATE。", QString()},
        {"a login that may not add to the audit log", {tool, as("scribe")}, 1,
         "帐套服务器上的用户 scribe 没有修改系统管理员密码所需的权限：缺少 rz 的 INSERT。", QString()},
        {"a database without an account set", {tool, toolServer(QStringLiteral("empty"))}, 1, "服务器数据库中没有帐套",
         QString()},
        {"a password on the command line", {tool, toolServer(QStringLiteral("books")) + QStringLiteral(";pwd=x")}, 2,
         "不能写在命令行上", QString()},
    };
    const QString event = QString::fromUtf8(shell::kAdminPasswordEvent);
    const auto stored = [&] { return conn().scalar(QStringLiteral("select 人员暗码 from t_rybm where login='sys'")).toString(); };
    qputenv("TREVANTA_ADMIN_PASSWORD", kNew.toUtf8());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(shell::set_admin_password(conn(), kOld));
        conn().execute(QStringLiteral("delete from rz"));
        const QString before = stored();
        const ToolRun run = accountSetTool(c.args);
        EXPECT_EQ(run.code, c.code) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(QString(run.out + run.err).contains(u8(c.says))) << run.out.toStdString() << run.err.toStdString();
        if (c.recordedAs.isEmpty()) {
            EXPECT_TRUE(run.err.contains(u8("密码没有改动"))) << run.err.toStdString();
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from rz")).toInt(), 0);
            continue;
        }
        EXPECT_EQ(shell::check_sign_in(conn(), QStringLiteral("sys"), kOld).outcome, shell::SignInOutcome::WrongPassword);
        EXPECT_EQ(shell::check_sign_in(conn(), QStringLiteral("sys"), kNew).outcome, shell::SignInOutcome::SignedIn);
        db::Recordset rs;
        rs.open(QStringLiteral("select 工号, 功能, 号码, 标记 from rz"), conn());
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.text(QStringLiteral("工号")), QStringLiteral("001"));
        EXPECT_EQ(rs.text(QStringLiteral("功能")), event);
        EXPECT_EQ(rs.text(QStringLiteral("号码")), c.recordedAs);
        EXPECT_EQ(rs.value(QStringLiteral("标记")).toInt(), 0);
        rs.close();
    }
    qunsetenv("TREVANTA_ADMIN_PASSWORD");
}

} // namespace
} // namespace servertest
