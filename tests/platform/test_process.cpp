#include "platform/process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kShell = QStringLiteral("/bin/sh");

// A child that runs until `flag` exists, then exits with `code`. It gives up
// (exit 99) after about a minute so a broken test cannot hang.
QStringList untilFlag(const QString &flag, int code)
{
    return {QStringLiteral("-c"),
            QStringLiteral("i=0; while [ ! -e \"$1\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; "
                           "[ -e \"$1\" ] || exit 99; exit %1")
                .arg(code),
            QStringLiteral("sh"), flag};
}

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(Process, WaitingKeepsEventsRunningAndGivesTheExitCode)
{
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("go"));
    // The child only ends after a timer of ours has run, so the wait must
    // have handled events to return at all.
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        touch(flag);
    });
    int code = -100;
    ASSERT_TRUE(platform::start_and_wait(kShell, untilFlag(flag, 3), &code));
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(code, 3);
}

TEST(Process, ExitCodesAndCrashes)
{
    const struct {
        const char *script;
        int expected;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -9 $$", -1}, // killed: no exit code
    };
    for (const auto &c : cases) {
        int code = -100;
        ASSERT_TRUE(platform::start_and_wait(kShell, {QStringLiteral("-c"), QString::fromLatin1(c.script)}, &code));
        EXPECT_EQ(code, c.expected) << c.script;
    }
}

TEST(Process, ProgramsThatCannotStart)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath(QStringLiteral("print"));
    {
        QFile f(notExecutable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    const QString cases[] = {dir.filePath(QStringLiteral("print/print")), notExecutable, dir.path()};
    for (const QString &path : cases) {
        EXPECT_EQ(platform::start_program(path), std::nullopt) << path.toStdString();
        int code = -100;
        EXPECT_FALSE(platform::start_and_wait(path, {}, &code)) << path.toStdString();
        EXPECT_EQ(code, -100);
    }
}

TEST(Process, AliveUntilTheChildEndsEvenWithoutAnEventLoop)
{
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("go"));
    const auto pid = platform::start_program(kShell, untilFlag(flag, 7));
    ASSERT_TRUE(pid.has_value());
    EXPECT_TRUE(platform::process_alive(*pid));

    touch(flag);
    // No events are handled here: process_alive itself must notice the end.
    const QDeadlineTimer guard(60000);
    while (platform::process_alive(*pid) && !guard.hasExpired())
        QThread::msleep(5);
    EXPECT_FALSE(platform::process_alive(*pid));
    EXPECT_EQ(platform::wait_for_program(*pid), 7); // the code is kept for the wait
    EXPECT_FALSE(platform::process_alive(*pid));
}

TEST(Process, IdsNotStartedHere)
{
    EXPECT_FALSE(platform::process_alive(0));
    EXPECT_FALSE(platform::process_alive(-1));
    EXPECT_TRUE(platform::process_alive(QCoreApplication::applicationPid())); // asked of the system

    const auto pid = platform::start_program(kShell, {QStringLiteral("-c"), QStringLiteral("exit 0")});
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(platform::wait_for_program(*pid), 0);
    EXPECT_FALSE(platform::process_alive(*pid)); // ended and forgotten
    EXPECT_EQ(platform::wait_for_program(*pid), -1);
}

TEST(Process, ASecondWaitInsideTheFirstFinishesBoth)
{
    QTemporaryDir dir;
    const QString firstFlag = dir.filePath(QStringLiteral("first"));
    const QString secondFlag = dir.filePath(QStringLiteral("second"));
    const auto first = platform::start_program(kShell, untilFlag(firstFlag, 4));
    ASSERT_TRUE(first.has_value());

    int inner = -100;
    bool innerDone = false;
    QTimer::singleShot(0, [&] {
        // The first program ends while the inner wait still runs.
        touch(firstFlag);
        QTimer::singleShot(0, [&] { touch(secondFlag); });
        ASSERT_TRUE(platform::start_and_wait(kShell, untilFlag(secondFlag, 5), &inner));
        innerDone = true;
    });
    EXPECT_EQ(platform::wait_for_program(*first), 4);
    EXPECT_TRUE(innerDone);
    EXPECT_EQ(inner, 5);
}
