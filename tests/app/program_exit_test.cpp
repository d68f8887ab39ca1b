// The program as a process: on an account set made with the account-set
// tool, signed in and left through 退出 on the toolbar, or asked to end from
// outside, it ends with status 0 and leaves its records.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "platform/datasource.h"
#include "shell/accountset.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kBuild = QStringLiteral(TREVANTA_BUILD_DIR);
const QString kPassword = QStringLiteral("Ostler-7 quay");

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        QDir(home->path()).mkpath(QStringLiteral("Template"));
        ASSERT_TRUE(QFile::copy(kBuild + QStringLiteral("/defaults.ini"), home->path() + QStringLiteral("/defaults.ini")));
        ASSERT_TRUE(QFile::copy(kBuild + QStringLiteral("/Template/vq_data.dat"),
                                home->path() + QStringLiteral("/Template/vq_data.dat")));
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TREVANTA_ADMIN_PASSWORD"), kPassword);
        tool.setProcessEnvironment(env);
        tool.start(kBuild + QStringLiteral("/trevanta-accountset"), {QStringLiteral("init-default")});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        // What the first start's repair writes: data source vq and the OS family.
        shell::repair_data_source();
    }

    // Runs a program of the build with the given arguments, headless.
    QProcess &run(const QString &program, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, args);
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }

    int logRows(const QString &event)
    {
        db::Connection conn;
        conn.openFile(shell::default_account_set_path());
        return conn.scalar(QStringLiteral("select count(*) from rz where 功能=? and 工号='001'"), {event}).toInt();
    }

    std::unique_ptr<testsupport::TempHome> home;
    QProcess process;
};

// True once the process handles SIGTERM itself (/proc/PID/status, SigCgt).
bool catches_term(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

TEST_F(ProgramRun, SignedInAndLeftItEndsWithStatusZeroAndItsRecords)
{
    for (const QStringList &how : {QStringList{}, QStringList{QStringLiteral("term")}}) {
        SCOPED_TRACE(how.join(QString()).toStdString());
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), QStringList{QStringLiteral("sys"), kPassword} + how);
        ASSERT_TRUE(p.waitForFinished(120000));
        const std::string errors = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
        EXPECT_EQ(p.exitCode(), 0) << errors;
        EXPECT_EQ(logRows(QStringLiteral("登录系统")), how.isEmpty() ? 1 : 2);
        EXPECT_EQ(logRows(QStringLiteral("退出系统")), how.isEmpty() ? 1 : 2);
    }
    // The account set was made private to its owner.
    EXPECT_EQ(QFile::permissions(shell::default_account_set_path()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(ProgramRun, TheProgramAskedToEndAtTheSignInEndsWithStatusZero)
{
    QProcess &p = run(kBuild + QStringLiteral("/trevanta"), {});
    for (int waited = 0; !catches_term(p.processId()) && waited < 30000; waited += 20)
        QThread::msleep(20);
    ASSERT_TRUE(catches_term(p.processId()));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string errors = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(p.exitCode(), 0) << errors;
    EXPECT_EQ(logRows(QStringLiteral("登录系统")), 0);
}

// How a desk whose start failed chooses another account set: the tool points
// vq at a file only once it opens as an account set.
TEST_F(ProgramRun, TheToolPointsTheDataSourceOnlyAtAFileThatOpensAsAnAccountSet)
{
    const QString other = home->path() + QStringLiteral("/work/N20241214.dat");
    const QString tool = kBuild + QStringLiteral("/trevanta-accountset");
    const QString family = shell::os_family_setting();
    for (const QString &refused :
         QStringList{home->path() + QStringLiteral("/work/missing.dat"), home->path() + QStringLiteral("/work")}) {
        SCOPED_TRACE(refused.toStdString());
        QProcess &p = run(tool, {QStringLiteral("file-dsn"), QStringLiteral("vq"), refused});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), family), shell::default_account_set_path());
    }
    QProcess &made = run(tool, {QStringLiteral("template"), other});
    ASSERT_TRUE(made.waitForFinished(60000));
    ASSERT_EQ(made.exitCode(), 0);
    QProcess &chosen = run(tool, {QStringLiteral("file-dsn"), QStringLiteral("vq"), other});
    ASSERT_TRUE(chosen.waitForFinished(60000));
    EXPECT_EQ(chosen.exitCode(), 0) << chosen.readAllStandardError().toStdString();
    EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), family), other);
}

} // namespace
