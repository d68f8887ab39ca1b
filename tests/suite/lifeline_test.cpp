// A test process ended any way leaves nothing of what it started
// (support/main/lifeline.cpp): this executable is run again as a holder that
// makes what tests make (a server of its own, a helper it stopped, a process
// that left its session, a full-disk tmpfs and a FUSE mount, temporary
// files), and is then ended as a run can end it; everything must go.
#include "fuse_mount.h"
#include "main/lifeline.h"
#include "own_server.h"
#include "small_disk.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A process's stat fields after its name (which may hold spaces and brackets): the state is
// the first, its start in clock ticks since boot the twentieth.
QList<QByteArray> stat_fields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 ? text.mid(close + 2).split(' ') : QList<QByteArray>{};
}

// Where a pid names a live process (a zombie has ended).
bool running(qint64 pid)
{
    const QList<QByteArray> fields = stat_fields(pid);
    return !fields.isEmpty() && fields.first() != "Z";
}

// Now, as /proc gives a process's start: clock ticks since boot.
qulonglong ticks_since_boot()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const qulonglong hz = qulonglong(::sysconf(_SC_CLK_TCK));
    return qulonglong(now.tv_sec) * hz + qulonglong(now.tv_nsec) * hz / 1000000000ULL;
}

// Where a pid names a live process that began by `by` (ticks since boot): a number of a
// process or a namespace is free again once it is gone, and another test may have it since.
bool began_by(qint64 pid, qulonglong by)
{
    const QList<QByteArray> fields = stat_fields(pid);
    return fields.size() > 19 && fields.first() != "Z" && fields.at(19).toULongLong() <= by;
}

// The processes of the machine in the mount namespace `inode` that began by `by`.
QStringList in_namespace(qulonglong inode, qulonglong by)
{
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        struct stat info {};
        const QByteArray ns = QStringLiteral("/proc/%1/ns/mnt").arg(pid).toLocal8Bit();
        if (pid.toLongLong() <= 0 || ::stat(ns.constData(), &info) != 0 || info.st_ino != inode)
            continue;
        if (began_by(pid.toLongLong(), by))
            found << pid;
    }
    return found;
}

// The holder: it makes what a test makes, says what it made, and waits to
// be ended. Run only as the executable's child (not registered with ctest).
TEST(LifelineHolder, HoldsWhatATestHolds)
{
    if (qEnvironmentVariableIsEmpty("TREVANTA_LIFELINE_HOLDER"))
        GTEST_SKIP() << "run by Lifeline.* only";
    const QString folder = QDir::tempPath();
    const QString seen = QString::fromStdString(testsupport::own_folder());
    QTemporaryDir files;
    QFile(files.filePath(QStringLiteral("kept"))).open(QIODevice::WriteOnly);

    testsupport::OwnServer server;
    QString why;
    const bool served = server.start(&why);
    QString postmaster;
    if (served) {
        QFile pidFile(QFileInfo(server.logFile()).path() + QStringLiteral("/data/postmaster.pid"));
        if (pidFile.open(QIODevice::ReadOnly))
            postmaster = QString::fromLatin1(pidFile.readLine()).trimmed();
    }

    // A helper the test stopped, as a computer asleep.
    QProcess stopped;
    stopped.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    stopped.waitForStarted();
    ::kill(pid_t(stopped.processId()), SIGSTOP);

    // A process that left the test's session, as a daemon does.
    // It writes its own pid, once in its own session, where setsid may have forked.
    const QString pidFile = files.filePath(QStringLiteral("escaped.pid"));
    QProcess::execute(QStringLiteral("setsid"), {QStringLiteral("-f"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                 QStringLiteral("echo $$ >\"$0.part\"; mv \"$0.part\" \"$0\"; "
                                                                "exec sleep 600 </dev/null >/dev/null 2>&1"),
                                                 pidFile});
    QString escaped;
    for (const QDeadlineTimer guard(30000); escaped.isEmpty() && !guard.hasExpired(); QThread::msleep(20)) {
        QFile written(pidFile);
        if (written.open(QIODevice::ReadOnly))
            escaped = QString::fromLatin1(written.readAll()).trimmed();
    }

    testsupport::SmallDisk disk(folder + QStringLiteral("/disk"));
    QDir().mkpath(folder + QStringLiteral("/shown"));
    testsupport::FuseMount fuse(folder + QStringLiteral("/shown"), folder + QStringLiteral("/through"));

    struct stat ns {};
    ::stat("/proc/self/ns/mnt", &ns);
    std::cout << "ready folder=" << seen.toStdString() << " server=" << postmaster.toStdString()
              << " stopped=" << stopped.processId() << " escaped=" << escaped.toStdString()
              << " mounts=" << (testsupport::own_mounts() ? ns.st_ino : 0)
              << " disk=" << (disk.why().isEmpty() ? 1 : 0) << " fuse=" << (fuse.why().isEmpty() ? 1 : 0)
              << " cgroup=" << testsupport::own_cgroup() << std::endl;
    // Until ended; told "fail", it fails and ends as a failed test does.
    std::string line;
    std::getline(std::cin, line);
    if (line == "fail")
        ADD_FAILURE() << "failed as told";
}

enum class End { Kill, Term, CtrlC, Fails, StarterEnds };

struct Way {
    const char *name;
    End end;
    bool cgroup; // the processes kept in a cgroup, or found by their mark
};

// Named in ctest's list by its name alone.
void PrintTo(const Way &way, std::ostream *out)
{
    *out << way.name;
}

class Lifeline : public ::testing::TestWithParam<Way> {};

TEST_P(Lifeline, NothingTheTestMadeOutlivesIt)
{
    const Way way = GetParam();
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TREVANTA_LIFELINE_HOLDER"), QStringLiteral("1"));
    if (!way.cgroup)
        env.insert(QStringLiteral("TREVANTA_TEST_CGROUP"), QStringLiteral("no"));
    holder.setProcessEnvironment(env);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // As ctest or a terminal starts a test: a process group of its own,
    // which Ctrl+C signals whole.
    holder.setChildProcessModifier([] { ::setpgid(0, 0); });
    const QStringList args{QStringLiteral("--gtest_filter=LifelineHolder.*")};
    // The starter hands the holder its own input: a shell gives a command it
    // runs in the background an empty one, and a holder that read its end
    // would end by itself before its starter did.
    if (way.end == End::StarterEnds)
        holder.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), QStringLiteral("exec 3<&0; \"$@\" <&3 3<&- & wait"),
                                                       QStringLiteral("sh"), QCoreApplication::applicationFilePath()}
                                               + args);
    else
        holder.start(QCoreApplication::applicationFilePath(), args);
    ASSERT_TRUE(holder.waitForStarted(30000));

    QByteArray said;
    const QDeadlineTimer guard(120000);
    while (!said.contains("ready ") && holder.state() == QProcess::Running && !guard.hasExpired()) {
        holder.waitForReadyRead(1000);
        said += holder.readAllStandardOutput();
    }
    const qsizetype at = said.indexOf("ready ");
    ASSERT_GE(at, 0) << said.toStdString();
    QMap<QString, QString> made;
    for (const QString &pair : QString::fromUtf8(said.mid(at + 6)).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' ')))
        made.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    const QString folder = made.value(QStringLiteral("folder"));
    ASSERT_TRUE(QFileInfo(folder).isDir()) << said.toStdString();
    ASSERT_TRUE(running(made.value(QStringLiteral("stopped")).toLongLong()));
    ASSERT_TRUE(running(made.value(QStringLiteral("escaped")).toLongLong())) << said.toStdString();

    // Still waiting to be ended, so that its end is the one this row names.
    ASSERT_EQ(holder.state(), QProcess::Running) << said.toStdString();
    const pid_t pid = pid_t(holder.processId());
    switch (way.end) {
    case End::Kill:
        ::kill(pid, SIGKILL);
        break;
    case End::Term:
        ::kill(pid, SIGTERM);
        break;
    case End::CtrlC:
        ::kill(-pid, SIGINT);
        break;
    case End::Fails:
        holder.write("fail\n");
        holder.waitForBytesWritten(10000);
        break;
    case End::StarterEnds:
        ::kill(pid, SIGKILL);
        break;
    }
    holder.waitForFinished(60000);
    const qulonglong ended = ticks_since_boot();

    // Its watcher ends what is left once the process is gone.
    const qulonglong mounts = made.value(QStringLiteral("mounts")).toULongLong();
    const qint64 server = made.value(QStringLiteral("server")).toLongLong();
    auto left = [&] {
        QStringList still;
        if (QFileInfo::exists(folder))
            still << QStringLiteral("its folder ") + folder;
        for (const char *name : {"stopped", "escaped"})
            if (began_by(made.value(QLatin1String(name)).toLongLong(), ended))
                still << QLatin1String(name) + QStringLiteral(" process ") + made.value(QLatin1String(name));
        if (server > 0 && began_by(server, ended))
            still << QStringLiteral("its server ") + QString::number(server);
        if (const QStringList inside = mounts > 0 ? in_namespace(mounts, ended) : QStringList(); !inside.isEmpty())
            still << QStringLiteral("processes with its mounts: ") + inside.join(QLatin1Char(' '));
        return still;
    };
    // Once all is gone it stays gone: the last look is the verdict, not a new one, which
    // could meet what another test made since under the same numbers.
    const QDeadlineTimer wait(60000);
    QStringList still = left();
    while (!still.isEmpty() && !wait.hasExpired()) {
        QThread::msleep(50);
        still = left();
    }
    EXPECT_EQ(still.join(QStringLiteral("; ")).toStdString(), "") << said.toStdString();
    // Kept in a cgroup where this process is, by its mark where told so.
    const QString cgroup = made.value(QStringLiteral("cgroup"));
    EXPECT_EQ(cgroup.isEmpty(), !way.cgroup || testsupport::own_cgroup().empty()) << said.toStdString();
    if (!cgroup.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(cgroup)) << cgroup.toStdString();
    }
    // What it could make where this runs, so a row that proved less says so.
    if (server <= 0)
        std::cout << "no server of its own here\n";
    if (mounts == 0 || made.value(QStringLiteral("disk")) != QLatin1String("1") || made.value(QStringLiteral("fuse")) != QLatin1String("1"))
        std::cout << "mounts of its own " << mounts << ", tmpfs " << made.value(QStringLiteral("disk")).toStdString()
                  << ", FUSE " << made.value(QStringLiteral("fuse")).toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Ends, Lifeline,
                         ::testing::Values(Way{"killed", End::Kill, true}, Way{"terminated", End::Term, true},
                                           Way{"interrupted", End::CtrlC, true}, Way{"failed", End::Fails, true},
                                           Way{"its_starter_ended", End::StarterEnds, true},
                                           Way{"killed_without_a_cgroup", End::Kill, false},
                                           Way{"failed_without_a_cgroup", End::Fails, false},
                                           Way{"its_starter_ended_without_a_cgroup", End::StarterEnds, false}),
                         [](const ::testing::TestParamInfo<Way> &info) { return std::string(info.param.name); });

} // namespace
