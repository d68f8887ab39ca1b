// A save while another program holds the account-set file's write lock:
// it waits behind the window, with the window's events running, for as long
// as a server's save waits for another desk, and says truly whether it was
// saved: saved when the lock came in time, not saved when it never came or
// the program was asked to end meanwhile.
#include "account_set_fixture.h"
#include "other_programs_lock.h"

#include "db/connection.h"
#include "db/error.h"
#include "platform/endrequest.h"
#include "purchasing/purchaseorder.h"
#include "kit/background.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>
#include <functional>
#include <thread>

namespace {

using testsupport::OtherProgramsLock;

db::Outcome saveOrder(db::Connection &desk)
{
    purchasing::OrderEntry e = purchasing::new_entry(QDate(2026, 3, 5));
    for (int box : purchasing::kRequiredBoxes)
        e.text[box] = QStringLiteral("1");
    return purchasing::save_order(desk, e);
}

QWidget *waitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("load_ts") && w->isVisible())
            return w;
    return nullptr;
}

bool waitWindowShown()
{
    return waitWindow() != nullptr;
}

// The other program named, as the wait window and the failure say it.
QString heldBy(const OtherProgramsLock &other)
{
    return QStringLiteral("另一个程序（%1）").arg(other.named());
}

class FileLockWaits : public testsupport::AccountSetTest {
protected:
    // Long enough that the wait window comes up well inside it.
    static constexpr int kLimitMs = 2000;
    void SetUp() override
    {
        AccountSetTest::SetUp();
        signIn();
        QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
        ASSERT_TRUE(conf.open(QIODevice::Append));
        conf.write(QStringLiteral("[server]\nlock_timeout_ms=\"%1\"\n").arg(kLimitMs).toUtf8());
        conf.close();
        // The limit is read as the file is opened.
        desk.openFile(conn().filePath());
        db::set_wait_runner(shell::wait_behind_window);
    }
    void TearDown() override
    {
        db::set_wait_runner({});
        desk.close();
        AccountSetTest::TearDown();
    }
    db::Outcome save() { return saveOrder(desk); }
    int cards() { return count(QStringLiteral("select 进货号 from c_jh")); }

    db::Connection desk;
};

TEST_F(FileLockWaits, ASaveWaitsBehindTheWindowAndTellsWhetherItWasSaved)
{
    enum class Meanwhile { Release, Nothing, AskToEnd };
    const struct {
        const char *what;
        Meanwhile meanwhile; // once the wait window is up
        bool saved;
        const char *says;    // the outcome's text when not saved, after the other program's name where it leads
        bool named;          // the text begins with the other program, named
    } cases[] = {
        {"the other program lets go in time", Meanwhile::Release, true, "", false},
        {"it holds on past the limit", Meanwhile::Nothing, false, "正在保存，等待超过了时限，这次没有保存。请稍后再试。",
         true},
        {"the program is asked to end", Meanwhile::AskToEnd, false,
         "程序正在退出，没有再等另一个程序保存完，这次没有保存。", false},
    };
    ASSERT_TRUE(save().ok());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = cards();
        OtherProgramsLock other(conn().filePath());
        ASSERT_TRUE(other.holds());
        int ticks = 0;
        bool shown = false;
        QString said;
        QTimer window;
        QObject::connect(&window, &QTimer::timeout, [&] {
            ++ticks;
            if (shown || !waitWindowShown())
                return;
            shown = true;
            if (const auto *label = waitWindow()->findChild<QLabel *>(QStringLiteral("Label1")))
                said = label->text();
            if (c.meanwhile == Meanwhile::Release)
                other.release();
            else if (c.meanwhile == Meanwhile::AskToEnd)
                platform::note_end_request();
        });
        window.start(5);
        const db::Outcome outcome = save();
        window.stop();
        const bool asked = platform::end_requested();
        platform::forget_end_request();
        EXPECT_EQ(asked, c.meanwhile == Meanwhile::AskToEnd);
        // The window's events ran while the save waited.
        EXPECT_GT(ticks, 0);
        EXPECT_TRUE(shown);
        // The wait window says what the save waits for: another program, named.
        EXPECT_EQ(said, heldBy(other) + QStringLiteral("正在保存这个帐套，正在等它保存完…"));
        EXPECT_FALSE(waitWindowShown());
        EXPECT_EQ(outcome.ok(), c.saved) << outcome.text.toStdString();
        EXPECT_EQ(cards(), before + (c.saved ? 1 : 0));
        if (!c.saved) {
            EXPECT_EQ(outcome.text, (c.named ? heldBy(other) : QString()) + QString::fromUtf8(c.says));
            EXPECT_TRUE(other.holds());
        }
    }
    // Nothing is left waiting: the next save goes through at once.
    const db::Outcome next = save();
    EXPECT_TRUE(next.ok()) << next.text.toStdString();
}

// What holds the lock is this program's own work on another of its
// connections (the ledger's pruning, work behind the wait window): the save
// waits for it the same way, and neither the wait window nor the failure
// blames another program.
TEST_F(FileLockWaits, AWaitForTheProgramsOwnWorkBlamesNoOtherProgram)
{
    ASSERT_TRUE(save().ok());
    const int before = cards();
    db::Connection own;
    own.openFile(conn().filePath());
    own.begin();
    QString said;
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (said.isEmpty() && waitWindowShown())
            if (const auto *label = waitWindow()->findChild<QLabel *>(QStringLiteral("Label1")))
                said = label->text();
    });
    window.start(5);
    const db::Outcome outcome = save();
    window.stop();
    own.rollback();
    EXPECT_EQ(said, QStringLiteral("本程序自己的后台工作正在保存这个帐套，正在等它保存完…"));
    EXPECT_EQ(outcome.text, QStringLiteral("本程序自己的后台工作正在保存，等待超过了时限，这次没有保存。请稍后再试。"));
    EXPECT_EQ(cards(), before);
    // Its work ended, the next save goes through at once.
    EXPECT_TRUE(save().ok());
}

// A write outside the window's thread (long work on a connection of its own)
// waits on its own thread, as long and no longer.
TEST_F(FileLockWaits, WorkOnItsOwnThreadWaitsTheSameLimit)
{
    OtherProgramsLock other(conn().filePath());
    ASSERT_TRUE(other.holds());
    db::Outcome outcome;
    const QString path = conn().filePath();
    std::thread work([&] {
        db::Connection own;
        own.openFile(path);
        outcome = saveOrder(own);
    });
    work.join();
    EXPECT_EQ(outcome.text, heldBy(other) + QStringLiteral("正在保存，等待超过了时限，这次没有保存。请稍后再试。"));
    EXPECT_TRUE(other.holds());
    EXPECT_EQ(cards(), 0);
}

} // namespace
