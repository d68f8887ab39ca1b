// Long work on a thread of its own: it commits or rolls back there, its
// outcome is shown afterwards on the window's thread, and the window's
// event loop keeps running meanwhile.
#include "support/account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/stop.h"
#include "platform/endrequest.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/waitwindows.h"
#include "shell/writes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

class BackgroundTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        signIn();
        conn().execute(QStringLiteral("create table bg_rows (n integer)"));
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    int rows() { return count(QStringLiteral("select n from bg_rows")); }
};

const shell::WriteFailure kFailure{.text = QStringLiteral("处理失败！%1"),
                                   .title = QStringLiteral("系统提示！"),
                                   .icon = platform::Icon::Critical,
                                   .event = QStringLiteral("测试")};

TEST_F(BackgroundTest, WorkCommitsOrRollsBackOnItsThreadAndIsToldAfterwards)
{
    enum class Ends { Done, Refused, DatabaseFails, Throws };
    const struct {
        const char *what;
        Ends ends;
        int rowsAfter;
        QString message; // "" = nothing shown
    } cases[] = {
        {"done: committed", Ends::Done, 1, QStringLiteral("完成")},
        {"refused after a write: rolled back", Ends::Refused, 0, QStringLiteral("不能处理")},
        {"the database refuses: rolled back, told with its words", Ends::DatabaseFails, 0, QStringLiteral("处理失败！")},
        {"thrown outside a write: told once", Ends::Throws, 1, QStringLiteral("坏了")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        conn().execute(QStringLiteral("delete from bg_rows"));
        shown().shown.clear();
        QThread *workThread = nullptr;
        QString workConnection;
        int shownDuringWork = -1;
        const db::Outcome outcome = shell::wait_for_outcome([&](db::Connection &bg) {
            workThread = QThread::currentThread();
            workConnection = bg.connectionName();
            shownDuringWork = int(shown().shown.size());
            if (c.ends == Ends::Throws) {
                bg.execute(QStringLiteral("insert into bg_rows (n) values (1)"));
                throw db::Error(QStringLiteral("坏了"));
            }
            return shell::run_write(bg, kFailure, [&] {
                bg.execute(QStringLiteral("insert into bg_rows (n) values (1)"));
                switch (c.ends) {
                case Ends::Refused:
                    return db::Outcome::refused(QStringLiteral("不能处理"));
                case Ends::DatabaseFails:
                    bg.execute(QStringLiteral("insert into no_such_table (n) values (1)"));
                    break;
                default:
                    break;
                }
                return db::Outcome::done(QStringLiteral("完成"));
            });
        });
        shell::kit::show_outcome(outcome);

        EXPECT_NE(workThread, QThread::currentThread());
        EXPECT_NE(workConnection, conn().connectionName());
        EXPECT_EQ(shownDuringWork, 0);
        EXPECT_EQ(outcome.ok(), c.ends == Ends::Done);
        EXPECT_EQ(rows(), c.rowsAfter);
        EXPECT_TRUE(shown().lastMessage().startsWith(c.message)) << shown().lastMessage().toStdString();
        EXPECT_EQ(shown().shown.size(), 1);
    }
}

TEST_F(BackgroundTest, InsideATransactionTheWorkRunsOnThatConnection)
{
    conn().begin();
    const db::Outcome outcome = shell::wait_for_outcome([&](db::Connection &bg) {
        EXPECT_EQ(&bg, &conn());
        bg.execute(QStringLiteral("insert into bg_rows (n) values (1)"));
        return db::Outcome::done();
    });
    EXPECT_TRUE(outcome.ok());
    // The window still gets its last tick (a bar's end, a selection), failed or not.
    for (const bool fails : {false, true}) {
        int ticks = 0;
        const auto run = [&] {
            shell::run_in_background(
                conn(),
                [&](db::Connection &) {
                    if (fails)
                        throw db::Error(QStringLiteral("坏了"));
                },
                [&] { ++ticks; });
        };
        if (fails)
            EXPECT_THROW(run(), db::Error);
        else
            run();
        EXPECT_EQ(ticks, 1);
    }
    conn().rollback();
    EXPECT_EQ(rows(), 0);
}

TEST_F(BackgroundTest, TheWindowsEventLoopRunsWhileTheWorkHoldsItsThread)
{
    // The work keeps the database busy until the window's thread has shown it
    // ran meanwhile: a timer of that thread ticked several times, and the wait
    // window's bar took a value the work reported. Were the window's thread
    // held, neither could happen and the work would give up at its guard.
    std::atomic<int> ticks{0};
    std::atomic<int> barSeen{-1};
    shell::load_ts wait;
    wait.show();
    QProgressBar *bar = wait.progressBar();
    ASSERT_NE(bar, nullptr);
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        barSeen = bar->value();
        ++ticks;
    });
    int ticksDuringWork = 0;
    bool barMovedDuringWork = false;
    ticker.start();
    shell::under_wait(wait, conn(), [&](db::Connection &bg, shell::WorkProgress &progress) {
        const int ticksBefore = ticks;
        progress.report(500, 1000);
        // Only a guard against a stopped loop, far beyond any machine's load.
        const QDeadlineTimer guard(60000);
        do {
            bg.scalar(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                                     "select count(*) from n"),
                      {20000});
            ticksDuringWork = ticks - ticksBefore;
            barMovedDuringWork = barSeen == 500;
        } while ((ticksDuringWork < 10 || !barMovedDuringWork) && !guard.hasExpired());
        progress.report(1000, 1000);
        return 0;
    });
    ticker.stop();
    EXPECT_GE(ticksDuringWork, 10);
    EXPECT_TRUE(barMovedDuringWork);
    // The bar followed the work to its end.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 1000);
}

// Asked to end, work on its own thread stops wherever it is: at its next
// progress report, in the middle of a long statement, at its next
// statement. What it wrote rolls back, and the window's thread writes on:
// the exit record comes from there.
TEST_F(BackgroundTest, AskedToEndTheWorkStopsWhereverItIsAndItsWriteRollsBack)
{
    db::give_up_sessions_when_asked_to_end();
    const struct {
        const char *where;
        std::function<void(db::Connection &, shell::WorkProgress &)> goOn;
    } places[] = {
        {"at a progress report",
         [](db::Connection &, shell::WorkProgress &progress) {
             // Only a guard against work that never stops.
             const QDeadlineTimer guard(60000);
             for (qint64 done = 1; !guard.hasExpired(); ++done) {
                 progress.report(done, done + 1);
                 QThread::msleep(1);
             }
         }},
        {"in a long statement",
         [](db::Connection &bg, shell::WorkProgress &) {
             bg.scalar(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
                                      "select count(*) from n"),
                       {1000000000});
         }},
        {"at its next statement",
         [](db::Connection &bg, shell::WorkProgress &) {
             const QDeadlineTimer guard(60000);
             while (!guard.hasExpired())
                 bg.execute(QStringLiteral("insert into bg_rows (n) values (2)"));
         }},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.where);
        conn().execute(QStringLiteral("delete from bg_rows"));
        // The request comes from the window's thread once the work has written.
        std::atomic<bool> written{false};
        QTimer asker;
        asker.setInterval(5);
        QObject::connect(&asker, &QTimer::timeout, [&] {
            if (written && !platform::end_requested())
                platform::note_end_request();
        });
        asker.start();
        const db::Outcome outcome = shell::wait_for_outcome([&](db::Connection &bg, shell::WorkProgress &progress) {
            return shell::run_write(bg, kFailure, [&] {
                bg.execute(QStringLiteral("insert into bg_rows (n) values (1)"));
                written = true;
                place.goOn(bg, progress);
                return db::Outcome::done(QStringLiteral("完成"));
            });
        });
        asker.stop();
        const bool asked = platform::end_requested();
        platform::forget_end_request();
        EXPECT_TRUE(asked);
        EXPECT_FALSE(outcome.ok()) << outcome.text.toStdString();
        EXPECT_EQ(rows(), 0);
        conn().execute(QStringLiteral("insert into bg_rows (n) values (3)"));
        EXPECT_EQ(rows(), 1);
    }
}

TEST_F(BackgroundTest, OtherWindowsTakeNoInputWhileTheWorkRuns)
{
    QPushButton button(QStringLiteral("按钮"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    shell::wait_for_outcome([&](db::Connection &) {
        // A click on the window's thread while the work runs goes nowhere.
        QMetaObject::invokeMethod(&button, [&] { QTest::mouseClick(&button, Qt::LeftButton); },
                                  Qt::BlockingQueuedConnection);
        return db::Outcome::done();
    });
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

} // namespace
