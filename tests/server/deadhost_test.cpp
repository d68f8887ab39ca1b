// A data source whose first host is a computer that is off (a dead old
// primary, as a failover leaves it) and whose second works: the desk waits
// for the dead one once, then asks it last; and every connect waits behind
// the window, whose thread keeps turning.
#include "server_desk.h"

#include "own_network.h"
#include "kit/background.h"
#include "platform/datasource.h"
#include "shell/startup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

namespace servertest {
namespace {

const QString kDeadHost = QStringLiteral("127.0.0.3");

// A desk whose data source names the dead host (and, after it, any
// others), with the settings given, closed and ready to open.
class DeadHostBase : public ServerDesk {
protected:
    void startWith(const QString &settings, const QString &hosts)
    {
        REQUIRE_OWN_NETWORK();
        dead = std::make_unique<testsupport::DroppedAddress>(kDeadHost);
        ASSERT_TRUE(dead->dropping());
        startDesk(settings);
        if (IsSkipped() || HasFatalFailure())
            return;
        platform::write_server_data_source(QStringLiteral("vq"), hosts, server.port(), QStringLiteral("books"),
                                           testsupport::OwnServer::superuser(), QStringLiteral("B"));
        platform::reset_registry_cache();
        conn().close();
    }
    void TearDown() override
    {
        ServerDesk::TearDown();
        dead.reset();
    }

    std::unique_ptr<testsupport::DroppedAddress> dead;
};

class DeadHostDesk : public DeadHostBase {
protected:
    void SetUp() override
    {
        // A connect timeout of 2 s, and a reconnect's bound of 4 s (a loss found within 3 s).
        startWith(QStringLiteral("[server]\nconnect_timeout_s=\"2\"\nkeepalives_count=\"2\"\ntcp_user_timeout_ms=\"3000\"\n"),
                  kDeadHost + QStringLiteral(",127.0.0.1"));
        if (IsSkipped() || HasFatalFailure())
            return;
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    }
    db::Outcome save() { return purchasing::save_order(conn(), order()); }
    // Ends the desk's session on the server, as a restart or the idle limit would.
    void endDesksSession()
    {
        db::Connection other;
        openOther(other);
        other.scalar(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where application_name = ?"),
                     {conn().database().connectOptions().section(QStringLiteral("application_name="), 1)});
        other.close();
    }
};

// The dead host was waited for at the first connect; new sessions of the
// desk and its connects after a loss ask the working host first and never
// send the dead one a packet again.
TEST_F(DeadHostDesk, AHostThatDidNotAnswerIsAskedLast)
{
    ASSERT_TRUE(save().ok());
    const int tried = dead->packets();
    EXPECT_GT(tried, 0); // the first connect asked it
    endDesksSession();
    // A read meets the loss and connects again, silently.
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from c_jh")).toInt(), 1);
    const db::Outcome after = save();
    ASSERT_TRUE(after.ok()) << after.text.toStdString() << after.driverWords.toStdString();
    db::Connection second;
    second.open(QStringLiteral("dsn=vq"));
    EXPECT_EQ(second.scalar(QStringLiteral("select count(*) from c_jh")).toInt(), 2);
    second.close();
    EXPECT_EQ(dead->packets(), tried);
}

// The window's thread while a reconnect asks a dead host and a server that
// is down for the whole of its bound: the program's runner keeps its event
// loop turning, a timer of its own ticking throughout (no gap between two
// ticks near the wait's own length), and the clerk reads Chinese only. Once
// the server is back, the working host answers first and the dead one is
// sent nothing.
TEST_F(DeadHostDesk, AReconnectToADeadHostKeepsTheWindowTurning)
{
    const int firstRound = dead->packets();
    ASSERT_GT(firstRound, 0);
    ASSERT_TRUE(save().ok());
    server.stop("fast");
    db::set_wait_runner(shell::wait_behind_window);
    const int before = dead->packets();
    WindowTicks ticks(5);
    const db::Outcome failed = save();
    const qint64 took = ticks.stop();
    db::set_wait_runner({});
    EXPECT_EQ(failed.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(failed.text.contains(u8("重新连接没有成功"))) << failed.text.toStdString();
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{4,}"));
    EXPECT_FALSE(failed.text.contains(latin)) << failed.text.toStdString();
    EXPECT_FALSE(failed.dbWords.contains(latin)) << failed.dbWords.toStdString();
    // With the working host refusing, the dead one was asked too.
    EXPECT_GT(dead->packets(), before);
    EXPECT_GT(ticks.ticks(), 0);
    EXPECT_LT(ticks.longestGap() * 2, took) << ticks.longestGap() << " of " << took;
    RecordProperty("longest_gap_ms", int(ticks.longestGap()));
    RecordProperty("save_ms", int(took));
    // Back: the working host answers first again.
    ASSERT_TRUE(server.startAgain());
    const int beforeBack = dead->packets();
    const db::Outcome back = save();
    ASSERT_TRUE(back.ok()) << back.text.toStdString() << back.driverWords.toStdString();
    EXPECT_EQ(dead->packets(), beforeBack);
}

// A start whose data source names a computer that is off first and a
// working server after it, with a connect timeout far beyond the test (60 s):
// the hosts are asked side by side, and the set opens on the second while
// the first is still at its first SYN or the retransmission a second later
// (asked one after the other, the first would have been sent those of 3, 7,
// 15 and 31 s before the second was asked). The open waits behind the
// window, whose timer ticks; the next connect sends the dead host nothing.
class DeadFirstStart : public DeadHostBase {
protected:
    void SetUp() override { startWith(QStringLiteral("[server]\nconnect_timeout_s=\"60\"\n"), kDeadHost + QStringLiteral(",127.0.0.1")); }
};

TEST_F(DeadFirstStart, TheSetOpensOnTheNextHostWithoutWaitingForTheDeadOne)
{
    db::set_wait_runner(shell::wait_behind_window);
    const int before = dead->packets();
    WindowTicks ticks(5);
    shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    const qint64 took = ticks.stop();
    const int sent = dead->packets() - before;
    db::set_wait_runner({});
    ASSERT_TRUE(conn().isOpen());
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 3);
    RecordProperty("open_ms", int(took));
    RecordProperty("longest_gap_ms", int(ticks.longestGap()));
    db::Connection second;
    second.open(QStringLiteral("dsn=vq"));
    EXPECT_EQ(second.scalar(QStringLiteral("select count(*) from c_jh")).toInt(), 0);
    second.close();
    EXPECT_EQ(dead->packets() - before, sent);
}

// Esc in the wait window while a connect waits for a host that does not
// answer: the connect gives up at its next look, and the clerk is told in
// Chinese that the set did not open, rather than after the host's own
// timeout (20 s here).
class EscapedConnect : public DeadHostBase {
protected:
    void SetUp() override { startWith(QStringLiteral("[server]\nconnect_timeout_s=\"20\"\n"), kDeadHost); }
};

TEST_F(EscapedConnect, EscInTheWaitWindowStopsAConnectToAHostThatDoesNotAnswer)
{
    db::set_wait_runner(shell::wait_behind_window);
    int pressed = 0;
    QTimer esc;
    esc.setInterval(20);
    QObject::connect(&esc, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (pressed == 0 && w->isVisible() && w->inherits("shell::WaitWindow")) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(w, &key);
                ++pressed;
            }
        }
    });
    esc.start();
    const int before = dead->packets();
    WindowTicks ticks(10);
    QString told;
    std::optional<db::Error> failure;
    try {
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    } catch (const db::Error &e) {
        told = e.text();
        failure = e;
    }
    const qint64 took = ticks.stop();
    esc.stop();
    db::set_wait_runner({});
    RecordProperty("open_ms", int(took));
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(conn().isOpen());
    EXPECT_FALSE(told.isEmpty());
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{4,}"));
    EXPECT_FALSE(told.contains(latin)) << told.toStdString();
    // The start's words: the clerk stopped waiting, no network to check.
    ASSERT_TRUE(failure);
    const auto record = platform::read_data_source(QStringLiteral("vq"));
    ASSERT_TRUE(record);
    const QString shown = shell::server_open_failure(*record, &*failure);
    EXPECT_TRUE(shown.contains(u8("按了Esc键，没有再等服务器回答"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u8("请检查网络"))) << shown.toStdString();
    // Given up at the Esc: the host is sent its SYN and at most the
    // retransmission after a second, never the ones a wait of 20 s sends
    // (3, 7 and 15 s).
    EXPECT_LT(dead->packets() - before, 3);
    EXPECT_GT(ticks.ticks(), 0);
}

} // namespace
} // namespace servertest
