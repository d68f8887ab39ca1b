// A desk whose server goes away while the clerk works, and comes back: a
// network silent after the desk's sessions ended, a restart during a save,
// during a read and between two, a server that says it is starting up. A
// save or read whose server is back within the reconnect's bound is done,
// told once and stored once, with no redo; past the bound it is told not
// saved, in the server's own terms, and is not. The window's thread turns
// throughout.
//
// With TREVANTA_COMEBACK_TABLE=FILE the silences run at 4, 8, 12, 16 and 22 s
// and every row (the case, what was told, when, what was stored) is added to
// FILE in Markdown; by default one silence of 8 s runs.
#include "server_desk.h"

#include "db/error.h"
#include "db/lists/queryrows.h"
#include "own_network.h"
#include "relay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace servertest {
namespace {

// A row of the closing table, when one is asked for.
void tableRow(const QString &what, const db::Outcome &r, qint64 ms, int stored)
{
    const QString file = qEnvironmentVariable("TREVANTA_COMEBACK_TABLE");
    if (file.isEmpty())
        return;
    QFile out(file);
    if (!out.open(QIODevice::Append))
        return;
    if (out.size() == 0)
        out.write("| case | outcome | told | answered at ms | stored |\n|---|---|---|---|---|\n");
    const QString told = QString(r.text).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('|'), QLatin1Char('/'));
    out.write(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                  .arg(what, r.ok() ? u8("saved") : u8("not saved"), told.isEmpty() ? u8("—") : told)
                  .arg(ms)
                  .arg(stored)
                  .toUtf8());
}

class ComebackDesk : public ServerDesk {
protected:
    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        startDesk({});
    }
    db::Outcome save() { return purchasing::save_order(conn(), order()); }
    int cards()
    {
        db::Connection other;
        openOther(other);
        return other.scalar(QStringLiteral("select count(*) from c_jh")).toInt();
    }
    int distinctCards() { return conn().scalar(u8("select count(distinct 进货号) from c_jh")).toInt(); }
    // Every session of the desk ended by the server, as a restart or an
    // administrator ends them, and gone when this returns.
    void endDesksSessions()
    {
        const QString gone = QStringLiteral("select count(*) from pg_stat_activity where datname = 'books' "
                                            "and application_name like 'trevanta-%' and pid <> pg_backend_pid()");
        db::Connection admin;
        admin.open(server.url(QStringLiteral("postgres")));
        admin.scalar(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where datname = 'books' "
                                    "and application_name like 'trevanta-%'"));
        const QDeadlineTimer guard(30000);
        while (admin.scalar(gone).toInt() > 0 && !guard.hasExpired())
            QThread::msleep(10);
    }
    // The server stopped as `pg_ctl restart -m fast` stops it, and started
    // again, on a thread of its own once `when` holds.
    std::thread restartWhen(std::function<bool()> when)
    {
        return std::thread([this, when = std::move(when)] {
            const QDeadlineTimer guard(60000);
            while (!when() && !guard.hasExpired())
                QThread::msleep(5);
            server.stop("fast");
            server.startAgain();
        });
    }
    bool serverShows(const QString &condition) { return server.showsWithin(condition, 0); }
};

// The desk's sessions ended (a restart, an administrator), then its server's
// port carries nothing for a while, both ways, with a save clicked as the
// silence begins: it finds the loss at its BEGIN and asks the server afresh
// every few seconds within its bound (19 s from the loss), so a network
// back in time is connected to and the save stored, once; one back past the
// bound is told not saved, and nothing is. Told only once the network is
// back, or within the bound while it is still silent.
TEST_F(ComebackDesk, ASaveWaitsOutASilenceWithinItsBound)
{
    ASSERT_TRUE(save().ok());
    const bool table = !qEnvironmentVariable("TREVANTA_COMEBACK_TABLE").isEmpty();
    const std::vector<int> silences = table ? std::vector<int>{4, 8, 12, 16, 22} : std::vector<int>{8};
    constexpr int kBoundS = 19;
    const WindowWaits waits;
    int stored = cards();
    for (const int seconds : silences) {
        SCOPED_TRACE(seconds);
        endDesksSessions();
        auto silent = std::make_unique<testsupport::DroppedAddress>(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(silent->dropping());
        bool silenceOver = false;
        QTimer::singleShot(seconds * 1000, [&] {
            silent.reset();
            silenceOver = true;
        });
        WindowTicks ticks(10);
        const db::Outcome r = save();
        const bool answeredInSilence = !silenceOver;
        const qint64 took = ticks.stop();
        // A row past the bound is answered while the silence lasts.
        const QDeadlineTimer guard(60000);
        while (!silenceOver && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const int now = cards();
        tableRow(QStringLiteral("sessions ended, then %1 s of silence").arg(seconds), r, took, now - stored);
        EXPECT_GT(ticks.ticks(), 0);
        EXPECT_LT(ticks.longestGap() * 4, took) << ticks.longestGap() << " of " << took;
        if (seconds < kBoundS) {
            EXPECT_FALSE(answeredInSilence) << r.text.toStdString();
            ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.driverWords.toStdString();
            EXPECT_EQ(now, stored + 1);
        } else {
            EXPECT_TRUE(answeredInSilence);
            EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
            EXPECT_TRUE(r.text.contains(u8("重新连接没有成功，请检查网络和服务器"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(u8("这次没有保存"))) << r.text.toStdString();
            EXPECT_EQ(now, stored);
        }
        stored = now;
        RecordProperty(QStringLiteral("silence_%1s_ms").arg(seconds).toStdString(), int(took));
    }
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(distinctCards(), stored + 1);
}

// `pg_ctl restart -m fast` while the clerk works: during a save that waits
// for another desk's lock (its session ended by the stop before any COMMIT
// of it went: sent again on the server back, not a redo), during a read on
// the server (read again there), and between two saves, the next clicked
// while the server is down. Each is done, once, without a word of the restart.
TEST_F(ComebackDesk, ARestartCostsNoRedo)
{
    ASSERT_TRUE(save().ok());
    const WindowWaits waits;
    struct Case {
        const char *name;
        std::function<db::Outcome()> act; // a save, or a read told as one
    };
    const Case cases[] = {
        {"restart during a save that waits for a lock",
         [&] {
             db::Connection other;
             openOther(other);
             other.begin();
             other.scalar(u8("select qc_cgdh from xh where 部门 = '0001' for update"));
             std::thread restart = restartWhen([this] { return serverShows(QStringLiteral("wait_event_type = 'Lock'")); });
             const db::Outcome r = save();
             restart.join();
             return r;
         }},
        {"restart during a read",
         [&] {
             const QString started = conn().scalar(QStringLiteral("select cast(pg_postmaster_start_time() as text)")).toString();
             const qint64 pid = conn().scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
             std::thread restart =
                 restartWhen([this, pid] { return serverShows(QStringLiteral("pid = %1 and state = 'active'").arg(pid)); });
             db::Outcome r;
             try {
                 // Sleeps on the server it began on only: read again on the one back, it ends at once.
                 const db::QueryRows rows = db::query_rows(
                     conn(),
                     QStringLiteral("select pg_sleep(case when cast(pg_postmaster_start_time() as text) = ? then 600 else 0 end), "
                                    "cast(pg_postmaster_start_time() as text) as started"),
                     {started});
                 r = rows.rows.size() == 1 && rows.rows.front().back().toString() != started
                         ? db::Outcome::done(QString())
                         : db::Outcome::failed(QStringLiteral("read on the server before the restart"), {});
             } catch (const db::Error &e) {
                 r = db::Outcome::failed(e.text(), e.detail());
             }
             restart.join();
             return r;
         }},
        {"a save clicked while the server restarts",
         [&] {
             server.stop("fast");
             std::thread start([this] {
                 QThread::msleep(500);
                 server.startAgain();
             });
             const db::Outcome r = save();
             start.join();
             return r;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = cards();
        const bool read = QByteArray(c.name).contains("read");
        WindowTicks ticks(10);
        const db::Outcome r = c.act();
        const qint64 took = ticks.stop();
        ASSERT_TRUE(server.running());
        const int now = cards();
        tableRow(QString::fromUtf8(c.name), r, took, now - before);
        EXPECT_TRUE(r.ok()) << r.text.toStdString() << r.driverWords.toStdString();
        if (!read) {
            EXPECT_EQ(r.text, u8(purchasing::kSaved).arg(r.value.toString())) << r.text.toStdString();
        }
        EXPECT_EQ(now, before + (read ? 0 : 1));
        EXPECT_GT(ticks.ticks(), 0);
        RecordProperty(std::string(c.name) + "_ms", int(took));
    }
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(distinctCards(), cards());
}

// A desk reaching its server through a relay that answers new connections as
// a server starting up (57P03), with a bound of a few seconds: a server that
// takes connections again after a few such answers is connected to and the
// save stored; one that says so to the end of the bound is told as a server
// restarting, not as a network to check, and nothing is stored.
class StartingServerDesk : public ComebackDesk {
protected:
    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        // Found dead within 3 s: the reconnect's bound is 4 s.
        startDesk(QStringLiteral("[server]\nkeepalives_count=\"2\"\ntcp_user_timeout_ms=\"3000\"\n"));
        if (IsSkipped() || HasFatalFailure())
            return;
        openThroughRelay();
    }
};

TEST_F(StartingServerDesk, AServerStartingUpIsAskedAgainAndNamedWhenItStaysSo)
{
    ASSERT_TRUE(save().ok());
    const WindowWaits waits;
    const struct {
        const char *name;
        int answers; // connections answered as a server starting up
        bool saved;
    } cases[] = {{"starting up for five answers", 5, true}, {"starting up to the end of the bound", 100000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = cards();
        endDesksSessions();
        relay->answerStartingUp(c.answers);
        WindowTicks ticks(10);
        const db::Outcome r = save();
        const qint64 took = ticks.stop();
        relay->answerStartingUp(0);
        const int now = cards();
        tableRow(QString::fromUtf8(c.name), r, took, now - before);
        EXPECT_EQ(r.ok(), c.saved) << r.text.toStdString() << r.driverWords.toStdString();
        EXPECT_EQ(now, before + (c.saved ? 1 : 0));
        if (!c.saved) {
            EXPECT_TRUE(r.text.contains(u8("帐套服务器正在重新启动"))) << r.text.toStdString();
            EXPECT_FALSE(r.text.contains(u8("请检查网络"))) << r.text.toStdString();
            EXPECT_TRUE(r.text.contains(u8("这次没有保存"))) << r.text.toStdString();
            static const QRegularExpression latin(QStringLiteral("[A-Za-z]{4,}"));
            EXPECT_FALSE(r.text.contains(latin)) << r.text.toStdString();
        }
    }
    ASSERT_TRUE(save().ok());
}

} // namespace
} // namespace servertest
