// Every server session the program opens has an owner that can end it, and
// each connect signs in once: the look-up of a lost COMMIT that waits (behind
// 保存标记 locked by another session, behind a server gone silent after the
// question) ends at Esc, at its bound and at the stop of its thread; the facts
// of a table asked of a silent server end at each stop of their thread; an open
// is one session authorized on the server; a reconnect after a loss found at
// once gets its whole time.
#include "server_desk.h"

#include "own_network.h"
#include "relay.h"

#include "db/statement.h"
#include "db/stop.h"
#include "ledger/lookup.h"
#include "ledger/marks.h"
#include "platform/endrequest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <libpq-fe.h>

#include <optional>

namespace servertest {
namespace {

// Sessions on the server named as the program names a look-up's, `waiting`:
// only those waiting for a lock.
int lookUps(const testsupport::OwnServer &server, bool waiting)
{
    db::Connection look;
    look.open(server.url(QStringLiteral("postgres")));
    return look
        .scalar(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'trevanta-lookup'")
                + (waiting ? QStringLiteral(" and wait_event_type = 'Lock'") : QString()))
        .toInt();
}

// A look-up that waits is ended by each of its stops, while what it waits
// for goes on: the lock still held, the server still silent. Each row's time
// from the stop (or, for the bound, from the look-up's start) is kept.
TEST_F(ServerDesk, ALookUpThatWaitsEndsAtEachOfItsStops)
{
    const struct {
        const char *name;
        bool silent; // the server answers nothing more once the question has reached it
    } behinds[] = {{"behind 保存标记 locked by another session", false}, {"behind a server silent after the question", true}};
    const struct {
        const char *name;
        const char *key;
        int boundMs;
        std::function<void(db::Wait &, std::thread::id)> stop; // none: the bound ends it
    } stops[] = {
        {"Esc in its wait's window", "esc", 600000, [](db::Wait &wait, std::thread::id) { wait.stop(); }},
        {"its bound of 3 s", "bound", 3000, {}},
        {"the settler's stop", "settler_stop", 600000, [](db::Wait &, std::thread::id round) { db::stop_thread(round); }},
    };
    for (const auto &behind : behinds) {
        for (const auto &stop : stops) {
            SCOPED_TRACE(std::string(behind.name) + ", " + stop.name);
            testsupport::Relay relay(server.port());
            db::Connection::Place place = conn().place();
            place.host = QStringLiteral("127.0.0.1");
            place.port = relay.port();
            db::Connection holder;
            openOther(holder);
            holder.begin();
            holder.execute(u8("lock table 保存标记 in access exclusive mode"));
            db::Wait wait;
            std::optional<ledger::SaveFate> fate;
            std::atomic<bool> over{false};
            QElapsedTimer sinceStart, sinceStop;
            sinceStart.start();
            std::thread look([&] {
                const db::Wait::Steps steps(wait);
                fate = ledger::lost_commit_fate(place, ledger::next_mark(), QString(), stop.boundMs);
                over = true;
            });
            const std::thread::id round = look.get_id();
            const QDeadlineTimer guard(60000);
            while (lookUps(server, true) == 0 && !guard.hasExpired())
                QThread::msleep(20);
            if (behind.silent) {
                // The question has reached the server; what it answers from now on goes nowhere.
                relay.drop();
                holder.rollback();
            }
            sinceStop.start();
            if (stop.stop)
                stop.stop(wait, round);
            // A guard only: a look-up that no stop ends is ended here, and fails the row.
            bool guarded = false;
            while (!over && !guard.hasExpired())
                QThread::msleep(10);
            if (!over) {
                guarded = true;
                relay.cut();
                server.admin(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                            "where application_name = 'trevanta-lookup'"));
            }
            look.join();
            const qint64 tookMs = stop.stop ? sinceStop.elapsed() : sinceStart.elapsed();
            EXPECT_FALSE(guarded);
            EXPECT_FALSE(fate.has_value());
            if (!behind.silent) {
                // Ended while the lock is still held, and the server has its session no more.
                EXPECT_TRUE(holder.inTransaction());
                while (lookUps(server, false) > 0 && !guard.hasExpired())
                    QThread::msleep(20);
                EXPECT_EQ(lookUps(server, false), 0);
                holder.rollback();
            }
            db::forget_stopped_thread(round);
            RecordProperty(std::string(behind.silent ? "silent_" : "locked_") + stop.key + "_ms", int(tookMs));
        }
    }
}

// The facts of a table (its columns, its key) are asked of the server by the driver's own
// statements. Asked of a server gone silent, on a thread of work, they end at the stop of that
// thread and at the program's end, as any statement does, and say so; never as a table that
// is not there.
TEST_F(ServerDesk, TheFactsOfATableAskedOfASilentServerEndAtEachStopOfTheirThread)
{
    const struct {
        const char *name;
        std::function<void(std::thread::id)> stop;
        std::function<void(std::thread::id)> after;
    } stops[] = {
        {"the stop of its thread", [](std::thread::id work) { db::stop_thread(work); },
         [](std::thread::id work) { db::forget_stopped_thread(work); }},
        {"the program's end", [](std::thread::id) { platform::note_end_request(); },
         [](std::thread::id) { platform::forget_end_request(); }},
    };
    // As the program's start sets it.
    db::give_up_sessions_when_asked_to_end();
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.name);
        testsupport::Relay relay(server.port());
        db::Connection::Place place = conn().place();
        place.host = QStringLiteral("127.0.0.1");
        place.port = relay.port();
        std::atomic<bool> opened{false}, asked{false}, over{false};
        QString failure;
        bool exists = false;
        std::thread work([&] {
            db::Connection facts;
            facts.openAt(place);
            opened = true;
            while (!asked)
                QThread::msleep(5);
            try {
                exists = facts.tableInfo(u8("保存标记")).exists;
            } catch (const db::Error &e) {
                failure = e.text();
            }
            over = true;
        });
        const std::thread::id round = work.get_id();
        const QDeadlineTimer guard(60000);
        while (!opened && !guard.hasExpired())
            QThread::msleep(5);
        relay.drop();
        asked = true;
        // The question is on its way, and goes nowhere.
        while (relay.droppedFromDesk() == 0 && !guard.hasExpired())
            QThread::msleep(5);
        stop.stop(round);
        while (!over && !guard.hasExpired())
            QThread::msleep(10);
        // A guard only: a call that no stop ends is ended here, and fails the row.
        const bool guarded = !over;
        relay.cut();
        work.join();
        stop.after(round);
        EXPECT_FALSE(guarded);
        EXPECT_FALSE(exists);
        EXPECT_EQ(failure, QString::fromUtf8(db::kWorkStopped));
    }
}

// Lines of the server's log past `from` that authorize a session on `database`.
int authorized(const testsupport::OwnServer &server, qint64 from, const QString &database)
{
    QFile log(server.logFile());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return -1;
    int n = 0;
    const QByteArray on = "database=" + database.toUtf8();
    for (const QByteArray &line : log.readAll().split('\n'))
        n += line.contains("connection authorized") && line.contains(on) ? 1 : 0;
    return n;
}

// The server's log past `from`, line by line.
QList<QByteArray> logLines(const testsupport::OwnServer &server, qint64 from)
{
    QFile log(server.logFile());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return {};
    return log.readAll().split('\n');
}

// The server logs every session it authorizes and every statement, each
// line led by its SQLSTATE and its session's name ("%e|%a|"), once a
// session of the test's own shows it does.
void logEverything(const testsupport::OwnServer &server)
{
    ASSERT_TRUE(server.admin(QStringLiteral("alter system set log_connections = on")));
    ASSERT_TRUE(server.admin(QStringLiteral("alter system set log_statement = 'all'")));
    ASSERT_TRUE(server.admin(QStringLiteral("alter system set log_line_prefix = '%e|%a|'")));
    ASSERT_TRUE(server.admin(QStringLiteral("select pg_reload_conf()")));
    const QDeadlineTimer guard(60000);
    const qint64 probed = QFileInfo(server.logFile()).size();
    while (authorized(server, probed, QStringLiteral("postgres")) == 0 && !guard.hasExpired())
        server.admin(QStringLiteral("select 1"));
}

// Each open of a server set is one round of talk: one session authorized on
// the server, the session that answered the hosts' question, named as the
// desk's own, its settings sent with its sign-in and one statement after it;
// what the server's driver would ask of it is never sent. The time of 30
// opens is kept beside 30 bare connects of libpq.
TEST_F(ServerDesk, EachOpenSignsInOnceAndSaysOneStatement)
{
    logEverything(server);
    constexpr int kOpens = 30;
    const qint64 from = QFileInfo(server.logFile()).size();
    QElapsedTimer clock;
    clock.start();
    QString lockTimeout, zone;
    QSet<QString> names;
    for (int i = 0; i < kOpens; ++i) {
        db::Connection desk;
        desk.open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        names.insert(desk.database().connectOptions().section(QStringLiteral("application_name="), 1));
        if (i == 0) {
            lockTimeout = desk.scalar(QStringLiteral("show lock_timeout")).toString();
            zone = desk.scalar(QStringLiteral("show timezone")).toString();
        }
        desk.close();
    }
    const qint64 programMs = clock.restart();
    // The server writes its log as it goes: every open is in it by the time a later session is.
    server.admin(QStringLiteral("select 1"));
    const QDeadlineTimer guard(60000);
    while (authorized(server, from, QStringLiteral("books")) < kOpens && !guard.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(authorized(server, from, QStringLiteral("books")), kOpens);
    // Each open's statements: its one after the sign-in (and the two shows
    // of the first); nothing of the driver's.
    EXPECT_EQ(names.size(), kOpens);
    static const QRegularExpression named(QStringLiteral("^[0-9A-Z]{5}\\|(trevanta-[0-9a-f]{32})\\|"));
    int statements = 0;
    for (const QByteArray &line : logLines(server, from)) {
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch m = named.match(text);
        if (!m.hasMatch() || !names.contains(m.captured(1)) || !text.contains(QLatin1String("statement: ")))
            continue;
        ++statements;
        for (const char *driver : {"version()", "CLIENT_ENCODING", "DATESTYLE", "bytea_output", "TIME ZONE"})
            EXPECT_FALSE(text.contains(QLatin1String(driver))) << text.toStdString();
    }
    EXPECT_EQ(statements, kOpens + 2);
    // What went with the sign-in holds: the lock wait and the desk's zone.
    EXPECT_EQ(lockTimeout, QStringLiteral("19s"));
    if (!QTimeZone::systemTimeZoneId().isEmpty()) {
        EXPECT_FALSE(zone.isEmpty());
    }
    const QByteArray bare = QStringLiteral("host=127.0.0.1 port=%1 dbname=books user=%2 password='%3'")
                                .arg(server.port())
                                .arg(testsupport::OwnServer::superuser(),
                                     QString(testsupport::OwnServer::password()).replace(QLatin1Char('\''), QStringLiteral("\\'")))
                                .toUtf8();
    clock.restart();
    const char *keys[] = {"dbname", nullptr};
    const char *values[] = {bare.constData(), nullptr};
    for (int i = 0; i < kOpens; ++i) {
        PGconn *pg = PQconnectdbParams(keys, values, 1);
        EXPECT_EQ(PQstatus(pg), CONNECTION_OK);
        PQfinish(pg);
    }
    const qint64 bareMs = clock.elapsed();
    RecordProperty("opens_ms", int(programMs));
    RecordProperty("bare_connects_ms", int(bareMs));
}

// A start whose login the server refuses (a wrong password, pg_hba.conf's
// reject) signs in once: a server that counts failed sign-ins is not given
// more. Each is said by its own cause, read from the server's own code.
TEST_F(ServerDesk, ARefusedSignInIsTriedOnce)
{
    ASSERT_TRUE(server.admin(QStringLiteral("create role hbaclerk login password 'hba-pw'")));
    {
        db::Connection admin;
        admin.open(server.url(QStringLiteral("postgres")));
        const QString hba = admin.scalar(QStringLiteral("show hba_file")).toString();
        QFile file(hba);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray rules = file.readAll();
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("host all hbaclerk all reject\n" + rules);
        file.close();
    }
    logEverything(server);
    const struct {
        const char *name;
        QString conf;
        QString user;
        db::Cause cause;
        const char *code; // the server's SQLSTATE of the refusal
    } cases[] = {
        {"a wrong password", u8("[passwords]\nvq=\"wrong-pw\"\n"), testsupport::OwnServer::superuser(), db::Cause::WrongPassword,
         "28P01"},
        {"pg_hba.conf rejects the login", u8("[passwords]\nvq=\"hba-pw\"\n"), QStringLiteral("hbaclerk"), db::Cause::LoginRefused,
         "28000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeConf(c.conf);
        pointVqAs(QStringLiteral("books"), c.user);
        const qint64 from = QFileInfo(server.logFile()).size();
        std::optional<db::Error> refused;
        try {
            db::Connection desk;
            desk.open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        } catch (const db::Error &e) {
            refused = e;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->cause(), c.cause) << refused->logged().toStdString();
        // The refusal is in the log by the time a later session is.
        const QDeadlineTimer guard(60000);
        const qint64 probed = QFileInfo(server.logFile()).size();
        while (authorized(server, probed, QStringLiteral("postgres")) == 0 && !guard.hasExpired())
            server.admin(QStringLiteral("select 1"));
        int signIns = 0;
        for (const QByteArray &line : logLines(server, from))
            signIns += line.startsWith(QByteArray(c.code).append('|')) && line.contains("FATAL") ? 1 : 0;
        EXPECT_EQ(signIns, 1);
        RecordProperty(std::string("sign_ins, ") + c.name, signIns);
    }
}

// The server ended the desk's session (a restart, a failover, an
// administrator), then the network carries nothing for 2 s: the next save
// finds the loss at once, at its BEGIN, and its reconnect is given its whole
// time, so the save is stored once the network is back, the window's thread
// turning throughout (its longest gap and the save's time are kept).
class ImmediateLossDesk : public ServerDesk {
protected:
    void SetUp() override
    {
        REQUIRE_OWN_NETWORK();
        startDesk({});
    }
};

TEST_F(ImmediateLossDesk, AReconnectAfterALossFoundAtOnceGetsItsTime)
{
    ASSERT_TRUE(purchasing::save_order(conn(), order()).ok());
    const QString desk = conn().database().connectOptions().section(QStringLiteral("application_name="), 1);
    ASSERT_TRUE(server.admin(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where application_name = '%1'").arg(desk)));
    const QDeadlineTimer guard(60000);
    while (!server.admin(QStringLiteral("do $$ begin if exists (select 1 from pg_stat_activity where application_name = '%1') "
                                        "then raise 'still'; end if; end $$").arg(desk))
           && !guard.hasExpired())
        QThread::msleep(20);
    auto silent = std::make_unique<testsupport::DroppedAddress>(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(silent->dropping());
    const WindowWaits waits;
    WindowTicks ticks(10);
    bool silenceOver = false;
    QTimer::singleShot(2000, [&] {
        silent.reset();
        silenceOver = true;
    });
    const db::Outcome r = purchasing::save_order(conn(), order());
    const qint64 took = ticks.stop();
    EXPECT_TRUE(silenceOver);
    EXPECT_TRUE(r.ok()) << r.text.toStdString() << r.driverWords.toStdString();
    db::Connection other;
    openOther(other);
    EXPECT_EQ(other.scalar(QStringLiteral("select count(distinct 进货号) from c_jh")).toInt(), 2);
    EXPECT_GT(ticks.ticks(), 0);
    RecordProperty("save_ms", int(took));
    RecordProperty("longest_gap_ms", int(ticks.longestGap()));
}

} // namespace
} // namespace servertest
