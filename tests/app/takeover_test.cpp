// Two computers reach one shared folder whose locks pass between them: two
// mounts of one folder with lock forwarding, the program on one of them
// claiming a computer of its own (another kernel id). The program stops (a
// computer asleep) with its settler's connection open; the other computer
// takes the set over, saves and quits; the program wakes, saves and leaves
// through 退出. It writes nothing into the set after it woke, on any of its
// connections: its save is refused naming the computer that took over, the
// set's file and log are byte for byte as the other computer left them, and
// every save that computer was told of is there; it says so at once on
// waking, before the clerk saves anything. Put to sleep part-way
// through a renewal instead, with the mount letting the record's lock go (as
// a file server lets a sleeping computer's go), it still writes nothing.
#include "account_set_fixture.h"
#include "foreign_files.h"
#include "fuse_mount.h"
#include "tool_desk.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/thiscomputer.h"
#include "ledger/ledger.h"
#include "masterdata/warehouses.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/sets/accountset.h"
#include "shell/startup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using apptest::kBuild;
using testsupport::FuseMount;
const QString kPassword = QStringLiteral("Ostler-7 quay");

class TakeOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        ASSERT_NO_FATAL_FAILURE(apptest::make_desk_with_the_tool(home->path(), kPassword));
        db::set_hold_times_for_tests(100, 600);
    }
    void TearDown() override
    {
        if (asleep.state() == QProcess::Running) {
            ::kill(pid_t(asleep.processId()), SIGKILL);
            asleep.waitForFinished(30000);
        }
        ledger::close();
        db::set_hold_times_for_tests(0, 0);
    }
    // Reads the program's standard error until a line beginning with `what`
    // has come whole, or it ends.
    QByteArray errorsUntil(const QByteArray &what)
    {
        const QDeadlineTimer guard(120000);
        const auto whole = [&] {
            const qsizetype at = said.indexOf(what);
            return at >= 0 && said.indexOf('\n', at) > at;
        };
        while (!whole() && asleep.state() == QProcess::Running && !guard.hasExpired()) {
            asleep.waitForReadyRead(100);
            said += asleep.readAllStandardError();
        }
        return said;
    }

    // The program stopped (asleep) between two renewals of its record: a
    // stopped process keeps the locks it holds, and the record's byte 1,
    // held through a renewal, would keep every other computer from the
    // record (a file server breaks a sleeping computer's locks in time; a
    // lock passed through a mount is held while the process lives).
    // Where the program is stopped: waiting for its next renewal, or part-way
    // through one, with byte 1 of the record seen free (the mount let it go as
    // the renewal's read closed, as a file server lets a sleeping computer's go).
    enum class Pause { BetweenRenewals, InARenewal };
    bool sleep(const QString &record, const QDeadlineTimer &guard, Pause where)
    {
        const pid_t pid = pid_t(asleep.processId());
        while (!guard.hasExpired()) {
            ::kill(pid, SIGSTOP);
            while (!stopped(pid) && !guard.hasExpired())
                QThread::msleep(1);
            if (waitingForTheNextRenewal(pid) == (where == Pause::BetweenRenewals) && !renewing(record))
                return true;
            ::kill(pid, SIGCONT);
            QThread::msleep(where == Pause::BetweenRenewals ? 10 : 1);
        }
        return false;
    }
    static QStringList tasksOf(pid_t pid)
    {
        return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static QByteArray taskFile(pid_t pid, const QString &task, const char *name)
    {
        QFile file(QStringLiteral("/proc/%1/task/%2/%3").arg(pid).arg(task, QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every thread stopped, not the first alone: a renewal thread still
    // running could take byte 1 after it was seen free.
    static bool stopped(pid_t pid)
    {
        const QStringList tasks = tasksOf(pid);
        for (const QString &task : tasks) {
            const QByteArray line = taskFile(pid, task, "stat");
            const qsizetype end = line.lastIndexOf(')');
            if (!line.isEmpty() && (end <= 0 || line.mid(end + 2, 1) != "T"))
                return false;
        }
        return !tasks.isEmpty();
    }
    // Each renewal thread stopped in its wait for the next beat (the futex
    // call), not part-way through a renewal: the shared folder's locks are
    // not all a renewal relies on (a file server may let a sleeping
    // computer's go), and the program reads again what a pause may have made old.
    static bool waitingForTheNextRenewal(pid_t pid)
    {
        bool any = false;
        for (const QString &task : tasksOf(pid)) {
            if (taskFile(pid, task, "comm").trimmed() != "hold renewal")
                continue;
            any = true;
            if (!taskFile(pid, task, "syscall").startsWith(QByteArray(QByteArray::number(SYS_futex) + ' ')))
                return false;
        }
        return any;
    }
    // Byte 1 of the record is locked (a renewal under way), seen on the folder itself.
    static bool renewing(const QString &record)
    {
        const int fd = ::open(QFile::encodeName(record).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 1;
        lock.l_len = 1;
        const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }

    void sleepTakeOverAndWake(Pause where);
    // Opened as the other computer, once the record no longer holds it back.
    static void openOnceFree(db::Connection &conn, const QString &file, const QDeadlineTimer &guard)
    {
        for (;;) {
            try {
                shell::open_account_set_file(conn, file);
                return;
            } catch (const db::Error &e) {
                ASSERT_EQ(e.cause(), db::Cause::OtherComputer) << e.message().toStdString();
                ASSERT_FALSE(guard.hasExpired()) << e.message().toStdString();
                QThread::msleep(100);
            }
        }
    }

    std::unique_ptr<testsupport::TempHome> home;
    QProcess asleep;
    QByteArray said;
};

void TakeOver::sleepTakeOverAndWake(Pause where)
{
    const QString backing = home->path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(backing));
    const QString set = backing + QStringLiteral("/books.dat");
    ASSERT_TRUE(QFile::copy(shell::default_account_set_path(), set));
    const QStringList forwarding{QStringLiteral("enable-lock-forwarding"), QStringLiteral("multithreaded")};
    FuseMount first(backing, home->path() + QStringLiteral("/desk1"), forwarding);
    SKIP_WITHOUT_FUSE(first);
    FuseMount second(backing, home->path() + QStringLiteral("/desk2"), forwarding);
    SKIP_WITHOUT_FUSE(second);
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("files/own_folders"), first.path() + QLatin1Char(':') + second.path()));
    const QString there = first.path() + QStringLiteral("/books.dat");
    const QString here = second.path() + QStringLiteral("/books.dat");
    platform::write_access_data_source(QStringLiteral("vq"), there, shell::workgroup_file_path(), shell::os_family_setting());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TREVANTA_PROBE_COMPUTER"), QStringLiteral("pcA"));
    asleep.setProcessEnvironment(env);
    asleep.start(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("sys"), kPassword, QStringLiteral("save-then-exit")});
    ASSERT_TRUE(asleep.waitForStarted(10000));
    const QDeadlineTimer guard(120000);
    while (!asleep.canReadLine() && asleep.state() == QProcess::Running && !guard.hasExpired())
        asleep.waitForReadyRead(100);
    ASSERT_EQ(asleep.readLine().trimmed(), "ready") << asleep.readAllStandardError().toStdString();
    ASSERT_TRUE(sleep(db::holder_record_path(set), guard, where));

    // The other computer: the set taken over once the sleeper's record is
    // no longer renewed, its saves each told saved, and then it quits.
    int told = 0;
    {
        db::Connection desk;
        ASSERT_NO_FATAL_FAILURE(openOnceFree(desk, here, guard));
        for (int i = 0; i < 10; ++i)
            if (masterdata::add_warehouse(desk, QStringLiteral("接手%1").arg(i), QStringLiteral("1")).ok())
                ++told;
        ledger::close();
        desk.close();
    }
    EXPECT_EQ(told, 10);
    const QByteArray file = testsupport::file_hash(set);
    const QByteArray log = testsupport::file_hash(set + QStringLiteral("-wal"));

    ::kill(pid_t(asleep.processId()), SIGCONT);
    // Woken, it says at once that the set was taken over, before any save.
    const QString woke = QString::fromUtf8(errorsUntil("message box: "));
    EXPECT_TRUE(woke.contains(QStringLiteral("message box: 这个帐套已经由电脑")) || woke.contains(QStringLiteral("message box: 本程序停顿期间")))
        << woke.toStdString();
    EXPECT_TRUE(woke.contains(QStringLiteral("本程序不能再在其中保存"))) << woke.toStdString();
    asleep.write("go\n");
    asleep.waitForBytesWritten(10000);
    const QString outcome = QString::fromUtf8(errorsUntil("outcome: "));
    ASSERT_TRUE(asleep.state() == QProcess::NotRunning || asleep.waitForFinished(120000));
    said += asleep.readAllStandardError();
    EXPECT_EQ(asleep.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(asleep.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(outcome.contains(QStringLiteral("不能再在其中保存"))) << said.toStdString();
    // Woken where it waited, it reads the record the other computer left
    // and names it, and its leaving takes the record away. Woken part-way
    // through a renewal, what it wrote may cover that record: told without
    // a name, and the record is the next opener's to take over.
    if (where == Pause::BetweenRenewals) {
        EXPECT_TRUE(outcome.contains(QStringLiteral("这个帐套已经由电脑“%1”接手使用").arg(db::this_computer().name)))
            << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(db::holder_record_path(set)));
    }

    EXPECT_EQ(testsupport::file_hash(set), file);
    EXPECT_EQ(testsupport::file_hash(set + QStringLiteral("-wal")), log);
    db::Connection after;
    ASSERT_NO_FATAL_FAILURE(openOnceFree(after, here, QDeadlineTimer(120000)));
    EXPECT_EQ(after.scalar(QStringLiteral("select count(*) from pc_fk where 分库名称 like '接手%'")).toInt(), told);
    EXPECT_EQ(after.scalar(QStringLiteral("select count(*) from pc_fk where 分库名称='北仓'")).toInt(), 0);
    after.close();
}

TEST_F(TakeOver, AComputerWokenAfterATakeOverWritesNothingAndEverySaveOfTheOtherStays)
{
    sleepTakeOverAndWake(Pause::BetweenRenewals);
}

TEST_F(TakeOver, AComputerPutToSleepPartWayThroughARenewalWritesNothingOnWaking)
{
    sleepTakeOverAndWake(Pause::InARenewal);
}

} // namespace
