// A desk on a server that restarts, drops the connection at COMMIT or stalls
// on another desk's lock: it goes on without a new start, tells the truth
// about what was stored and never waits without end.
#include "server_desk.h"

#include "db/error.h"
#include "db/lists/queryrows.h"
#include "purchasing/purchaseorder.h"
#include "shell/sets/accountset.h"
#include "kit/background.h"
#include "db/stop.h"
#include "platform/endrequest.h"
#include "ledger_tellings.h"
#include "relay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QWidget>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

namespace servertest {
namespace {

class ServerLife : public ServerDesk {
protected:
    db::Outcome save() { return purchasing::save_order(conn(), order()); }
    int cards() { return conn().scalar(QStringLiteral("select count(*) from c_jh")).toInt(); }
    int distinctCards() { return conn().scalar(u8("select count(distinct 进货号) from c_jh")).toInt(); }
    int logRows(const char *event) { return conn().scalar(u8("select count(*) from rz where 功能=?"), {u8(event)}).toInt(); }
    QString orderCounter() { return conn().scalar(u8("select qc_cgdh from xh where 部门 = '0001'")).toString(); }
    // Another desk that holds the purchase counter's row until it ends its transaction.
    void holdCounter(db::Connection &other)
    {
        openOther(other);
        other.begin();
        other.scalar(u8("select qc_cgdh from xh where 部门 = '0001' for update"));
    }
    // The server ends the desk's session, as a restart ends it, and the
    // session has gone when this returns.
    bool endSession(qint64 pid)
    {
        db::Connection admin;
        admin.open(server.url(QStringLiteral("postgres")));
        return admin.scalar(QStringLiteral("select pg_terminate_backend(%1, 30000)").arg(pid)).toBool();
    }
    qint64 deskSession() { return conn().scalar(QStringLiteral("select pg_backend_pid()")).toLongLong(); }
};

// The first step the desk sends inside a transaction: its statements are
// handed over when `meanwhile` runs, the server has not answered them.
struct AtFirstSend : OnceAtStep {
    explicit AtFirstSend(std::function<void()> meanwhile)
        : OnceAtStep([](const db::Connection &desk) { return desk.inTransaction() && desk.busy(); },
                     std::move(meanwhile))
    {
    }
};

// A save whose session ended before its COMMIT went has stored nothing: it
// is sent again on the connection made again and stored once, without a
// word, whether the server said it ended the session (an administrator, a
// fast stop) or said nothing (its process killed). Only a second loss is
// told.
TEST_F(ServerLife, ASaveThatNeverReachedTheServerIsSentAgainOnce)
{
    ASSERT_TRUE(save().ok());
    struct Case {
        const char *name;
        std::function<void()> before;    // between the saves
        std::function<void()> firstSend; // as the save's first statements go; none when empty
        bool saved;
        QString says; // what a save that is not stored begins with
    };
    const QString toldRestored = u8("与帐套服务器的连接中断了。已经重新连接上。这次没有保存。");
    qint64 session = 0;
    std::thread back;
    const Case cases[] = {
        {"restart (fast) between the saves",
         [&] {
             server.stop("fast");
             ASSERT_TRUE(server.startAgain());
         },
         {}, true, {}},
        {"restart (immediate) between the saves",
         [&] {
             server.stop("immediate");
             ASSERT_TRUE(server.startAgain());
         },
         {}, true, {}},
        {"session ended after the first statements went", {}, [&] { ASSERT_TRUE(endSession(session)); }, true, {}},
        // No word reaches the desk; the server restarts after the crash.
        {"session's process killed after the first statements went", {},
         [&] { ASSERT_EQ(::kill(pid_t(session), SIGKILL), 0); }, true, {}},
        // The first statement meets the ended session; the connect made
        // again is cut, the question asks again and the save is sent again
        // on the next session, into a server that stops and is back a moment
        // later: a second loss.
        {"server stopped while the save is sent again",
         [&] {
             ASSERT_TRUE(endSession(session));
             conn().injectConnectFault();
         },
         [&] {
             server.stop("immediate");
             back = std::thread([this] {
                 QThread::msleep(1000);
                 server.startAgain();
             });
         },
         false, toldRestored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = cards(), saves = logRows(purchasing::kLogSave),
                  failures = logRows(purchasing::kLogSaveError);
        const QString counter = orderCounter();
        session = deskSession();
        if (c.before)
            c.before();
        db::Outcome r;
        {
            std::optional<AtFirstSend> atSend;
            if (c.firstSend)
                atSend.emplace(c.firstSend);
            r = save();
            if (atSend) {
                EXPECT_TRUE(atSend->done) << "no statement went inside the transaction";
            }
        }
        EXPECT_FALSE(conn().connectFaultPending());
        if (back.joinable())
            back.join();
        if (!server.running()) {
            ASSERT_TRUE(server.startAgain());
        }
        if (c.saved) {
            ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
            EXPECT_EQ(r.text, u8(purchasing::kSaved).arg(r.value.toString()));
            EXPECT_EQ(cards(), before + 1);
            EXPECT_EQ(logRows(purchasing::kLogSave), saves + 1);
            EXPECT_EQ(logRows(purchasing::kLogSaveError), failures);
            // One number handed out: the counter moved on by one.
            EXPECT_EQ(orderCounter(), QStringLiteral("%1").arg(before + 1, 9, 10, QLatin1Char('0')));
        } else {
            EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
            EXPECT_TRUE(r.text.startsWith(c.says)) << r.text.toStdString();
            EXPECT_EQ(cards(), before);
            EXPECT_EQ(logRows(purchasing::kLogSave), saves);
            EXPECT_EQ(orderCounter(), counter);
        }
    }
    // The desk goes on; numbers stay unique and without gaps.
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(distinctCards(), cards());
    EXPECT_EQ(orderCounter(), QStringLiteral("%1").arg(cards(), 9, 10, QLatin1Char('0')));
}

// The save's last round trip (its card, its log row, its mark and COMMIT,
// sent together) waits for another desk's lock on the log when the server
// ends the session: the server said so at a statement before COMMIT, which
// it then never ran. Nothing was stored: the save is sent again once the
// lock is gone, not looked up and told as a redo.
TEST_F(ServerLife, ASaveWhoseSessionEndsBeforeItsCommitRanIsSentAgain)
{
    ASSERT_TRUE(save().ok());
    const int before = cards(), saves = logRows(purchasing::kLogSave);
    const qint64 session = deskSession();
    std::atomic<bool> locked{false}, ended{false};
    std::thread other([&] {
        db::Connection holder;
        openOther(holder);
        holder.begin();
        holder.execute(QStringLiteral("lock table rz in share mode"));
        locked = true;
        server.showsWithin(QStringLiteral("pid = %1 and wait_event_type = 'Lock'").arg(session), 60000);
        ended = endSession(session);
        holder.rollback();
        holder.close();
    });
    while (!locked)
        QThread::msleep(5);
    const db::Outcome r = save();
    other.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    EXPECT_EQ(r.text, u8(purchasing::kSaved).arg(r.value.toString()));
    EXPECT_EQ(cards(), before + 1);
    EXPECT_EQ(logRows(purchasing::kLogSave), saves + 1);
    EXPECT_EQ(orderCounter(), QStringLiteral("%1").arg(before + 1, 9, 10, QLatin1Char('0')));
}

// The desk's session ended with a restart while the desk was idle. A read
// outside a transaction connects again and runs again without a word, as
// the first list a window opens then; inside a transaction the loss is the
// transaction's and is told.
TEST_F(ServerLife, AReadAfterARestartRunsAgainWithoutAWord)
{
    ASSERT_TRUE(save().ok());
    const struct {
        const char *what;
        bool inTransaction;
    } cases[] = {{"outside a transaction", false}, {"inside a transaction", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inTransaction)
            conn().begin();
        const int lossesBefore = conn().losses();
        server.stop("fast");
        ASSERT_TRUE(server.startAgain());
        try {
            const db::QueryRows rows = db::query_rows(conn(), u8("select 进货号 from c_jh"));
            EXPECT_FALSE(c.inTransaction) << "a read inside the broken transaction must fail";
            EXPECT_EQ(rows.rows.size(), 1);
        } catch (const db::Error &e) {
            EXPECT_TRUE(c.inTransaction) << e.text().toStdString();
            EXPECT_EQ(e.cause(), db::Cause::ConnectionLost);
        }
        if (c.inTransaction)
            conn().rollback();
        EXPECT_EQ(conn().losses(), lossesBefore + 1);
    }
    EXPECT_EQ(cards(), 1);
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(cards(), 2);
}

// A desk whose reconnect's bound is 4 s (its loss found within 3 s).
class ShortBoundDesk : public ServerLife {
protected:
    void SetUp() override { startDesk(QStringLiteral("[server]\nkeepalives_count=\"2\"\ntcp_user_timeout_ms=\"3000\"\n")); }
};

// The server is down at the next action and stays down past the reconnect's
// bound: the save says it could not connect again, and the action after the
// server is back saves.
TEST_F(ShortBoundDesk, ServerDownAtTheNextActionSaysNotRestoredAndTriesAgainLater)
{
    server.stop("fast");
    const db::Outcome down = save();
    EXPECT_EQ(down.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(down.text.startsWith(db::lost_connection_text(false))) << down.text.toStdString();
    EXPECT_TRUE(conn().lost());

    ASSERT_TRUE(server.startAgain());
    const db::Outcome back = save();
    ASSERT_TRUE(back.ok()) << back.text.toStdString() << back.dbWords.toStdString();
    EXPECT_EQ(cards(), 1);
}

TEST_F(ServerLife, RestartDuringASaveRollsItBackAndTheNextSaveNumbersOn)
{
    ASSERT_TRUE(save().ok());
    // Another desk holds the counter row: the save waits inside its
    // transaction while the server goes down and comes back.
    db::Connection other;
    openOther(other);
    other.begin();
    other.execute(u8("update xh set qc_cgdh = qc_cgdh where 部门 = '0001'"));
    // The server goes down once the save waits for that row, however long
    // a busy machine takes to send it.
    std::thread restart([this] {
        while (!server.admin(QStringLiteral("do $$ begin if not exists (select 1 from pg_stat_activity "
                                            "where wait_event_type = 'Lock' and state = 'active') then raise 'none'; "
                                            "end if; end $$")))
            QThread::msleep(5);
        server.stop("fast");
        server.startAgain();
    });
    const db::Outcome during = save();
    restart.join();
    // Rolled back with the server, it is told not saved; a loss met before
    // anything of it was sent runs it again on the server that came back
    // (a busy machine may send it that late), and it is told saved. Either
    // way what is told is what is stored, once.
    const int duringCards = during.ok() ? 1 : 0;
    if (!during.ok()) {
        EXPECT_TRUE(during.text.contains(u8("这次没有保存"))) << during.text.toStdString();
    }

    const db::Outcome after = save();
    ASSERT_TRUE(after.ok()) << after.text.toStdString() << after.dbWords.toStdString();
    EXPECT_EQ(cards(), 2 + duringCards);
    EXPECT_EQ(distinctCards(), 2 + duringCards);
    EXPECT_TRUE(after.value.toString().endsWith(QStringLiteral("00000000%1-0").arg(1 + duringCards)))
        << after.value.toString().toStdString();
}

TEST_F(ServerLife, ALostCommitIsReportedAsItEnded)
{
    struct Case {
        db::Connection::CommitFault fault;
        bool stored;
        const char *says;
    };
    const Case cases[] = {
        {db::Connection::CommitFault::LoseRequest, false, "这次没有保存"},
        {db::Connection::CommitFault::LoseReply, true, "这次已保存"},
    };
    int expected = 0;
    for (const Case &c : cases) {
        conn().injectCommitFault(c.fault);
        const db::Outcome r = save();
        expected += c.stored ? 1 : 0;
        EXPECT_EQ(r.ok(), c.stored) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(u8(c.says))) << r.text.toStdString();
        EXPECT_EQ(r.text.contains(u8("请重做")), !c.stored) << r.text.toStdString();
        if (c.stored) {
            EXPECT_TRUE(r.value.toString().startsWith(QStringLiteral("K0001")));
        }
        EXPECT_EQ(cards(), expected);
    }
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(cards(), expected + 1);
    EXPECT_EQ(distinctCards(), expected + 1);
}

// While a lost COMMIT is looked up, `meanwhile` runs first (on the lookup's
// way to the server, as the wait window's event loop would let it). The
// desk's transaction has ended then and none of its statements is under
// way. Only a wait after the COMMIT was lost is the look-up's: the ledger
// makes its record behind a wait before the save.
struct DuringLookup : OnceAtStep {
    explicit DuringLookup(std::function<void()> meanwhile)
        : OnceAtStep(
              [lost = shell::app().mainConnection().losses()](const db::Connection &desk) {
                  return desk.losses() > lost && !desk.inTransaction() && !desk.busy();
              },
              std::move(meanwhile))
    {
    }
};

// The COMMIT is lost and the server stops as a crash stops it, then comes
// back while another desk saves, which may be given the very number the
// lost save had. The answer agrees with the database and names no number
// that another document holds.
TEST_F(ServerLife, ACommitLostInACrashIsAnsweredByWhatTheSaveWrote)
{
    struct Case {
        db::Connection::CommitFault fault;
        bool stored;
    };
    const Case cases[] = {
        {db::Connection::CommitFault::LoseRequest, false},
        {db::Connection::CommitFault::LoseReply, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? "reply lost" : "request lost");
        QString othersNumber;
        DuringLookup crash([&] {
            server.stop("immediate");
            ASSERT_TRUE(server.startAgain());
            db::Connection other;
            shell::open_account_set(other, QStringLiteral("dsn=vq"), QStringLiteral("B"));
            const db::Outcome saved = purchasing::save_order(other, order());
            ASSERT_TRUE(saved.ok()) << saved.text.toStdString();
            othersNumber = saved.value.toString();
        });
        conn().injectCommitFault(c.fault);
        const db::Outcome r = save();
        ASSERT_TRUE(crash.done);
        EXPECT_EQ(r.ok(), c.stored) << r.text.toStdString();
        EXPECT_FALSE(othersNumber.isEmpty());
        EXPECT_FALSE(r.text.contains(othersNumber)) << r.text.toStdString();
        const int mine = conn().scalar(u8("select count(*) from c_jh where 进货号=?"), {r.value.toString()}).toInt();
        if (c.stored) {
            EXPECT_TRUE(r.text.contains(u8("这次已保存（单据号 ") + r.value.toString() + u8("），不要重做。")))
                << r.text.toStdString();
            EXPECT_NE(r.value.toString(), othersNumber);
            EXPECT_EQ(mine, 1);
        } else {
            EXPECT_TRUE(r.text.contains(u8("这次没有保存"))) << r.text.toStdString();
            EXPECT_FALSE(r.text.contains(QStringLiteral("K0001"))) << r.text.toStdString();
        }
    }
    // The desk goes on without a new start; numbers stay gapless and unique.
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(cards(), 4);
    EXPECT_EQ(distinctCards(), 4);
    EXPECT_EQ(conn().scalar(u8("select max(进货号) from c_jh")).toString(), QStringLiteral("K0001000000003-0"));
}

// The reply to COMMIT is lost and the server is away for a few seconds
// before the desk can ask: it asks again until the server is back.
TEST_F(ServerLife, ACommitLostInARestartIsLookedUpUntilTheServerIsBack)
{
    std::thread restart;
    DuringLookup away([&] {
        server.stop("immediate");
        restart = std::thread([this] {
            QThread::msleep(2500);
            server.startAgain();
        });
    });
    conn().injectCommitFault(db::Connection::CommitFault::LoseReply);
    const db::Outcome r = save();
    restart.join();
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    EXPECT_TRUE(r.text.startsWith(u8("与帐套服务器的连接在保存时中断了，已经重新连接上。这次已保存（单据号 ")
                                  + r.value.toString() + u8("），不要重做。")))
        << r.text.toStdString();
    EXPECT_TRUE(r.value.toString().startsWith(QStringLiteral("K0001"))) << r.value.toString().toStdString();
    EXPECT_EQ(cards(), 1);
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(distinctCards(), 2);
}

// A look-up of 1.5 s, and a reconnect's bound of 4 s (a loss found within 3 s).
class AwayDesk : public ServerLife {
protected:
    void SetUp() override
    {
        startDesk(QStringLiteral("[server]\ncommit_lookup_ms=\"1500\"\nkeepalives_count=\"2\"\ntcp_user_timeout_ms=\"3000\"\n"));
    }
};

// The server stays away longer than the look-up's bound: the clerk is told
// it cannot be told, with what to look for, and no number (the server may
// give it to another document once it is back).
TEST_F(AwayDesk, AServerAwayPastTheBoundIsToldWithoutANumber)
{
    for (const auto fault : {db::Connection::CommitFault::LoseRequest, db::Connection::CommitFault::LoseReply}) {
        DuringLookup away([&] { server.stop("immediate"); });
        conn().injectCommitFault(fault);
        const db::Outcome r = save();
        ASSERT_TRUE(away.done);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_TRUE(r.text.contains(u8("无法确定这次是否已保存"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(u8("按这次录入的内容"))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QStringLiteral("K0001"))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(u8("请重做"))) << r.text.toStdString();
        ASSERT_TRUE(server.startAgain());
    }
    // Once the server answers, each is looked up by its mark and told once:
    // the request lost was not saved, the reply lost was.
    const QStringList lines = testsupport::ledger_tellings(conn());
    const QString told = lines.join(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << told.toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(u8("当时无法确定是否已保存的进货单没有保存，请重做。"))) << told.toStdString();
    EXPECT_TRUE(lines.at(1).contains(u8("当时无法确定是否已保存的进货单已经保存（单据号 K0001"))) << told.toStdString();
    EXPECT_TRUE(testsupport::ledger_tellings(conn()).isEmpty());
    // Back: the desk saves on without a new start, numbers unique.
    const db::Outcome next = save();
    ASSERT_TRUE(next.ok()) << next.text.toStdString() << next.dbWords.toStdString();
    EXPECT_EQ(distinctCards(), cards());
}

// The look-up of a lost COMMIT finds 保存标记 locked by another session to
// the end of its bound: the clerk is told that a lock held it, not that the
// server did not come back, with what to look for; once the lock goes the
// ledger tells the save stored, once.
TEST_F(AwayDesk, ALookUpHeldByALockNamesTheLock)
{
    ASSERT_TRUE(save().ok());
    db::Connection holder;
    DuringLookup locked([&] {
        openOther(holder);
        holder.begin();
        holder.execute(u8("lock table 保存标记 in access exclusive mode"));
    });
    conn().injectCommitFault(db::Connection::CommitFault::LoseReply);
    const db::Outcome r = save();
    ASSERT_TRUE(locked.done);
    EXPECT_TRUE(holder.inTransaction());
    holder.rollback();
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(r.text.contains(u8("服务器上的另一个连接锁住了保存标记"))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(u8("无法确定这次是否已保存"))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(u8("没有恢复"))) << r.text.toStdString();
    const QStringList lines = testsupport::ledger_tellings(conn());
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.at(0).contains(u8("当时无法确定是否已保存的进货单已经保存（单据号 K0001"))) << lines.at(0).toStdString();
    EXPECT_EQ(cards(), 2);
}

// The connect's one statement (sent after its sign-in, with the server's
// timeline) is cut as a save meets its ended session: nothing of the save
// had gone, so it is sent again on the session the hosts' question makes
// next and stored, without a word and without a new start; that session has
// every setting. So is the first connect of a lost COMMIT's look-up.
TEST_F(ServerLife, AConnectCutAtItsStatementIsMendedWithinTheSave)
{
    ASSERT_TRUE(save().ok());
    ASSERT_TRUE(endSession(deskSession()));
    conn().injectConnectFault();
    const db::Outcome cut = save();
    ASSERT_TRUE(cut.ok()) << cut.text.toStdString() << cut.dbWords.toStdString();
    EXPECT_EQ(cut.text, u8(purchasing::kSaved).arg(cut.value.toString()));
    EXPECT_FALSE(conn().connectFaultPending()) << "the connect was not cut";
    EXPECT_GT(conn().serverTimeline(), 0);
    // The shipped settings' lock wait: a paused desk's longest hold, 18 + 1 s.
    EXPECT_EQ(conn().scalar(QStringLiteral("show lock_timeout")).toString(), QStringLiteral("19s"));
    // A lost COMMIT whose first reconnect is cut at its statement.
    conn().injectCommitFault(db::Connection::CommitFault::LoseReply);
    conn().injectConnectFault();
    const db::Outcome lost = save();
    ASSERT_TRUE(lost.ok()) << lost.text.toStdString();
    EXPECT_TRUE(lost.text.contains(u8("这次已保存"))) << lost.text.toStdString();
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(cards(), 4);
    EXPECT_EQ(distinctCards(), 4);
    EXPECT_EQ(logRows(purchasing::kLogSaveError), 0);
}

// A list read cut by a restart marks the connection lost: the next read
// connects again.
TEST_F(ServerLife, AReadCutByARestartIsMendedByTheNextRead)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(save().ok());
    const qint64 pid = conn().scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    // The restart waits until the read runs on the server, so it cuts the
    // read however a busy machine schedules the two threads.
    const QString reading = QStringLiteral("do $$ begin if not exists (select 1 from pg_stat_activity where pid = %1 "
                                           "and state = 'active') then raise exception 'not yet'; end if; end $$")
                                .arg(pid);
    bool seen = false;
    bool back = false;
    std::thread restart([&] {
        for (int i = 0; i < 3000 && !seen; ++i) {
            seen = server.admin(reading);
            if (!seen)
                QThread::msleep(20);
        }
        server.stop("fast");
        back = server.startAgain();
    });
    // The read runs again once on the connection made again: it sleeps on
    // the server it began on only, so its second run ends at once.
    const QString started = conn().scalar(QStringLiteral("select cast(pg_postmaster_start_time() as text)")).toString();
    bool cut = true;
    try {
        const db::QueryRows rows = db::query_rows(
            conn(), QStringLiteral("select pg_sleep(case when cast(pg_postmaster_start_time() as text) = ? then 600 else 0 end), "
                                   "cast(pg_postmaster_start_time() as text) as started"),
            {started});
        // Run again on the server that came back.
        cut = rows.rows.size() == 1 && rows.rows.front().back().toString() != started;
    } catch (const db::Error &e) {
        // Connecting again came before the server was back: told so.
        EXPECT_NE(e.text(), QString::fromUtf8(db::kClosedObject)) << e.text().toStdString();
        EXPECT_EQ(e.cause(), db::Cause::ConnectionLost);
    }
    restart.join();
    ASSERT_TRUE(seen) << "the read never ran on the server";
    EXPECT_TRUE(cut) << "the read outlived the restart";
    ASSERT_TRUE(back);
    EXPECT_EQ(cards(), 3);
    ASSERT_TRUE(save().ok());
}

// The round trips of one save on the server: BEGIN with the counter (the
// save's mark goes in with it), then the card and its audit row with COMMIT.
TEST_F(ServerLife, ASaveIsTwoRoundTrips)
{
    ASSERT_TRUE(save().ok()); // the counter's row is made by the first
    const qint64 before = conn().roundTrips();
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(conn().roundTrips() - before, 2);
}

// Another desk holds the counter row; the window's own timer lets it go
// after a few ticks. The ticks come while the save waits, so the save ends
// stored, inside the lock limit.
TEST_F(ServerLife, ASaveWaitingForALockKeepsTheWindowsEventsGoing)
{
    ASSERT_TRUE(save().ok());
    db::Connection other;
    holdCounter(other);
    WindowWaits window;
    int releasedAt = 0;
    window.onTick = [&](int tick) {
        if (tick >= 10 && other.inTransaction()) {
            other.rollback();
            releasedAt = tick;
        }
    };
    const db::Outcome waited = save();
    ASSERT_TRUE(waited.ok()) << waited.text.toStdString();
    EXPECT_GE(releasedAt, 10);
    EXPECT_FALSE(other.inTransaction());
    EXPECT_EQ(distinctCards(), 2);
}

// A desk that reaches its server through a relay, which can hold the
// server's answer to COMMIT or cut the connection.
class RelayedDesk : public ServerLife {
protected:
    void SetUp() override
    {
        ServerLife::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        openThroughRelay();
    }
};

// The server's synchronous standby is gone: the save's COMMIT is stored on
// the server, which holds its answer until a standby confirms. The wait
// window says so while the save waits, and the window's timer goes on
// ticking under the words; then the server no longer waits for a standby,
// or the clerk presses Esc and the save is looked up by its mark, both told
// as stored (after Esc as the clerk's own stop), or the program is asked to
// end and says it cannot tell. The save is stored, once, and the words go
// with the window that said them: the look-up after Esc is a wait of its
// own, whose window (up once it takes a while, as on a busy machine) never
// says them.
TEST_F(ServerLife, ASaveWaitingForAGoneStandbyIsToldWhileItWaits)
{
    ASSERT_TRUE(save().ok());
    enum class Stop { StandbyNotWaitedFor, Escape, EndOfProgram };
    struct Case {
        const char *name;
        Stop stop;
        bool toldSaved;
        const char *says;
    };
    // Asked to end, the program asks the server nothing more: it says only
    // what it knows, and the server stores the save once it no longer waits.
    const Case cases[] = {
        {"the standby no longer waited for", Stop::StandbyNotWaitedFor, true, ""},
        {"Esc", Stop::Escape, true, "按了Esc键，没有再等同步备用服务器确认。这次已保存"},
        {"the program asked to end", Stop::EndOfProgram, false, "无法确定这次是否已保存"},
    };
    db::give_up_sessions_when_asked_to_end();
    const QString words = QString::fromUtf8(db::kStandbyWaits);
    // Ticks of the window's timer under the words before the wait ends, and
    // a guard that keeps a watch that never tells from hanging the run.
    constexpr int kTicksUnderWords = 20;
    constexpr int kNeverTold = 4000;
    int expected = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitForStandbys(server, "gone"));
        ASSERT_TRUE(holdsCommits(server));
        // The desk's session reads the reloaded settings at a statement of its own.
        for (int tries = 0; tries < 2000 && conn().scalar(QStringLiteral("show synchronous_standby_names")).toString() != u"gone"; ++tries)
            QThread::msleep(5);
        ASSERT_EQ(conn().scalar(QStringLiteral("show synchronous_standby_names")).toString(), QStringLiteral("gone"));
        WindowWaits window;
        // Each wait window shown (numbered as it comes up) and its texts, in order.
        QList<std::pair<int, QString>> said;
        QPointer<QWidget> shown;
        int windows = 0;
        int toldAt = 0;
        int toldIn = 0;
        int endedAt = 0;
        qint64 toldMs = 0;
        QElapsedTimer clock;
        window.onTick = [&](int tick) {
            QWidget *now = waitWindow();
            if (now && (shown.isNull() || now != shown.data())) {
                shown = now;
                ++windows;
            }
            const QString text = waitWindowText();
            if (!text.isEmpty() && (said.isEmpty() || said.last() != std::pair{windows, text}))
                said.append({windows, text});
            if (!toldAt && text == words) {
                toldAt = tick;
                toldIn = windows;
                toldMs = clock.elapsed();
            }
            if (endedAt || (tick < toldAt + kTicksUnderWords && tick < kNeverTold) || (!toldAt && tick < kNeverTold))
                return;
            endedAt = tick;
            if (c.stop == Stop::Escape && toldAt) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(QApplication::topLevelWidgets().constFirst(), &escape);
            } else if (c.stop == Stop::EndOfProgram && toldAt) {
                platform::note_end_request();
            } else {
                ASSERT_TRUE(waitForStandbys(server, ""));
            }
        };
        clock.start();
        const db::Outcome r = save();
        platform::forget_end_request();
        ASSERT_TRUE(waitForStandbys(server, ""));
        QStringList shownTexts;
        for (const auto &[in, text] : said)
            shownTexts << QStringLiteral("%1: %2").arg(in).arg(text);
        EXPECT_EQ(r.ok(), c.toldSaved) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(u8(c.says))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(u8("没有保存"))) << r.text.toStdString();
        // Ended by the clerk, not by a connection that broke.
        if (c.stop == Stop::Escape) {
            EXPECT_FALSE(r.text.contains(u8("中断"))) << r.text.toStdString();
        }
        ASSERT_GT(toldAt, 0) << shownTexts.join(u'|').toStdString();
        EXPECT_GE(endedAt, toldAt + kTicksUnderWords);
        // The window that said the words said nothing after them; no other said them.
        for (const auto &[in, text] : said) {
            if (in != toldIn) {
                EXPECT_NE(text, words) << shownTexts.join(u'|').toStdString();
            }
        }
        const auto lastOfTold = std::find_if(said.crbegin(), said.crend(), [&](const auto &t) { return t.first == toldIn; });
        ASSERT_NE(lastOfTold, said.crend());
        EXPECT_EQ(lastOfTold->second, words) << shownTexts.join(u'|').toStdString();
        EXPECT_FALSE(waitWindowShown());
        ++expected;
        for (int tries = 0; tries < 1000 && cards() < expected; ++tries)
            QThread::msleep(10);
        EXPECT_EQ(cards(), expected);
        RecordProperty(std::string("told_ms, ") + c.name, int(toldMs));
    }
    EXPECT_EQ(distinctCards(), expected);
}

// The server has the COMMIT, its answer is held on the way back. The
// window's timer ticks all the while and the wait window comes up; then the
// answer is let through, or the connection is cut and the save is looked up
// by its mark. Either way it is told as stored, and it is.
TEST_F(RelayedDesk, ACommitWhoseAnswerIsHeldKeepsTheWindowTurning)
{
    ASSERT_TRUE(save().ok());
    struct Case {
        const char *name;
        bool cut;
        const char *says;
    };
    const Case cases[] = {
        {"answer let through", false, ""},
        {"connection cut", true, "这次已保存"},
    };
    constexpr int kHeldTicks = 40;
    int expected = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowWaits window;
        int heldTicks = 0;
        bool shown = false;
        window.onTick = [&](int) {
            if (!relay->holding())
                return;
            ++heldTicks;
            shown = shown || waitWindowShown();
            if (heldTicks >= kHeldTicks && shown) {
                if (c.cut)
                    relay->cut();
                else
                    relay->release();
            }
        };
        relay->holdAfterCommit();
        const db::Outcome r = save();
        ASSERT_TRUE(r.ok()) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(u8(c.says))) << r.text.toStdString();
        EXPECT_GE(heldTicks, kHeldTicks);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(waitWindowShown());
        EXPECT_EQ(cards(), ++expected);
    }
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(distinctCards(), expected + 1);
}

class StalledDesk : public ServerLife {
protected:
    // Long enough that a loaded machine's delays stay well inside the slack
    // the queued saves are given.
    static constexpr int kLimitMs = 3000;
    void SetUp() override { startDesk(QStringLiteral("[server]\nlock_timeout_ms=\"%1\"\n").arg(kLimitMs)); }
};

// The holder never lets go: the save ends at its own limit, with the one
// text, while the holder still holds the row; the window's timer ticked
// through the wait.
TEST_F(StalledDesk, ASaveWaitingForAnotherDeskEndsAtTheLimit)
{
    ASSERT_TRUE(save().ok());
    db::Connection other;
    holdCounter(other);

    WindowWaits window;
    const db::Outcome waited = save();
    EXPECT_GT(window.ticks, 0);
    EXPECT_TRUE(other.inTransaction());
    EXPECT_EQ(waited.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(waited.text, QString::fromUtf8(db::kLockWaited));
    EXPECT_FALSE(waited.dbWords.contains(QStringLiteral("canceling"))) << waited.dbWords.toStdString();
    EXPECT_EQ(cards(), 1);
    other.rollback();

    ASSERT_TRUE(save().ok());
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(distinctCards(), 2);
}

// Both sides of a desk's socket find the other gone within seconds, and the
// window's sessions hold nothing idle for longer than a few seconds; work on
// a thread of its own keeps the longer limit.
TEST_F(StalledDesk, EveryServerSessionHasBoundedWaits)
{
    const struct {
        const char *setting;
        const char *shipped;
    } settings[] = {
        {"idle_in_transaction_session_timeout", "18s"},
        {"tcp_keepalives_idle", "1"},
        {"tcp_keepalives_interval", "1"},
        {"tcp_keepalives_count", "17"},
        {"tcp_user_timeout", "18000"},
    };
    EXPECT_EQ(conn().scalar(QStringLiteral("show lock_timeout")).toString(), QStringLiteral("%1s").arg(kLimitMs / 1000));
    for (const auto &s : settings)
        EXPECT_EQ(conn().scalar(QStringLiteral("show %1").arg(QLatin1String(s.setting))).toString(),
                  QLatin1String(s.shipped))
            << s.setting;
    const QString options = conn().database().connectOptions();
    for (const char *option : {"keepalives=1", "keepalives_idle=1", "keepalives_interval=1", "keepalives_count=17",
                               "tcp_user_timeout=18000"})
        EXPECT_TRUE(options.contains(QLatin1String(option))) << option;
    QString workLimit;
    const db::Connection::Place place = conn().place();
    std::thread([&] {
        db::Connection work;
        work.openAt(place);
        workLimit = work.scalar(QStringLiteral("show idle_in_transaction_session_timeout")).toString();
    }).join();
    EXPECT_EQ(workLimit, QStringLiteral("2min"));
}

// Desks queued behind a held counter row: the second waits for the row's
// lock behind the first and then for the holder, which the server's limit
// alone would let run to twice the limit; yet each save ends at the one
// limit, with the one text.
TEST_F(StalledDesk, QueuedSavesEachEndWithinTheLimit)
{
    ASSERT_TRUE(save().ok());
    db::Connection holder;
    holdCounter(holder);

    struct Desk {
        qint64 ms = 0;
        db::Outcome outcome;
    };
    Desk desks[2];
    const QString url = server.url(QStringLiteral("books"));
    std::vector<std::thread> running;
    for (int i = 0; i < 2; ++i) {
        running.emplace_back([&, i] {
            db::Connection desk;
            desk.open(url);
            QElapsedTimer clock;
            clock.start();
            desks[i].outcome = purchasing::save_order(desk, order());
            desks[i].ms = clock.elapsed();
            desk.close();
        });
        QThread::msleep(50);
    }
    for (std::thread &t : running)
        t.join();
    EXPECT_TRUE(holder.inTransaction());
    holder.rollback();
    for (const Desk &d : desks)
        EXPECT_EQ(d.outcome.text, QString::fromUtf8(db::kLockWaited));
    // The first desk in the queue waits for the holder alone. Under the
    // server's own limit the other would wait behind it and then for the
    // holder, twice as long; on the one budget both wait alike, however slow
    // the machine.
    const qint64 shorter = std::min(desks[0].ms, desks[1].ms), longer = std::max(desks[0].ms, desks[1].ms);
    EXPECT_LT(longer * 2, shorter * 3) << "the desks waited " << desks[0].ms << " and " << desks[1].ms << " ms";
    EXPECT_EQ(cards(), 1);
}

} // namespace
} // namespace servertest
