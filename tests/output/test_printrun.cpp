/*
 * Checks the hand-off to a separate print program: two small files are written, the program is
 * started as a process of its own, and the caller waits for its end while events are still
 * handled. The fixture puts a shell script where the output code looks for that program. Script
 * and tests talk only through marker files in the print folder, so a test decides when each
 * instance ends. Process ids are checked apart, without the fixture.
 */
#include "output/handoff.h"
#include "output/printrun.h"
#include "output_test_support.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cmath>
#include <limits>

using outputtest::OutputTest;

namespace {

// A file that cannot be opened reads as "<missing>", so a failed comparison tells it apart from an
// empty file.
QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the file, or empties one already there. A failed ASSERT leaves only this helper; the
// calling test is marked failed but runs on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// A stand-in print program: instance n (counted by start) copies the request
// file, marks "started<n>", runs until "stop<n>" appears and marks "ended<n>".
// It gives up after about a minute so a broken test cannot hang.
const char *const kPrintScript = R"sh(#!/bin/sh
d="$(dirname "$0")"
n=$(ls "$d" | grep -c '^started')
cp "$d/../tmp/tmp.ini" "$d/seen$n.ini" 2>/dev/null
touch "$d/started$n"
i=0
while [ ! -e "$d/stop$n" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
touch "$d/ended$n"
)sh";

class PrintRunTest : public OutputTest {
protected:
    QString printDir() const { return home->path() + QStringLiteral("/print"); }
    QString inPrint(const QString &name) const { return printDir() + QLatin1Char('/') + name; }
    bool exists(const QString &name) const { return QFile::exists(inPrint(name)); }
    // The script finds its folder from $0 and copies ../tmp/tmp.ini, so the print folder has to
    // sit beside tmp under the test's home.
    void installProgram()
    {
        ASSERT_TRUE(QDir().mkpath(printDir()));
        QFile f(output::print_program_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kPrintScript);
        f.close();
        // A newly created file has no execute bit, and without it the program could not be
        // started.
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
};

} // namespace

TEST_F(PrintRunTest, HandOffFilesByteForByte)
{
    // The blanks around both names must be gone in the file: " 总公司 " is expected as DW=总公司.
    auto &login = shell::app().login;
    login.orgName = QStringLiteral(" 总公司 ");
    login.userName = QStringLiteral("张三  ");
    // A longer file from an earlier hand-off must not leave a tail behind.
    QDir().mkpath(home->path() + QStringLiteral("/tmp"));
    {
        // The inner block closes this file before the first hand-off, so all 500 bytes are on disk
        // by then.
        QFile old(output::print_request_file());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500, 'x'));
    }
    // Blanks and tabs around the number are trimmed while the key keeps its case:
    // "\tJ0001000000003 " gives JHHSKH=J0001000000003.
    const struct {
        const char *key;
        const char *number;
        const char *line;
    } cases[] = {
        {"cgDH", " P000100000001-0 ", "cgDH=P000100000001-0"},
        {"XSDH", "X000100000002", "XSDH=X000100000002"},
        {"JHHSKH", "\tJ0001000000003 ", "JHHSKH=J0001000000003"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(output::write_print_handoff(QString::fromLatin1(c.key), QString::fromLatin1(c.number)));
        EXPECT_EQ(read_all(platform::print_locator_file()),
                  "[kqm]\r\nxpath=" + home->path().toUtf8() + "/tmp/\r\n");
        EXPECT_EQ(read_all(output::print_request_file()),
                  QByteArray("[jfn]\r\n") + c.line + "\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n");
    }
    EXPECT_EQ(output::print_request_file(), home->path() + QStringLiteral("/tmp/tmp.ini"));
}

// Line breaks and other control characters are dropped and the text around them joined, so the
// request keeps its four lines after the heading: "总公司\r\nWW=vx" becomes the single line
// DW=总公司WW=vx.
TEST_F(PrintRunTest, NamesWithLineBreaksCannotAddLines)
{
    const struct {
        QString org, user, number;
        QByteArray lines; // after "[jfn]"
    } cases[] = {
        {QStringLiteral("总公司\r\nWW=vx"), QStringLiteral("张三"), QStringLiteral("P000100000001-0"),
         "RKDH=P000100000001-0\r\nDW=总公司WW=vx\r\nWW=vq\r\nRY=张三\r\n"},
        {QStringLiteral("总公司"), QStringLiteral("张三\nWW=vx\rRY=李四"), QStringLiteral("P000100000001-0"),
         "RKDH=P000100000001-0\r\nDW=总公司\r\nWW=vq\r\nRY=张三WW=vxRY=李四\r\n"},
        {QStringLiteral("总\u2028公\x01司\x7f"), QStringLiteral("张\t三"), QStringLiteral("P0001\n[kqm]"),
         "RKDH=P0001[kqm]\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        shell::app().login.orgName = c.org;
        shell::app().login.userName = c.user;
        ASSERT_TRUE(output::write_print_handoff(QStringLiteral("RKDH"), c.number));
        EXPECT_EQ(read_all(output::print_request_file()), "[jfn]\r\n" + c.lines);
    }
}

TEST_F(PrintRunTest, StartsTheProgramAfterTheHandOffAndWaitsWithEventsRunning)
{
    installProgram();
    // Only a timer of ours lets the program end, so the wait must handle events.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (exists(QStringLiteral("started0")))
            touch(inPrint(QStringLiteral("stop0")));
    });
    timer.start(20);
    EXPECT_TRUE(output::print_through_program(QStringLiteral("RKDH"), QStringLiteral("P000100000009")).ok());
    timer.stop();
    EXPECT_TRUE(exists(QStringLiteral("ended0")));
    // The script took this copy before it marked started0, so it shows what the request file held
    // when the program began.
    EXPECT_EQ(read_all(inPrint(QStringLiteral("seen0.ini"))),
              QByteArray("[jfn]\r\nRKDH=P000100000009\r\nDW=总公司\r\nWW=vq\r\nRY=张三\r\n"));
    EXPECT_TRUE(shown().shown.isEmpty());
}

// The outer call runs instance 0, and the starter's handler runs instance 1 from inside that wait.
// Although instance 0 ends first, the outer call can return only after the inner one has, since
// the inner call sits above it on the stack.
TEST_F(PrintRunTest, ASecondPrintDuringTheWaitNestsInsideIt)
{
    installProgram();
    QStringList returns;
    int state = 0;
    // Two timers: Qt does not fire a timer again while its own handler runs,
    // and the first handler stays inside the second print's wait.
    QTimer starter, watcher;
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (state == 0 && exists(QStringLiteral("started0"))) {
            // Set before the call, because the watcher has to see state 1 while this handler is
            // still held in the inner wait.
            state = 1;
            EXPECT_TRUE(output::run_print_program());
            returns << QStringLiteral("inner");
        }
    });
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (state == 1 && exists(QStringLiteral("started1"))) {
            state = 2;
            // Instance 1 is let go only once ended0 exists, which fixes the order in which the two
            // programs end.
            touch(inPrint(QStringLiteral("stop0"))); // the first program ends first
        } else if (state == 2 && exists(QStringLiteral("ended0"))) {
            state = 3;
            touch(inPrint(QStringLiteral("stop1")));
        }
    });
    starter.start(20);
    watcher.start(20);
    EXPECT_TRUE(output::run_print_program());
    returns << QStringLiteral("outer");
    starter.stop();
    watcher.stop();
    EXPECT_EQ(state, 3);
    EXPECT_EQ(returns, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    EXPECT_TRUE(exists(QStringLiteral("ended0")));
    EXPECT_TRUE(exists(QStringLiteral("ended1")));
}

TEST_F(PrintRunTest, FailuresSayWhatTheFormShowsAndDoNotWait)
{
    // No print program installed.
    EXPECT_FALSE(output::run_print_program());
    EXPECT_TRUE(shown().shown.isEmpty()); // the caller reports it

    const struct {
        const char *name;
        bool blockTmp;
        QString title;
    } cases[] = {
        {"program missing", false, QString()},
        {"program missing, own title", false, QStringLiteral("系统提示")},
        {"hand-off not writable", true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        shown().shown.clear();
        if (c.blockTmp) {
            // With the program in place, only the hand-off can fail in this case. It has to come
            // last, since it leaves the program installed and tmp replaced by a file.
            installProgram();
            ASSERT_TRUE(QDir(home->path() + QStringLiteral("/tmp")).removeRecursively());
            touch(home->path() + QStringLiteral("/tmp")); // a file where the folder belongs
        }
        const db::Outcome r =
            output::print_through_program(QStringLiteral("XSDH"), QStringLiteral("X000100000001"), c.title);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_EQ(r.text, QStringLiteral("请和系统管理员联系！"));
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.icon, platform::Icon::Information);
        EXPECT_TRUE(shown().shown.isEmpty());
        // In the last case the program could have run, so the absent marker shows that a failed
        // hand-off stops the start.
        EXPECT_FALSE(exists(QStringLiteral("started0")));
    }
}

TEST(ProcessAlive, Ids)
{
    // This program exits at once, and waiting for it makes sure its id belongs to an ended process
    // before it is checked.
    const auto ended = platform::start_program(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended);
    platform::wait_for_program(*ended);
    // Ids arrive as doubles, and converting NaN or an out-of-range double to an integer is
    // undefined in C++, so such values must be turned away before any conversion. Zero and
    // negative ids stand for process groups in POSIX kill, not for one process, and must also
    // count as not alive.
    const struct {
        const char *name;
        double id;
        bool alive;
    } cases[] = {
        {"this process", double(QCoreApplication::applicationPid()), true},
        {"zero", 0, false},
        {"negative", -1, false},
        {"ended", double(*ended), false},
        {"beyond 32 bits", 1e12, false},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(output::process_alive(c.id), c.alive) << c.name;
}
