// A data source that names a primary and its streaming standby: the desk
// works only with a server that takes writes, refuses in Chinese while only
// the standby answers, follows the promoted standby, and tells the clerk a
// save the failover lost.
#include "server_desk.h"

#include "own_network.h"
#include "shell/savefate.h"

#include <QThread>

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

TEST_F(FailoverDesk, TheDeskFollowsThePromotedStandbyAndIsToldWhatTheFailoverLost)
{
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
    const int timeline = conn().serverTimeline();
    EXPECT_GT(timeline, 0);

    // The primary is gone; only the standby, still in recovery, answers.
    server.stop("immediate");
    const db::Outcome refused = save();
    EXPECT_EQ(refused.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(refused.text.contains(db::cause_text(db::Cause::ReadOnly))) << refused.text.toStdString();
    EXPECT_FALSE(refused.text.contains(QStringLiteral("read-only"))) << refused.text.toStdString();
    EXPECT_EQ(onStandby("select count(*) from pg_stat_activity where application_name like 'trevanta-%'"),
              QStringLiteral("0"));

    // Promoted, the standby takes the desk's saves.
    ASSERT_TRUE(standby.promote());
    const db::Outcome after = save();
    ASSERT_TRUE(after.ok()) << after.text.toStdString() << after.dbWords.toStdString();
    EXPECT_NE(conn().serverTimeline(), timeline);
    EXPECT_EQ(cards(), 2);

    // The save the failover lost is told once; the replicated one is not.
    // The new primary's counter never saw it, so its number went to the
    // next save there: it is named as the number of then.
    EXPECT_EQ(after.document, unreplicated.document);
    const QString lost = shell::saves_lost_in_failover(conn());
    EXPECT_TRUE(lost.endsWith(u8("保存的进货单（当时的单据号 ") + unreplicated.document
                              + u8("，现在这个号可能已是别的单据的）在服务器切换时丢失，请重做。")))
        << lost.toStdString();
    EXPECT_EQ(lost.count(QLatin1Char('\n')), 0) << lost.toStdString();
    EXPECT_FALSE(lost.contains(replicated.document)) << lost.toStdString();
    EXPECT_TRUE(shell::saves_lost_in_failover(conn()).isEmpty());
}

} // namespace
} // namespace servertest
