// A desk that pauses inside a save keeps it; a desk that is gone frees what
// it holds. Idleness cannot tell the two apart, their connection can: a
// paused desk's kernel answers the server's keepalives, a gone one's does not.
#include "server_desk.h"

#include "own_network.h"

#include <QThread>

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

// Desks in a network of the test's own, with keepalives and a user timeout
// of seconds (a dead desk is told within 1 + 1 × 2 s, a byte unacknowledged
// within 3 s) and an idle limit far beyond them, so that only the
// connection can have told what happened.
class NetworkDesk : public ServerDesk {
protected:
    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        startDesk(QStringLiteral("[server]\nkeepalives_idle_s=\"1\"\nkeepalives_interval_s=\"1\"\nkeepalives_count=\"2\"\n"
                                 "tcp_user_timeout_ms=\"3000\"\nidle_in_transaction_ms=\"60000\"\n"));
    }
};

// The desk's packets are thrown away for 1.5 s between the save's two
// steps (the probes of that time go unanswered), then carried again: the
// save goes on and is stored.
TEST_F(NetworkDesk, ANetworkPauseInsideASaveKeepsIt)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    AtCommit paused([this] {
        const testsupport::DroppedPort dropped(testsupport::local_port(conn()));
        ASSERT_TRUE(dropped.dropping());
        QThread::msleep(1500);
    });
    const db::Outcome r = purchasing::save_order(conn(), order());
    ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
    EXPECT_EQ(cards(conn()), 2);
}

// A desk whose network drops every packet while it holds the purchase
// counter, in the middle of a save: the server finds it gone by its
// connection and ends its transaction, and the other desk's save, which
// waits for the counter within its 10 s lock limit, is stored.
TEST_F(NetworkDesk, ADeskWhoseNetworkDropsEverythingFreesTheCounter)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    db::Connection gone;
    gone.open(server.url(QStringLiteral("books")));
    gone.begin();
    gone.scalar(QStringLiteral("select qc_cgdh from xh where 部门 = '0001' for update"));
    const testsupport::DroppedPort dropped(testsupport::local_port(gone));
    ASSERT_TRUE(dropped.dropping());

    const db::Outcome saved = purchasing::save_order(conn(), order());
    ASSERT_TRUE(saved.ok()) << saved.text.toStdString() << saved.dbWords.toStdString();
    EXPECT_EQ(cards(conn()), 2);
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from pg_stat_activity where state like 'idle in transaction%'"))
                  .toInt(),
              0);
    gone.giveUp();
    gone.rollback();
}

} // namespace
} // namespace servertest
