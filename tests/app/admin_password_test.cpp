// The administrator's new password on a file account set, given by the
// account-set tool as an office gives it: afterwards the old password is
// refused and the new one signs in, with one audit row; a user whose set it
// is not is refused, and a set that cannot be changed is left byte for byte
// as it was; root acts for the owner and leaves nothing of its own behind.
#include "account_set_fixture.h"
#include "tool_desk.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "platform/datasource.h"
#include "shell/sets/accountset.h"
#include "shell/sets/adminpassword.h"
#include "shell/signin.h"
#include "shell/startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using apptest::kBuild;
const QString kOld = QStringLiteral("Old-pass 17");
const QString kNew = QStringLiteral("New pass'9%");
// Two system users of the desk; no account of the machine needs to exist.
constexpr uid_t kClerk = 4242;
constexpr uid_t kOtherUser = 4343;

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// A system user as the tool names one: by name, or by number when the
// machine has no account of that number.
QString nameOf(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

struct ToolRun {
    int code = -1;
    QString out, err;
};

// trevanta-accountset run by `user` (this process's own when unset), with
// TREVANTA_ADMIN_PASSWORD set to `password` unless it is empty.
ToolRun runTool(const QStringList &args, const QString &password, std::optional<uid_t> user)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TREVANTA_ADMIN_PASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("TREVANTA_ADMIN_PASSWORD"), password);
    tool.setProcessEnvironment(env);
    if (user)
        tool.setChildProcessModifier([uid = *user] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    tool.start(kBuild + QStringLiteral("/trevanta-accountset"), args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// A desk with the default set, made by the tool as on a new desk, whose
// administrator has the old password; the clerk's folder holds a set of its own.
class AdminPasswordOnAFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        ASSERT_NO_FATAL_FAILURE(apptest::make_desk_with_the_tool(home->path(), kOld));
        ASSERT_TRUE(QFile::copy(defaultSet(), pristine()));
    }

    QString pristine() const { return home->path() + QStringLiteral("/pristine.dat"); }

    // The desk as SetUp left it: the default set as made, no other set.
    void resetDesk()
    {
        QFile::remove(defaultSet());
        ASSERT_TRUE(QFile::copy(pristine(), defaultSet()));
        for (const char *made : {"/work/other.dat", "/work/empty.dat"})
            QFile::remove(home->path() + QLatin1String(made));
        QDir(home->path() + QStringLiteral("/clerk")).removeRecursively();
    }

    QString defaultSet() const { return shell::default_account_set_path(); }

    // A set in a folder of the clerk's own, both the clerk's, as a set in the
    // clerk's home is; the other folders on the way may be passed through.
    QString clerksSet()
    {
        const QString folder = home->path() + QStringLiteral("/clerk");
        const QString set = folder + QStringLiteral("/books.dat");
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(defaultSet(), set));
        EXPECT_EQ(::chmod(QFile::encodeName(home->path()).constData(), 0711), 0);
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), kClerk, kClerk), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        EXPECT_EQ(::chown(QFile::encodeName(set).constData(), kClerk, kClerk), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(set).constData(), 0600), 0);
        return set;
    }

    std::unique_ptr<testsupport::TempHome> home;
};

// The set's administrator after a run: what the sign-in says to each
// password, and the audit rows of the change.
struct AfterRun {
    shell::SignInOutcome oldPassword, newPassword;
    QList<QStringList> records; // 工号, 号码, 标记
};

AfterRun readBack(const QString &set, const QString &newPassword)
{
    AfterRun after;
    db::Connection conn;
    conn.openFile(set);
    after.oldPassword = shell::check_sign_in(conn, QStringLiteral("sys"), kOld).outcome;
    after.newPassword = shell::check_sign_in(conn, QStringLiteral("sys"), newPassword).outcome;
    db::Recordset rs;
    rs.open(QStringLiteral("select 工号, 号码, 标记 from rz where 功能=? order by 流水号"), conn,
            db::Recordset::Lock::ReadOnly, {QString::fromUtf8(shell::kAdminPasswordEvent)});
    for (; !rs.eof(); rs.moveNext())
        after.records << QStringList{rs.text(QStringLiteral("工号")), rs.text(QStringLiteral("号码")),
                                     rs.value(QStringLiteral("标记")).toString()};
    rs.close();
    conn.close();
    return after;
}

// The password the tool printed once, when it generated one.
QString shownPassword(const QString &out)
{
    const QString label = u8("系统管理员的新密码：");
    const qsizetype at = out.indexOf(label);
    return at < 0 ? QString() : out.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0);
}

TEST_F(AdminPasswordOnAFile, TheOwnerGivesANewPasswordAndOthersAreRefused)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char *name;
        bool needsRoot;             // other users are made and acted as
        std::function<QString()> arrange; // the set; its argument is made from it
        std::function<QStringList(const QString &)> args;
        std::optional<uid_t> runAs;
        QString password; // empty: generated
        int code;
        QString says;
        QString recordedAs; // 号码 of the audit row; empty: the set stays as it was
    };
    const auto onFile = [](const QString &set) { return QStringList{QStringLiteral("admin-password"), set}; };
    // Who ran the tool, as the audit row names them.
    const QString me = nameOf(::getuid());
    const Case cases[] = {
        {"the set data source vq opens, the password from the environment", false, [&] { return defaultSet(); },
         [](const QString &) { return QStringList{QStringLiteral("admin-password")}; }, std::nullopt, kNew, 0,
         u8("TREVANTA_ADMIN_PASSWORD"), me},
        {"a file named, the password generated and shown once", false, [&] { return defaultSet(); }, onFile,
         std::nullopt, QString(), 0, u8("只显示这一次"), me},
        {"the set another data source names", false,
         [&] {
             const QString other = home->path() + QStringLiteral("/work/other.dat");
             EXPECT_TRUE(QFile::copy(defaultSet(), other));
             platform::write_access_data_source(QStringLiteral("other"), other, shell::workgroup_file_path(),
                                                QStringLiteral("B"));
             return other;
         },
         [](const QString &) { return QStringList{QStringLiteral("admin-password"), QStringLiteral("other")}; },
         std::nullopt, kNew, 0, u8("密码已经改好"), me},
        {"the clerk's own set, by the clerk", true, [&] { return clerksSet(); }, onFile, kClerk, kNew, 0,
         u8("密码已经改好"), nameOf(kClerk)},
        {"the clerk's set, by root for the clerk", true, [&] { return clerksSet(); }, onFile, std::nullopt, kNew, 0,
         u8("密码已经改好"), me},
        {"the clerk's set, by another user", true,
         [&] {
             const QString set = clerksSet();
             // Even a set the other user may write is not theirs to change.
             ::chmod(QFile::encodeName(home->path() + QStringLiteral("/clerk")).constData(), 0777);
             ::chmod(QFile::encodeName(set).constData(), 0666);
             return set;
         },
         onFile, kOtherUser, kNew, 1, u8("属于用户 %1：只有这个用户才能为其中的系统管理员设置新密码").arg(nameOf(kClerk)),
         QString()},
        {"a set without the login sys", false,
         [&] {
             db::Connection conn;
             conn.openFile(defaultSet());
             conn.execute(QStringLiteral("update t_rybm set login='admin' where login='sys'"));
             conn.close();
             return defaultSet();
         },
         onFile, std::nullopt, kNew, 1, u8("没有登录号为 sys 的人员"), QString()},
        {"a file that is no account set", false,
         [&] {
             const QString empty = home->path() + QStringLiteral("/work/empty.dat");
             QFile f(empty);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return empty;
         },
         onFile, std::nullopt, kNew, 1, u8("这个文件不是帐套文件：它是空的"), QString()},
        {"a set that is not there", false, [&] { return home->path() + QStringLiteral("/work/gone.dat"); }, onFile,
         std::nullopt, kNew, 1, u8("无法打开：文件不存在"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can make the files of other users and act as them.
        if (c.needsRoot && !root)
            continue;
        resetDesk();
        const QString set = c.arrange();
        const QByteArray before = bytesOf(set);
        const struct stat owner = statOf(set);
        const ToolRun run = runTool(c.args(set), c.password, c.runAs);
        EXPECT_EQ(run.code, c.code) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(QString(run.out + run.err).contains(c.says)) << run.out.toStdString() << run.err.toStdString();
        if (c.recordedAs.isEmpty()) {
            EXPECT_TRUE(run.err.contains(u8("密码没有改动"))) << run.err.toStdString();
            EXPECT_EQ(bytesOf(set), before);
            continue;
        }
        // Everything the tool left in the set's folder is the set's owner's,
        // and the set keeps its modes.
        const struct stat after = statOf(set);
        EXPECT_EQ(after.st_uid, owner.st_uid);
        EXPECT_EQ(after.st_gid, owner.st_gid);
        EXPECT_EQ(after.st_mode, owner.st_mode);
        for (QDirIterator it(QFileInfo(set).absolutePath(), QDir::Files | QDir::Hidden); it.hasNext();) {
            const QString beside = it.next();
            EXPECT_EQ(statOf(beside).st_uid, owner.st_uid) << beside.toStdString();
        }
        const QString password = c.password.isEmpty() ? shownPassword(run.out) : c.password;
        ASSERT_FALSE(password.isEmpty()) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(kOld));
        const AfterRun back = readBack(set, password);
        EXPECT_EQ(back.oldPassword, shell::SignInOutcome::WrongPassword);
        EXPECT_EQ(back.newPassword, shell::SignInOutcome::SignedIn);
        ASSERT_EQ(back.records.size(), 1);
        EXPECT_EQ(back.records.first().at(0), QStringLiteral("001"));
        EXPECT_EQ(back.records.first().at(1), c.recordedAs);
        EXPECT_EQ(back.records.first().at(2), QStringLiteral("0"));
    }
}

} // namespace
