// A restore is done when it says so. Held at its replacement (the gate just
// before the rename, after its last look at who has the set), every opener
// that comes then waits or is refused, and once the restore says
// "恢复完成！" the set holds the backup's rows: another program of this
// computer that looks first, one that is past its look, the sqlite3 shell,
// this program's own settler, another computer. A replacement that fails
// leaves the set, its log and its index byte for byte as they were, the
// saves a crashed program left in its log with them.
#include "admin_fixture.h"
#include "fileset_holder.h"
#include "foreign_files.h"
#include "fuse_mount.h"
#include "permission_bits.h"

#include "admin/backup.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/replacement.h"
#include "ledger/ledger.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using namespace admintest;

namespace {

constexpr int kGuardMs = 60000;

// Waits, within a wide guard, until `done` holds.
bool eventually(const std::function<bool()> &done)
{
    const QDeadlineTimer guard(kGuardMs);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Whether process `pid` has the file open to read and write, as SQLite opens
// a database: a look at its first bytes (the sqlite3 shell reads them before
// it opens the file, to learn its kind) is no open of SQLite's, and a rename
// after it would have SQLite open the new file.
bool openToWrite(const QString &path, qint64 pid)
{
    const QString process = QStringLiteral("/proc/%1").arg(pid);
    for (const QFileInfo &fd : QDir(process + QStringLiteral("/fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
        if (fd.symLinkTarget() != path)
            continue;
        QFile info(process + QStringLiteral("/fdinfo/") + fd.fileName());
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) == O_RDWR)
                return true;
    }
    return false;
}

class Replacements : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(testsupport::shipped_program_folder());
        target = admin::restored_account_set_path(testsupport::test_today());
        today = home->path() + QStringLiteral("/today.obn");
        makeSource(today, u8("今天"), 40);
        makeSource(backupPath(), u8("备份"), 50);
        ASSERT_NO_FATAL_FAILURE(restore(today));
    }
    void TearDown() override
    {
        db::set_replacement_gate_for_tests({});
        db::set_log_moved_gate_for_tests({});
        ledger::stop_settling();
        AdminTest::TearDown();
    }

    static void makeSource(const QString &path, const QString &prefix, int rows)
    {
        BackupSet source(path);
        for (int i = 0; i < rows; ++i)
            put_row(source.conn(), QStringLiteral("pc_cp"), prefix + QString::number(i));
        source.close();
    }
    void restore(const QString &source)
    {
        const db::Outcome done = admin::restore_account_set(conn(), source, target, true);
        ASSERT_TRUE(done.ok()) << done.text.toStdString() << done.dbWords.toStdString();
    }
    // The rows of the set whose name begins with `prefix`, and the rows an
    // opener saved ("号码" `number`).
    static int named(db::Connection &set, const QString &prefix)
    {
        return set.scalar(u8("select count(*) from pc_cp where substr(名称, 1, 2) = ?"), {prefix}).toInt();
    }
    static int saved(db::Connection &set, const QString &number)
    {
        return set.scalar(u8("select count(*) from rz where 功能 = '另一台电脑' and 号码 = ?"), {number}).toInt();
    }
    // What a restore told done must be true of the set: the backup's rows,
    // none of the day's, the set whole, and nothing beside it that the new
    // file would be read with.
    void expectTheBackupsRows()
    {
        for (const char *side : {"-wal", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(target + QLatin1String(side))) << side;
        EXPECT_EQ(logsAside(), QStringList());
        db::Connection set;
        set.openFileReadOnly(target);
        EXPECT_EQ(named(set, u8("备份")), 50);
        EXPECT_EQ(named(set, u8("今天")), 0);
        EXPECT_EQ(set.scalar(QStringLiteral("pragma quick_check")).toString(), QStringLiteral("ok"));
        set.close();
    }
    // The logs of the set moved aside by a replacement, as they lie beside it.
    QStringList logsAside() const
    {
        const QFileInfo info(target);
        QStringList found;
        for (const QString &name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(QLatin1Char('.') + info.fileName() + QStringLiteral("-wal.replaced-")))
                found << info.absolutePath() + QLatin1Char('/') + name;
        return found;
    }
    // A program saves three times and is killed: its saves are in the set's log alone.
    void crashedSaves()
    {
        testsupport::Holder crashed(target);
        ASSERT_EQ(crashed.first, QStringLiteral("open"));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(crashed.save(), QStringLiteral("saved"));
        crashed.signal(SIGKILL);
        crashed.waitEnded();
        ASSERT_GT(QFileInfo(target + QStringLiteral("-wal")).size(), 0);
    }
    // A restore that stops where `gate` stands (a power failure there): told
    // not done, and nothing after that point done.
    void restoreStoppedAt(void (*gate)(std::function<void()>))
    {
        gate([] { throw db::Error(QStringLiteral("断电")); });
        const db::Outcome stopped = admin::restore_account_set(conn(), backupPath(), target, true);
        gate({});
        EXPECT_EQ(stopped.text, u8("恢复没有完成！"));
    }
    // This process's descriptors on the file a restore replaced.
    // (Other files gone from their folders, a record made without a name among
    // them, are no concern of the restore's.)
    int onReplacedFiles() const
    {
        const QFileInfo set(target);
        const QString replaced = QDir(set.absolutePath()).canonicalPath() + QLatin1Char('/') + set.fileName();
        int n = 0;
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
            const QString file = fd.symLinkTarget();
            n += file.startsWith(replaced) && file.endsWith(QStringLiteral(" (deleted)")) ? 1 : 0;
        }
        return n;
    }

    QString target, today;
};

// Who tries the set while the restore is held at its replacement; what it
// then says (empty: nothing more) and the row it saved, if it says it saved.
struct Opener {
    const char *who;
    bool programsOwnSet; // the set is one this program worked in (its settler knows it)
    // Runs while the restore is held: starts the opener and returns once it
    // waits at the set (or was refused).
    std::function<void()> during;
    // After the restore: what the opener says, as a test of it.
    std::function<void()> after;
};

TEST_F(Replacements, WhoeverOpensTheSetAtTheReplacementWaitsOrIsRefusedAndTheRestoreIsTrue)
{
    const QString me = QStringLiteral("%1，进程号 %2").arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                           .arg(QCoreApplication::applicationPid());
    std::unique_ptr<testsupport::Holder> holder;
    std::unique_ptr<QProcess> shell;
    quint64 rounds = 0;
    // A program that waits and then opens the set saves into the new file.
    const auto savesIntoTheNewFile = [&holder, this] {
        const QString answer = holder->answer();
        if (answer.startsWith(QStringLiteral("refused "))) { // its wait ran out on a loaded machine
            EXPECT_TRUE(answer.contains(u8("正在独占使用这个帐套文件"))) << answer.toStdString();
            return;
        }
        // "open watched": it waited behind its window first.
        ASSERT_TRUE(answer == QStringLiteral("open") || answer == QStringLiteral("open watched")) << answer.toStdString();
        ASSERT_EQ(holder->save(), QStringLiteral("saved"));
        EXPECT_EQ(holder->quit(), QStringLiteral("closed"));
        db::Connection set;
        set.openFileReadOnly(target);
        EXPECT_EQ(saved(set, QStringLiteral("--")), 1);
        set.close();
    };
    const Opener openers[] = {
        {"another program of this computer, which looks at the set first", false,
         [&] {
             holder = std::make_unique<testsupport::Holder>(target, QString(), 100,
                                                            QStringList{QStringLiteral("--say-waits"), QStringLiteral("1")}, false);
             const QString waits = holder->answer();
             EXPECT_EQ(waits, u8("waiting 另一个程序（%1）正在独占使用这个帐套文件，正在等它结束…").arg(me));
         },
         savesIntoTheNewFile},
        {"another program of this computer, past its look: it opened the file before the rename", false,
         [&] {
             holder = std::make_unique<testsupport::Holder>(target, QString(), 100,
                                                            QStringList{QStringLiteral("--no-look"), QStringLiteral("1")}, false);
             ASSERT_TRUE(eventually([&] { return openToWrite(target, holder->pid()); }));
         },
         savesIntoTheNewFile},
        {"the sqlite3 shell saving: it opened the file before the rename and waits for its lock", false,
         [&] {
             shell = std::make_unique<QProcess>();
             shell->start(QStringLiteral("sqlite3"), {target});
             ASSERT_TRUE(shell->waitForStarted(kGuardMs));
             shell->write(".timeout 60000\n"
                          "insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('001', '', '另一台电脑', 'sqlite3', 0);\n"
                          ".quit\n");
             shell->closeWriteChannel();
             ASSERT_TRUE(eventually([&] { return openToWrite(target, shell->processId()); }));
         },
         [&] {
             ASSERT_TRUE(shell->waitForFinished(kGuardMs));
             // Its file is gone: what it finds is no database, and nothing of it reaches the new file.
             EXPECT_TRUE(QString::fromUtf8(shell->readAllStandardError()).contains(QStringLiteral("file is not a database")));
             db::Connection set;
             set.openFileReadOnly(target);
             EXPECT_EQ(saved(set, QStringLiteral("sqlite3")), 0);
             set.close();
         }},
        {"this program's settler, which opens the set as the restore is held", true,
         [&] {
             const int before = testsupport::descriptors_on(target);
             rounds = ledger::settler_rounds();
             ledger::start_settling(20);
             ASSERT_TRUE(eventually([&] { return testsupport::descriptors_on(target) > before; }));
         },
         [&] {
             // It works in the new file: rounds end, and no descriptor of this process is left on the file replaced.
             EXPECT_TRUE(eventually([&] { return ledger::settler_rounds() >= rounds + 2; }));
             EXPECT_EQ(onReplacedFiles(), 0);
             ledger::stop_settling();
             ledger::close();
         }},
    };
    for (const Opener &opener : openers) {
        SCOPED_TRACE(opener.who);
        ASSERT_NO_FATAL_FAILURE(restore(today));
        {
            // A set worked in: it keeps a log (write-ahead) from then on.
            db::Connection day;
            day.openFile(target);
            put_row(day, QStringLiteral("pc_cp"), u8("今天的"));
            day.close();
        }
        if (opener.programsOwnSet) {
            // The settler learns of the set, then the window leaves it.
            db::Connection aside;
            aside.openFile(target);
            ledger::open_set(aside);
            aside.close();
        }
        bool held = false;
        db::set_replacement_gate_for_tests([&] {
            held = true;
            opener.during();
        });
        const db::Outcome restored = admin::restore_account_set(conn(), backupPath(), target, true);
        db::set_replacement_gate_for_tests({});
        EXPECT_TRUE(held);
        ASSERT_TRUE(restored.ok()) << restored.text.toStdString() << restored.dbWords.toStdString();
        EXPECT_TRUE(restored.text.startsWith(u8("恢复完成！恢复为") + target)) << restored.text.toStdString();
        opener.after();
        holder.reset();
        shell.reset();
        expectTheBackupsRows();
    }
}

// A program that meets the restore's hold for longer than a save waits is
// refused in the program's own words, naming the restore's program, whether
// it looked first (and waited behind its window) or opened past its look
// (its open's own wait ran out); never in SQLite's.
TEST_F(Replacements, AProgramThatOutwaitsTheRestoresHoldIsRefusedInTheProgramsWords)
{
    QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
    ASSERT_TRUE(conf.open(QIODevice::Append));
    conf.write("[server]\nlock_timeout_ms=\"300\"\n");
    conf.close();
    const QString me = QStringLiteral("%1，进程号 %2").arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                           .arg(QCoreApplication::applicationPid());
    const QString refused = u8("refused 帐套文件 %1 无法打开：另一个程序（%2）正在独占使用这个帐套文件，等了 1 秒它还没有放开。"
                               "请等它结束（或关闭它）后再试。")
                                .arg(target, me);
    const struct {
        const char *what;
        QStringList options;
        QStringList says;
    } openers[] = {
        {"a program that looks first", {QStringLiteral("--say-waits"), QStringLiteral("1")},
         {u8("waiting 另一个程序（%1）正在独占使用这个帐套文件，正在等它结束…").arg(me), refused}},
        {"a program past its look", {QStringLiteral("--no-look"), QStringLiteral("1")}, {refused}},
    };
    for (const auto &o : openers) {
        SCOPED_TRACE(o.what);
        QStringList said;
        db::set_replacement_gate_for_tests([&] {
            testsupport::Holder opener(target, QString(), 100, o.options, false);
            while (said.size() < 3 && !said.join(QString()).contains(QStringLiteral("refused ")))
                if (const QString line = opener.answer(); !line.isEmpty())
                    said << line;
                else
                    break;
        });
        ASSERT_NO_FATAL_FAILURE(restore(backupPath()));
        db::set_replacement_gate_for_tests({});
        EXPECT_EQ(said, o.says);
        expectTheBackupsRows();
        ASSERT_NO_FATAL_FAILURE(restore(today));
    }
}

// Another computer reaching the folder through a mount of its own is refused
// by the restore's record while the restore is held.
TEST_F(Replacements, AnotherComputerOpeningTheSetAtTheReplacementIsRefused)
{
    const QString backing = home->path() + QStringLiteral("/shared");
    QDir().mkpath(backing);
    target = backing + QStringLiteral("/books.dat");
    ASSERT_NO_FATAL_FAILURE(restore(today));
    testsupport::FuseMount mount(backing, home->path() + QStringLiteral("/desk2"));
    SKIP_WITHOUT_FUSE(mount);
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("files/own_folders"), mount.path()));
    // The restore's record renewed as often as the other computer believes
    // one: a program slow to start on a loaded machine would otherwise find
    // it older than it believes, watch it unrenewed and take the set over.
    db::set_hold_times_for_tests(100, 600);
    const auto usualTimes = qScopeGuard([] { db::set_hold_times_for_tests(0, 0); });
    QString refused;
    db::set_replacement_gate_for_tests([&] {
        testsupport::Holder other(mount.path() + QStringLiteral("/books.dat"), QStringLiteral("pcB"));
        refused = other.first;
    });
    const db::Outcome restored = admin::restore_account_set(conn(), backupPath(), target, true);
    ASSERT_TRUE(restored.ok()) << restored.text.toStdString() << restored.dbWords.toStdString();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("refused ")) && refused.contains(u8("这个帐套正在电脑“%1”上使用").arg(QSysInfo::machineHostName())))
        << refused.toStdString();
    expectTheBackupsRows();
}

// Root's tools for the obstacles; false (with the reason in the log) where they are not at hand.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(kGuardMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::printf("[ skipped  ] %s %s: %s\n", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                    qPrintable(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
        return false;
    }
    return true;
}

// A set whose log lies aside under the name a replacement gave it (a restore
// stopped between the log's move and its rename, as a power failure stops it;
// or moved by a program that named no file) is refused at its open, naming
// where the log lies and the name it goes back to, the set and the log byte
// for byte as they were; put back, the set opens with every save of its log.
// A log aside of a file replaced since (a restore stopped after its rename)
// is no log of the set's and refuses nothing. A restore run again puts the
// log back itself before anything else, holding the set (where no new log
// lies at the name), and a restore that ends removes whatever of the old
// set's logs lay aside.
TEST_F(Replacements, ALogLeftAsideRefusesTheSetNamingItUntilItIsBack)
{
    const QString log = target + QStringLiteral("-wal");
    const QString folder = QFileInfo(target).absolutePath();
    bool atHand = true; // what leaves the log aside could be done here
    const struct {
        const char *what;
        std::function<void()> leave;
        bool ofTheSet; // the log lies aside from the file at the set's name
    } cases[] = {
        {"a restore stopped between the log's move and its rename", [&] { restoreStoppedAt(db::set_log_moved_gate_for_tests); },
         true},
        {"a restore whose rename failed and whose log could not be put back",
         [&] {
             // The set and its log, once aside, made immutable: the rename
             // and the log's way back are both refused.
             bool immutable = false;
             db::set_log_moved_gate_for_tests([&] {
                 immutable = run(QStringLiteral("chattr"), {QStringLiteral("+i"), target})
                             && run(QStringLiteral("chattr"), {QStringLiteral("+i"), logsAside().value(0)});
             });
             const db::Outcome failed = admin::restore_account_set(conn(), backupPath(), target, true);
             db::set_log_moved_gate_for_tests({});
             run(QStringLiteral("chattr"), {QStringLiteral("-i"), target});
             if (!logsAside().isEmpty())
                 run(QStringLiteral("chattr"), {QStringLiteral("-i"), logsAside().first()});
             if (!(atHand = immutable))
                 return;
             EXPECT_EQ(failed.text, u8("恢复没有完成！"));
             ASSERT_EQ(logsAside().size(), 1);
             EXPECT_EQ(failed.dbWords, u8("复制好的文件无法替换 %1：系统不允许改动它（它或它旁边的日志被设为不可改动，"
                                          "或它的文件夹只许文件的主人改动文件而它属于另一个用户）。"
                                          "%1-wal 没有能够放回原处：它现在叫 %2，请把它改回原来的名字。")
                                           .arg(target, logsAside().first()));
             std::printf("[ told     ] the restore: %s / %s\n", qPrintable(failed.text), qPrintable(failed.dbWords));
         },
         true},
        {"a log moved aside by a program that named no file",
         [&] {
             ASSERT_TRUE(QFile::rename(log, folder + QStringLiteral("/.%1-wal.replaced-4242-0a1b2c3d").arg(QFileInfo(target).fileName())));
         },
         true},
        {"a restore stopped after its rename, the old set's log still aside",
         [&] {
             restoreStoppedAt(db::set_log_moved_gate_for_tests);
             const QString copy = folder + QStringLiteral("/copy.dat");
             ASSERT_TRUE(QFile::copy(backupPath(), copy));
             ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData()), 0);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(restore(today));
        ASSERT_NO_FATAL_FAILURE(crashedSaves());
        atHand = true;
        c.leave();
        if (!atHand)
            continue;
        ASSERT_EQ(logsAside().size(), 1);
        const QString aside = logsAside().first();
        const QByteArray file = testsupport::file_hash(target);
        const QByteArray kept = testsupport::file_hash(aside);
        std::optional<db::Error> refused;
        try {
            db::check_account_set_file(target);
        } catch (const db::Error &e) {
            refused = e;
        }
        if (!c.ofTheSet) {
            EXPECT_FALSE(refused) << refused->message().toStdString();
            ASSERT_NO_FATAL_FAILURE(restore(today));
            EXPECT_EQ(logsAside(), QStringList());
            continue;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->cause(), db::Cause::LogAside);
        EXPECT_EQ(refused->message(), u8("帐套文件 %1 无法打开：帐套的日志 %2 现在叫 %3：用备份替换这个帐套时移开了它，替换没有完成。"
                                         "帐套最近保存的数据在这个日志里，没有它打开帐套会缺少这些数据。"
                                         "请把 %3 改回原来的名字 %2 后再打开帐套。")
                                          .arg(target, log, aside));
        std::printf("[ told     ] %s: %s\n", c.what, qPrintable(refused->message()));
        EXPECT_EQ(testsupport::file_hash(target), file);
        EXPECT_EQ(testsupport::file_hash(aside), kept);
        // Put back as the words say: every save of the log is in the set.
        ASSERT_TRUE(QFile::rename(aside, log));
        db::Connection set;
        set.openFileReadOnly(target);
        EXPECT_EQ(named(set, u8("今天")), 40);
        EXPECT_EQ(saved(set, QStringLiteral("--")), 3);
        set.close();
    }

    // A restore run again, stopped before it moves anything, has put the log
    // back; one that ends leaves none of the old set's logs aside.
    ASSERT_NO_FATAL_FAILURE(restore(today));
    ASSERT_NO_FATAL_FAILURE(crashedSaves());
    restoreStoppedAt(db::set_log_moved_gate_for_tests);
    ASSERT_EQ(logsAside().size(), 1);
    const QByteArray kept = testsupport::file_hash(logsAside().first());
    restoreStoppedAt(db::set_replacement_gate_for_tests);
    EXPECT_EQ(logsAside(), QStringList());
    EXPECT_EQ(testsupport::file_hash(log), kept);
    {
        db::check_account_set_file(target);
        db::Connection set;
        set.openFileReadOnly(target);
        EXPECT_EQ(saved(set, QStringLiteral("--")), 3);
        set.close();
    }
    // A program that does not look opened the set meanwhile and saved: a new
    // log lies at the name beside the one aside. The two cannot be joined:
    // the set is refused saying so, both logs left as they lie; a restore
    // that ends removes both.
    ASSERT_NO_FATAL_FAILURE(crashedSaves());
    restoreStoppedAt(db::set_log_moved_gate_for_tests);
    ASSERT_EQ(logsAside().size(), 1);
    const QString aside = logsAside().first();
    const QByteArray oldLog = testsupport::file_hash(aside);
    {
        testsupport::Holder unlooked(target, QString(), 100, {QStringLiteral("--no-look"), QStringLiteral("1")});
        ASSERT_EQ(unlooked.first, QStringLiteral("open"));
        ASSERT_EQ(unlooked.save(), QStringLiteral("saved"));
        unlooked.signal(SIGKILL);
        unlooked.waitEnded();
    }
    const QByteArray newLog = testsupport::file_hash(log);
    try {
        db::check_account_set_file(target);
        ADD_FAILURE() << "opened beside a log aside and a new log";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.cause(), db::Cause::LogAside);
        EXPECT_EQ(e.message(), u8("帐套文件 %1 无法打开：帐套的日志 %2 被移开以后（现在叫 %3：用备份替换这个帐套时移开的，替换没有完成），"
                                  "帐套又被别的程序打开过，旁边有了新的日志 %2。%3 中保存的数据不在帐套里，两个日志不能合在一起："
                                  "请不要删除 %3，请管理员处理后再打开帐套。")
                                   .arg(target, log, aside));
        std::printf("[ told     ] a new log beside the one aside: %s\n", qPrintable(e.message()));
    }
    EXPECT_EQ(testsupport::file_hash(aside), oldLog);
    EXPECT_EQ(testsupport::file_hash(log), newLog);
    ASSERT_NO_FATAL_FAILURE(restore(backupPath()));
    expectTheBackupsRows();
}

// A replacement that fails, at each of its steps: the clerk reads "恢复没有
// 完成！" and why, and the set is as it was, with the saves a crashed program
// left in its log.
TEST_F(Replacements, AReplacementThatFailsLeavesTheSetAndItsLogAsTheyWere)
{
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString work = QFileInfo(target).absolutePath();
    const QString source = home->path() + QStringLiteral("/mounted.dat");
    const QString uid = QString::number(nobody->pw_uid);
    const struct {
        const char *what;
        bool beforeTheCrash; // the obstacle comes before the crashed program's saves
        std::function<bool(const QString &)> obstruct;
        std::function<void(const QString &)> clear;
        bool heldToTheBits;
        const char *told;
    } cases[] = {
        {"the set is a mount point: the rename is refused as busy", true,
         [&](const QString &file) { return QFile::copy(file, source) && run(QStringLiteral("mount"), {QStringLiteral("--bind"), source, file}); },
         [&](const QString &file) {
             run(QStringLiteral("umount"), {file});
             QFile::remove(source);
         },
         false, "复制好的文件无法替换 %1：它正被系统使用（例如它是一个挂载点）。原来的文件和它的日志都没有改动。"},
        {"the set is another user's, in that user's folder with the sticky bit: the rename is refused", false,
         [&](const QString &file) {
             return run(QStringLiteral("chown"), {uid, file, work}) && run(QStringLiteral("chmod"), {QStringLiteral("0666"), file})
                    && run(QStringLiteral("chmod"), {QStringLiteral("1777"), work});
         },
         [&](const QString &file) {
             run(QStringLiteral("chown"), {QStringLiteral("0"), file, work});
             run(QStringLiteral("chmod"), {QStringLiteral("0755"), work});
         },
         true,
         "复制好的文件无法替换 %1：系统不允许改动它（它或它旁边的日志被设为不可改动，或它的文件夹只许文件的主人改动文件而它属于另一个用户）。"
         "原来的文件和它的日志都没有改动。"},
        {"the set's log is immutable: it cannot be moved aside", false,
         [&](const QString &file) { return run(QStringLiteral("chattr"), {QStringLiteral("+i"), file + QStringLiteral("-wal")}); },
         [&](const QString &file) { run(QStringLiteral("chattr"), {QStringLiteral("-i"), file + QStringLiteral("-wal")}); }, false,
         "文件 %1-wal 无法移开：系统不允许改动它（它或它旁边的日志被设为不可改动，或它的文件夹只许文件的主人改动文件而它属于另一个用户）。"
         "原来的文件和它的日志都没有改动。"},
        {"the set is immutable: it cannot be held to be replaced", false,
         [&](const QString &file) { return run(QStringLiteral("chattr"), {QStringLiteral("+i"), file}); },
         [&](const QString &file) { run(QStringLiteral("chattr"), {QStringLiteral("-i"), file}); }, false,
         "文件 %1 不能改写：系统不允许改动它（它或它旁边的日志被设为不可改动，或它的文件夹只许文件的主人改动文件而它属于另一个用户）。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(restore(today));
        bool obstructed = c.beforeTheCrash && c.obstruct(target);
        if (c.beforeTheCrash && !obstructed)
            continue;
        ASSERT_NO_FATAL_FAILURE(crashedSaves());
        if (!c.beforeTheCrash && !(obstructed = c.obstruct(target)))
            continue;
        QStringList before = QDir(work).entryList(QDir::Files | QDir::Hidden);
        before.removeAll(QFileInfo(db::holder_record_path(target)).fileName());
        const QByteArray file = testsupport::file_hash(target);
        const QByteArray log = testsupport::file_hash(target + QStringLiteral("-wal"));
        const QByteArray index = testsupport::file_hash(target + QStringLiteral("-shm"));
        db::Outcome failed;
        {
            std::optional<testsupport::PermissionBits> bits;
            if (c.heldToTheBits)
                bits.emplace();
            if (bits && !bits->holdFor(c.what)) {
                c.clear(target);
                continue;
            }
            failed = admin::restore_account_set(conn(), backupPath(), target, true);
        }
        EXPECT_EQ(failed.kind, db::Outcome::Kind::Failed);
        EXPECT_EQ(failed.text, u8("恢复没有完成！"));
        EXPECT_EQ(failed.dbWords, u8(c.told).arg(target));
        std::printf("[ told     ] %s: %s / %s\n", c.what, qPrintable(failed.text), qPrintable(failed.dbWords));
        EXPECT_EQ(testsupport::file_hash(target), file);
        EXPECT_EQ(testsupport::file_hash(target + QStringLiteral("-wal")), log);
        EXPECT_EQ(testsupport::file_hash(target + QStringLiteral("-shm")), index);
        QStringList after = QDir(work).entryList(QDir::Files | QDir::Hidden);
        after.removeAll(QFileInfo(db::holder_record_path(target)).fileName());
        EXPECT_EQ(after, before);
        {
            db::Connection set;
            set.openFileReadOnly(target);
            EXPECT_EQ(named(set, u8("今天")), 40);
            EXPECT_EQ(saved(set, QStringLiteral("--")), 3);
            set.close();
        }
        c.clear(target);
    }
    // A link in the set's place is neither written through nor replaced.
    const QString link = work + QStringLiteral("/link.dat");
    ASSERT_TRUE(QFile::link(target, link));
    const QByteArray file = testsupport::file_hash(target);
    const db::Outcome failed = admin::restore_account_set(conn(), backupPath(), link, true);
    EXPECT_EQ(failed.text, u8("恢复没有完成！"));
    EXPECT_EQ(failed.dbWords, u8("文件 %1 是一个符号链接（指向 %2）。本程序不经链接写入，也不替换链接："
                                 "请选别的文件名，或删除这个链接（只删除链接本身）后再试。")
                                  .arg(link, target));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(testsupport::file_hash(target), file);
}

// The race as it happens: another program of this computer opens the set,
// saves once and closes it, over and over, while restores replace it, one
// backup and then the other; each round with the restore held at its
// replacement until that program meets the set (the race made certain) and
// each without. Whenever a restore says "恢复完成！" the set holds that
// backup's rows and none of the other's, and every save the program told
// saved after the restore's answer is in it. A restore refused names that
// program, never another of the computer (ctest runs other tests beside
// this one, whose files may get the numbers of the set's files removed at
// its closes), and what the program is told on meeting a restore is in the
// program's words, never SQLite's. A few rounds of each here;
// TREVANTA_RESTORE_ROUNDS=N runs N of each.
TEST_F(Replacements, RacingAProgramThatOpensAndSavesInALoopNoRestoreToldDoneIsUndone)
{
    const int rounds = qEnvironmentVariableIsSet("TREVANTA_RESTORE_ROUNDS") ? qEnvironmentVariableIntValue("TREVANTA_RESTORE_ROUNDS") : 2;
    testsupport::Holder cycling(target, QString(), 100,
                                {QStringLiteral("--cycle"), QStringLiteral("1"), QStringLiteral("--pause"), QStringLiteral("20"),
                                 QStringLiteral("--say-waits"), QStringLiteral("1")},
                                false);
    const QString pid = QString::number(cycling.pid());
    QSet<int> told;
    // What the program was told in SQLite's words rather than its own: an
    // open that met a restore waits, or is refused naming it.
    QStringList bare;
    int waits = 0, refusedOpens = 0, notSaved = 0, refusedRestores = 0, undone = 0, lost = 0, after = 0;
    bool stopped = false;
    const auto take = [&](const QStringList &lines) {
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("saved ")))
                told.insert(line.mid(6).toInt());
            else if (line.startsWith(QStringLiteral("waiting ")))
                ++waits;
            else if (line.startsWith(QStringLiteral("refused ")))
                ++refusedOpens;
            else if (line.startsWith(QStringLiteral("not saved ")))
                ++notSaved;
            if ((line.startsWith(QStringLiteral("refused ")) || line.startsWith(QStringLiteral("not saved ")))
                && (line.contains(u8("无法打开数据库文件")) || line.contains(u8("打开帐套时出错"))))
                bare << line;
            else if (line == QStringLiteral("stopped"))
                stopped = true;
        }
    };
    const auto highest = [&told] {
        int most = 0;
        for (const int n : told)
            most = std::max(most, n);
        return most;
    };
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool gated = round % 2 == 1;
        const bool fromBackup = (round / 2) % 2 == 0;
        SCOPED_TRACE(QStringLiteral("round %1%2").arg(round).arg(gated ? QStringLiteral(", held at the replacement") : QString()).toStdString());
        if (gated)
            db::set_replacement_gate_for_tests([&] {
                const int waitsBefore = waits;
                EXPECT_TRUE(eventually([&] {
                    take(cycling.lines());
                    return waits > waitsBefore || testsupport::descriptors_on(target, pid) > 0;
                }));
            });
        else
            db::set_replacement_gate_for_tests({});
        db::Outcome restored;
        const QDeadlineTimer guard(kGuardMs);
        for (;;) {
            restored = admin::restore_account_set(conn(), fromBackup ? backupPath() : today, target, true);
            take(cycling.lines());
            if (restored.ok())
                break;
            // Refused while the program has the set open: asked again.
            ++refusedRestores;
            ASSERT_TRUE(QString(restored.text + restored.dbWords).contains(QStringLiteral("fileset_holder")))
                << restored.text.toStdString() << restored.dbWords.toStdString();
            ASSERT_FALSE(guard.hasExpired());
        }
        db::set_replacement_gate_for_tests({});
        // Every save told after this was made in the file the restore put in place.
        const int answeredAt = highest();
        ASSERT_TRUE(eventually([&] {
            take(cycling.lines(5));
            return highest() > answeredAt;
        }));
        cycling.tell("stop");
        ASSERT_TRUE(eventually([&] {
            take(cycling.lines(5));
            return stopped;
        }));
        stopped = false;
        {
            db::Connection set;
            set.openFileReadOnly(target);
            if (named(set, u8("备份")) != (fromBackup ? 50 : 0) || named(set, u8("今天")) != (fromBackup ? 0 : 40)
                || set.scalar(QStringLiteral("pragma quick_check")).toString() != QStringLiteral("ok"))
                ++undone;
            for (const int n : told)
                if (n > answeredAt) {
                    ++after;
                    lost += saved(set, QStringLiteral("h%1").arg(n)) == 1 ? 0 : 1;
                }
            set.close();
        }
        cycling.tell("go");
    }
    cycling.tell("quit");
    std::printf("[ rounds   ] %d without the gate, %d held at the replacement: %d restores told done, %d undone; "
                "%d refused while the program had the set open; the program saved %d times (%d told after a restore's answer, "
                "%d of them lost), waited %d times, was refused %d times, not saved %d times\n",
                rounds, rounds, 2 * rounds, undone, refusedRestores, int(told.size()), after, lost, waits, refusedOpens, notSaved);
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(bare, QStringList());
}

} // namespace
