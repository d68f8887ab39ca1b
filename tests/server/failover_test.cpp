// A data source that names a primary and its streaming standby: the desk
// works only with a server that takes writes, refuses in Chinese while only
// the standby answers, follows the promoted standby, and tells the clerk a
// save the failover lost.
#include "server_desk.h"

#include "own_network.h"
#include "scripted_prompt.h"
#include "ledger/ledger.h"
#include "ledger_tellings.h"
#include "kit/background.h"
#include "kit/formkit.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <libpq-fe.h>

namespace servertest {
namespace {

class FailoverDesk : public ServerDesk {
protected:
    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        QString why;
        startDesk({});
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(standby.startStandbyOf(server, &why)) << why.toStdString();
        // Both servers on one port, the primary named first.
        platform::write_server_data_source(QStringLiteral("vq"), QStringLiteral("127.0.0.1,127.0.0.2"), server.port(),
                                           QStringLiteral("books"), testsupport::OwnServer::superuser(),
                                           QStringLiteral("B"));
        platform::reset_registry_cache();
        conn().close();
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    }

    // A value asked of the standby itself (a desk never works on it).
    QString onStandby(const char *sql)
    {
        const QByteArray info = QStringLiteral("host=127.0.0.2 port=%1 user=postgres dbname=postgres password='%2'")
                                    .arg(server.port())
                                    .arg(QString(testsupport::OwnServer::password()).replace(QLatin1Char('\''), QStringLiteral("\\'")))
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
    db::Outcome save() { return purchasing::save_order(conn(), order()); }
    int cards() { return conn().scalar(QStringLiteral("select count(*) from c_jh")).toInt(); }

    testsupport::OwnServer standby{QStringLiteral("127.0.0.2")};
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
    const db::Outcome replicated = save();
    ASSERT_TRUE(replicated.ok()) << replicated.text.toStdString();
    const QString written = server.url(QStringLiteral("postgres"));
    {
        db::Connection primary;
        primary.open(written);
        const QString lsn = primary.scalar(QStringLiteral("select cast(pg_current_wal_lsn() as text)")).toString();
        const QByteArray caughtUp = QStringLiteral("select pg_last_wal_replay_lsn() >= '%1'").arg(lsn).toLatin1();
        ASSERT_TRUE(waitOnStandby(caughtUp.constData()));
    }
    // The standby's link breaks: what the primary stores now stays there.
    ASSERT_TRUE(standby.stopReceiving());
    ASSERT_TRUE(waitOnStandby("select count(*) = 0 from pg_stat_wal_receiver"));
    const db::Outcome unreplicated = save();
    ASSERT_TRUE(unreplicated.ok()) << unreplicated.text.toStdString();
    shell::kit::show_outcome(unreplicated);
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

} // namespace
} // namespace servertest
