// The program as a process, on a server behind a relay, asked to end from
// outside: where the network carries nothing more it gives its session up
// and ends, idle or while a save waits, and says of the save only what is
// known. Every network timeout of the desk is set far beyond the wait for
// the program's end, and the relay's connections stay open, so nothing but
// the program's own giving up can end them.
#include "server_desk.h"

#include "relay.h"
#include "platform/paths.h"
#include "db/dialect.h"
#include "db/upgrade/schema.h"
#include "shell/sets/accountset.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>

namespace servertest {
namespace {

const QString kPassword = QStringLiteral("Ostler-7 quay");

// Far beyond the wait below: none of them can end the desk's waits first.
const QString kSlowNetwork = QStringLiteral("[server]\ntcp_user_timeout_ms=600000\nkeepalives_idle_s=600\n"
                                            "keepalives_interval_s=600\nkeepalives_count=10\n");
constexpr int kGuardMs = 60000;

class EndingDesk : public ServerDesk {
protected:
    void SetUp() override
    {
        startDesk(kSlowNetwork);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(shell::set_admin_password(conn(), kPassword));
        shell::set_up_desk();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_BUILD_DIR "/defaults.ini"), home->path() + QStringLiteral("/defaults.ini")));
        relay = std::make_unique<testsupport::Relay>(server.port());
        pointVqAt(QStringLiteral("books"), relay->port());
        shell::app().reset();
    }

    // The program, signed in, doing `how` ("ready" or "save-on-go"); true
    // once it says it is ready.
    bool startProgram(const char *how)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TREVANTA_BUILD_DIR "/tests/trevanta_probe"),
                      {QStringLiteral("sys"), kPassword, QString::fromLatin1(how)});
        const QDeadlineTimer guard(kGuardMs);
        while (!program.canReadLine() && program.state() != QProcess::NotRunning && !guard.hasExpired())
            program.waitForReadyRead(100);
        return program.readLine().trimmed() == "ready";
    }

    int count(const QString &sql)
    {
        db::Connection owner;
        owner.open(server.url(QStringLiteral("books")));
        return owner.scalar(sql).toInt();
    }
    void removeWarehouse()
    {
        db::Connection owner;
        owner.open(server.url(QStringLiteral("books")));
        owner.execute(QStringLiteral("delete from pc_fk where 分库名称='北仓'"));
    }
    int exitRecords() { return count(QStringLiteral("select count(*) from rz where 功能='退出系统'")); }
    int warehouses() { return count(QStringLiteral("select count(*) from pc_fk where 分库名称='北仓'")); }

    std::unique_ptr<testsupport::Relay> relay;
    QProcess program;
};

struct Ending {
    const char *what;
    const char *how;
    // Done to the relay once the program is ready; the program is asked to
    // end once `under` holds.
    std::function<void(testsupport::Relay &, QProcess &)> meanwhile;
    std::function<bool(testsupport::Relay &)> under;
    bool exitRecorded; // the database answered, so the exit is recorded
    int saved;         // the save's rows on the server afterwards
    const char *said;  // what the save's outcome says; nothing for no save
};

TEST_F(EndingDesk, AskedToEndItGivesUpASessionThatDoesNotAnswerAndSaysOnlyWhatIsKnown)
{
    // What the program wrote before it was asked to end, and the desk's bytes
    // dropped by the time its save began: the ledger's own session goes
    // through the relay too, so only bytes after "saving" are the save's.
    QByteArray early;
    qint64 droppedBefore = 0;
    const auto go = [&](testsupport::Relay &r, QProcess &p) {
        p.write("go\n");
        p.waitForBytesWritten(kGuardMs);
        const QDeadlineTimer guard(kGuardMs);
        while (!early.contains("saving") && p.state() != QProcess::NotRunning && !guard.hasExpired()) {
            p.waitForReadyRead(50);
            early += p.readAllStandardError();
        }
        droppedBefore = r.droppedFromDesk();
    };
    const Ending endings[] = {
        {"idle, the network carries", "ready", {}, {}, true, 0, nullptr},
        {"idle, the network carries nothing", "ready", [](testsupport::Relay &r, QProcess &) { r.drop(); }, {}, false, 0,
         nullptr},
        // Nothing of the save reached the server: the server has nothing of it.
        {"saving, nothing carried", "save-on-go",
         [&](testsupport::Relay &r, QProcess &p) {
             r.drop();
             go(r, p);
         },
         [&](testsupport::Relay &r) { return r.droppedFromDesk() > droppedBefore; }, false, 0, "这次没有保存"},
        // COMMIT reached the server and its answer did not come back: the
        // save is stored, and the desk cannot know it.
        {"saving, the answer to COMMIT held", "save-on-go",
         [&](testsupport::Relay &r, QProcess &p) {
             r.holdAfterCommit();
             go(r, p);
         },
         [](testsupport::Relay &r) { return r.holding(); }, false, 1, "无法确定这次是否已保存"},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        early.clear();
        droppedBefore = 0;
        removeWarehouse();
        const int exitsBefore = exitRecords();
        ASSERT_TRUE(startProgram(ending.how)) << program.readAllStandardError().toStdString();
        if (ending.meanwhile)
            ending.meanwhile(*relay, program);
        const QDeadlineTimer guard(kGuardMs);
        while (ending.under && !ending.under(*relay) && !guard.hasExpired())
            QThread::msleep(5);
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(kGuardMs));
        const QString errors = QString::fromUtf8(early + program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
        // What the relay still holds never arrives.
        relay->cut();
        relay->release();
        EXPECT_EQ(exitRecords(), exitsBefore + (ending.exitRecorded ? 1 : 0));
        EXPECT_EQ(warehouses(), ending.saved);
        if (ending.said) {
            const qsizetype at = errors.indexOf(QStringLiteral("outcome: "));
            ASSERT_GE(at, 0) << errors.toStdString();
            const QString outcome = errors.mid(at);
            EXPECT_TRUE(outcome.contains(u8(ending.said))) << outcome.toStdString();
            EXPECT_FALSE(outcome.contains(u8("这次已保存"))) << outcome.toStdString();
        }
    }
}

// A save that waits for a lock another desk holds on the server: the
// program is sent SIGPIPE, which ends no run of it, and is then asked to
// end. It ends as any ending does: status 0, the save not saved and told
// so, nothing of it on the server, and its record of saves ended.
TEST_F(EndingDesk, AskedToEndWhileASaveWaitsForAServerLockItEndsAsAnyEnding)
{
    removeWarehouse();
    db::Connection holder;
    holder.open(server.url(QStringLiteral("books")));
    holder.execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
    holder.begin();
    holder.execute(QStringLiteral("lock table pc_fk in exclusive mode"));
    ASSERT_TRUE(startProgram("save-on-go")) << program.readAllStandardError().toStdString();
    program.write("go\n");
    ASSERT_TRUE(program.waitForBytesWritten(kGuardMs));
    const QDeadlineTimer guard(kGuardMs);
    const QString waiting = QStringLiteral("select count(*) from pg_locks where not granted and relation = 'pc_fk'::regclass");
    while (holder.scalar(waiting).toInt() == 0 && program.state() != QProcess::NotRunning && !guard.hasExpired())
        QThread::msleep(20);
    ASSERT_GT(holder.scalar(waiting).toInt(), 0) << program.readAllStandardError().toStdString();

    ::kill(pid_t(program.processId()), SIGPIPE);
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(kGuardMs));
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    const qsizetype at = errors.indexOf(QStringLiteral("outcome: "));
    ASSERT_GE(at, 0) << errors.toStdString();
    EXPECT_TRUE(errors.mid(at).contains(u8("没有保存"))) << errors.toStdString();
    holder.rollback();
    EXPECT_EQ(warehouses(), 0);
    const QDir saves(platform::config_dir() + QStringLiteral("/saves"));
    for (const QString &name : saves.entryList({QStringLiteral("*.rec")}, QDir::Files)) {
        // The program's records; this process's own, made as its set opened, lives on.
        if (name.contains(ledger::mark_series()))
            continue;
        QFile record(saves.filePath(name));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_TRUE(record.readAll().contains("\"ended\":true")) << name.toStdString();
    }
}

// Asked to end while a step of the upgrade at its start runs a statement on
// the server (it waits on a lock the test's own session holds, so it cannot
// end soon by itself): the program ends, the statement is cancelled on the
// server while that lock is still held, the upgrade's lock is free, the set
// stays at the step before, and the next start finishes the upgrade.
TEST_F(ServerDesk, AskedToEndDuringAStepsLongStatementTheServerCancelsIt)
{
    const int rebuild = testsupport::sales_lines_rebuild_step();
    ASSERT_GT(rebuild, 0);
    const int before = rebuild - 1;
    ASSERT_TRUE(server.admin(QStringLiteral("create database older")));
    const auto open = [this](db::Connection &conn) { conn.open(server.url(QStringLiteral("older"))); };
    {
        db::Connection maker;
        open(maker);
        db::upgrade_schema(maker, before);
        maker.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单) "
                                     "select 'X' || (i / 4), i % 4, 'K' || i from generate_series(1, 200) i"));
        maker.close();
    }
    shell::set_up_desk();
    ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_BUILD_DIR "/defaults.ini"), home->path() + QStringLiteral("/defaults.ini")));
    pointVqAt(QStringLiteral("older"), server.port());
    db::Connection holder;
    open(holder);
    holder.execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
    holder.begin();
    holder.execute(QStringLiteral("lock table c_xs in access exclusive mode"));
    const auto start = [](QProcess &program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TREVANTA_BUILD_DIR "/tests/trevanta_probe"), {QStringLiteral("start")});
    };
    QProcess program;
    start(program);
    const QDeadlineTimer guard(kGuardMs);
    QVariant step;
    while (!(step = holder.scalar(QStringLiteral("select pid from pg_locks where not granted and relation = 'c_xs'::regclass")))
                .isValid()
           && program.state() != QProcess::NotRunning && !guard.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(step.isValid()) << program.readAllStandardError().toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(kGuardMs));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_NE(program.exitCode(), 72) << errors; // the sign-in is never shown
    {
        db::Connection looker;
        open(looker);
        const QString running = QStringLiteral("select count(*) from pg_stat_activity where pid = ?");
        while (looker.scalar(running, {step}).toInt() > 0 && !guard.hasExpired())
            QThread::msleep(20);
        EXPECT_EQ(looker.scalar(running, {step}).toInt(), 0);
        EXPECT_TRUE(looker.scalar(QStringLiteral("select pg_try_advisory_lock(?)"), {db::dialect::kUpgradeLockKey}).toBool());
        looker.close();
    }
    holder.rollback();
    EXPECT_EQ(db::schema_version(holder), before);
    EXPECT_EQ(holder.scalar(QStringLiteral("select count(*) from c_xs")).toInt(), 200);
    holder.close();

    QProcess again;
    start(again);
    ASSERT_TRUE(again.waitForFinished(kGuardMs));
    EXPECT_EQ(again.exitCode(), 72) << again.readAllStandardError().toStdString();
    open(holder);
    EXPECT_EQ(db::schema_version(holder), db::latest_schema_version());
    holder.close();
}

} // namespace
} // namespace servertest
