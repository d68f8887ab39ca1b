// A wait belongs to its window: Esc there ends that wait alone, its words
// are its own, and nothing of a wait is waited for on the window's thread,
// a cancel on its way to a server that went silent included.
#include "server_desk.h"

#include "db/error.h"
#include "db/stop.h"
#include "masterdata/warehouses.h"
#include "own_network.h"
#include "relay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <thread>

namespace servertest {
namespace {

class WaitsDesk : public ServerDesk {
protected:
    // A connect's timeout far beyond the test: only a stop ends one.
    void SetUp() override { startDesk(QStringLiteral("[server]\nconnect_timeout_s=\"120\"\n")); }
    void TearDown() override
    {
        if (!IsSkipped())
            waitForStandbys(server, "");
        ServerDesk::TearDown();
    }
    db::Outcome save() { return purchasing::save_order(conn(), order()); }
    int count(const QString &sql)
    {
        db::Connection looker;
        looker.open(server.url(QStringLiteral("books")));
        return looker.scalar(sql).toInt();
    }
    // The account set's COMMITs held for the standby (a probe's session that
    // ends in another database may wait too, as its temporary table goes).
    int heldCommits()
    {
        return count(QStringLiteral("select count(*) from pg_stat_activity where wait_event = 'SyncRep' and datname = 'books'"));
    }
};

// The server's synchronous standby is gone. A thread of work saves (its
// COMMIT held), a thread connects to a server that never answers, and the
// window saves (its COMMIT held too): its wait window says so, and the clerk
// presses Esc there. Esc ends that save's wait alone: it is told as the
// clerk's stop, saved; the work's COMMIT still waits, and a plain wait of
// the window's meanwhile never says the standby words, which are the
// work's (its watch, looked at first, told them before the window's); the
// connect goes on until its thread is stopped, and the work's save is
// stored once the standby is no longer waited for.
TEST_F(WaitsDesk, EscEndsTheWaitOfItsWindowAlone)
{
    ASSERT_TRUE(save().ok());
    const QString words = QString::fromUtf8(db::kStandbyWaits);
    ASSERT_TRUE(waitForStandbys(server, "gone"));
    ASSERT_TRUE(holdsCommits(server));
    for (int tries = 0; tries < 2000 && conn().scalar(QStringLiteral("show synchronous_standby_names")).toString() != u"gone"; ++tries)
        QThread::msleep(5);

    // The work's save: its COMMIT is held.
    const db::Connection::Place place = conn().place();
    db::Outcome workSaved;
    std::atomic<bool> workDone{false};
    std::thread work([&] {
        db::Connection own;
        own.openAt(place);
        // A save of another table: the window's save waits for no lock of it.
        workSaved = masterdata::add_warehouse(own, u8("北仓"), QStringLiteral("1"));
        workDone = true;
    });
    const QDeadlineTimer guard(60000);
    while (heldCommits() < 1 && !guard.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(heldCommits(), 1);
    ASSERT_FALSE(workDone);

    // A connect on a thread of its own to a server that takes the connection
    // and never answers.
    testsupport::Relay silent(server.port());
    silent.drop();
    QString connectWords;
    std::atomic<bool> connectDone{false};
    std::thread::id connectThread;
    std::thread connecting([&] {
        db::Connection c;
        try {
            c.openServer(QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("books"),
                         testsupport::OwnServer::superuser(), testsupport::OwnServer::password());
        } catch (const db::Error &e) {
            connectWords = e.detail();
        }
        connectDone = true;
    });
    connectThread = connecting.get_id();
    while (silent.droppedFromDesk() == 0 && !guard.hasExpired())
        QThread::msleep(5);
    ASSERT_GT(silent.droppedFromDesk(), 0);

    WindowWaits window;
    QStringList said;
    bool saving = false;
    bool pressed = false;
    // A guard that keeps a save whose window never says the words from hanging the run.
    constexpr int kNeverTold = 4000;
    int savingTicks = 0;
    window.onTick = [&](int) {
        const QString text = waitWindowText();
        if (!text.isEmpty() && (said.isEmpty() || said.last() != text))
            said << text;
        if (!saving || pressed)
            return;
        if (text == words) {
            pressed = true;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(waitWindow(), &escape);
        } else if (++savingTicks == kNeverTold) {
            waitForStandbys(server, "");
        }
    };
    saving = true;
    const db::Outcome mine = save();
    saving = false;
    EXPECT_TRUE(pressed) << said.join(u'|').toStdString();
    RecordProperty("told", mine.text.toStdString());
    ASSERT_TRUE(mine.ok()) << mine.text.toStdString();
    EXPECT_TRUE(mine.text.startsWith(u8("按了Esc键，没有再等同步备用服务器确认。这次已保存"))) << mine.text.toStdString();
    for (const char *failure : {"中断", "请检查网络", "没有保存"})
        EXPECT_FALSE(mine.text.contains(u8(failure))) << mine.text.toStdString();

    // The others go on.
    EXPECT_FALSE(connectDone);
    EXPECT_FALSE(workDone);
    EXPECT_EQ(heldCommits(), 1);
    // A plain wait of the window's while the work's COMMIT is told held.
    said.clear();
    EXPECT_TRUE(conn().scalar(QStringLiteral("select pg_sleep(1) is not null")).toBool());
    EXPECT_FALSE(said.isEmpty());
    EXPECT_FALSE(said.contains(words)) << said.join(u'|').toStdString();
    EXPECT_FALSE(workDone);
    ASSERT_TRUE(waitForStandbys(server, ""));
    work.join();
    EXPECT_TRUE(workSaved.ok()) << workSaved.text.toStdString();
    for (const char *stopped : {"按了Esc键", "中断"})
        EXPECT_FALSE(workSaved.text.contains(u8(stopped))) << workSaved.text.toStdString();
    db::stop_thread(connectThread);
    connecting.join();
    db::forget_stopped_thread(connectThread);
    EXPECT_EQ(connectWords, QString::fromUtf8(db::kWorkStopped));
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from c_jh")).toInt(), 2);
    EXPECT_EQ(conn().scalar(u8("select count(distinct 进货号) from c_jh")).toInt(), 2);
    EXPECT_EQ(conn().scalar(u8("select count(*) from pc_fk where 分库名称 = '北仓'")).toInt(), 1);
}

// The server's synchronous standby is gone and a save runs as work on a
// thread of its own behind the window; once its COMMIT is held the clerk
// presses Esc, again every tenth of a second (a press before the watch has
// found the COMMIT held stops nothing of it). The work's wait ends, and its save is still looked up (the
// stop was of the wait for the standby, not of the look-up): told as the
// clerk's stop and saved, stored once.
TEST_F(WaitsDesk, EscInAWorksWindowEndsItsSaveWaitAndTheSaveIsLookedUp)
{
    ASSERT_TRUE(save().ok());
    ASSERT_TRUE(waitForStandbys(server, "gone"));
    ASSERT_TRUE(holdsCommits(server));
    for (int tries = 0; tries < 2000 && conn().scalar(QStringLiteral("show synchronous_standby_names")).toString() != u"gone"; ++tries)
        QThread::msleep(5);

    // Watched from a thread of the test's own, so the window's thread starts no wait of its own.
    std::atomic<bool> held{false}, over{false};
    std::thread watch([&] {
        const QDeadlineTimer guard(60000);
        while (!over && !held && !guard.hasExpired()) {
            held = heldCommits() > 0;
            QThread::msleep(10);
        }
        // A save that Esc does not end fails the test rather than hang it.
        while (!over && !guard.hasExpired())
            QThread::msleep(10);
        if (!over)
            waitForStandbys(server, "");
    });
    WindowWaits window;
    QWidget target;
    bool pressed = false;
    window.onTick = [&](int tick) {
        if (held && !over && tick % 20 == 0) {
            pressed = true;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&target, &escape);
        }
    };
    db::Outcome r;
    shell::run_in_background(conn(), [&](db::Connection &own) { r = purchasing::save_order(own, order()); });
    over = true;
    watch.join();
    ASSERT_TRUE(pressed);
    RecordProperty("told", r.text.toStdString());
    EXPECT_TRUE(r.ok()) << r.text.toStdString();
    EXPECT_TRUE(r.text.startsWith(u8("按了Esc键，没有再等同步备用服务器确认。这次已保存"))) << r.text.toStdString();
    for (const char *failure : {"无法确定", "中断", "没有保存"})
        EXPECT_FALSE(r.text.contains(u8(failure))) << r.text.toStdString();
    ASSERT_TRUE(waitForStandbys(server, ""));
    EXPECT_EQ(count(QStringLiteral("select count(*) from c_jh")), 2);
    EXPECT_EQ(count(u8("select count(distinct 进货号) from c_jh")), 2);
}

// The desk's session ended (as by a restart) and its server, behind a
// relay, takes connections and never answers: the save's connect waits
// behind the wait window, and Esc there stops it. The clerk is told that
// they stopped waiting and that nothing was saved, not that the network
// failed.
TEST_F(WaitsDesk, EscInASavesConnectTellsTheClerkItWasNotSaved)
{
    testsupport::Relay relay(server.port());
    pointVqAt(QStringLiteral("books"), relay.port());
    conn().close();
    shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    ASSERT_TRUE(save().ok());
    const QString session = conn().database().connectOptions().section(QStringLiteral("application_name="), 1);
    ASSERT_TRUE(server.admin(QStringLiteral("select pg_terminate_backend(pid, 30000) from pg_stat_activity "
                                            "where application_name = '%1'")
                                 .arg(session)));
    relay.drop();
    WindowWaits window;
    bool pressed = false;
    window.onTick = [&](int) {
        if (QWidget *shown = waitWindow(); shown && !pressed) {
            pressed = true;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(shown, &escape);
        }
    };
    const db::Outcome r = save();
    EXPECT_TRUE(pressed);
    RecordProperty("told", r.text.toStdString());
    EXPECT_GT(relay.droppedFromDesk(), 0);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    for (const char *told : {"按了Esc键，没有再等服务器回答", "这次没有保存"})
        EXPECT_TRUE(r.text.contains(u8(told))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(u8("请检查网络"))) << r.text.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from c_jh")), 1);
}

// Desks with the shipped settings in a network of the test's own.
class SilentServerDesk : public ServerDesk {
protected:
    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        startDesk({});
    }
};

// A save waits for the purchase counter another desk holds; 8 s in, the
// server goes silent (every packet to and from its port thrown away, as of a
// computer that went off). The lock limit's cancel then goes to a server
// that does not answer it, and the desk finds its connection dead: the save
// is answered in Chinese, not saved, behind the wait window, and the
// window's timer ticks throughout, never held near a tenth of the whole (the
// longest gap and the answer's time are kept).
TEST_F(SilentServerDesk, ALockWaitWhoseServerGoesSilentIsAnsweredBehindTheWaitWindow)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    db::Connection other;
    openOther(other);
    other.begin();
    other.scalar(u8("select qc_cgdh from xh where 部门 = '0001' for update"));
    constexpr int kSilentAfterMs = 8000;
    std::unique_ptr<testsupport::DroppedAddress> silent;
    std::atomic<bool> wentSilent{false};
    std::thread goSilent;
    db::set_wait_runner(shell::wait_behind_window);
    qint64 windowLast = 0; // when a tick last saw the wait window
    QElapsedTimer clock;
    QTimer seen;
    QObject::connect(&seen, &QTimer::timeout, [&] {
        if (waitWindowShown())
            windowLast = clock.elapsed();
    });
    clock.start();
    seen.start(5);
    WindowTicks ticks(5);
    goSilent = std::thread([&] {
        QThread::msleep(kSilentAfterMs);
        silent = std::make_unique<testsupport::DroppedAddress>(QStringLiteral("127.0.0.1"), server.port());
        wentSilent = true;
    });
    const db::Outcome r = purchasing::save_order(conn(), order());
    const bool silentBeforeTheAnswer = wentSilent;
    const qint64 took = ticks.stop();
    const qint64 answeredAt = clock.elapsed();
    seen.stop();
    db::set_wait_runner({});
    goSilent.join();
    ASSERT_TRUE(silent && silent->dropping());
    EXPECT_TRUE(silentBeforeTheAnswer);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(r.text.contains(u8("这次没有保存"))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}")))) << r.text.toStdString();
    EXPECT_GT(ticks.ticks(), 0);
    EXPECT_LT(ticks.longestGap() * 10, took) << ticks.longestGap() << " of " << took;
    // The wait window was up until moments before the answer.
    EXPECT_LT((answeredAt - windowLast) * 10, took) << windowLast << " of " << answeredAt;
    RecordProperty("longest_gap_ms", int(ticks.longestGap()));
    RecordProperty("answer_after_silence_ms", int(took - kSilentAfterMs));
    RecordProperty("told", r.text.toStdString());
    silent.reset();
    other.giveUp();
    other.rollback();
}

} // namespace
} // namespace servertest
