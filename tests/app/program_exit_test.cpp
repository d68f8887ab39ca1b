// The program as a process: on an account set made with the account-set
// tool, signed in and left through 退出 on the toolbar, or asked to end from
// outside, it ends with status 0 and leaves its records.
#include "account_set_fixture.h"
#include "tool_desk.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/error.h"
#include "db/dialect.h"
#include "db/upgrade/schema.h"
#include "platform/datasource.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "shell/sets/accountset.h"
#include "shell/startup.h"
#include "foreign_files.h"
#include "hostile_inputs.h"
#include "printing/printer.h"
#include "support/print/printserver.h"
#include "support/relay.h"
#include "test_clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <ostream>
#include <utility>

namespace {

using apptest::kBuild;
const QString kPassword = QStringLiteral("Ostler-7 quay");

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::TempHome>();
        ASSERT_NO_FATAL_FAILURE(apptest::make_desk_with_the_tool(home->path(), kPassword));
    }

    // Runs a program of the build with the given arguments, headless.
    QProcess &run(const QString &program, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program, args);
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }

    int logRows(const QString &event, const QString &set = shell::default_account_set_path())
    {
        db::Connection conn;
        conn.openFile(set);
        return conn.scalar(QStringLiteral("select count(*) from rz where 功能=? and 工号='001'"), {event}).toInt();
    }

    // Waits for the probe's "gate": its work held at its point.
    void waitForGate(QProcess &p);
    // Waits for the probe's "gate" (its work held at its point), sends
    // `signal`, and checks the program ended as 退出 does: status 0, one more
    // exit record, the set closed. `errors` gets what it wrote.
    void endAtGate(QProcess &p, int signal, int exitsBefore, std::string &errors);

    std::unique_ptr<testsupport::TempHome> home;
    QProcess process;
};

// True once the process handles SIGTERM itself (/proc/PID/status, SigCgt).
bool catches_term(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

TEST_F(ProgramRun, SignedInAndLeftItEndsWithStatusZeroAndItsRecords)
{
    for (const QStringList &how : {QStringList{}, QStringList{QStringLiteral("term")}}) {
        SCOPED_TRACE(how.join(QString()).toStdString());
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), QStringList{QStringLiteral("sys"), kPassword} + how);
        ASSERT_TRUE(p.waitForFinished(120000));
        const std::string errors = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
        EXPECT_EQ(p.exitCode(), 0) << errors;
        EXPECT_EQ(logRows(QStringLiteral("登录系统")), how.isEmpty() ? 1 : 2);
        EXPECT_EQ(logRows(QStringLiteral("退出系统")), how.isEmpty() ? 1 : 2);
    }
    // The account set was made private to its owner.
    EXPECT_EQ(QFile::permissions(shell::default_account_set_path()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// What an upgrade renamed is told at the start, before the sign-in; a start
// asked to end while that box is up tells it again at the next start, and
// one whose box was closed has told it.
TEST_F(ProgramRun, AnUpgradesRenamesAreToldBeforeTheSignInUntilTheBoxIsClosed)
{
    {
        db::Connection conn;
        conn.openFile(shell::default_account_set_path());
        for (const char *login : {"clerk\x01", "clerk\x02"})
            conn.execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 机构名称, 机构编码, 系统权限) "
                                        "values ('员', cast(? as text), '10010001', '总公司', '0001', '一般用户')"),
                         {QByteArray(login)});
        db::dialect::store_version(conn, 120);
        conn.close();
    }
    const QString told = QString::fromUtf8("登录名“clerk<U+0002>”改为“clerk~2”");
    const struct {
        const char *how;
        bool tells;
        int status; // 72: the sign-in was shown
    } runs[] = {{"start-end-at-box", true, 0}, {"start", true, 72}, {"start", false, 72}};
    for (const auto &r : runs) {
        SCOPED_TRACE(r.how);
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QString::fromLatin1(r.how)});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(p.exitCode(), r.status) << errors.toStdString();
        EXPECT_EQ(errors.contains(told), r.tells) << errors.toStdString();
    }
}

// A desk that never started between an older mending (which renamed with the
// full-width mark, "clerk～2") and the step that renamed those values again
// ("clerk~2") is shown one box at its start, naming each value as it is now.
TEST_F(ProgramRun, ADeskThatNeverStartedBetweenTwoUpgradesIsShownOneBoxWithTheValuesAsTheyAreNow)
{
    const QString older = QString::fromUtf8("clerk\uFF5E2");
    {
        db::Connection conn;
        conn.openFile(shell::default_account_set_path());
        for (const QString &login : {QStringLiteral("clerk"), older})
            conn.execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 机构名称, 机构编码, 系统权限) "
                                        "values ('员', ?, '10010001', '总公司', '0001', '一般用户')"),
                         {login});
        testsupport::note_older_rename(conn, 1, QStringLiteral("t_rybm"), QStringLiteral("login"), QString::fromUtf8("登录名"),
                                       "clerk\x02", older);
        db::dialect::store_version(conn, 125);
        conn.close();
    }
    QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("start")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 72) << errors.toStdString();
    EXPECT_EQ(errors.count(QString::fromUtf8("帐套升级到新版本时")), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString::fromUtf8("登录名“clerk<U+0002>”改为“clerk~2”"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(older)) << errors.toStdString();
}

// Asked to end from outside while an upgrade step's long statement runs (the
// DROP of the old sales lines, held as it begins): the statement stops at
// once, though the engine frees a dropped table's pages in one step that
// looks at no interrupt: it reads none of the table's pages more, which here
// are many more than the engine's cache holds. The program ends, and the set
// stays at the step before with every line; the next start finishes the
// upgrade.
TEST_F(ProgramRun, AskedToEndDuringAStepsLongStatementTheSetStaysAtTheStepBefore)
{
    const int rebuild = testsupport::sales_lines_rebuild_step();
    ASSERT_GT(rebuild, 0);
    const int before = rebuild - 1;
    constexpr int kLines = 20000;
    const QString set = shell::default_account_set_path();
    const auto version = [&set] {
        db::Connection conn;
        conn.openFile(set);
        const int v = db::schema_version(conn);
        const int lines = conn.scalar(QStringLiteral("select count(*) from c_xs")).toInt();
        conn.close();
        return std::pair{v, lines};
    };
    {
        db::Connection conn;
        for (const QString &file : QStringList{set, set + QStringLiteral("-wal"), set + QStringLiteral("-shm")})
            QFile::remove(file);
        conn.createFile(set);
        db::upgrade_schema(conn, before);
        conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 备注) "
                                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                    "select 'X' || (i / 4), i % 4, 'K' || i, printf('%.400c', 'r') from n")
                         .arg(kLines));
        // Far more pages than the engine's cache of 2,000 KiB holds.
        EXPECT_GT(conn.scalar(QStringLiteral("pragma page_count")).toInt(), 2000);
        conn.close();
    }
    QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("start-gate-drop")});
    ASSERT_NO_FATAL_FAILURE(waitForGate(p));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string errors = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_NE(p.exitCode(), 72) << errors; // the sign-in is never shown
    // The page whose read stopped it, at most.
    const QRegularExpressionMatch read = QRegularExpression(QStringLiteral("drop read (\\d+) pages")).match(QString::fromStdString(errors));
    ASSERT_TRUE(read.hasMatch()) << errors;
    EXPECT_LE(read.captured(1).toInt(), 1) << errors;
    EXPECT_EQ(version(), std::pair(before, kLines)) << errors;

    QProcess &again = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("start")});
    ASSERT_TRUE(again.waitForFinished(120000));
    EXPECT_EQ(again.exitCode(), 72) << again.readAllStandardError().toStdString();
    EXPECT_EQ(version(), std::pair(db::latest_schema_version(), kLines));
}

// Whether SQLite's files beside the set are gone, as they are once the last
// connection to it has been closed.
bool closed(const QString &set)
{
    return !QFile::exists(set + QStringLiteral("-wal")) && !QFile::exists(set + QStringLiteral("-shm"));
}

void ProgramRun::waitForGate(QProcess &p)
{
    const QDeadlineTimer guard(120000);
    while (!p.canReadLine() && p.state() != QProcess::NotRunning && !guard.hasExpired())
        p.waitForReadyRead(100);
    ASSERT_EQ(p.readLine().trimmed(), QByteArray("gate")) << p.readAllStandardError().toStdString();
}

void ProgramRun::endAtGate(QProcess &p, int signal, int exitsBefore, std::string &errors)
{
    ASSERT_NO_FATAL_FAILURE(waitForGate(p));
    ::kill(pid_t(p.processId()), signal);
    ASSERT_TRUE(p.waitForFinished(120000));
    errors = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(p.exitCode(), 0) << errors;
    EXPECT_TRUE(closed(shell::default_account_set_path())) << errors;
    EXPECT_EQ(logRows(QStringLiteral("退出系统")), exitsBefore + 1) << errors;
}

// Asked to end from outside at each modal point a desk can be at, the
// program closes the account set as 退出 does and ends with status 0: the
// exit record once the main window is up, the connection closed (no -wal or
// -shm left), the placement saved. At the lock screen and the first sign-in
// the request comes while the password is being checked, which a window
// close request waits for.
TEST_F(ProgramRun, AskedToEndAtAModalWindowItClosesTheSetAsOnExit)
{
    const QString other = home->path() + QStringLiteral("/work/other.dat");
    ASSERT_TRUE(QFile::copy(shell::default_account_set_path(), other));
    const struct {
        const char *where;
        bool mainWindow; // the main window was up: its exit record is due
        bool switched;   // the options switched the desk to the other set
    } kPoints[] = {
        {"signin", false, false}, {"box", true, false},   {"form", true, false},
        {"lock", true, false},    {"switch", true, true}, {"wait", true, false},
    };
    for (const auto &point : kPoints) {
        SCOPED_TRACE(point.where);
        const QString set = point.switched ? other : shell::default_account_set_path();
        const int exitsBefore = logRows(QStringLiteral("退出系统"), set);
        QFile::remove(platform::config_dir() + QStringLiteral("/orbane.ini"));
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"),
                          {QStringLiteral("sys"), kPassword, QStringLiteral("term-at"), QString::fromLatin1(point.where), other});
        ASSERT_TRUE(p.waitForFinished(120000));
        const std::string errors = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
        EXPECT_EQ(p.exitCode(), 0) << errors;
        EXPECT_TRUE(closed(shell::default_account_set_path())) << errors;
        EXPECT_TRUE(closed(other)) << errors;
        EXPECT_EQ(logRows(QStringLiteral("退出系统"), set), exitsBefore + (point.mainWindow ? 1 : 0)) << errors;
        EXPECT_EQ(platform::get_setting(QStringLiteral("Settings"), QStringLiteral("MainLeft")).isEmpty(), !point.mainWindow);
        if (point.switched) {
            EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), shell::os_family_setting()), other);
        }
        // The next run starts on the default set again.
        shell::repair_data_source();
    }
}

// Another program holds the set's write lock while the desk saves. Asked to
// end meanwhile, the program stops waiting for the lock, says the save was
// not saved and ends with status 0; nothing of the save is in the set.
TEST_F(ProgramRun, AskedToEndWhileASaveWaitsForAnotherProgramsLockItEndsAndSaysNotSaved)
{
    const QString set = shell::default_account_set_path();
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {set});
    ASSERT_TRUE(holder.waitForStarted(10000));
    QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("sys"), kPassword, QStringLiteral("save-on-go")});
    const QDeadlineTimer guard(120000);
    while (!p.canReadLine() && p.state() != QProcess::NotRunning && !guard.hasExpired())
        p.waitForReadyRead(100);
    ASSERT_EQ(p.readLine().trimmed(), "ready") << p.readAllStandardError().toStdString();
    // The lock is taken once the program is up: signing in writes too. It
    // waits for the program's own brief writes (the ledger's first round), so
    // that "held" means the lock is its own.
    holder.write(".timeout 20000\nBEGIN IMMEDIATE;\nselect 'held';\n");
    holder.waitForBytesWritten(10000);
    while (!holder.readAllStandardOutput().contains("held") && !guard.hasExpired())
        holder.waitForReadyRead(100);
    p.write("go\n");
    p.waitForBytesWritten(10000);
    QByteArray errors;
    while (!errors.contains("saving") && p.state() != QProcess::NotRunning && !guard.hasExpired()) {
        p.waitForReadyRead(100);
        errors += p.readAllStandardError();
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(120000));
    errors += p.readAllStandardError();
    holder.write("ROLLBACK;\n.quit\n");
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("outcome: 程序正在退出，没有再等另一个程序保存完，这次没有保存。").toUtf8()))
        << errors.toStdString();
    db::Connection conn;
    conn.openFile(set);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from pc_fk where 分库名称='北仓'")).toInt(), 0);
}

// A purchase order's save ended before its answer, by a stop or by a kill,
// while another program held the set's write lock: the next start says once
// that it was not saved, and a start after it says nothing.
TEST_F(ProgramRun, ASaveEndedBeforeItsAnswerIsToldAtTheNextStart)
{
    const QString set = shell::default_account_set_path();
    const struct {
        const char *what;
        int signal;
    } endings[] = {{"asked to end", SIGTERM}, {"killed", SIGKILL}};
    const QDeadlineTimer guard(300000);
    // The program up; with "answer-ready" once what its start said has been
    // answered (and written on its standard error).
    const auto start = [&](const char *how) {
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"),
                          {QStringLiteral("sys"), kPassword, QString::fromLatin1(how)});
        while (!p.canReadLine() && p.state() != QProcess::NotRunning && !guard.hasExpired())
            p.waitForReadyRead(100);
        EXPECT_EQ(p.readLine().trimmed(), "ready");
        return p.readAllStandardError();
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.what);
        start("order-on-go");
        QProcess holder;
        holder.start(QStringLiteral("sqlite3"), {set});
        ASSERT_TRUE(holder.waitForStarted(10000));
        // It waits for the program's own brief writes (the ledger's first round),
        // so that "held" means the lock is its own.
        holder.write(".timeout 20000\nBEGIN IMMEDIATE;\nselect 'held';\n");
        holder.waitForBytesWritten(10000);
        while (!holder.readAllStandardOutput().contains("held") && !guard.hasExpired())
            holder.waitForReadyRead(100);
        process.write("go\n");
        process.waitForBytesWritten(10000);
        QByteArray errors;
        while (!errors.contains("saving") && process.state() != QProcess::NotRunning && !guard.hasExpired()) {
            process.waitForReadyRead(100);
            errors += process.readAllStandardError();
        }
        ::kill(pid_t(process.processId()), ending.signal);
        ASSERT_TRUE(process.waitForFinished(120000));
        holder.write("ROLLBACK;\n.quit\n");
        holder.closeWriteChannel();
        holder.waitForFinished(10000);

        QByteArray said = start("answer-ready");
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(120000));
        said += process.readAllStandardError();
        const QString text = QString::fromUtf8(said);
        EXPECT_TRUE(text.contains(QStringLiteral("message box: 上次退出时正在保存的进货单（"))) << said.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("没有保存，请重做。"))) << said.toStdString();

        QByteArray again = start("answer-ready");
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(120000));
        again += process.readAllStandardError();
        EXPECT_FALSE(again.contains("message box:")) << again.toStdString();
    }
    db::Connection conn;
    conn.openFile(set);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from c_jh")).toInt(), 0);
}

TEST_F(ProgramRun, TheProgramAskedToEndAtTheSignInEndsWithStatusZero)
{
    QProcess &p = run(kBuild + QStringLiteral("/trevanta"), {});
    for (int waited = 0; !catches_term(p.processId()) && waited < 30000; waited += 20)
        QThread::msleep(20);
    ASSERT_TRUE(catches_term(p.processId()));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string errors = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(p.exitCode(), 0) << errors;
    EXPECT_TRUE(closed(shell::default_account_set_path()));
    EXPECT_EQ(logRows(QStringLiteral("登录系统")), 0);
}

// Long work the program is asked to end in, held by the probe at a point of
// it until the request comes: the rest of a list longer than a page read for
// an export, a generation that has begun to replace its month, a backup's
// copy. What each leaves is checked after the run.
struct LongWork {
    const char *name;
    const char *file; // what the work would write, in the program folder
};

const LongWork kLongWork[] = {{"export", "work/list.xlsx"}, {"generate", nullptr}, {"backup", "backup.obn"}};

// Named in the test's name by what it is.
void PrintTo(const LongWork &work, std::ostream *out)
{
    *out << work.name;
}

class LongWorkEnded : public ProgramRun, public ::testing::WithParamInterface<LongWork> {
protected:
    void SetUp() override
    {
        ProgramRun::SetUp();
        // The settings key with the family flag, as a desk set up by the tool has it.
        shell::set_up_desk();
        db::Connection conn;
        conn.openFile(shell::default_account_set_path());
        // Open cards enough for several slices of the list's rest.
        conn.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 12000) "
                                    "insert into c_jh (进货号, 产品名称, 规格, 数量, 当前库存, 标记) "
                                    "select printf('J%06d', i), '螺纹钢', 'Φ20', 1, 1, 0 from n"));
        // This month's statement as generated before.
        const QString today = testsupport::test_today().toString(Qt::ISODate);
        for (const char *name : {"盘条", "线材"})
            conn.execute(QStringLiteral("insert into qm_jxc (物资名称, 规格, 报表日期, 库存数) values (?, '6.5', ?, 3)"),
                         {QString::fromUtf8(name), today});
    }

    QString statement()
    {
        db::Connection conn;
        conn.openFile(shell::default_account_set_path());
        QStringList rows;
        for (const QVariantList &row :
             db::query_rows(conn, QStringLiteral("select 流水号, 物资名称, 报表日期, 库存数 from qm_jxc order by 流水号")).rows) {
            QStringList cells;
            for (const QVariant &cell : row)
                cells << cell.toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('\n'));
    }

    // The files in the target's folder whose name begins with the target's,
    // a file written under a name of its own before it is renamed included.
    QStringList leftUnder(const QString &target)
    {
        const QFileInfo info(target);
        QStringList left;
        for (const QString &name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden))
            if (name.contains(info.fileName()))
                left << name;
        return left;
    }
};

// Asked to end from outside by any of the three signals while long work
// runs, the program stops the work and closes the set as 退出 does: status
// 0, the exit record written, nothing beside the set, the set whole; an
// export or a backup leaves no file under its name, whole or partial, a
// generation leaves its table as it was.
TEST_P(LongWorkEnded, TheWorkStopsAndTheSetIsClosedAsOnExit)
{
    const LongWork &work = GetParam();
    const QString set = shell::default_account_set_path();
    const QString target = work.file ? home->path() + QLatin1Char('/') + QString::fromUtf8(work.file) : QString();
    const struct {
        const char *name;
        int number;
    } kSignals[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
    for (const auto &signal : kSignals) {
        SCOPED_TRACE(signal.name);
        const QString statementBefore = statement();
        const int exitsBefore = logRows(QStringLiteral("退出系统"));
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"),
                          {QStringLiteral("sys"), kPassword, QStringLiteral("gate"), QString::fromUtf8(work.name), target});
        // Held at its point: the work is under way.
        std::string errors;
        ASSERT_NO_FATAL_FAILURE(endAtGate(p, signal.number, exitsBefore, errors));
        EXPECT_EQ(statement(), statementBefore);
        if (!target.isEmpty()) {
            EXPECT_EQ(leftUnder(target), QStringList()) << errors;
        }
        db::Connection conn;
        conn.openFile(set);
        EXPECT_EQ(conn.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramRun, LongWorkEnded, ::testing::ValuesIn(kLongWork),
                         [](const ::testing::TestParamInfo<LongWork> &info) { return std::string(info.param.name); });

// Asked to end while a grid print waits for a print server that does not
// answer (SIGSTOP), the program stops waiting and ends as 退出 does, long
// before the print would give up on the server (here ten minutes): status
// 0, the exit record written, the set closed, nothing printed.
TEST_F(ProgramRun, AskedToEndWhileAPrintWaitsForASilentPrintServerItEnds)
{
    testsupport::PrintServer server;
    REQUIRE_PRINT_SERVER(server);
    ASSERT_TRUE(server.addQueue(QStringLiteral("Office")));
    testsupport::set_print_answer_ms(600000);
    server.freeze();
    const int exitsBefore = logRows(QStringLiteral("退出系统"));
    QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"),
                      {QStringLiteral("sys"), kPassword, QStringLiteral("gate"), QStringLiteral("print")});
    std::string errors;
    ASSERT_NO_FATAL_FAILURE(endAtGate(p, SIGTERM, exitsBefore, errors));
    EXPECT_NE(errors.find("printed: 0"), std::string::npos) << errors;
    server.thaw();
    EXPECT_TRUE(server.jobs(QStringLiteral("Office")).isEmpty());
}

// Asked to end once a print's document has gone to the print server and
// its answer is late, the program cancels that job within a short bound
// (where the server answers the cancel) and ends as 退出 does; the next
// start tells what became of the print once. Where nothing answers, the
// next start cancels the job itself and tells that.
TEST_F(ProgramRun, AskedToEndDuringAPrintsHandOverItCancelsItsJobAndTheNextStartTellsIt)
{
    testsupport::PrintServer server;
    REQUIRE_PRINT_SERVER(server);
    ASSERT_TRUE(server.addQueue(QStringLiteral("Held"), testsupport::PrintServer::Trouble::Holding));
    testsupport::set_print_answer_ms(600000);
    printing::set_chosen_printer(QStringLiteral("Held"));
    using Held = testsupport::Relay::Held;
    const struct {
        const char *name;
        Held held;
    } cases[] = {{"the cancel answered", Held::ThatAnswer}, {"nothing answered once the document went", Held::Every}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Relay relay(server.port());
        relay.slowAnswersFrom(testsupport::Relay::SendDocument, 600000, c.held);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        const qsizetype jobsBefore = server.jobs(QStringLiteral("Held")).size();
        const int exitsBefore = logRows(QStringLiteral("退出系统"));
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"),
                          {QStringLiteral("sys"), kPassword, QStringLiteral("gate"), QStringLiteral("handover")});
        ASSERT_NO_FATAL_FAILURE(waitForGate(p));
        const QDeadlineTimer sent(60000);
        while (!relay.operationSeen() && !sent.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(relay.operationSeen());
        QThread::msleep(300); // the rest of the document on its way
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(120000));
        const qint64 endedMs = ending.elapsed();
        const std::string errors = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << errors;
        EXPECT_NE(errors.find("printed: 0"), std::string::npos) << errors;
        EXPECT_EQ(logRows(QStringLiteral("退出系统")), exitsBefore + 1) << errors;
        qputenv("CUPS_SERVER", server.socket().toUtf8());
        const auto jobs = server.jobs(QStringLiteral("Held"));
        ASSERT_EQ(jobs.size(), jobsBefore + 1);
        const QString atEnd = server.stateOf(jobs.last().id);
        // The next start, the server answering again.
        relay.slowAnswersFrom(0, 0, Held::ThatAnswer);
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toUtf8());
        QElapsedTimer next;
        next.start();
        QProcess &again = run(kBuild + QStringLiteral("/tests/trevanta_probe"),
                              {QStringLiteral("sys"), kPassword, QStringLiteral("answer-ready")});
        QString told;
        const QDeadlineTimer tellingDue(60000);
        while (!told.contains(QStringLiteral("之前的打印")) && again.state() != QProcess::NotRunning && !tellingDue.hasExpired()) {
            again.waitForReadyRead(100);
            told += QString::fromUtf8(again.readAllStandardError());
        }
        const qint64 toldMs = next.elapsed();
        QThread::msleep(1000); // told once
        told += QString::fromUtf8(again.readAllStandardError());
        ::kill(pid_t(again.processId()), SIGTERM);
        ASSERT_TRUE(again.waitForFinished(120000));
        told += QString::fromUtf8(again.readAllStandardError());
        qputenv("CUPS_SERVER", server.socket().toUtf8());
        std::cerr << c.name << ": ended " << endedMs << " ms after TERM, the job " << atEnd.toStdString()
                  << "; the next start told at " << toldMs << " ms: " << told.mid(told.indexOf(QStringLiteral("之前的打印"))).toStdString()
                  << " | the job: " << server.stateOf(jobs.last().id).toStdString() << '\n';
        // The cancel reached the server either way; only its answer was kept back.
        EXPECT_EQ(atEnd, QStringLiteral("canceled"));
        EXPECT_EQ(server.stateOf(jobs.last().id), QStringLiteral("canceled"));
        EXPECT_EQ(told.count(QStringLiteral("之前的打印“held print”")), 1) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("程序结束时取消了这次打印，打印机“Held”没有打印出来，可以重新打印。")))
            << told.toStdString();
    }
}

// Asked to end from outside (TERM, INT, HUP) while it shows a document,
// the print program closes its set and ends with status 0: no holder
// record, -wal or -shm is left beside the set.
TEST_F(ProgramRun, ThePrintProgramAskedToEndWhileItShowsADocumentClosesItsSet)
{
    const QString set = shell::default_account_set_path();
    ASSERT_NO_FATAL_FAILURE(apptest::hand_off_a_purchase_order());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess &p = run(kBuild + QStringLiteral("/print/print"), {});
        // The document is up once the set is open: its holder record is there.
        const QDeadlineTimer shown(60000);
        while (!QFile::exists(set + QStringLiteral(".inuse")) && p.state() != QProcess::NotRunning && !shown.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(set + QStringLiteral(".inuse"))) << p.readAllStandardError().toStdString();
        QThread::msleep(300);
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string errors = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << errors;
        EXPECT_EQ(p.exitCode(), 0) << errors;
        EXPECT_FALSE(QFile::exists(set + QStringLiteral(".inuse"))) << errors;
        EXPECT_TRUE(closed(set)) << errors;
    }
}

QByteArray bytes_of(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The two files that are no account set: one truncated to nothing, and
// another program's database.
const struct {
    const char *what;
    void (*make)(const QString &);
    const char *cause;
} kNotAccountSets[] = {
    {"0 bytes",
     [](const QString &path) {
         QFile f(path);
         f.open(QIODevice::WriteOnly);
     },
     "它是空的（0 字节）"},
    {"another program's database", [](const QString &path) { testsupport::write_other_programs_database(path); },
     "没有本程序的表"},
};

// The real program on a data source naming a file that is no account set:
// it says so, ends with status 5 before any sign-in, and leaves the file and
// the per-user registry as they were.
TEST_F(ProgramRun, AStartOnAFileThatIsNoAccountSetEndsWithStatusFiveAndChangesNothing)
{
    // What every start makes first, failed or not.
    shell::create_settings_key();
    for (const auto &bad : kNotAccountSets) {
        SCOPED_TRACE(bad.what);
        const QString path = shell::default_account_set_path();
        QFile::remove(path);
        bad.make(path);
        const QByteArray before = bytes_of(path);
        const QByteArray registryBefore = bytes_of(platform::registry_file());
        QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("start")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), shell::kAccountSetUnavailable) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("message box: 帐套文件 %1 无法打开：这个文件不是帐套文件").arg(path)))
            << errors.toStdString();
        EXPECT_TRUE(errors.contains(QString::fromUtf8(bad.cause))) << errors.toStdString();
        EXPECT_EQ(bytes_of(path), before);
        EXPECT_EQ(bytes_of(platform::registry_file()), registryBefore);
    }
}

// A desk that has used its default set and lost the file: the tool that
// scripts/run calls makes no empty one in its place, the program says what
// is wrong and what to do; only init-default --new makes a new one.
TEST_F(ProgramRun, AMissingDefaultSetIsNamedAndMadeAgainOnlyOnRequest)
{
    const QString path = shell::default_account_set_path();
    ASSERT_TRUE(QFile::remove(path));
    const QString tool = kBuild + QStringLiteral("/trevanta-accountset");
    QProcess &init = run(tool, {QStringLiteral("init-default")});
    ASSERT_TRUE(init.waitForFinished(60000));
    EXPECT_EQ(init.exitCode(), shell::kAccountSetUnavailable);
    EXPECT_TRUE(init.readAllStandardError().contains("init-default --new"));
    EXPECT_FALSE(QFile::exists(path));

    QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("start")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString errors = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), shell::kAccountSetUnavailable) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("message box: 默认帐套文件 %1 不存在。").arg(path))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(path));

    QProcess &anew = run(tool, {QStringLiteral("init-default"), QStringLiteral("--new")});
    ASSERT_TRUE(anew.waitForFinished(60000));
    EXPECT_EQ(anew.exitCode(), 0) << anew.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(path));
}

// A desk that works in another set (a file chosen in the options, or a
// server) and has no default set: init-default, which scripts/run calls
// before every start, has nothing to do and says nothing.
TEST_F(ProgramRun, InitDefaultSaysNothingOnADeskThatWorksInAnotherSet)
{
    const QString family = shell::os_family_setting();
    ASSERT_TRUE(QFile::remove(shell::default_account_set_path()));
    const QString other = home->path() + QStringLiteral("/work/N20241214.dat");
    ASSERT_TRUE(QFile::copy(shell::template_account_set_path(), other));
    const struct {
        const char *what;
        std::function<void()> point;
    } cases[] = {
        {"a file", [&] { platform::write_access_data_source(QStringLiteral("vq"), other, shell::workgroup_file_path(), family); }},
        {"a server",
         [&] {
             platform::write_server_data_source(QStringLiteral("vq"), QStringLiteral("127.0.0.1"), 1,
                                                QStringLiteral("books"), QStringLiteral("clerk"), family);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.point();
        QProcess &p = run(kBuild + QStringLiteral("/trevanta-accountset"), {QStringLiteral("init-default")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
        EXPECT_EQ(p.readAllStandardError(), QByteArray());
        EXPECT_FALSE(QFile::exists(shell::default_account_set_path()));
    }
}

// file-dsn only reads a file: one that is no account set is refused with its
// cause, and it and the data source stay as they were.
TEST_F(ProgramRun, TheToolRefusesAFileThatIsNoAccountSetWithoutWritingIt)
{
    const QString family = shell::os_family_setting();
    for (const auto &bad : kNotAccountSets) {
        SCOPED_TRACE(bad.what);
        const QString path = home->path() + QStringLiteral("/work/N20241214.dat");
        QFile::remove(path);
        bad.make(path);
        const QByteArray before = bytes_of(path);
        const QByteArray registryBefore = bytes_of(platform::registry_file());
        QProcess &p = run(kBuild + QStringLiteral("/trevanta-accountset"), {QStringLiteral("file-dsn"), QStringLiteral("vq"), path});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(errors.contains(QStringLiteral("这个文件不是帐套文件"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QString::fromUtf8(bad.cause))) << errors.toStdString();
        EXPECT_EQ(bytes_of(path), before);
        for (const char *beside : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFile::exists(path + QLatin1String(beside))) << beside;
        EXPECT_EQ(bytes_of(platform::registry_file()), registryBefore);
        EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), family), shell::default_account_set_path());
    }
}

// A desk set up by file-dsn alone (no first start) signs in and shows its
// main window without a box: the tool records the system family and writes
// the print locator, as the first start does.
TEST_F(ProgramRun, ADeskSetUpByTheToolAloneSignsInWithoutABox)
{
    ASSERT_TRUE(QFile::remove(platform::registry_file()));
    QFile::remove(platform::print_locator_file());
    platform::reset_registry_cache();
    QProcess &dsn = run(kBuild + QStringLiteral("/trevanta-accountset"),
                        {QStringLiteral("file-dsn"), QStringLiteral("vq"), shell::default_account_set_path()});
    ASSERT_TRUE(dsn.waitForFinished(60000));
    ASSERT_EQ(dsn.exitCode(), 0) << dsn.readAllStandardError().toStdString();
    EXPECT_FALSE(shell::os_family_setting().isEmpty());
    EXPECT_TRUE(QFile::exists(platform::print_locator_file()));

    // The probe ends with status 70 on any box ("请和管理员联系" among them).
    QProcess &p = run(kBuild + QStringLiteral("/tests/trevanta_probe"), {QStringLiteral("sys"), kPassword});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string errors = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << errors;
    EXPECT_EQ(logRows(QStringLiteral("登录系统")), 1);
}

// How a desk whose start failed chooses another account set: the tool points
// vq at a file only once it opens as an account set.
TEST_F(ProgramRun, TheToolPointsTheDataSourceOnlyAtAFileThatOpensAsAnAccountSet)
{
    const QString other = home->path() + QStringLiteral("/work/N20241214.dat");
    const QString tool = kBuild + QStringLiteral("/trevanta-accountset");
    const QString family = shell::os_family_setting();
    // Refused with the cause in the words the start and the options use.
    const struct {
        QString file;
        db::Cause cause;
    } refusals[] = {{home->path() + QStringLiteral("/work/missing.dat"), db::Cause::FileMissing},
                    {home->path() + QStringLiteral("/work"), db::Cause::NotAFile}};
    for (const auto &[refused, cause] : refusals) {
        SCOPED_TRACE(refused.toStdString());
        QProcess &p = run(tool, {QStringLiteral("file-dsn"), QStringLiteral("vq"), refused});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(errors.contains(db::cause_text(cause))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("数据库文件不存在"))) << errors.toStdString();
        EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), family), shell::default_account_set_path());
    }
    QProcess &made = run(tool, {QStringLiteral("template"), other});
    ASSERT_TRUE(made.waitForFinished(60000));
    ASSERT_EQ(made.exitCode(), 0);
    QProcess &chosen = run(tool, {QStringLiteral("file-dsn"), QStringLiteral("vq"), other});
    ASSERT_TRUE(chosen.waitForFinished(60000));
    EXPECT_EQ(chosen.exitCode(), 0) << chosen.readAllStandardError().toStdString();
    EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), family), other);
}

} // namespace
