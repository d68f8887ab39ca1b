// An older account set of some thousands of sales lines brought up to date:
// its progress is told step by step, a stop leaves it at one whole step, one
// program at a time upgrades a file set and makes the one copy of it, and a
// disk without the room is said before anything is written.
#include "account_set_fixture.h"
#include "small_disk.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"
#include "db/stop.h"
#include "db/lists/queryrows.h"
#include "db/upgrade/schema.h"
#include "db/transaction.h"
#include "platform/endrequest.h"
#include "shell/sets/accountset.h"
#include "platform/datasource.h"
#include "platform/registry.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/waitwindows.h"
#include "shell/forms/handin.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <optional>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kLines = 3000;
// The version the older sets are at: before the steps that mend texts and
// rebuild the sales lines.
constexpr int kOlder = 119;

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Brings the set conn is open on to kOlder and gives it kLines sales lines.
void make_older(db::Connection &conn)
{
    db::upgrade_schema(conn, kOlder);
    conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 产品名称, 调拨数量, 备注) "
                                "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                "select 'X' || (i / 4), i % 4, 'K' || i, '客户' || (i % 37), '产品' || (i % 91), i, 'r' || i "
                                "from n")
                     .arg(kLines));
}

// Each report an upgrade gives, kept for the test's thread to read.
class Heard {
public:
    db::UpgradeListener listener(std::function<void(const db::UpgradeProgress &)> also = {})
    {
        return [this, also](const db::UpgradeProgress &p) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_all.push_back(p);
            }
            if (also)
                also(p);
        };
    }
    std::vector<db::UpgradeProgress> all()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_all;
    }
    bool any(db::UpgradeProgress::Stage stage)
    {
        for (const db::UpgradeProgress &p : all())
            if (p.stage == stage)
                return true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<db::UpgradeProgress> m_all;
};

// Asks the program to end once `when` holds for a report; the request is
// forgotten when the object goes.
class StopWhen {
public:
    explicit StopWhen(std::function<bool(const db::UpgradeProgress &)> when) : m_when(std::move(when)) {}
    ~StopWhen() { platform::forget_end_request(); }
    void operator()(const db::UpgradeProgress &p)
    {
        if (!m_asked.load() && m_when(p)) {
            m_asked = true;
            platform::note_end_request();
        }
    }
    bool asked() const { return m_asked.load(); }

private:
    std::function<bool(const db::UpgradeProgress &)> m_when;
    std::atomic<bool> m_asked{false};
};

// On both databases: an older set in a database of its own.
class Upgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        if (testsupport::on_server()) {
            if (testsupport::server_url().isEmpty())
                GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
            database = testsupport::empty_server_database();
            where = testsupport::server_url_of(database);
        } else {
            where = home->path() + QStringLiteral("/work/old.dat");
            QDir().mkpath(QFileInfo(where).absolutePath());
        }
        db::Connection conn;
        open(conn, true);
        make_older(conn);
        conn.close();
    }
    void TearDown() override
    {
        if (!database.isEmpty())
            testsupport::drop_server_database(database);
    }
    void open(db::Connection &conn, bool create = false)
    {
        if (testsupport::on_server())
            conn.open(where);
        else if (create)
            conn.createFile(where);
        else
            conn.openFile(where);
    }
    // The upgrade on a thread other than the window's, as the program runs
    // it; `opened` is given its connection first.
    std::optional<db::Error> upgradeOnAThread(const db::UpgradeListener &told,
                                              const QList<db::SchemaStep> &steps = db::schema_steps(),
                                              const std::function<void(db::Connection &)> &opened = {})
    {
        std::optional<db::Error> failure;
        std::thread([&] {
            db::Connection conn;
            open(conn);
            if (opened)
                opened(conn);
            try {
                db::upgrade_schema(conn, steps, std::numeric_limits<int>::max(), told);
            } catch (const db::Error &e) {
                failure = e;
            }
            conn.close();
        }).join();
        return failure;
    }

    std::unique_ptr<testsupport::TempHome> home;
    QString database;
    QString where;
};

// Each step is told in order with its place among the steps of this
// upgrade, and within each step the part done grows to the whole.
TEST_F(Upgrade, ProgressNamesEachStepInOrderAndMovesWithinIt)
{
    Heard heard;
    ASSERT_FALSE(upgradeOnAThread(heard.listener()).has_value());
    const int count = db::latest_schema_version() - kOlder;
    ASSERT_GT(count, 0);
    int expectedVersion = kOlder;
    int lastIndex = 0;
    qint64 lastDone = -1;
    const std::vector<db::UpgradeProgress> all = heard.all();
    std::map<int, int> reportsOfStep;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const db::UpgradeProgress &p = all[i];
        ASSERT_EQ(p.stage, db::UpgradeProgress::Stage::Step);
        EXPECT_EQ(p.count, count);
        const bool lastOfStep = i + 1 == all.size() || all[i + 1].index != p.index;
        if (p.index != lastIndex) {
            // From its first moment a step shows where it is: at its beginning.
            EXPECT_EQ(p.index, lastIndex + 1);
            EXPECT_EQ(p.version, ++expectedVersion);
            EXPECT_EQ(p.done, 0);
            lastIndex = p.index;
        } else {
            EXPECT_GE(p.done, lastDone);
        }
        // Whole once stored, and not before.
        EXPECT_LE(p.done, p.total);
        EXPECT_EQ(p.done == p.total, lastOfStep) << "step " << p.version << ": " << p.done << " of " << p.total;
        EXPECT_EQ(shell::upgrade_words(p, false).percent == 100, lastOfStep) << "step " << p.version;
        ++reportsOfStep[p.version];
        lastDone = p.done;
    }
    EXPECT_EQ(lastIndex, count);
    EXPECT_EQ(expectedVersion, db::latest_schema_version());
    // The mending moves as it reads the tables, not once at its end.
    EXPECT_GT(reportsOfStep[kOlder + 2], 10);

    const shell::UpgradeWords first = shell::upgrade_words(heard.all().front(), testsupport::on_server());
    EXPECT_EQ(first.headline, u8("正在升级帐套…"));
    EXPECT_TRUE(first.detail.startsWith(u8("第 1 步，共 %1 步（升级到版本 %2）").arg(count).arg(kOlder + 1)))
        << first.detail.toStdString();
    const shell::UpgradeWords last = shell::upgrade_words(heard.all().back(), testsupport::on_server());
    EXPECT_EQ(last.percent, 100);
}

// A step whose script holds only comments (its work, if any, in code) has no
// statement to share the progress among: each such step is told from nothing
// to whole and stored, however its watch of the server's log is timed.
TEST_F(Upgrade, StepsOfCommentsAloneAreToldAndStored)
{
    const std::optional<db::Error> upToDate = upgradeOnAThread({});
    ASSERT_FALSE(upToDate.has_value()) << upToDate->text().toStdString();
    const int latest = db::latest_schema_version();
    QList<db::SchemaStep> steps = db::schema_steps();
    constexpr int kCommentSteps = 20;
    for (int n = latest + 1; n <= latest + kCommentSteps; ++n)
        steps << db::SchemaStep{n, QStringLiteral("%1-notes").arg(n), QStringLiteral("-- a note\n/* and another */\n"),
                                QStringLiteral("-- nothing to seed\n")};
    Heard heard;
    const std::optional<db::Error> failure = upgradeOnAThread(heard.listener(), steps);
    ASSERT_FALSE(failure.has_value()) << failure->text().toStdString();
    std::map<int, std::vector<db::UpgradeProgress>> byStep;
    for (const db::UpgradeProgress &p : heard.all())
        byStep[p.version].push_back(p);
    ASSERT_EQ(byStep.size(), std::size_t(kCommentSteps));
    for (const auto &[version, reports] : byStep) {
        EXPECT_EQ(reports.front().done, 0) << version;
        EXPECT_EQ(reports.back().done, reports.back().total) << version;
        for (std::size_t i = 0; i + 1 < reports.size(); ++i)
            EXPECT_LT(reports[i].done, reports[i].total) << version;
    }
    db::Connection conn;
    open(conn);
    EXPECT_EQ(db::schema_version(conn), latest + kCommentSteps);
    conn.close();
}

// On a server the step's own session is busy inside its long statement: the
// progress then follows the write-ahead log the server writes, read by a
// session of its own, and moves while that one statement runs. Here the
// statement waits on a lock another session holds while it writes.
TEST_F(Upgrade, OnAServerTheProgressMovesWithinTheLongStatement)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "a file's pages are tested by FileUpgrade.TheLongStepsProgressFollowsThePagesItWrites";
    const int rebuild = testsupport::sales_lines_rebuild_step();
    std::promise<void> atRebuild, locked;
    std::shared_future<void> lockedFuture = locked.get_future().share();
    std::atomic<bool> first{true};
    Heard heard;
    std::optional<db::Error> failure;
    std::thread upgrade([&] {
        failure = upgradeOnAThread(heard.listener([&](const db::UpgradeProgress &p) {
            // The rebuild waits at its start until the other session holds the lines.
            if (p.version == rebuild && first.exchange(false)) {
                atRebuild.set_value();
                lockedFuture.wait();
            }
        }));
    });
    atRebuild.get_future().wait();
    db::Connection other;
    open(other);
    other.begin();
    other.execute(QStringLiteral("lock table c_xs in access exclusive mode"));
    other.execute(QStringLiteral("create table 写日志 (x text)"));
    locked.set_value();
    const auto reportsOfRebuild = [&] {
        std::vector<qint64> done;
        for (const db::UpgradeProgress &p : heard.all())
            if (p.version == rebuild)
                done.push_back(p.done);
        return done;
    };
    const QDeadlineTimer deadline(60000);
    while (other.scalar(QStringLiteral("select count(*) from pg_locks where not granted and relation = 'c_xs'::regclass")).toInt() == 0 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<qint64> blocked = reportsOfRebuild();
    // The log grows while the step's statement waits; its progress follows.
    bool moved = false;
    while (!moved && !deadline.hasExpired()) {
        other.execute(QStringLiteral("insert into 写日志 select repeat('x', 200) from generate_series(1, 5000)"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<qint64> now = reportsOfRebuild();
        moved = now.size() > blocked.size() && now.back() > blocked.back();
    }
    other.rollback();
    other.close();
    upgrade.join();
    ASSERT_FALSE(failure.has_value()) << failure->text().toStdString();
    EXPECT_TRUE(moved);
    const std::vector<db::UpgradeProgress> all = heard.all();
    EXPECT_EQ(all.back().done, all.back().total);
}

// Lines are numbered in the order they were entered on both databases: a
// line printed before the upgrade (its row rewritten, which moves it behind
// the others on a server) keeps its place.
TEST_F(Upgrade, SalesLinesAreNumberedInTheOrderTheyWereEntered)
{
    QStringList entered;
    {
        db::Connection conn;
        open(conn);
        db::Transaction tx(conn);
        conn.execute(QStringLiteral("delete from c_xs"));
        for (int i = 0; i < 300; ++i) {
            const QString note = QStringLiteral("X0001%1").arg(i / 3, 9, 10, QLatin1Char('0'));
            entered << note + QStringLiteral("-%1").arg(i % 3 + 1);
            conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 打印) values (?, ?, ?, 0)"),
                         {note, i % 3 + 1, entered.last()});
        }
        tx.commit();
        for (const int printed : {7, 0, 150})
            conn.execute(QStringLiteral("update c_xs set 打印 = 1 where 销售调单 = ?"), {entered.at(printed)});
        conn.close();
    }
    ASSERT_FALSE(upgradeOnAThread({}).has_value());
    db::Connection conn;
    open(conn);
    QStringList numbered;
    for (const QVariantList &row : db::query_rows(conn, QStringLiteral("select 销售调单 from c_xs order by 流水号")).rows)
        numbered << row.value(0).toString();
    EXPECT_EQ(numbered, entered);
    EXPECT_EQ(conn.scalar(QStringLiteral("select 流水号 from c_xs where 销售调单 = ?"), {entered.at(7)}).toInt(), 8);
    conn.close();
}

// A stop during the long step rolls that step back: the set stays at the
// step before it with every line, and the next upgrade finishes it.
TEST_F(Upgrade, AStopDuringTheLongStepLeavesTheSetAtOneWholeStep)
{
    const int rebuild = testsupport::sales_lines_rebuild_step();
    ASSERT_GT(rebuild, kOlder + 1);
    std::optional<db::Error> failure;
    {
        // Once a few of its statements have run.
        StopWhen stop([rebuild, seen = std::make_shared<int>(0)](const db::UpgradeProgress &p) {
            return p.version == rebuild && ++*seen >= 4;
        });
        failure = upgradeOnAThread([&stop](const db::UpgradeProgress &p) { stop(p); });
        ASSERT_TRUE(stop.asked());
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->text().contains(u8("帐套仍是版本 %1").arg(rebuild - 1))) << failure->text().toStdString();

    db::Connection conn;
    open(conn);
    EXPECT_EQ(db::schema_version(conn), rebuild - 1);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from c_xs")).toInt(), kLines);
    conn.close();

    ASSERT_FALSE(upgradeOnAThread({}).has_value());
    open(conn);
    EXPECT_EQ(db::schema_version(conn), db::latest_schema_version());
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from c_xs")).toInt(), kLines);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(distinct 流水号) from c_xs")).toInt(), kLines);
    conn.close();
}

// Asked to end on a server while the long step's statement runs (here it
// waits on a lock the test's own session holds, so it cannot finish): the
// statement is cancelled on the server, so the step rolls back and the
// upgrade's lock is free while that lock is still held; the thread ends,
// the set stays at the step before, and the next upgrade finishes it. The
// step's session waits without a lock limit, as a statement that computes
// long would run, and does without the server's own look at a client that
// has gone, as on a server before 14: only the cancel ends its statement.
TEST_F(Upgrade, OnAServerAStopCancelsTheLongStatement)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "a file's statement is interrupted: ProgramRun.AskedToEndDuringAStepsLongStatement*";
    db::give_up_sessions_when_asked_to_end();
    const int rebuild = testsupport::sales_lines_rebuild_step();
    std::promise<void> atRebuild, locked;
    std::shared_future<void> lockedFuture = locked.get_future().share();
    std::atomic<bool> first{true};
    std::optional<db::Error> failure;
    std::thread upgrade([&] {
        failure = upgradeOnAThread(
            [&](const db::UpgradeProgress &p) {
                if (p.version == rebuild && first.exchange(false)) {
                    atRebuild.set_value();
                    lockedFuture.wait();
                }
            },
            db::schema_steps(),
            [](db::Connection &conn) {
                conn.execute(QStringLiteral("set lock_timeout = 0"));
                conn.execute(QStringLiteral("set client_connection_check_interval = 0"));
            });
    });
    atRebuild.get_future().wait();
    db::Connection other;
    open(other);
    other.execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
    other.begin();
    other.execute(QStringLiteral("lock table c_xs in access exclusive mode"));
    locked.set_value();
    const QString waiting = QStringLiteral("select pid from pg_locks where not granted and relation = 'c_xs'::regclass");
    const QDeadlineTimer guard(60000);
    QVariant step;
    while (!(step = other.scalar(waiting)).isValid() && !guard.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(step.isValid());

    platform::note_end_request();
    upgrade.join();
    platform::forget_end_request();
    ASSERT_TRUE(failure.has_value());
    // Its session ends while the lock it waited for is still held (seen
    // from outside the holder's transaction, whose view of the sessions stays).
    {
        db::Connection third;
        open(third);
        const QString running = QStringLiteral("select count(*) from pg_stat_activity where pid = ?");
        while (third.scalar(running, {step}).toInt() > 0 && !guard.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(third.scalar(running, {step}).toInt(), 0);
        EXPECT_TRUE(third.scalar(QStringLiteral("select pg_try_advisory_lock(?)"), {db::dialect::kUpgradeLockKey}).toBool());
        third.close();
    }
    other.rollback();
    EXPECT_EQ(db::schema_version(other), rebuild - 1);
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from c_xs")).toInt(), kLines);
    other.close();

    ASSERT_FALSE(upgradeOnAThread({}).has_value());
    db::Connection conn;
    open(conn);
    EXPECT_EQ(db::schema_version(conn), db::latest_schema_version());
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from c_xs")).toInt(), kLines);
    conn.close();
}

// A file set, opened as the program opens it, on a thread as the program's
// upgrade runs; the runner hands each report to `told`.
class FileUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        folder = home->path() + QStringLiteral("/work");
        QDir().mkpath(folder);
        path = folder + QStringLiteral("/older.dat");
    }
    void TearDown() override { shell::set_upgrade_runner({}); }

    void makeOlderSet()
    {
        db::Connection conn;
        conn.createFile(path);
        make_older(conn);
        conn.close();
    }
    // A start on a thread of its own; what it failed with goes to `failure`.
    std::thread start(const db::UpgradeListener &told, std::optional<db::Error> &failure)
    {
        shell::set_upgrade_runner([told](const shell::UpgradeWork &work, bool) { work(told); });
        return std::thread([this, &failure] {
            db::Connection conn;
            try {
                shell::open_account_set_file(conn, path);
                conn.close();
            } catch (const db::Error &e) {
                failure = e;
            }
        });
    }
    std::optional<db::Error> startOnAThread(const db::UpgradeListener &told)
    {
        std::optional<db::Error> failure;
        start(told, failure).join();
        return failure;
    }
    // The copies and their parts beside the set.
    QStringList copies() const
    {
        return QDir(folder).entryList({QStringLiteral("older.step*")}, QDir::Files | QDir::Dirs | QDir::Hidden,
                                      QDir::Name);
    }
    int version()
    {
        db::Connection conn;
        conn.openFileToInspect(path);
        const int v = db::schema_version(conn);
        conn.close();
        return v;
    }
    QByteArray bytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<testsupport::TempHome> home;
    QString folder;
    QString path;
};

// A stop during the copy leaves no part of it; a stop during a step leaves
// the one whole copy, which the next start keeps: however often a start is
// cut short, the set has one copy, named from the version it had before.
TEST_F(FileUpgrade, AnInterruptedStartLeavesOneCopyAndTheNextKeepsIt)
{
    makeOlderSet();
    const QByteArray before = bytes();
    const QString copy = QStringLiteral("older.step%1.dat").arg(kOlder);
    const int rebuild = testsupport::sales_lines_rebuild_step();
    const struct {
        const char *what;
        std::function<bool(const db::UpgradeProgress &)> when;
        int versionAfter;
        QStringList copiesAfter;
    } stops[] = {
        {"during the copy", [](const db::UpgradeProgress &p) { return p.stage == db::UpgradeProgress::Stage::Copying; },
         kOlder, {}},
        {"during the long step",
         [rebuild, seen = std::make_shared<int>(0)](const db::UpgradeProgress &p) {
             return p.stage == db::UpgradeProgress::Stage::Step && p.version == rebuild && ++*seen >= 4;
         },
         rebuild - 1, {copy}},
        {"again during the long step",
         [rebuild, seen = std::make_shared<int>(0)](const db::UpgradeProgress &p) {
             return p.stage == db::UpgradeProgress::Stage::Step && p.version == rebuild && ++*seen >= 4;
         },
         rebuild - 1, {copy}},
    };
    for (const auto &s : stops) {
        SCOPED_TRACE(s.what);
        {
            StopWhen stop(s.when);
            const std::optional<db::Error> failure = startOnAThread([&stop](const db::UpgradeProgress &p) { stop(p); });
            ASSERT_TRUE(stop.asked());
            EXPECT_TRUE(failure.has_value());
        }
        EXPECT_EQ(version(), s.versionAfter);
        EXPECT_EQ(copies(), s.copiesAfter);
        if (s.versionAfter == kOlder) {
            EXPECT_EQ(bytes(), before);
        }
    }

    ASSERT_FALSE(startOnAThread({}).has_value());
    EXPECT_EQ(version(), db::latest_schema_version());
    EXPECT_EQ(copies(), QStringList{copy});
    // No upgrade runs: no lock file is left beside the set.
    EXPECT_FALSE(QFileInfo::exists(shell::upgrade_lock_path(path)));
    db::Connection saved;
    saved.openFileToInspect(folder + QLatin1Char('/') + copy);
    EXPECT_EQ(db::schema_version(saved), kOlder);
    EXPECT_EQ(saved.scalar(QStringLiteral("select count(*) from c_xs")).toInt(), kLines);
    saved.close();
}

// A start killed outright, once as soon as it has taken the set's upgrade
// and once as soon as a whole copy is there, leaves the set at a whole step
// and one copy at the most; the next start finishes the upgrade and keeps
// that one copy. Wherever each kill lands, that must hold.
TEST_F(FileUpgrade, AStartKilledTwiceLeavesAtMostOneCopy)
{
    makeOlderSet();
    const auto wholeCopies = [&] {
        return copies().filter(QRegularExpression(QStringLiteral(R"(^older\.step\d+(-\d+)?\.dat$)")));
    };
    const auto run = [&](const std::function<bool()> &killWhen) {
        QProcess tool;
        tool.start(QStringLiteral(TREVANTA_BUILD_DIR "/trevanta-accountset"),
                   {QStringLiteral("file-dsn"), QStringLiteral("vq"), path});
        EXPECT_TRUE(tool.waitForStarted());
        if (killWhen) {
            // Only a guard against a start that hangs, far beyond any machine's load.
            const QDeadlineTimer guard(120000);
            while (!killWhen() && tool.state() == QProcess::Running && !guard.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(pid_t(tool.processId()), SIGKILL);
        }
        EXPECT_TRUE(tool.waitForFinished(120000));
        EXPECT_LE(wholeCopies().size(), 1) << wholeCopies().join(u' ').toStdString();
        EXPECT_GE(version(), kOlder);
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    };
    run([&] { return QFileInfo::exists(shell::upgrade_lock_path(path)); });
    run([&] { return !wholeCopies().isEmpty(); });
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(version(), db::latest_schema_version());
    EXPECT_EQ(copies(), QStringList{QStringLiteral("older.step%1.dat").arg(kOlder)});
}

// While another program holds the set's upgrade, a start says so and waits,
// copying nothing; once the other has brought the set up to date, the start
// goes on without an upgrade or a copy of its own.
TEST_F(FileUpgrade, ASecondStartWaitsForTheUpgradeUnderWayAndCopiesNothing)
{
    makeOlderSet();
    const QByteArray lockName = QFile::encodeName(shell::upgrade_lock_path(path));
    const int other = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    Heard heard;
    std::optional<db::Error> failure;
    std::thread second = start(heard.listener(), failure);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!heard.any(db::UpgradeProgress::Stage::Waiting) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(heard.any(db::UpgradeProgress::Stage::Waiting));
    EXPECT_EQ(shell::upgrade_words(heard.all().front(), false).headline, u8("另一个程序正在升级这个帐套…"));
    EXPECT_EQ(shell::upgrade_words(heard.all().front(), true).headline, u8("另一台电脑正在升级这个帐套…"));
    EXPECT_EQ(version(), kOlder);
    EXPECT_EQ(copies(), QStringList());

    // The other program's upgrade, then its end: the lock file emptied and let go.
    {
        db::Connection conn;
        conn.openFile(path);
        db::upgrade_schema(conn);
        conn.close();
    }
    ASSERT_EQ(::ftruncate(other, 0), 0);
    ::close(other);
    second.join();

    EXPECT_FALSE(failure.has_value()) << (failure ? failure->text().toStdString() : std::string());
    EXPECT_FALSE(heard.any(db::UpgradeProgress::Stage::Copying));
    EXPECT_FALSE(heard.any(db::UpgradeProgress::Stage::Step));
    EXPECT_EQ(copies(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(shell::upgrade_lock_path(path)));
}

// A lock file is one lock however starts meet: a start that waited on the
// file takes the lock of the file that is there when it gets it, so a later
// start never holds a second one, even where the file was removed meanwhile
// (by hand) and made anew.
TEST_F(FileUpgrade, AStartThatWaitedAndALaterStartNeverHoldTheLockAtOnce)
{
    makeOlderSet();
    const QByteArray lockName = QFile::encodeName(shell::upgrade_lock_path(path));
    const int first = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);

    Heard heard;
    std::optional<db::Error> failure;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The waiting start, held once it has the lock: the copy is its first work under it.
    std::thread second = start(heard.listener([&](const db::UpgradeProgress &p) {
                                   if (p.stage != db::UpgradeProgress::Stage::Copying || held.exchange(true))
                                       return;
                                   const QDeadlineTimer guard(60000);
                                   while (!release.load() && !guard.hasExpired())
                                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                               }),
                               failure);
    const QDeadlineTimer guard(60000);
    while (!heard.any(db::UpgradeProgress::Stage::Waiting) && !guard.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(heard.any(db::UpgradeProgress::Stage::Waiting));
    // The file goes and comes back while the start waits on the old one.
    ::unlink(lockName.constData());
    ::close(first);
    while (!held.load() && !guard.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(held.load());
    // A later start's lock, on the file that is there now, is refused while the first one holds it.
    const int later = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(later, 0);
    EXPECT_NE(::flock(later, LOCK_EX | LOCK_NB), 0);
    ::close(later);
    release = true;
    second.join();
    EXPECT_FALSE(failure.has_value()) << (failure ? failure->text().toStdString() : std::string());
    EXPECT_EQ(version(), db::latest_schema_version());
}

// SQLite's temporary files of an upgrade lie beside the set, on the disk whose
// room was counted, never in the system's temporary folder.
TEST_F(FileUpgrade, TheUpgradesTemporaryFilesLieBesideTheSet)
{
    makeOlderSet();
    {
        // A pair of customers that meet once mended: the renaming works in a temporary table.
        db::Connection conn;
        conn.openFile(path);
        for (const char *code : {"C\x01", "C\x02"})
            conn.execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称) values (cast(? as text), '客户')"),
                         {QByteArray(code)});
        conn.close();
    }
    std::mutex mutex;
    QStringList temporary;
    const auto look = [&](const db::UpgradeProgress &) {
        // What this process holds open now, removed files included.
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
            const QString target = fd.symLinkTarget();
            if (target.contains(QStringLiteral("etilqs_")) || target.contains(QStringLiteral(".trevanta-temp-"))) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!temporary.contains(target))
                    temporary << target;
            }
        }
    };
    ASSERT_FALSE(startOnAThread(look).has_value());
    ASSERT_FALSE(temporary.isEmpty());
    for (const QString &file : temporary)
        EXPECT_TRUE(file.startsWith(folder + QStringLiteral("/.trevanta-temp-"))) << file.toStdString();
}

// On a file a step's progress follows the pages it writes, also within its
// one long statement: the step that rebuilds the sales lines reports more
// often than once per statement, and is well on its way before it commits.
TEST_F(FileUpgrade, TheLongStepsProgressFollowsThePagesItWrites)
{
    makeOlderSet();
    Heard heard;
    {
        db::Connection conn;
        conn.openFile(path);
        conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 产品名称, 调拨数量, 备注) "
                                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
                                    "select 'Y' || (i / 4), i % 4, 'L' || i, '客户' || (i % 37), '产品' || (i % 91), i, "
                                    "'一行备注 ' || i from n"));
        // A small cache, so that the engine writes its pages as it goes, as it does on a big set.
        conn.execute(QStringLiteral("pragma cache_size = 16"));
        db::upgrade_schema(conn, std::numeric_limits<int>::max(), heard.listener());
        conn.close();
    }
    const int rebuild = testsupport::sales_lines_rebuild_step();
    const QList<db::SchemaStep> steps = db::schema_steps();
    const auto step = std::find_if(steps.begin(), steps.end(), [&](const db::SchemaStep &s) { return s.number == rebuild; });
    ASSERT_NE(step, steps.end());
    const qsizetype statements = db::dialect::split_statements(step->schemaSql).size()
                                 + db::dialect::split_statements(step->seedSql).size();
    std::vector<qint64> done;
    qint64 total = 0;
    for (const db::UpgradeProgress &p : heard.all())
        if (p.version == rebuild) {
            done.push_back(p.done);
            total = p.total;
        }
    ASSERT_GT(done.size(), 2u);
    EXPECT_EQ(done.back(), total);
    // Its first moment, after what it counts, each statement and its commit: anything more came from within.
    EXPECT_GT(qsizetype(done.size()), statements + 3);
    const qint64 beforeCommit = done.at(done.size() - 2);
    EXPECT_GT(beforeCommit, total / 4) << beforeCommit << " of " << total;
}

// A step that cannot be applied leaves the set at the step before it, and
// the refusal names the whole copy made before the upgrade and how to go
// back to it.
TEST_F(FileUpgrade, AStepThatFailsNamesTheCopyAndTheWayBack)
{
    makeOlderSet();
    {
        // Something in the way of the step that rebuilds the sales lines.
        db::Connection conn;
        conn.openFile(path);
        conn.execute(QStringLiteral("create table c_xs_新 (x integer)"));
        conn.close();
    }
    const std::optional<db::Error> failure = startOnAThread({});
    ASSERT_TRUE(failure.has_value());
    const QString copy = folder + QStringLiteral("/older.step%1.dat").arg(kOlder);
    EXPECT_TRUE(failure->text().contains(u8("帐套升级到版本 %1 时出错").arg(testsupport::sales_lines_rebuild_step()))) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(u8("升级之前的帐套完整地保存在 %1").arg(copy))) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(u8("把 %1 复制为 %2").arg(copy, path))) << failure->text().toStdString();
    EXPECT_EQ(version(), testsupport::sales_lines_rebuild_step() - 1);
    db::Connection saved;
    saved.openFileToInspect(copy);
    EXPECT_EQ(db::schema_version(saved), kOlder);
    saved.close();
}

// A disk without the room the upgrade needs at its peak: the start says how
// much it needs and how much there is, and leaves the set as it was.
TEST_F(FileUpgrade, ADiskWithoutTheRoomIsSaidWithTheAmountsAndTheSetIsUntouched)
{
    testsupport::SmallDisk disk(home->path() + QStringLiteral("/small"));
    if (!disk.why().isEmpty())
        GTEST_SKIP() << disk.why().toStdString();
    folder = disk.path();
    path = folder + QStringLiteral("/older.dat");
    makeOlderSet();
    const qint64 size = QFileInfo(path).size();
    // Room for a copy and more, not for the whole upgrade.
    ASSERT_TRUE(disk.fillLeaving(size * 2));
    const QByteArray before = bytes();

    const std::optional<db::Error> failure = startOnAThread({});
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->text().contains(u8("磁盘空间不足：升级帐套需要约 "))) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(u8(" MB 可用。"))) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(u8("帐套没有升级，也没有改动。"))) << failure->text().toStdString();
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(copies(), QStringList());

    // The start's box says once what to do then.
    platform::write_access_data_source(QStringLiteral("vq"), path, shell::workgroup_file_path(), QStringLiteral("B"));
    platform::reset_registry_cache();
    shell::app().osFamily = QStringLiteral("B");
    const shell::FailedStart start = shell::handle_failed_start(&*failure);
    ASSERT_EQ(start.said.size(), 1);
    EXPECT_EQ(start.said.first().text.count(u8("重新启动本程序")), 1) << start.said.first().text.toStdString();
    shell::app().reset();
}

// A disk that fills during a step is told in the program's words, and the
// step is rolled back.
TEST_F(FileUpgrade, ADiskThatFillsDuringAStepIsToldInTheProgramsWords)
{
    testsupport::SmallDisk disk(home->path() + QStringLiteral("/small"));
    if (!disk.why().isEmpty())
        GTEST_SKIP() << disk.why().toStdString();
    path = disk.path() + QStringLiteral("/older.dat");
    makeOlderSet();
    ASSERT_TRUE(disk.fillLeaving(64 * 1024));

    db::Connection conn;
    conn.openFile(path);
    try {
        db::upgrade_schema(conn);
        ADD_FAILURE() << "the upgrade fitted";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.cause(), db::Cause::UpgradeFailed);
        EXPECT_TRUE(e.message().contains(u8("磁盘空间满了"))) << e.text().toStdString();
        EXPECT_FALSE(e.message().contains(u8("SQL 脚本执行失败"))) << e.text().toStdString();
    }
    conn.close();
    EXPECT_LT(version(), db::latest_schema_version());
    EXPECT_GE(version(), kOlder);
}

// A start that waits for another program's upgrade stands its window where
// the other's is not: both are seen.
TEST(UpgradeWindowTest, AStartThatWaitsStandsBesideTheWindowOfTheOneItWaitsFor)
{
    shell::UpgradeWindow upgrading;
    upgrading.show();
    const QRect first = upgrading.frameGeometry();
    QRect waiting;
    shell::run_upgrade_in_view(
        [&](const db::UpgradeListener &told) {
            told({db::UpgradeProgress::Stage::Waiting, 0, 0, 0, 0, 0});
            // Only a guard against a stopped loop, far beyond any machine's load.
            const QDeadlineTimer guard(60000);
            while (!guard.hasExpired()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                bool moved = false;
                QMetaObject::invokeMethod(
                    qApp,
                    [&] {
                        for (QWidget *w : QApplication::topLevelWidgets())
                            if (w != &upgrading && w->objectName() == QStringLiteral("UpgradeWindow") && w->isVisible()
                                && w->frameGeometry() != first) {
                                waiting = w->frameGeometry();
                                moved = true;
                            }
                    },
                    Qt::BlockingQueuedConnection);
                if (moved)
                    return;
            }
        },
        false);
    EXPECT_FALSE(waiting.isEmpty());
    EXPECT_FALSE(waiting.intersects(first)) << waiting.y() << " " << first.y();
}

// The program's runner: one window is up before the work begins, and while
// the work holds its thread the window's thread shows each report in it:
// waiting for another program, the copy, a step of how many.
TEST(UpgradeWindowTest, OneWindowIsUpFromTheStartAndShowsEachReport)
{
    std::atomic<bool> upAtStart{false};
    std::atomic<int> windows{-1};
    std::mutex mutex;
    QString shown;
    int bar = -2;
    const auto window = [] () -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("UpgradeWindow") && w->isVisible())
                return w;
        return nullptr;
    };
    QTimer looker;
    looker.setInterval(5);
    QObject::connect(&looker, &QTimer::timeout, [&] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->objectName() == QStringLiteral("UpgradeWindow") && w->isVisible() ? 1 : 0;
        windows = n;
        if (QWidget *w = window()) {
            const std::lock_guard<std::mutex> lock(mutex);
            shown = w->findChild<QLabel *>(QStringLiteral("Label1"))->text() + QLatin1Char('|')
                    + w->findChild<QLabel *>(QStringLiteral("Label2"))->text();
            QProgressBar *b = w->findChild<QProgressBar *>();
            bar = b->maximum() == 0 ? -1 : b->value();
        }
    });
    looker.start();
    const struct {
        db::UpgradeProgress progress;
        const char *shows;
        int bar;
    } reports[] = {
        {{db::UpgradeProgress::Stage::Waiting, 0, 0, 0, 0, 0}, "另一个程序正在升级这个帐套…|", -1},
        {{db::UpgradeProgress::Stage::Copying, 0, 0, 0, 50, 200}, "正在升级帐套…|升级之前先把帐套复制一份，以便需要时还原：已复制 25%。", 25},
        {{db::UpgradeProgress::Stage::Step, 121, 2, 4, 3, 4}, "正在升级帐套…|第 2 步，共 4 步（升级到版本 121）：已完成 75%。", 75},
    };
    std::vector<bool> seen;
    shell::run_upgrade_in_view(
        [&](const db::UpgradeListener &told) {
            // Only a guard against a stopped loop, far beyond any machine's load.
            const QDeadlineTimer guard(60000);
            while (windows.load() < 0 && !guard.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            upAtStart = windows.load() == 1;
            for (const auto &r : reports) {
                told(r.progress);
                bool ok = false;
                while (!ok && !guard.hasExpired()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    const std::lock_guard<std::mutex> lock(mutex);
                    ok = shown.startsWith(u8(r.shows)) && bar == r.bar;
                }
                seen.push_back(ok);
            }
        },
        false);
    looker.stop();
    EXPECT_TRUE(upAtStart.load());
    EXPECT_EQ(seen, std::vector<bool>(std::size(reports), true));
    EXPECT_EQ(window(), nullptr);
}

} // namespace
