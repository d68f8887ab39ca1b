// A desk that pauses inside a save keeps it; a desk that is gone frees what
// it holds. Idleness cannot tell the two apart, their connection can: a
// paused desk's kernel answers the server's keepalives, a gone one's does not.
#include "server_desk.h"

#include "own_network.h"
#include "platform/settings.h"
#include "relay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <memory>
#include <thread>

namespace servertest {
namespace {

int cards(db::Connection &conn)
{
    return conn.scalar(QStringLiteral("select count(*) from c_jh")).toInt();
}

// The save's second step (its COMMIT with the card and the audit row): the
// counter's row is locked by then and the server waits for the desk.
struct AtCommit : OnceAtStep {
    explicit AtCommit(std::function<void()> meanwhile)
        : OnceAtStep(
              [this](const db::Connection &desk) { return desk.inTransaction() && desk.busy() && ++steps == 2; },
              std::move(meanwhile))
    {
    }
    int steps = 0;
};

// The window's thread stops for 8 s between the save's two steps, as a
// stopped process does: the server sees the session idle in its
// transaction, holding the counter, while the desk's kernel answers every
// probe. With the shipped settings the save goes on and is stored.
TEST_F(ServerDesk, ADeskPausedEightSecondsInsideASaveKeepsIt)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    AtCommit paused([] { QThread::sleep(8); });
    const db::Outcome r = purchasing::save_order(conn(), order());
    ASSERT_TRUE(paused.steps >= 2);
    ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
    EXPECT_EQ(cards(conn()), 2);
}

// Desks whose fixture gives them a network of the test's own, where one
// desk's packets can all be thrown away.
class DroppingDesk : public ServerDesk {
protected:
    // A desk whose network drops every packet while it holds the purchase
    // counter, in the middle of a save (its own port, or everything between
    // a relay and it): the server's own limits end its session, and this
    // desk's save, which waits for the counter within its lock limit, is
    // stored. How long the counter stayed held after the network stopped is
    // kept for the report.
    void aGoneDeskFreesTheCounter(bool behindRelay = false)
    {
        ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
        std::unique_ptr<testsupport::Relay> relay;
        QString url = server.url(QStringLiteral("books"));
        if (behindRelay) {
            relay = std::make_unique<testsupport::Relay>(server.port());
            url.replace(QStringLiteral(":%1/").arg(server.port()), QStringLiteral(":%1/").arg(relay->port()));
        }
        db::Connection gone;
        gone.open(url);
        const qint64 session = gone.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        gone.begin();
        gone.scalar(QStringLiteral("select qc_cgdh from xh where 部门 = '0001' for update"));
        QElapsedTimer held;
        held.start();
        const testsupport::DroppedPort dropped(relay ? 0 : testsupport::local_port(gone));
        if (relay)
            relay->drop();
        else
            ASSERT_TRUE(dropped.dropping());

        const db::Outcome saved = purchasing::save_order(conn(), order());
        const qint64 heldMs = held.elapsed();
        ASSERT_TRUE(saved.ok()) << saved.text.toStdString() << saved.driverWords.toStdString();
        EXPECT_EQ(cards(conn()), 2);
        // The session's entry goes a moment after its locks.
        const auto sessionThere = [&] {
            return conn().scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {session}).toInt() > 0;
        };
        for (int tries = 0; tries < 500 && sessionThere(); ++tries)
            QThread::msleep(10);
        EXPECT_FALSE(sessionThere());
        RecordProperty("counter_held_ms", int(heldMs));
        gone.giveUp();
        gone.rollback();
    }
};

// Desks in a network of the test's own, with keepalives and a user timeout
// of seconds (a dead desk is told within `deadS`: 1 s idle, then a probe a
// second; a byte unacknowledged as long) and an idle limit far beyond them,
// so that only the connection can have told what happened. The kernel's
// timers run at their pace however busy the machine is; starting the
// program that drops and carries packets again does not. So `deadS` is
// twice the longest pause the test makes as this machine makes it now: the
// pause, and the drop set up and lifted, measured.
class NetworkDesk : public DroppingDesk {
protected:
    static constexpr int kPauseMs = 1500;

    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        qint64 ruleMs = 0;
        for (int i = 0; i < 2; ++i) {
            QElapsedTimer clock;
            clock.start();
            { const testsupport::DroppedPort unused(1); }
            ruleMs = std::max(ruleMs, clock.elapsed());
        }
        deadS = std::max<qint64>(3, (2 * (kPauseMs + ruleMs) + 999) / 1000);
        startDesk(QStringLiteral("[server]\nkeepalives_idle_s=\"1\"\nkeepalives_interval_s=\"1\"\nkeepalives_count=\"%1\"\n"
                                 "tcp_user_timeout_ms=\"%2\"\nidle_in_transaction_ms=\"60000\"\nlock_timeout_ms=\"%3\"\n")
                      .arg(deadS - 1)
                      .arg(deadS * 1000)
                      // The saving desk waits for the counter beyond the time the server takes to find the other gone.
                      .arg(std::max<qint64>(10, 3 * deadS) * 1000));
    }

    qint64 deadS = 3;
};

// The desk's packets are thrown away for a pause between the save's two
// steps (the probes of that time go unanswered), then carried again: the
// save goes on and is stored.
TEST_F(NetworkDesk, ANetworkPauseInsideASaveKeepsIt)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    AtCommit paused([this] {
        const testsupport::DroppedPort dropped(testsupport::local_port(conn()));
        ASSERT_TRUE(dropped.dropping());
        QThread::msleep(kPauseMs);
    });
    const db::Outcome r = purchasing::save_order(conn(), order());
    ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
    EXPECT_EQ(cards(conn()), 2);
}

// With keepalives and a user timeout of seconds and an idle limit far beyond
// them: only the connection can have told the server.
TEST_F(NetworkDesk, ADeskWhoseNetworkDropsEverythingFreesTheCounter)
{
    aGoneDeskFreesTheCounter();
}

// Desks with the shipped settings in a network of the test's own.
class ShippedNetworkDesk : public DroppingDesk {
protected:
    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        startDesk({});
    }
};

// With the shipped settings the server's own limits (its keepalives and user
// timeout, or its idle limit, whichever comes first) end the gone desk's
// session before this desk's lock limit (19 s).
TEST_F(ShippedNetworkDesk, ADeskWhoseNetworkDropsEverythingFreesTheCounter)
{
    aGoneDeskFreesTheCounter();
}

// A desk gone behind something that still answers for it (a relay): the
// server's connection stays alive, and its idle limit ends the session
// before this desk's lock limit.
TEST_F(ShippedNetworkDesk, ADeskGoneBehindARelayFreesTheCounter)
{
    aGoneDeskFreesTheCounter(true);
}

// One desk's network carries nothing for 7 s just as it sends its COMMIT,
// holding the purchase counter; its COMMIT goes out again at TCP's next
// retransmission, seconds after the network is back. Another desk saving
// meanwhile waits for the counter as long as such a desk may hold it:
// both saves are stored.
TEST_F(ShippedNetworkDesk, ASevenSecondPauseAtOneDeskFailsNoNeighboursSave)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    std::unique_ptr<testsupport::DroppedPort> dropped;
    std::thread neighbour, lift;
    db::Outcome theirs;
    qint64 neighbourMs = 0;
    const QString url = server.url(QStringLiteral("books"));
    AtCommit paused([&] {
        dropped = std::make_unique<testsupport::DroppedPort>(testsupport::local_port(conn()));
        ASSERT_TRUE(dropped->dropping());
        neighbour = std::thread([&] {
            db::Connection other;
            other.open(url);
            QElapsedTimer waited;
            waited.start();
            theirs = purchasing::save_order(other, order());
            neighbourMs = waited.elapsed();
            other.close();
        });
        lift = std::thread([&] {
            QThread::sleep(7);
            dropped.reset();
        });
    });
    const db::Outcome mine = purchasing::save_order(conn(), order());
    if (lift.joinable())
        lift.join();
    if (neighbour.joinable())
        neighbour.join();
    ASSERT_TRUE(paused.steps >= 2);
    EXPECT_TRUE(mine.ok()) << mine.text.toStdString() << mine.driverWords.toStdString();
    EXPECT_TRUE(theirs.ok()) << theirs.text.toStdString() << theirs.driverWords.toStdString();
    EXPECT_EQ(cards(conn()), 3);
    RecordProperty("neighbour_ms", int(neighbourMs));
}

// Desks with the shipped settings whose every connection retransmits as
// late as the settings allow for: 250 ms after a send, then twice as long
// each time (Linux's least, 200 ms, and a round trip of 50 ms, the peer's
// delayed acknowledgement included). A byte sent into a 12 s stop goes out
// again 63 of those after it was first sent, 15.75 s, inside the user
// timeout and the idle limit (18 s).
class SlowNetworkDesk : public ShippedNetworkDesk {
protected:
    static constexpr int kRetransmitMs = 250;

    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        slow = std::make_unique<testsupport::SlowRetransmission>(kRetransmitMs);
        ASSERT_TRUE(slow->slowed());
        startDesk({});
    }
    void TearDown() override
    {
        ShippedNetworkDesk::TearDown();
        slow.reset();
    }

    std::unique_ptr<testsupport::SlowRetransmission> slow;
};

// The desk's network carries nothing, both ways, for 12 s at three points
// of a save: (1) starting a keepalive idle after the desk's last exchange,
// just before the next probe would have been answered (each side last heard
// from its peer as long ago as it can be), the save sent into it; (2) just
// as the COMMIT goes, which TCP sends again 15.75 s later; (3) while the save
// waits for the counter another desk holds, which is let go a second into
// the drop, so the server's answer is sent into it. Each save is stored,
// once.
TEST_F(SlowNetworkDesk, ATwelveSecondDropBothWaysKeepsTheSave)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    ASSERT_GE(testsupport::retransmission_ms(conn()), kRetransmitMs);
    constexpr int kDropMs = 12000;
    const int idleMs = platform::config_number(QStringLiteral("server/keepalives_idle_s"), 0, 0) * 1000;
    // How long a drop takes to be set up on this machine now (and lifted).
    QElapsedTimer setUp;
    setUp.start();
    { const testsupport::DroppedPort unused(1); }
    const qint64 ruleMs = setUp.elapsed();
    const int deskPort = testsupport::local_port(conn());
    const QString url = server.url(QStringLiteral("books"));
    // The desk's packets dropped from `drop` on, for kDropMs.
    std::unique_ptr<testsupport::DroppedPort> dropped;
    std::thread lift;
    const auto drop = [&] {
        dropped = std::make_unique<testsupport::DroppedPort>(deskPort);
        ASSERT_TRUE(dropped->dropping());
        lift = std::thread([&] {
            QThread::msleep(kDropMs);
            dropped.reset();
        });
    };
    struct Case {
        const char *name;
        std::function<db::Outcome()> save;
    };
    const Case cases[] = {
        {"a probe's moment before the save",
         [&] {
             conn().scalar(QStringLiteral("select 1"));
             QThread::msleep(std::max<qint64>(0, idleMs - ruleMs / 2 - 50));
             drop();
             return purchasing::save_order(conn(), order());
         }},
        {"as the COMMIT goes",
         [&] {
             AtCommit atCommit(drop);
             return purchasing::save_order(conn(), order());
         }},
        {"as the server answers",
         [&] {
             // Another desk holds the counter until a second into the drop,
             // which begins once the save waits for it on the server.
             std::atomic<bool> holding{false};
             std::thread holder([&] {
                 db::Connection other;
                 other.open(url);
                 other.begin();
                 other.scalar(u8("select qc_cgdh from xh where 部门 = '0001' for update"));
                 holding = true;
                 const QDeadlineTimer guard(60000);
                 const QString waiting = QStringLiteral("select count(*) from pg_stat_activity where wait_event_type = 'Lock'");
                 while (other.scalar(waiting).toInt() == 0 && !guard.hasExpired())
                     QThread::msleep(5);
                 drop();
                 QThread::msleep(1000);
                 other.rollback();
                 lift.join();
             });
             while (!holding)
                 QThread::msleep(5);
             const db::Outcome r = purchasing::save_order(conn(), order());
             holder.join();
             return r;
         }},
    };
    int expected = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const db::Outcome r = c.save();
        if (lift.joinable())
            lift.join();
        EXPECT_TRUE(r.ok()) << r.text.toStdString() << r.driverWords.toStdString();
        EXPECT_EQ(cards(conn()), ++expected);
    }
    EXPECT_EQ(conn().scalar(u8("select count(distinct 进货号) from c_jh")).toInt(), expected);
}

// The desk's network stops carrying anything inside a save, before its
// COMMIT: the desk finds its connection dead (the user timeout) and asks the
// server once more within what is left of the answer's bound, and says the
// save was not stored, in Chinese.
TEST_F(ShippedNetworkDesk, ADeadNetworkIsAnsweredInChineseAndNothingIsSaved)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    std::unique_ptr<testsupport::DroppedPort> dropped;
    OnceAtStep first([](const db::Connection &desk) { return desk.inTransaction() && desk.busy(); },
                     [&] { dropped = std::make_unique<testsupport::DroppedPort>(server.port()); });
    QElapsedTimer clock;
    clock.start();
    const db::Outcome r = purchasing::save_order(conn(), order());
    const qint64 took = clock.elapsed();
    dropped.reset();
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(r.text.contains(u8("重新连接没有成功"))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}")))) << r.text.toStdString();
    EXPECT_EQ(cards(conn()), 1);
    // Found dead at the user timeout (18 s), answered within 20 s: a measure, kept for the report.
    RecordProperty("answer_ms", int(took));
}

} // namespace
} // namespace servertest
