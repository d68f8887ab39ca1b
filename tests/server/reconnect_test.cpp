// A desk on a server that restarts, drops the connection at COMMIT or stalls
// on another desk's lock: it goes on without a new start, tells the truth
// about what was stored and never waits without end.
#include "server_desk.h"

#include "db/error.h"
#include "purchasing/purchaseorder.h"
#include "shell/writes.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <thread>

namespace servertest {
namespace {

purchasing::OrderEntry order()
{
    using namespace purchasing;
    OrderEntry e = new_entry(QDate(2026, 3, 5));
    const std::pair<int, QString> boxes[] = {
        {SupplierBox, u8("华东钢厂")}, {ProductNameBox, u8("螺纹钢")}, {ProductCodeBox, QStringLiteral("1.01.001.0001")},
        {CertificateBox, QStringLiteral("ZB-7")}, {SpecBox, u8("Φ12")}, {GradeBox, QStringLiteral("HRB400")},
        {ContractBox, QStringLiteral("HT2026-1")}, {ColourBox, u8("黑")}, {ClassBox, u8("一级")},
        {QuantityBox, QStringLiteral("25.125")}, {PiecesBox, QStringLiteral("12")}, {PriceBox, QStringLiteral("3800")},
    };
    for (const auto &[box, value] : boxes)
        e.text[box] = value;
    e.combo[KindCombo] = u8("买断");
    return e;
}

class ServerLife : public ServerDesk {
protected:
    db::Outcome save() { return purchasing::save_order(conn(), order()); }
    int cards() { return conn().scalar(QStringLiteral("select count(*) from c_jh")).toInt(); }
    int distinctCards() { return conn().scalar(u8("select count(distinct 进货号) from c_jh")).toInt(); }
};

TEST_F(ServerLife, RestartBetweenSavesTellsOnceAndTheDeskGoesOn)
{
    ASSERT_TRUE(save().ok());
    server.stop("fast");
    ASSERT_TRUE(server.startAgain());

    const db::Outcome met = save();
    EXPECT_EQ(met.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(met.text.startsWith(u8("与帐套服务器的连接中断了。已经重新连接上。这次没有保存。"))) << met.text.toStdString();
    EXPECT_FALSE(met.text.contains(QStringLiteral("closed"))) << "driver words only after the Chinese text";

    const db::Outcome again = save();
    ASSERT_TRUE(again.ok()) << again.text.toStdString() << again.dbWords.toStdString();
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(distinctCards(), 2);
}

TEST_F(ServerLife, ReadsAfterARestartSayTheConnectionWasRestored)
{
    server.stop("immediate");
    ASSERT_TRUE(server.startAgain());
    try {
        conn().scalar(QStringLiteral("select count(*) from c_jh"));
        FAIL() << "a statement on the broken connection must fail";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.cause(), db::Cause::ConnectionLost);
        EXPECT_TRUE(e.text().startsWith(db::lost_connection_text(true))) << e.text().toStdString();
    }
    EXPECT_EQ(cards(), 0);
}

TEST_F(ServerLife, ServerDownAtTheNextActionSaysNotRestoredAndTriesAgainLater)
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
    std::thread restart([this] {
        QThread::msleep(400);
        server.stop("fast");
        server.startAgain();
    });
    const db::Outcome during = save();
    restart.join();
    EXPECT_EQ(during.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(during.text.contains(u8("这次没有保存"))) << during.text.toStdString();

    const db::Outcome after = save();
    ASSERT_TRUE(after.ok()) << after.text.toStdString() << after.dbWords.toStdString();
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(distinctCards(), 2);
    EXPECT_TRUE(after.value.toString().endsWith(QStringLiteral("000000001-0"))) << after.value.toString().toStdString();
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

// The reply to COMMIT is lost and the server goes down for a few seconds
// before the desk can ask: it asks again until the server is back.
TEST_F(ServerLife, ACommitLostInARestartIsLookedUpUntilTheServerIsBack)
{
    int waits = 0;
    std::thread restart;
    shell::set_commit_lookup_wait([&](bool waiting) {
        if (waiting && waits++ == 0) {
            server.stop("immediate");
            restart = std::thread([this] {
                QThread::msleep(2500);
                server.startAgain();
            });
        }
    });
    const auto noWait = qScopeGuard([] { shell::set_commit_lookup_wait({}); });
    conn().injectCommitFault(db::Connection::CommitFault::LoseReply);
    QElapsedTimer clock;
    clock.start();
    const db::Outcome r = save();
    restart.join();
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    EXPECT_GE(clock.elapsed(), 2500);
    EXPECT_TRUE(r.text.startsWith(u8("与帐套服务器的连接在保存时中断了，已经重新连接上。这次已保存（单据号 ")
                                  + r.value.toString() + u8("），不要重做。")))
        << r.text.toStdString();
    EXPECT_TRUE(r.value.toString().startsWith(QStringLiteral("K0001"))) << r.value.toString().toStdString();
    EXPECT_GT(waits, 1);
    EXPECT_EQ(cards(), 1);
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(distinctCards(), 2);
}

// The round trips of one save on the server: BEGIN, the counter (its
// transaction id comes back with it), the card, its audit row, COMMIT.
TEST_F(ServerLife, ASaveIsFiveStatements)
{
    ASSERT_TRUE(save().ok()); // the counter's row is made by the first
    const qint64 before = conn().statementsSent();
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(conn().statementsSent() - before, 5);
}

class StalledDesk : public ServerLife {
protected:
    void SetUp() override { startDesk(QStringLiteral("[server]\nlock_timeout_ms=\"700\"\n")); }
};

TEST_F(StalledDesk, ASaveWaitingForAnotherDeskEndsWithinTheTimeout)
{
    ASSERT_TRUE(save().ok());
    db::Connection other;
    openOther(other);
    other.begin();
    other.scalar(u8("select qc_cgdh from xh where 部门 = '0001' for update"));

    QElapsedTimer clock;
    clock.start();
    const db::Outcome waited = save();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(waited.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(waited.text, QString::fromUtf8(db::kLockWaited));
    EXPECT_EQ(cards(), 1);
    other.rollback();

    ASSERT_TRUE(save().ok());
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(distinctCards(), 2);
}

TEST_F(StalledDesk, EveryServerSessionHasBoundedWaits)
{
    EXPECT_EQ(conn().scalar(QStringLiteral("show lock_timeout")).toString(), QStringLiteral("700ms"));
    EXPECT_EQ(conn().scalar(QStringLiteral("show idle_in_transaction_session_timeout")).toString(), QStringLiteral("2min"));
    EXPECT_TRUE(conn().database().connectOptions().contains(QStringLiteral("keepalives=1")));
}

// Desks queued behind a held counter row: the second waits for the row's
// lock behind the first and then for the holder, yet each save ends within
// the one limit.
TEST_F(StalledDesk, QueuedSavesEachEndWithinTheLimit)
{
    ASSERT_TRUE(save().ok());
    db::Connection holder;
    openOther(holder);
    holder.begin();
    holder.scalar(u8("select qc_cgdh from xh where 部门 = '0001' for update"));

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
    holder.rollback();
    for (const Desk &d : desks) {
        EXPECT_EQ(d.outcome.text, QString::fromUtf8(db::kLockWaited));
        EXPECT_LT(d.ms, 1100) << "the limit is 700 ms";
    }
    EXPECT_EQ(cards(), 1);
}

} // namespace
} // namespace servertest
