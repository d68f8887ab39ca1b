// An account-set file is one computer's own. A set on a user-space or
// network file system is refused unless the administrator named its folder
// this computer's own; a set another computer has open is refused by that
// computer's name, and one a stopped computer left is taken over; a folder
// whose file system cannot keep the write-ahead log is refused by that
// cause. A refused file stays byte for byte as it was, with nothing beside
// it. Two mounts of one folder stand for two computers (each has its own
// cache of the file and its own mapping of the log's index).
#include "account_sets_fixture.h"
#include "foreign_files.h"
#include "fuse_mount.h"
#include "met_gate.h"
#include "other_programs_lock.h"
#include "fileset_holder.h"
#include "start_failure.h"

#include "admin/forms/b_zt.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/filehold.h"
#include "db/fileguard/recordfile.h"
#include "db/fileguard/thiscomputer.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "printprogram/session.h"
#include "printprogram/w_main.h"
#include "platform/inifile.h"
#include "platform/datasource.h"
#include "shell/sets/accountset.h"
#include "shell/startup.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace shell;
using testsupport::FuseMount;
using testsupport::Holder;

namespace {

const QString kBuild = QStringLiteral(TREVANTA_BUILD_DIR);

TEST(FileSystemKinds, EachIsToldByItsMagic)
{
    const struct {
        const char *what;
        unsigned long magic;
        bool refused;
    } kinds[] = {
        {"NFS", 0x6969, true},
        {"SMB", 0x517B, true},
        {"CIFS", 0xFF534D42, true},
        {"SMB2/3", 0xFE534D42, true},
        {"FUSE (sshfs, ntfs-3g, bindfs, virtiofs)", 0x65735546, true},
        {"AFS", 0x5346414F, true},
        {"kAFS", 0x6B414653, true},
        {"Coda", 0x73757245, true},
        {"9P", 0x01021997, true},
        {"Ceph", 0x00C36400, true},
        {"NCP", 0x564C, true},
        {"OCFS2", 0x7461636F, true},
        {"GFS2", 0x01161970, true},
        {"OrangeFS", 0x20030528, true},
        {"Lustre", 0x0BD00BD0, true},
        {"GPFS", 0x47504653, true},
        {"BeeGFS", 0x19830326, true},
        {"VirtualBox shared folder", 0x786F4256, true},
        {"VMware shared folder", 0xBACBACBC, true},
        // A 32-bit f_type carries CIFS's magic sign-extended.
        {"CIFS sign-extended", static_cast<unsigned long>(static_cast<long>(static_cast<int>(0xFF534D42))), true},
        {"ext2/3/4", 0xEF53, false},
        {"xfs", 0x58465342, false},
        {"btrfs", 0x9123683E, false},
        {"tmpfs", 0x01021994, false},
        {"vfat", 0x4d44, false},
        {"ntfs3 (in the kernel)", 0x7366746e, false},
        {"overlay", 0x794c7630, false},
        {"zfs", 0x2FC12FC1, false},
        {"ecryptfs", 0xf15f, false},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(!db::shared_file_system_kind(k.magic).isEmpty(), k.refused);
    }
}

class FileSets : public shelltest::AccountSetsTest {
protected:
    void SetUp() override
    {
        AccountSetsTest::SetUp();
        // Renewed often and believed briefly, so that a stopped holder is
        // met and taken over within a test.
        db::set_hold_times_for_tests(100, 600);
    }
    void TearDown() override
    {
        db::set_hold_times_for_tests(0, 0);
        db::set_wait_runner({});
        docjet::session().reset();
        AccountSetsTest::TearDown();
    }
    // A set made in `folder`, the way another computer's copy would lie there.
    QString setIn(const QString &folder, const QString &name = QStringLiteral("books.dat"))
    {
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        create_account_set(path);
        return path;
    }
    static void nameOwn(const QStringList &folders)
    {
        ASSERT_TRUE(platform::set_desk_value(QStringLiteral("files/own_folders"), folders.join(QLatin1Char(':'))));
    }
    // Each save answers true: saved and there afterwards, or not saved and not there.
    static int saves(db::Connection &conn, int times)
    {
        int saved = 0;
        for (int i = 0; i < times; ++i) {
            try {
                conn.begin();
                conn.execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values ('001', '2026-01-01 00:00:00', "
                                            "'本机', ?, 0)"),
                             {QString::number(i)});
                conn.commit();
                ++saved;
            } catch (const db::Error &) {
                if (conn.inTransaction())
                    conn.rollback();
            }
        }
        return saved;
    }
    // Opens the set another computer left asleep, once it is taken over.
    static void takeOver(db::Connection &desk, const QString &path)
    {
        const QDeadlineTimer guard(30000);
        for (;;) {
            try {
                open_account_set_file(desk, path);
                return;
            } catch (const db::Error &e) {
                ASSERT_EQ(e.cause(), db::Cause::OtherComputer);
                ASSERT_FALSE(guard.hasExpired()) << e.message().toStdString();
                QThread::msleep(100);
            }
        }
    }
    static int rows(db::Connection &conn, const QString &event)
    {
        return conn.scalar(QStringLiteral("select count(*) from rz where 功能=?"), {event}).toInt();
    }
};

// Refused at every door in the same words, the file as it was and nothing
// made beside it; once the administrator names the folder, the set opens.
TEST_F(FileSets, AFuseFolderIsRefusedUntilTheAdministratorNamesItOwn)
{
    const QString backing = platform::program_folder() + QStringLiteral("/backing");
    const QString path = setIn(backing);
    FuseMount fuse(backing, platform::program_folder() + QStringLiteral("/fuse"));
    SKIP_WITHOUT_FUSE(fuse);
    const QString through = fuse.path() + QStringLiteral("/books.dat");
    const QByteArray before = testsupport::file_hash(path);
    const QStringList beside = testsupport::files_beside(path);
    const QString said = QStringLiteral("帐套文件 %1 无法打开：它在%2上（文件夹 %3）。")
                             .arg(through, db::shared_file_system_kind(0x65735546), fuse.path());

    // file-dsn, the start and the print program say it the same way.
    QProcess tool;
    tool.start(kBuild + QStringLiteral("/trevanta-accountset"), {QStringLiteral("file-dsn"), QStringLiteral("vq"), through});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(errors.startsWith(said + db::cause_text(db::Cause::SharedFolder))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("[files] own_folders"))) << errors.toStdString();

    platform::write_access_data_source(QStringLiteral("vq"), through, workgroup_file_path(), QStringLiteral("B"));
    conn().close();
    const std::optional<db::Error> failure = testsupport::main_connection_failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause(), db::Cause::SharedFolder);
    const FailedStart start = handle_failed_start(&*failure);
    ASSERT_EQ(start.said.size(), 1);
    EXPECT_TRUE(start.said.first().text.startsWith(said)) << start.said.first().text.toStdString();

    ASSERT_TRUE(platform::write_print_locator());
    ASSERT_TRUE(platform::write_ini_file(platform::program_folder() + QStringLiteral("/tmp/tmp.ini"),
                                         QStringLiteral("jfn"), {{QStringLiteral("WW"), QStringLiteral("vq")}}));
    prompt->get().shown.clear();
    {
        docjet::w_main w;
        w.open();
    }
    ASSERT_EQ(prompt->get().shown.size(), 1);
    EXPECT_TRUE(prompt->get().lastMessage().startsWith(QStringLiteral("Cannot connect to database ") + said))
        << prompt->get().lastMessage().toStdString();
    docjet::session().reset();

    EXPECT_EQ(testsupport::file_hash(path), before);
    EXPECT_EQ(testsupport::files_beside(path), beside);

    // Named this computer's own (an encrypted home, say): worked in as any set.
    nameOwn({fuse.path()});
    ASSERT_FALSE(testsupport::main_connection_failure());
    EXPECT_EQ(saves(conn(), 3), 3);
    EXPECT_EQ(rows(conn(), QStringLiteral("本机")), 3);
}

// A folder whose FUSE mount passes reads and writes straight through
// (direct_io) cannot map the log's shared memory: said as that, before the
// set is touched.
TEST_F(FileSets, AFolderWithoutSharedMemoryIsRefusedByThatCause)
{
    const QString backing = platform::program_folder() + QStringLiteral("/backing");
    const QString path = setIn(backing);
    FuseMount fuse(backing, platform::program_folder() + QStringLiteral("/direct"), {QStringLiteral("direct_io")});
    SKIP_WITHOUT_FUSE(fuse);
    nameOwn({fuse.path()});
    const QString through = fuse.path() + QStringLiteral("/books.dat");
    const QByteArray before = testsupport::file_hash(path);
    const QStringList beside = testsupport::files_beside(path);
    for (const auto &[door, open] : std::initializer_list<std::pair<const char *, std::function<void()>>>{
             {"the start's opening", [&] {
                  db::Connection c;
                  open_account_set_file(c, through);
              }},
             {"the print program's", [&] {
                  db::Connection c;
                  db::open_account_set_to_read(c, through);
              }}}) {
        SCOPED_TRACE(door);
        try {
            open();
            ADD_FAILURE() << "opened";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.cause(), db::Cause::NoWriteAheadLog);
            EXPECT_EQ(e.message(), QStringLiteral("帐套文件 %1 无法打开：帐套文件所在的文件夹 %2 不能使用本程序需要的预写日志："
                                                  "预写日志的共享内存文件（-shm）无法映射到内存，这个文件系统不支持"
                                                  "（例如以 direct_io 方式挂载的 FUSE）。请把帐套文件放在这台电脑自己的磁盘上。")
                                       .arg(through, fuse.path()));
        }
        EXPECT_EQ(testsupport::file_hash(path), before);
        EXPECT_EQ(testsupport::files_beside(path), beside);
    }
}

// Every door that makes a set refuses a folder the start would refuse to
// open it from, in the start's words, before anything is made there: no
// file, not even a scratch one, and 新建帐套 records no attempt. Once the
// administrator names the folder this computer's own, each door makes a set
// the start opens. The mount stands for a share: a folder chosen there, and
// the program's folder of a desk whose home lies there.
TEST_F(FileSets, EveryDoorThatMakesASetRefusesAFolderTheStartWouldNotOpen)
{
    const QString backing = platform::program_folder() + QStringLiteral("/backing");
    ASSERT_TRUE(QDir().mkpath(backing + QStringLiteral("/Template")));
    ASSERT_TRUE(QFile::copy(template_account_set_path(), backing + QStringLiteral("/Template/vq_data.dat")));
    FuseMount fuse(backing, platform::program_folder() + QStringLiteral("/share"));
    SKIP_WITHOUT_FUSE(fuse);
    const QString share = fuse.path();
    // Every file and folder the share holds, hidden ones too, with its size.
    const auto held = [&] {
        QStringList found;
        QDirIterator it(backing, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            found << file + QLatin1Char(' ') + QString::number(QFileInfo(file).size());
        }
        found.sort();
        return found;
    };
    const auto tool = [&](const QStringList &args, const QString &home) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TREVANTA_HOME"), home);
        env.insert(QStringLiteral("TREVANTA_ADMIN_PASSWORD"), QStringLiteral("Ostler-7 quay"));
        run.setProcessEnvironment(env);
        run.start(kBuild + QStringLiteral("/trevanta-accountset"), args);
        EXPECT_TRUE(run.waitForFinished(60000));
        return run.exitCode() == 0 ? QString() : QString::fromUtf8(run.readAllStandardError());
    };
    const QString records = QStringLiteral("select count(*) from rz where 功能='新建帐套'");
    const struct {
        const char *door;
        QString target;
        QString opening; // how its refusal begins, before the start's words
        std::function<QString(const QString &)> make; // empty when made, else what it said
    } doors[] = {
        {"trevanta-accountset template", share + QStringLiteral("/books.dat"), QStringLiteral("帐套文件 %1 无法建立："),
         [&](const QString &target) { return tool({QStringLiteral("template"), target}, platform::program_folder()); }},
        {"新建帐套", share + QStringLiteral("/N2026.dat"), QStringLiteral("帐套文件 %1 无法建立："),
         [&](const QString &target) {
             b_zt w;
             w.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(target);
             w.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
             const QString said = prompt->get().lastMessage();
             return said == QStringLiteral("创建完成！帐套为") + target ? QString() : said;
         }},
        {"trevanta-accountset init-default --new", share + QStringLiteral("/work/vq_datax.dat"),
         QStringLiteral("默认帐套不能建立在 %1："),
         [&](const QString &) { return tool({QStringLiteral("init-default"), QStringLiteral("--new")}, share); }},
    };
    for (const auto &d : doors) {
        SCOPED_TRACE(d.door);
        const QStringList before = held();
        const QString said = d.make(d.target);
        const QString words = db::shared_place(d.target) + db::cause_text(db::Cause::SharedFolder);
        EXPECT_TRUE(said.startsWith(d.opening.arg(d.target) + words)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("[files] own_folders"))) << said.toStdString();
        EXPECT_EQ(held(), before);
    }
    EXPECT_EQ(conn().scalar(records).toInt(), 0);

    // Named this computer's own, here and in the settings of the desk whose home the share is.
    nameOwn({share});
    ASSERT_TRUE(QFile::copy(platform::desk_settings_file(), backing + QStringLiteral("/defaults.ini")));
    for (const auto &d : doors) {
        SCOPED_TRACE(d.door);
        EXPECT_EQ(d.make(d.target), QString());
        EXPECT_GE(check_account_set_file(d.target), 1);
    }
    EXPECT_EQ(conn().scalar(records).toInt(), 1);
}

// One folder mounted twice stands for two computers: this program works
// through one mount; a process through the other is refused, whether it
// claims another computer (named: this one) or not (the other way to the
// folder), and the file is as it was after each refusal. Every save this
// program was told of is there. Once this program closes the set, the
// other mount may have it.
TEST_F(FileSets, TwoMountsOfOneFolderAreTwoComputers)
{
    const QString backing = platform::program_folder() + QStringLiteral("/backing");
    setIn(backing);
    FuseMount first(backing, platform::program_folder() + QStringLiteral("/desk1"));
    SKIP_WITHOUT_FUSE(first);
    FuseMount second(backing, platform::program_folder() + QStringLiteral("/desk2"));
    SKIP_WITHOUT_FUSE(second);
    nameOwn({first.path(), second.path()});
    const QString here = first.path() + QStringLiteral("/books.dat");
    const QString there = second.path() + QStringLiteral("/books.dat");

    db::Connection desk;
    open_account_set_file(desk, here);
    int told = saves(desk, 20);
    EXPECT_EQ(told, 20);
    const struct {
        const char *what;
        const char *computer;
        QString says;
    } others[] = {
        {"another computer", "desk-b",
         QStringLiteral("这个帐套正在电脑“%1”上使用").arg(db::this_computer().name)},
        {"this computer through the other mount", "",
         QStringLiteral("这个帐套正由这台电脑上的另一个程序（")},
    };
    for (const auto &o : others) {
        SCOPED_TRACE(o.what);
        const QByteArray before = testsupport::file_hash(backing + QStringLiteral("/books.dat"));
        const QByteArray log = testsupport::file_hash(backing + QStringLiteral("/books.dat-wal"));
        Holder other(there, QString::fromUtf8(o.computer));
        EXPECT_TRUE(other.first.startsWith(QStringLiteral("refused 帐套文件 %1 无法打开：").arg(there) + o.says))
            << other.first.toStdString();
        EXPECT_EQ(testsupport::file_hash(backing + QStringLiteral("/books.dat")), before);
        EXPECT_EQ(testsupport::file_hash(backing + QStringLiteral("/books.dat-wal")), log);
        told += saves(desk, 20);
    }
    EXPECT_EQ(told, 60);
    EXPECT_EQ(rows(desk, QStringLiteral("本机")), told);
    desk.close();

    Holder other(there, QStringLiteral("desk-b"));
    EXPECT_EQ(other.first, QStringLiteral("open"));
    EXPECT_EQ(other.save(), QStringLiteral("saved"));
}

// A set another computer's program has open is refused by that computer's
// name; left by that program's end without a word (a crash, a power cut),
// its record is watched until it is certainly not renewed and then taken
// over. A program of this computer that ended so is taken over at once.
TEST_F(FileSets, AnotherComputerIsRefusedByNameAndAStoppedOneTakenOver)
{
    const QString path = setIn(platform::program_folder() + QStringLiteral("/work"), QStringLiteral("desk.dat"));
    const auto refusal = [&]() -> std::optional<db::Error> {
        try {
            db::check_account_set_file(path);
        } catch (const db::Error &e) {
            return e;
        }
        return std::nullopt;
    };
    int watched = 0;
    db::set_wait_runner([&](const std::function<void()> &step, db::Wait &wait) {
        if (!wait.words().isEmpty())
            ++watched;
        step();
    });
    {
        Holder other(path, QStringLiteral("desk-b"));
        ASSERT_EQ(other.first, QStringLiteral("open"));
        const std::optional<db::Error> refused = refusal();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->cause(), db::Cause::OtherComputer);
        EXPECT_TRUE(refused->message().startsWith(
            QStringLiteral("帐套文件 %1 无法打开：这个帐套正在电脑“desk-b”上使用（用户 ").arg(path)))
            << refused->message().toStdString();
        EXPECT_EQ(watched, 0);
        other.signal(SIGKILL);
        other.waitEnded();
    }
    // The record stays behind; once it is older than it is believed, it is
    // watched for a while and then taken over.
    const QDeadlineTimer guard(30000);
    std::optional<db::Error> refused = refusal();
    while (refused && !guard.hasExpired()) {
        QThread::msleep(100);
        refused = refusal();
    }
    EXPECT_FALSE(refused) << refused->message().toStdString();
    EXPECT_EQ(watched, 1);
    {
        db::Connection desk;
        open_account_set_file(desk, path);
        EXPECT_EQ(saves(desk, 2), 2);
    }

    // This computer's own program, killed: its process is gone, so at once.
    watched = 0;
    {
        Holder own(path);
        ASSERT_EQ(own.first, QStringLiteral("open"));
        own.signal(SIGKILL);
        own.waitEnded();
    }
    EXPECT_TRUE(QFileInfo::exists(db::holder_record_path(path)));
    EXPECT_FALSE(refusal());
    EXPECT_EQ(watched, 0);
}

// A program paused past the time its record is believed (a computer that
// slept) finds the set taken over by another computer when it goes on, and
// saves nothing more in it.
TEST_F(FileSets, AProgramPausedPastItsRecordSavesNothingAfterATakeOver)
{
    const QString path = setIn(platform::program_folder() + QStringLiteral("/work"), QStringLiteral("desk.dat"));
    Holder paused(path, QStringLiteral("desk-b"));
    ASSERT_EQ(paused.first, QStringLiteral("open"));
    EXPECT_EQ(paused.save(), QStringLiteral("saved"));
    paused.signal(SIGSTOP);
    db::Connection desk;
    ASSERT_NO_FATAL_FAILURE(takeOver(desk, path));
    EXPECT_EQ(saves(desk, 1), 1);
    paused.signal(SIGCONT);
    const QString answer = paused.save();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("not saved 这个帐套已经由电脑“%1”接手使用").arg(db::this_computer().name)))
        << answer.toStdString();
    EXPECT_EQ(rows(desk, QStringLiteral("另一台电脑")), 1);
    EXPECT_EQ(rows(desk, QStringLiteral("本机")), 1);
}

// Another program of this computer saving in a set (the sqlite3 shell inside
// a transaction, or in a checkpoint that waits for a reader) whose record
// names a computer that stopped and holds nothing: the open waits for that
// program behind the window that names it, as a save waits for another's
// lock, and goes on when it lets go; held past the wait, the set is refused
// naming that program, and so is an open without the look. Never the
// computer of the record, never a computer asleep.
TEST_F(FileSets, AProgramOfThisComputerSavingIsNamedNeverAComputerAsleep)
{
    QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
    ASSERT_TRUE(conf.open(QIODevice::Append));
    conf.write("[server]\nlock_timeout_ms=\"300\"\n");
    conf.close();
    using Kind = testsupport::OtherProgramsLock::Kind;
    const struct {
        const char *what;
        Kind kind;
        bool letGoWhileWaited;
    } cases[] = {
        {"inside a transaction, held", Kind::Write, false},
        {"inside a transaction, let go while the open waits", Kind::Write, true},
        {"in a checkpoint, held", Kind::Checkpoint, false},
        {"in a checkpoint, let go while the open waits", Kind::Checkpoint, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = setIn(platform::program_folder() + QStringLiteral("/work"), QStringLiteral("mine%1.dat").arg(++n));
        {
            // pcA saves and dies: its record stays, its log keeps the save.
            Holder pcA(path, QStringLiteral("pcA"));
            ASSERT_EQ(pcA.first, QStringLiteral("open"));
            ASSERT_EQ(pcA.save(), QStringLiteral("saved"));
            pcA.signal(SIGKILL);
            pcA.waitEnded();
        }
        testsupport::OtherProgramsLock other(path, c.kind);
        ASSERT_TRUE(other.holds());
        const QString saving = QStringLiteral("这台电脑上的另一个程序（%1）正在保存这个帐套").arg(other.named());
        QStringList waits;
        db::set_wait_runner([&](const std::function<void()> &step, db::Wait &wait) {
            waits << wait.words();
            if (c.letGoWhileWaited && wait.words().startsWith(saving))
                other.release();
            step();
        });
        // Once pcA's record is no longer believed.
        std::optional<db::Error> refused;
        db::Connection desk;
        const QDeadlineTimer guard(30000);
        for (;;) {
            try {
                open_account_set_file(desk, path);
                refused.reset();
            } catch (const db::Error &e) {
                refused = e;
            }
            if (!refused || !refused->message().contains(QStringLiteral("这个帐套正在电脑“pcA”上使用")) || guard.hasExpired())
                break;
            QThread::msleep(50);
        }
        db::set_wait_runner({});
        EXPECT_TRUE(waits.contains(saving + QStringLiteral("，正在等它保存完…"))) << waits.join(QLatin1Char('|')).toStdString();
        if (c.letGoWhileWaited) {
            ASSERT_FALSE(refused) << refused->message().toStdString();
            EXPECT_EQ(rows(desk, QStringLiteral("另一台电脑")), 1);
            desk.close();
            continue;
        }
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->cause(), db::Cause::FileInUse);
        EXPECT_EQ(refused->message(), QStringLiteral("帐套文件 %1 无法打开：%2，等了 1 秒它还没有保存完。请等它保存完（或关闭它）后再试。")
                                          .arg(path, saving));
        // Opened without the look, as a program that looked a moment before.
        Holder unlooked(path, QString(), 100, {QStringLiteral("--no-look"), QStringLiteral("1")});
        EXPECT_EQ(unlooked.first, QStringLiteral("refused %1，它的这次保存还没有完成。请等它保存完（或关闭它）后再试。").arg(saving));
    }
}

// Root's right to write any file, taken from this thread while it lives:
// another user's file is then as closed to the test as to a clerk.
class WithoutOverride {
public:
    WithoutOverride()
    {
        if (::geteuid() != 0)
            return;
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        m_ok = ::syscall(SYS_capget, &header, m_saved) == 0;
        __user_cap_data_struct fewer[2] = {m_saved[0], m_saved[1]};
        fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_ok = m_ok && ::syscall(SYS_capset, &header, fewer) == 0;
    }
    ~WithoutOverride()
    {
        if (!m_ok)
            return;
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }
    WithoutOverride(const WithoutOverride &) = delete;
    WithoutOverride &operator=(const WithoutOverride &) = delete;

private:
    bool m_ok = false;
    __user_cap_data_struct m_saved[2] = {};
};

// The record beside a set is the program's own file: what someone else put
// at its name (a link to a clerk's file or to a file nowhere yet, a folder,
// another user's file) is never written through or replaced; the set is not
// opened, said with the cause, and nothing anywhere changes.
TEST_F(FileSets, ARecordThatIsNotTheProgramsOwnRefusesTheSetAndWritesNothing)
{
    const QString path = setIn(platform::program_folder() + QStringLiteral("/work"), QStringLiteral("desk.dat"));
    const QString record = db::holder_record_path(path);
    const QString clerk = platform::program_folder() + QStringLiteral("/clerk");
    QDir().mkpath(clerk);
    const QString letter = clerk + QStringLiteral("/letter.txt");
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("the clerk's own letter\n").repeated(100));
    }
    const QString nowhere = clerk + QStringLiteral("/made-by-no-one.txt");
    const QByteArray letterBefore = testsupport::file_hash(letter);
    const QByteArray setBefore = testsupport::file_hash(path);
    const struct {
        const char *what;
        std::function<void()> place;
        QString says;
    } records[] = {
        {"a link to a clerk's file", [&] { ASSERT_TRUE(QFile::link(letter, record)); }, QStringLiteral("是一个符号链接")},
        {"a link to a file nowhere yet", [&] { ASSERT_TRUE(QFile::link(nowhere, record)); }, QStringLiteral("是一个符号链接")},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(record)); }, QStringLiteral("是一个文件夹")},
        {"another user's file", [&] {
             QFile f(record);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             ::chmod(QFile::encodeName(record).constData(), ::geteuid() == 0 ? 0600 : 0400);
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(QFile::encodeName(record).constData(), 65534, 65534), 0);
             }
         },
         QStringLiteral("没有读写帐套旁边的使用记录 %1 的权限").arg(record)},
    };
    for (const auto &r : records) {
        SCOPED_TRACE(r.what);
        r.place();
        const QByteArray recordBefore = testsupport::file_hash(record);
        for (const auto &[door, open] : std::initializer_list<std::pair<const char *, std::function<void(db::Connection &)>>>{
                 {"the start's", [&](db::Connection &c) { open_account_set_file(c, path); }},
                 {"the print program's", [&](db::Connection &c) { db::open_account_set_to_read(c, path); }},
                 {"a connection's own", [&](db::Connection &c) { c.openFile(path); }}}) {
            SCOPED_TRACE(door);
            const WithoutOverride asAClerk;
            db::Connection c;
            try {
                open(c);
                ADD_FAILURE() << "opened";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.cause(), db::Cause::NoHolderRecord);
                EXPECT_TRUE(e.message().contains(r.says)) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(db::cause_text(db::Cause::NoHolderRecord))) << e.message().toStdString();
            }
            EXPECT_FALSE(c.isOpen());
        }
        EXPECT_EQ(testsupport::file_hash(path), setBefore);
        EXPECT_EQ(testsupport::file_hash(letter), letterBefore);
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_EQ(testsupport::file_hash(record), recordBefore);
        if (QFileInfo(record).isDir() && !QFileInfo(record).isSymLink())
            QDir().rmdir(record);
        else
            QFile::remove(record);
    }
    // With nothing at its name the program makes its own.
    db::Connection desk;
    open_account_set_file(desk, path);
    EXPECT_EQ(saves(desk, 1), 1);
    EXPECT_TRUE(QFileInfo(record).isFile() && !QFileInfo(record).isSymLink());
    desk.close();
    EXPECT_FALSE(QFileInfo::exists(record));
}

// The program of this computer that held a set last removes its record as
// it lets the set go. Removed the moment after another program met it
// (opened it, or saw it lying there), the record is made anew and the set
// opens: the record is not told as another's file, nor as a missing right.
TEST_F(FileSets, ARecordRemovedTheMomentAfterItWasMetIsMadeAnew)
{
    using db::recordfile::Met;
    const QString path = setIn(platform::program_folder() + QStringLiteral("/work"), QStringLiteral("desk.dat"));
    const QString record = db::holder_record_path(path);
    for (const auto &[moment, name] : {std::pair{Met::Opened, "opened"}, std::pair{Met::Seen, "seen"}}) {
        for (const auto &door : shelltest::set_doors(path)) {
            SCOPED_TRACE(std::string(name) + " at " + door.first);
            {
                QFile left(record);
                ASSERT_TRUE(left.open(QIODevice::WriteOnly));
            }
            std::atomic<bool> removed = false;
            db::Connection c;
            shelltest::open_at_gate(c, door, [&, moment = moment](Met met) {
                if (met == moment && !removed.exchange(true)) {
                    EXPECT_TRUE(QFile::remove(record));
                }
            });
            EXPECT_TRUE(removed);
            EXPECT_TRUE(c.isOpen());
            EXPECT_TRUE(QFileInfo(record).isFile());
            if (c.isOpen())
                c.close();
            QFile::remove(record);
        }
    }
}

// A record given a second name the moment after it was opened is not the
// program's own; gone by the time it is looked at again to say why (its
// holder removed it), it is made anew and the set opens, not refused with a
// reason that no longer holds.
TEST_F(FileSets, ARecordGoneBeforeTheSecondLookIsMadeAnew)
{
    using db::recordfile::Met;
    const QString path = setIn(platform::program_folder() + QStringLiteral("/work"), QStringLiteral("desk.dat"));
    const QString record = db::holder_record_path(path);
    const QString second = path + QStringLiteral(".second");
    for (const auto &door : shelltest::set_doors(path)) {
        SCOPED_TRACE(door.first);
        {
            QFile left(record);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        }
        std::atomic<bool> linked = false, removed = false;
        db::Connection c;
        shelltest::open_at_gate(c, door, [&](Met met) {
            if (met == Met::Opened && !linked.exchange(true)) {
                EXPECT_EQ(::link(QFile::encodeName(record).constData(), QFile::encodeName(second).constData()), 0);
            }
            if (met == Met::Doubted && !removed.exchange(true)) {
                EXPECT_TRUE(QFile::remove(record));
            }
        });
        EXPECT_TRUE(removed);
        EXPECT_TRUE(c.isOpen());
        if (c.isOpen())
            c.close();
        QFile::remove(record);
        QFile::remove(second);
    }
}

// A set on a disk mounted read-only is told as that, not as a missing right.
TEST_F(FileSets, AReadOnlyDiskIsToldAsReadOnly)
{
    const QString backing = platform::program_folder() + QStringLiteral("/backing");
    const QString path = setIn(backing);
    FuseMount readOnly(backing, platform::program_folder() + QStringLiteral("/readonly"), {QStringLiteral("ro")});
    SKIP_WITHOUT_FUSE(readOnly);
    nameOwn({readOnly.path()});
    const QString through = readOnly.path() + QStringLiteral("/books.dat");
    for (const auto &[door, open] : std::initializer_list<std::pair<const char *, std::function<void(db::Connection &)>>>{
             {"the start's", [&](db::Connection &c) { open_account_set_file(c, through); }},
             {"the print program's", [&](db::Connection &c) { db::open_account_set_to_read(c, through); }}}) {
        SCOPED_TRACE(door);
        db::Connection c;
        try {
            open(c);
            ADD_FAILURE() << "opened";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.cause(), db::Cause::ReadOnlyDisk);
            EXPECT_EQ(e.message(), QStringLiteral("帐套文件 %1 无法打开：").arg(through) + db::cause_text(db::Cause::ReadOnlyDisk));
        }
    }
}

// The renewal of a record never touches a descriptor its set no longer
// owns: closed under a renewal every millisecond, a set leaves no record
// behind, and the descriptor the next file opened gets stays that file's.
TEST_F(FileSets, ClosingUnderTheRenewalLeavesNoRecordAndClosesNoOtherFile)
{
    db::set_hold_times_for_tests(1, 600);
    const QString folder = platform::program_folder() + QStringLiteral("/work");
    const QString path = setIn(folder, QStringLiteral("desk.dat"));
    const QString record = db::holder_record_path(path);
    // Sets renewed before it (by name) keep each renewal of it waiting a while.
    std::vector<std::unique_ptr<db::Connection>> before;
    for (int i = 0; i < 8; ++i) {
        before.push_back(std::make_unique<db::Connection>());
        before.back()->openFile(setIn(folder, QStringLiteral("a%1.dat").arg(i)));
    }
    const QString other = folder + QStringLiteral("/other.txt");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another file\n");
    }
    int recordsLeft = 0;
    int othersClosed = 0;
    for (int i = 0; i < 1000; ++i) {
        {
            db::Connection c;
            c.openFile(path);
            c.close();
        }
        // Most likely the number the record's descriptor had: closed by
        // anyone but this code, its own close fails.
        const int fd = ::open(QFile::encodeName(other).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        recordsLeft += QFileInfo::exists(record) ? 1 : 0;
        if (::close(fd) != 0)
            ++othersClosed;
        QFile::remove(record);
    }
    EXPECT_EQ(othersClosed, 0);
    EXPECT_EQ(recordsLeft, 0);
}

// Taken over while it slept, a computer that wakes with the set still open
// writes nothing into it: its saves are refused naming the computer that
// took over, whether that one still has the set open or has closed it (its
// record, given back, frees the set and names it), and its close neither
// checkpoints its log into the file nor removes the log, so every save the
// other computer was told of stays. Once both have closed the set, no one
// holds it, and the next open on either leaves no record behind.
TEST_F(FileSets, AComputerWokenAfterATakeOverWritesNothingAndIsToldWhoTookIt)
{
    const QString backing = platform::program_folder() + QStringLiteral("/backing");
    QDir().mkpath(backing);
    FuseMount first(backing, platform::program_folder() + QStringLiteral("/desk1"));
    SKIP_WITHOUT_FUSE(first);
    FuseMount second(backing, platform::program_folder() + QStringLiteral("/desk2"));
    SKIP_WITHOUT_FUSE(second);
    nameOwn({first.path(), second.path()});
    const QString says = QStringLiteral("not saved 这个帐套已经由电脑“%1”接手使用").arg(db::this_computer().name);
    const struct {
        const char *what;
        const char *name;
        bool wokenBeforeTheClose;
    } orders[] = {
        {"woken while the set is still open here", "early.dat", true},
        {"woken after it was closed here", "late.dat", false},
    };
    for (const auto &o : orders) {
        SCOPED_TRACE(o.what);
        const QString name = QString::fromLatin1(o.name);
        const QString path = setIn(backing, name);
        const QString here = first.path() + QLatin1Char('/') + name;
        const QString there = second.path() + QLatin1Char('/') + name;
        Holder asleep(there, QStringLiteral("pcB"));
        ASSERT_EQ(asleep.first, QStringLiteral("open"));
        ASSERT_EQ(asleep.save(), QStringLiteral("saved"));
        asleep.signal(SIGSTOP);
        db::Connection desk;
        ASSERT_NO_FATAL_FAILURE(takeOver(desk, here));
        EXPECT_EQ(saves(desk, 20), 20);
        const auto wake = [&] {
            asleep.signal(SIGCONT);
            const QString answer = asleep.save();
            EXPECT_TRUE(answer.startsWith(says)) << answer.toStdString();
            EXPECT_EQ(asleep.quit(), QStringLiteral("closed"));
        };
        if (o.wokenBeforeTheClose) {
            wake();
            EXPECT_EQ(rows(desk, QStringLiteral("本机")), 20);
        }
        desk.close();
        if (!o.wokenBeforeTheClose)
            wake();
        EXPECT_EQ(db::in_use_by(here), QString());
        EXPECT_EQ(db::in_use_by(there), QString());
        // Read by the other computer's program, the given-back record goes with it.
        EXPECT_EQ(QFileInfo::exists(db::holder_record_path(path)), o.wokenBeforeTheClose);
        {
            db::Connection after;
            open_account_set_file(after, here);
            EXPECT_EQ(rows(after, QStringLiteral("本机")), 20);
            EXPECT_EQ(rows(after, QStringLiteral("另一台电脑")), 1);
        }
        EXPECT_FALSE(QFileInfo::exists(db::holder_record_path(path)));
        Holder again(there, QStringLiteral("pcB"));
        EXPECT_EQ(again.first, QStringLiteral("open")) << again.first.toStdString();
        EXPECT_EQ(again.quit(), QStringLiteral("closed"));
        EXPECT_FALSE(QFileInfo::exists(db::holder_record_path(path)));
    }
}

// Another program holding the whole file (the sqlite3 shell in exclusive
// locking mode): the start and the print program wait for it once, as long
// as a save waits, behind the wait window that names it, and then say so in
// Chinese; nothing of the set changes, and once it lets go the set opens.
TEST_F(FileSets, AnExclusiveLockIsWaitedForOnceAndToldByItsHolder)
{
    QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
    ASSERT_TRUE(conf.open(QIODevice::Append));
    conf.write("[server]\nlock_timeout_ms=\"300\"\n");
    conf.close();
    const QString path = previous();
    conn().close();
    QStringList waits;
    db::set_wait_runner([&](const std::function<void()> &step, db::Wait &wait) {
        waits << wait.words();
        step();
    });
    ASSERT_TRUE(platform::write_print_locator());
    ASSERT_TRUE(platform::write_ini_file(platform::program_folder() + QStringLiteral("/tmp/tmp.ini"),
                                         QStringLiteral("jfn"), {{QStringLiteral("WW"), QStringLiteral("vq")}}));
    {
        testsupport::OtherProgramsLock other(path, testsupport::OtherProgramsLock::Kind::Exclusive);
        ASSERT_TRUE(other.holds());
        const QByteArray before = testsupport::file_hash(path);
        const QString said = QStringLiteral("帐套文件 %1 无法打开：另一个程序（%2）正在独占使用这个帐套文件，"
                                            "等了 1 秒它还没有放开。请等它结束（或关闭它）后再试。")
                                 .arg(path, other.named());
        const QStringList waited{QStringLiteral("另一个程序（%1）正在独占使用这个帐套文件，正在等它结束…").arg(other.named())};

        const std::optional<db::Error> failure = testsupport::main_connection_failure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause(), db::Cause::FileInUse);
        EXPECT_EQ(failure->message(), said);
        EXPECT_EQ(waits, waited);
        const FailedStart start = handle_failed_start(&*failure);
        ASSERT_EQ(start.said.size(), 1);
        EXPECT_TRUE(start.said.first().text.startsWith(said + QLatin1Char('\n'))) << start.said.first().text.toStdString();

        waits.clear();
        prompt->get().shown.clear();
        {
            docjet::w_main w;
            w.open();
        }
        ASSERT_EQ(prompt->get().shown.size(), 1);
        EXPECT_EQ(prompt->get().lastMessage(), QStringLiteral("Cannot connect to database ") + said);
        EXPECT_EQ(waits, waited);
        docjet::session().reset();
        EXPECT_EQ(testsupport::file_hash(path), before);
    }
    waits.clear();
    EXPECT_FALSE(testsupport::main_connection_failure());
    EXPECT_EQ(waits, QStringList());
}

} // namespace
