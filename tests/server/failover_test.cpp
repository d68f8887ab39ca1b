// A data source that names a primary and its streaming standby: the desk
// works only with a server that takes writes, refuses in Chinese while only
// the standby answers, follows the promoted standby, tells the clerk a save
// the failover lost, and keeps the window's thread turning while the old
// primary's computer is off.
#include "server_desk.h"

#include "own_network.h"
#include "scripted_prompt.h"
#include "ledger/ledger.h"
#include "ledger_tellings.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "purchasing/forms/register.h"
#include "reports/forms/register.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

#include <libpq-fe.h>

namespace servertest {
namespace {

class FailoverDesk : public ServerDesk {
protected:
    // Keepalives of seconds: a reconnect asks the hosts again for 5 s (its
    // loss found within 4 s), so an action while only the standby answers
    // is told within that.
    void SetUp() override { startFailoverDesk(QStringLiteral("[server]\nkeepalives_count=\"3\"\ntcp_user_timeout_ms=\"4000\"\n")); }
    void TearDown() override
    {
        ServerDesk::TearDown();
        off.reset();
    }
    // `settings`: more lines of trevanta.conf. The standby logs every
    // session it authorizes.
    void startFailoverDesk(const QString &settings)
    {
        REQUIRE_OWN_NETWORK();
        QString why;
        startDesk(settings);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(server.admin(QStringLiteral("alter system set log_connections = on")));
        ASSERT_TRUE(standby.startStandbyOf(server, &why)) << why.toStdString();
        // Both servers on one port, the primary named first.
        platform::write_server_data_source(QStringLiteral("vq"), QStringLiteral("127.0.0.1,127.0.0.2"), server.port(),
                                           QStringLiteral("books"), testsupport::OwnServer::superuser(),
                                           QStringLiteral("B"));
        platform::reset_registry_cache();
        // The set of one host is left as the clerk's 选项 leaves it: the
        // ledger's settler no longer works in it.
        ledger::leave_set(conn());
        conn().close();
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    }

    // A value asked of the standby itself (a desk never works on it).
    QString onStandby(const char *sql, const char *database = "postgres")
    {
        const QByteArray info = QStringLiteral("host=127.0.0.2 port=%1 user=postgres dbname=%3 password='%2'")
                                    .arg(server.port())
                                    .arg(QString(testsupport::OwnServer::password()).replace(QLatin1Char('\''), QStringLiteral("\\'")),
                                         QString::fromLatin1(database))
                                    .toUtf8();
        PGconn *pg = PQconnectdb(info.constData());
        QString value;
        if (PQstatus(pg) == CONNECTION_OK) {
            PGresult *r = PQexec(pg, sql);
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
                value = QString::fromUtf8(PQgetvalue(r, 0, 0));
            PQclear(r);
        }
        PQfinish(pg);
        return value;
    }
    bool waitOnStandby(const char *sql)
    {
        for (int i = 0; i < 300; ++i) {
            if (onStandby(sql) == QLatin1String("t"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Until the standby has replayed all the primary has written.
    bool standbyCaughtUp()
    {
        db::Connection primary;
        primary.open(server.url(QStringLiteral("postgres")));
        const QString lsn = primary.scalar(QStringLiteral("select cast(pg_current_wal_lsn() as text)")).toString();
        primary.close();
        const QByteArray caughtUp = QStringLiteral("select pg_last_wal_replay_lsn() >= '%1'").arg(lsn).toLatin1();
        return waitOnStandby(caughtUp.constData());
    }
    db::Outcome save() { return purchasing::save_order(conn(), order()); }
    // A save the standby has (`replicated`), then its link broken, then a
    // save it lacks (`unreplicated`, told saved to the clerk).
    void saveOneTheStandbyLacks(db::Outcome *replicated, db::Outcome *unreplicated)
    {
        *replicated = save();
        ASSERT_TRUE(replicated->ok()) << replicated->text.toStdString();
        ASSERT_TRUE(standbyCaughtUp());
        // The standby's link breaks: what the primary stores now stays there.
        ASSERT_TRUE(standby.stopReceiving());
        ASSERT_TRUE(waitOnStandby("select count(*) = 0 from pg_stat_wal_receiver"));
        *unreplicated = save();
        ASSERT_TRUE(unreplicated->ok()) << unreplicated->text.toStdString();
        shell::kit::show_outcome(*unreplicated);
    }
    int cards() { return conn().scalar(QStringLiteral("select count(*) from c_jh")).toInt(); }

    testsupport::OwnServer standby{QStringLiteral("127.0.0.2")};
    // The old primary's address, once a test silences it.
    std::unique_ptr<testsupport::DroppedAddress> off;
};

// How the desk meets the promoted standby after the failover lost a save
// it told the clerk was saved.
struct Meeting {
    const char *what;
    bool restartedBetween; // the program ends before the failover and starts after it
    bool entryOpen;        // the clerk has 采购单 open and saves nothing
};

class FailoverLoss : public FailoverDesk, public ::testing::WithParamInterface<Meeting> {};

TEST_P(FailoverLoss, TheDeskFollowsThePromotedStandbyAndIsToldWhatTheFailoverLost)
{
    const Meeting &c = GetParam();
    ScopedPrompt prompt;
    db::Outcome replicated, unreplicated;
    saveOneTheStandbyLacks(&replicated, &unreplicated);
    if (HasFatalFailure())
        return;
    const int timeline = conn().serverTimeline();
    EXPECT_GT(timeline, 0);
    if (c.restartedBetween) {
        ledger::close();
        conn().close();
    }

    // The primary is gone; only the standby, still in recovery, answers.
    server.stop("immediate");
    if (!c.restartedBetween && !c.entryOpen) {
        const db::Outcome refused = save();
        EXPECT_EQ(refused.kind, db::Outcome::Kind::Failed);
        EXPECT_TRUE(refused.text.contains(db::cause_text(db::Cause::ReadOnly))) << refused.text.toStdString();
        EXPECT_FALSE(refused.text.contains(QStringLiteral("read-only"))) << refused.text.toStdString();
        EXPECT_EQ(onStandby("select count(*) from pg_stat_activity where application_name like 'trevanta-%'"),
                  QStringLiteral("0"));
    }

    // Promoted, the standby takes writes.
    ASSERT_TRUE(standby.promote());
    QElapsedTimer sincePromotion;
    sincePromotion.start();
    QStringList told;
    if (c.entryOpen) {
        // Nothing is saved meanwhile: the settler meets the promoted
        // standby on its own connection and the box comes over the window.
        QDialog entry;
        entry.setWindowTitle(u8("采购单"));
        bool overTheEntry = false;
        prompt->onMessage = [&](const ScriptedPrompt::Shown &shown) {
            told << shown.text;
            overTheEntry = QApplication::activeModalWidget() == &entry;
            RecordProperty("told_after_promotion_ms", int(sincePromotion.elapsed()));
            entry.accept();
        };
        shell::SaveFateTeller teller(nullptr, 20, 200);
        QTimer::singleShot(60000, &entry, &QDialog::reject);
        EXPECT_EQ(entry.exec(), QDialog::Accepted);
        ledger::stop_settling();
        EXPECT_TRUE(overTheEntry);
    } else {
        if (c.restartedBetween) {
            shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
        } else {
            const db::Outcome after = save();
            ASSERT_TRUE(after.ok()) << after.text.toStdString() << after.dbWords.toStdString();
            // The new primary's counter never saw the lost save: its number went again.
            EXPECT_EQ(after.document, unreplicated.document);
        }
        told = testsupport::ledger_tellings(conn());
    }
    // The desk's own connection met the promoted standby (with the entry
    // window open it stays unused).
    if (!c.entryOpen) {
        EXPECT_NE(conn().serverTimeline(), timeline);
    }

    // The save the failover lost is told once, named by the number of then;
    // the replicated one is not.
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told.first().endsWith(u8("保存的进货单（当时的单据号 ") + unreplicated.document
                                      + u8("，现在这个号可能已是别的单据的）在服务器切换时丢失，请重做。")))
        << told.first().toStdString();
    EXPECT_EQ(told.first().count(QLatin1Char('\n')), 0) << told.first().toStdString();
    EXPECT_FALSE(told.first().contains(replicated.document)) << told.first().toStdString();
    EXPECT_TRUE(testsupport::ledger_tellings(conn()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Meetings, FailoverLoss,
                         ::testing::Values(Meeting{"at the next save", false, false},
                                           Meeting{"with 采购单 open", false, true},
                                           Meeting{"restarted between the failover and the next save", true, false}),
                         [](const ::testing::TestParamInfo<Meeting> &info) {
                             return std::string(info.param.restartedBetween ? "RestartedBetween"
                                                : info.param.entryOpen      ? "EntryOpen"
                                                                            : "NextSave");
                         });

// Work of the test's own (stopping a server, promoting one) on a thread of
// its own while the window's thread turns: only the desk's holds show.
void besideTheWindow(const std::function<void()> &work)
{
    QEventLoop turning;
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QObject::connect(thread.get(), &QThread::finished, &turning, &QEventLoop::quit);
    thread->start();
    turning.exec();
    thread->wait();
}

// The old primary's computer goes off while the desk works with 采购单
// open: nothing answers at its address any more, not even that no server
// listens, and its sessions hang. The clerk opens a list and tries a save
// while only the standby answers, then, once it is promoted, opens the list
// again and saves. The window's thread turns throughout.
class FailoverHold : public FailoverDesk {
protected:
    void SetUp() override
    {
        FailoverDesk::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shell::FormRegistry::instance().clear();
        purchasing::register_purchasing_forms();
        reports::register_reports_forms();
        shell::app().login.rightsList = QStringLiteral("2001/2008/");
    }
    void TearDown() override
    {
        db::set_wait_runner({});
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        FailoverDesk::TearDown();
    }
    QWidget *open(const char *form)
    {
        return shell::FormRegistry::instance().open(QString::fromLatin1(form), shell::OpenMode::Modeless);
    }
};

TEST_F(FailoverHold, TheWindowsThreadTurnsThroughAFailoverToADeadOldPrimary)
{
    ScopedPrompt prompt;
    const db::Outcome before = save();
    ASSERT_TRUE(before.ok()) << before.text.toStdString();
    ASSERT_TRUE(standbyCaughtUp());
    const int timeline = conn().serverTimeline();
    ASSERT_NE(open("c_cgd"), nullptr);
    shell::SaveFateTeller teller(nullptr, 20, 200);
    db::set_wait_runner(shell::wait_behind_window);

    WindowTicks ticks(10);
    besideTheWindow([&] {
        off = std::make_unique<testsupport::DroppedAddress>(server.address(), server.port());
        server.stop("immediate");
    });
    ASSERT_TRUE(off->dropping());
    // Only the standby answers, read-only: the list cannot be read and the
    // save is refused, both told.
    QElapsedTimer action;
    action.start();
    QWidget *list = open("qm_month_jh");
    RecordProperty("list_while_down_ms", int(action.restart()));
    const qsizetype toldOfTheList = prompt->shown.size();
    if (list)
        list->close();
    const db::Outcome refused = save();
    RecordProperty("save_while_down_ms", int(action.elapsed()));
    shell::kit::show_outcome(refused);
    bool promoted = false;
    besideTheWindow([&] { promoted = standby.promote(); });
    ASSERT_TRUE(promoted);
    // Promoted: the list reads without a box and the save is stored.
    const qsizetype toldBeforePromotion = prompt->shown.size();
    ASSERT_NE(open("qm_month_jh"), nullptr);
    const qsizetype toldOfTheListAgain = prompt->shown.size();
    const db::Outcome after = save();
    shell::kit::show_outcome(after);
    const qint64 took = ticks.stop();
    // The clerk ends the program: the settler stops as 退出 stops it, its
    // round perhaps still waiting for the dead host.
    WindowTicks closing(10);
    ledger::stop_settling();
    const qint64 closingTook = closing.stop();
    db::set_wait_runner({});

    RecordProperty("longest_gap_ms", int(ticks.longestGap()));
    RecordProperty("failover_ms", int(took));
    RecordProperty("settler_stop_ms", int(closingTook));
    RecordProperty("settler_stop_gap_ms", int(closing.longestGap()));
    EXPECT_GT(ticks.ticks(), 0);
    EXPECT_LT(ticks.longestGap() * 10, took) << ticks.longestGap() << " of " << took;
    EXPECT_LT(closing.longestGap() * 10, took) << closing.longestGap() << " of " << closingTook;
    // The settler's round still asking the dead host is stopped, not waited out.
    EXPECT_LT(closingTook * 10, took) << closingTook << " of " << took;

    EXPECT_EQ(toldOfTheList, 1);
    EXPECT_EQ(refused.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(refused.text.contains(db::cause_text(db::Cause::ReadOnly))) << refused.text.toStdString();
    EXPECT_EQ(toldOfTheListAgain, toldBeforePromotion);
    ASSERT_TRUE(after.ok()) << after.text.toStdString() << after.driverWords.toStdString();
    EXPECT_NE(conn().serverTimeline(), timeline);
    // Stored on the new primary beside the save of before; the refused save left nothing.
    EXPECT_EQ(onStandby("select count(*) from c_jh", "books"), QStringLiteral("2"));

    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{4,}"));
    for (const QString &words : {refused.text, after.text})
        EXPECT_FALSE(words.contains(latin)) << words.toStdString();
    for (const ScriptedPrompt::Shown &box : prompt->shown)
        EXPECT_FALSE(box.text.contains(latin) || box.title.contains(latin)) << box.text.toStdString();
}

// Sessions the standby authorized to the desk after byte `from` of its log.
int askedOfStandby(const testsupport::OwnServer &standby, qint64 from)
{
    QFile log(standby.logFile());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return 0;
    int n = 0;
    for (const QByteArray &line : log.readAll().split('\n'))
        n += line.contains("connection authorized") && line.contains("application_name=trevanta-") ? 1 : 0;
    return n;
}

// Which host answered the desk last before the promotion.
enum class LastAnswer { OldPrimary, Standby };

// The old primary's computer goes off after a save the failover will lose,
// while the clerk has 采购单 open and saves nothing: nothing answers at its
// address any more, its sessions hang. The standby is promoted before the
// desk has found its session gone (the old primary answered it last), or
// once the desk asks both hosts and the standby answers read-only. The lost
// save is told over the entry window as soon as the desk meets the promoted
// standby, never behind the silent old primary: a connect to it may wait a
// minute (connect_timeout_s 60), longer than this test's guard, and the
// shipped keepalives find its idle session dead only after
// loss_found_within_ms, which the telling never waits for. The time from
// the promotion to the telling is kept.
class SilentFailover : public FailoverDesk, public ::testing::WithParamInterface<LastAnswer> {
protected:
    void SetUp() override
    {
        startFailoverDesk(QStringLiteral("[server]\nconnect_timeout_s=\"60\"\n"));
    }
};

TEST_P(SilentFailover, TheLostSaveIsToldOnceThePromotedStandbyTakesWrites)
{
    ScopedPrompt prompt;
    db::Outcome replicated, unreplicated;
    saveOneTheStandbyLacks(&replicated, &unreplicated);
    if (HasFatalFailure())
        return;

    QDialog entry;
    entry.setWindowTitle(u8("采购单"));
    QStringList told;
    bool overTheEntry = false;
    QElapsedTimer sincePromotion;
    std::atomic<qint64> promotionTook{-1}; // pg_ctl's wait for the promotion
    // A session of the old primary's made with the shipped settings, waiting
    // on it as the silence begins: it ends only once its keepalives find the
    // server gone.
    std::atomic<bool> witnessWaits{false};
    bool witnessWaitedAtTelling = false;
    std::thread witness([this, &witnessWaits] {
        try {
            db::Connection old;
            old.open(server.url(QStringLiteral("postgres")));
            witnessWaits = true;
            old.scalar(QStringLiteral("select pg_sleep(600)"));
        } catch (const db::Error &) {
            // found gone
        }
        witnessWaits = false;
    });
    server.showsWithin(QStringLiteral("query = 'select pg_sleep(600)' and state = 'active'"), 30000);
    EXPECT_TRUE(witnessWaits);
    prompt->onMessage = [&](const ScriptedPrompt::Shown &shown) {
        told << shown.text;
        witnessWaitedAtTelling = witnessWaits;
        overTheEntry = QApplication::activeModalWidget() == &entry;
        RecordProperty("told_after_promotion_ms", int(sincePromotion.elapsed()));
        RecordProperty("promotion_took_ms", int(promotionTook.load()));
        entry.accept();
    };
    const qint64 logFrom = QFileInfo(standby.logFile()).size();
    int askedBefore = 0;
    std::thread promoting;
    QTimer steps;
    steps.setInterval(20);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (!off) {
            // Silent, then dead: its sessions hang, its port answers nothing.
            off = std::make_unique<testsupport::DroppedAddress>(server.address(), server.port());
            server.stop("immediate");
            if (GetParam() == LastAnswer::Standby)
                return;
        } else if (sincePromotion.isValid() || (askedBefore = askedOfStandby(standby, logFrom)) == 0) {
            return;
        }
        // Off the window's thread: pg_ctl waits for the promotion.
        sincePromotion.start();
        promoting = std::thread([this, &sincePromotion, &promotionTook] {
            standby.promote();
            promotionTook = sincePromotion.elapsed();
        });
    });
    shell::SaveFateTeller teller(nullptr, 20, 200);
    steps.start();
    QTimer::singleShot(45000, &entry, &QDialog::reject);
    EXPECT_EQ(entry.exec(), QDialog::Accepted);
    steps.stop();
    if (promoting.joinable())
        promoting.join();
    ledger::stop_settling();
    witness.join();
    ASSERT_TRUE(off && off->dropping());
    EXPECT_TRUE(overTheEntry);
    if (GetParam() == LastAnswer::Standby) {
        EXPECT_GT(askedBefore, 0); // the standby answered read-only before its promotion
    }
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told.first().contains(u8("（当时的单据号 ") + unreplicated.document + u8("，"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().endsWith(u8("在服务器切换时丢失，请重做。"))) << told.first().toStdString();
    // Not behind the silent old primary: a session of its own with the
    // shipped settings was still waiting on it.
    EXPECT_TRUE(witnessWaitedAtTelling);
}

INSTANTIATE_TEST_SUITE_P(Orders, SilentFailover, ::testing::Values(LastAnswer::OldPrimary, LastAnswer::Standby),
                         [](const ::testing::TestParamInfo<LastAnswer> &info) {
                             return std::string(info.param == LastAnswer::Standby ? "StandbyAnsweredLast" : "OldPrimaryAnsweredLast");
                         });

} // namespace
} // namespace servertest
