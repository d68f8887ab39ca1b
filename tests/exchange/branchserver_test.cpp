// Branches on a server of the test's own, with the central database beside
// them: a desk with another branch's login claims nothing, the head office
// can free a claim, and desks sell on while a slow central server takes the
// rows they sell from.
#include "server/server_desk.h"

#include "db/lists/queryrows.h"
#include "exchange/central.h"
#include "exchange/datachange.h"
#include "sales/sales_rows.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <thread>

namespace {

using servertest::u8;

constexpr const char *kPassword = "branch-pw";
// The advisory lock that holds a slow upload until the test lets it on.
constexpr int kGate = 5701;

class BranchServer : public servertest::ServerDesk {
protected:
    // Short bounds: a desk waits 0.7 s for a lock, a transaction left idle
    // ends after 1.5 s.
    void SetUp() override
    {
        startDesk(QStringLiteral("[server]\nlock_timeout_ms=\"700\"\nidle_in_transaction_ms=\"1500\"\n"));
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_TRUE(server.admin(QStringLiteral("create database orbane")));
        owner.open(server.url(QStringLiteral("orbane")));
        for (const char *code : {"0001", "0002"})
            exchange::create_central(owner, conn(), loginOf(code), QString::fromLatin1(kPassword),
                                     QString::fromLatin1(code));
    }
    void TearDown() override
    {
        for (db::Connection *c : {&owner, &other})
            if (c->isOpen())
                c->close();
        ServerDesk::TearDown();
    }

    static QString loginOf(const char *code) { return QStringLiteral("branch_") + QString::fromLatin1(code); }
    QString centralAs(const QString &login) const
    {
        QUrl url(server.url(QStringLiteral("orbane")));
        url.setUserName(login);
        url.setPassword(QString::fromLatin1(kPassword));
        return url.toString();
    }
    // A run of `branch` signed in as a clerk of unit `orgCode`, with the
    // login of `login` in its [central] uid.
    exchange::RunResult exchangeAs(db::Connection &branch, const QString &login, const QString &orgCode)
    {
        db::Connection central;
        central.open(centralAs(login));
        return exchange::run_exchange(branch, central, orgCode);
    }
    // Another account set on the same server.
    db::Connection &otherBranch()
    {
        EXPECT_TRUE(server.admin(QStringLiteral("create database books_b")));
        other.open(server.url(QStringLiteral("books_b")));
        shell::create_server_account_set(other);
        return other;
    }
    QVariant holderOf(const char *code)
    {
        return owner.scalar(u8("select 帐套标识 from exchange_branch where 机构编码=?"), {QString::fromLatin1(code)});
    }
    static void addDueLot(db::Connection &c, const char *number)
    {
        salestest::addPricedCards(c, {number});
        c.execute(u8("update c_jh set 传送标记=0 where 进货号=?"), {QString::fromLatin1(number)});
    }
    // trevanta-accountset central-release as the head office runs it.
    std::pair<int, QString> release(const char *code)
    {
        const ToolRun run =
            accountSetTool({QStringLiteral("central-release"), toolServer(QStringLiteral("orbane")), QString::fromLatin1(code)});
        return {run.code, run.out + run.err};
    }

    db::Connection owner, other;
};

TEST_F(BranchServer, AnotherBranchsLoginClaimsNothingAndTheHeadOfficeCanFreeAClaim)
{
    addDueLot(conn(), "K0001");
    // A desk of branch 0001 with the login of branch 0002 (a copied trevanta.conf).
    const exchange::RunResult wrong = exchangeAs(conn(), loginOf("0002"), QStringLiteral("0001"));
    EXPECT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.steps.isEmpty());
    EXPECT_TRUE(wrong.failure.contains(QStringLiteral("0002"))) << wrong.failure.toStdString();
    EXPECT_TRUE(wrong.failure.contains(QStringLiteral("[central] uid"))) << wrong.failure.toStdString();
    EXPECT_TRUE(holderOf("0002").isNull());
    EXPECT_EQ(owner.scalar(QStringLiteral("select count(*) from c_jh")).toInt(), 0);

    // Branch 0002 then exchanges as itself, and so does 0001.
    db::Connection &b = otherBranch();
    addDueLot(b, "K0002");
    const exchange::RunResult second = exchangeAs(b, loginOf("0002"), QStringLiteral("0002"));
    ASSERT_TRUE(second.ok()) << second.failure.toStdString();
    EXPECT_EQ(holderOf("0002").toString(), exchange::account_set_id(b));
    const exchange::RunResult first = exchangeAs(conn(), loginOf("0001"), QStringLiteral("0001"));
    ASSERT_TRUE(first.ok()) << first.failure.toStdString();
    EXPECT_EQ(owner.scalar(u8("select 分支 from c_jh where 进货号='K0002'")).toString(), QStringLiteral("0002"));
    EXPECT_EQ(owner.scalar(u8("select 分支 from c_jh where 进货号='K0001'")).toString(), QStringLiteral("0001"));

    // An account set that claimed 0001 in error (here the server one) is
    // released by the head office; then the set meant for 0001 claims it.
    const exchange::RunResult held = exchangeAs(b, loginOf("0001"), QStringLiteral("0001"));
    EXPECT_FALSE(held.ok());
    EXPECT_TRUE(held.failure.contains(QStringLiteral("central-release"))) << held.failure.toStdString();
    const auto [freed, said] = release("0001");
    EXPECT_EQ(freed, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("已经释放"))) << said.toStdString();
    EXPECT_TRUE(holderOf("0001").isNull());
    EXPECT_EQ(holderOf("0002").toString(), exchange::account_set_id(b)); // the other claim stays
    EXPECT_TRUE(release("0001").second.contains(QString::fromUtf8("没有被占用")));
    const auto [unknown, unknownSaid] = release("0009");
    EXPECT_EQ(unknown, 1);
    EXPECT_TRUE(unknownSaid.contains(QStringLiteral("0009"))) << unknownSaid.toStdString();

    db::Connection third;
    ASSERT_TRUE(server.admin(QStringLiteral("create database books_c")));
    third.open(server.url(QStringLiteral("books_c")));
    shell::create_server_account_set(third);
    const exchange::RunResult claimed = exchangeAs(third, loginOf("0001"), QStringLiteral("0001"));
    EXPECT_TRUE(claimed.ok()) << claimed.failure.toStdString();
    EXPECT_EQ(holderOf("0001").toString(), exchange::account_set_id(third));
    // The set that held it first is the one refused after the claim.
    EXPECT_FALSE(exchangeAs(conn(), loginOf("0001"), QStringLiteral("0001")).ok());
    third.close();
}

// A sale on a lot that is being sent while the central server is slow: on a
// server account set and on a file.
TEST_F(BranchServer, ASaleOnALotBeingSentIsNotHeldUpAndGoesUpNextRun)
{
    // Every upload of lots takes 2.5 s at the central server, longer than the
    // desk's lock wait and than a transaction may stay idle, and then waits
    // for the gate (an advisory lock the test holds) until the sale is over.
    // A gate never opened fails the upload, so a sale that waits for the
    // upload cannot hang the test.
    owner.execute(QStringLiteral(
        "create function xc_slow() returns trigger language plpgsql as $$ "
        "declare giveUp timestamptz := clock_timestamp() + interval '120 s'; "
        "begin perform pg_sleep(2.5); "
        "while not pg_try_advisory_lock_shared(%1) loop "
        "if clock_timestamp() > giveUp then raise exception 'the gate stayed shut'; end if; "
        "perform pg_sleep(0.02); end loop; "
        "perform pg_advisory_unlock_shared(%1); return null; end $$")
                      .arg(kGate));
    owner.execute(QStringLiteral("create trigger xc_slow before insert on c_jh for each statement "
                                 "execute function xc_slow()"));
    db::Connection file;
    const QString path = home->path() + QStringLiteral("/branch.dat");
    shell::create_account_set(path);
    file.openFile(path);
    const struct {
        const char *name;
        db::Connection &branch;
        const char *code;
    } cases[] = {
        {"server", conn(), "0001"},
        {"file", file, "0002"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        addDueLot(c.branch, "K0001");
        owner.execute(QStringLiteral("alter table c_jh enable trigger xc_slow"));
        owner.scalar(QStringLiteral("select pg_advisory_lock(%1)").arg(kGate));
        const db::Connection::Place place = c.branch.place();
        exchange::RunResult run;
        std::atomic<bool> done{false};
        std::thread exchanging([&] {
            db::Connection local;
            local.openAt(place);
            run = exchangeAs(local, loginOf(c.code), QString::fromLatin1(c.code));
            local.close();
            done = true;
        });
        // The central server is at the lots (the guard only keeps a broken
        // exchange from hanging the test).
        bool atTheLots = false;
        for (const QDeadlineTimer guard(60000); !done && !guard.hasExpired(); QThread::msleep(20)) {
            atTheLots = owner.scalar(QStringLiteral("select count(*) from pg_stat_activity where wait_event = 'PgSleep'"))
                            .toInt()
                        > 0;
            if (atTheLots)
                break;
        }

        // The upload cannot end while the gate is shut: a sale that waited
        // for it would fail at the desk's lock wait, or see the upload fail.
        const db::Outcome sold = sales::save_sales_note(c.branch, salestest::noteOf({{"K0001", "5", "4000"}}));
        const bool exchangeStillRunning = !done;
        owner.scalar(QStringLiteral("select pg_advisory_unlock(%1)").arg(kGate));
        exchanging.join();
        EXPECT_TRUE(atTheLots);
        ASSERT_TRUE(sold.ok()) << sold.text.toStdString() << sold.dbWords.toStdString();
        EXPECT_TRUE(exchangeStillRunning);
        ASSERT_TRUE(run.ok()) << run.failure.toStdString() << run.dbWords.toStdString();

        // The lot went up as it was read; sold meanwhile, it stays due.
        const QVariantList key{u8("K0001"), QString::fromLatin1(c.code)};
        EXPECT_EQ(owner.scalar(u8("select 当前库存 from c_jh where 进货号=? and 分支=?"), key).toDouble(), 20.0);
        EXPECT_EQ(c.branch.scalar(u8("select 传送标记 from c_jh where 进货号='K0001'")).toInt(), exchange::kDue);
        owner.execute(QStringLiteral("alter table c_jh disable trigger xc_slow"));
        db::Connection central;
        central.open(centralAs(loginOf(c.code)));
        const exchange::RunResult next = exchange::run_exchange(c.branch, central, QString::fromLatin1(c.code));
        ASSERT_TRUE(next.ok()) << next.failure.toStdString();
        EXPECT_EQ(owner.scalar(u8("select 当前库存 from c_jh where 进货号=? and 分支=?"), key).toDouble(), 15.0);
        EXPECT_EQ(c.branch.scalar(u8("select 传送标记 from c_jh where 进货号='K0001'")).toInt(), exchange::kExchanged);
    }
    file.close();
}

} // namespace
