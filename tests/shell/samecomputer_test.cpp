// Programs of one computer on one account set keep their saves apart on
// every folder a set may lie in: through a folder that passes every
// program's locks on as its own (a user-space mount with lock forwarding,
// named this computer's own) as on this computer's own disk. A desk saves
// every 50 ms, each save taking the next number the set gives, beside
// another desk doing the same, the print program opening, reading and
// closing the set, or the account-set tool giving the administrator a new
// password over and over; the desk's log is written into the set every few
// pages. The desk is stopped in its save loop (SIGSTOP, wherever it is)
// while the other desk or the tool goes on and then quits, and, woken,
// saves on; the print program is stopped inside a read while the desk saves
// on, and, woken, reads the same set in the same transaction, then reads on
// while the desk quits. Every save either was told of is read back under
// its number, by whom it was told, no number is told twice, and the print
// program always reads the set, never fewer saves than before. Seconds a run:
// TREVANTA_SAME_COMPUTER_SECONDS (3 unless set; 10 for the full measure).
#include "account_sets_fixture.h"
#include "fileset_holder.h"
#include "foreign_files.h"
#include "fuse_mount.h"
#include "met_gate.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/locallock.h"
#include "db/fileguard/thiscomputer.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/sets/accountset.h"
#include "shell/sets/adminpassword.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::FuseMount;
using testsupport::Holder;

namespace {

enum class Other { Desk, PrintProgram, AccountSetTool };

class SameComputer : public shelltest::AccountSetsTest, public ::testing::WithParamInterface<Other> {
protected:
    void SetUp() override
    {
        AccountSetsTest::SetUp();
        // A desk stopped inside its save keeps the other's saves waiting
        // this long, then they are told not saved.
        QFile conf(home->path() + QStringLiteral("/config/trevanta/trevanta.conf"));
        ASSERT_TRUE(conf.open(QIODevice::Append));
        conf.write("[server]\nlock_timeout_ms=\"1000\"\n");
    }

    void pairs(Other other);
    void run(Other other, const QString &path);

    static int runMs()
    {
        const int seconds = qEnvironmentVariableIsSet("TREVANTA_SAME_COMPUTER_SECONDS")
                                ? qEnvironmentVariableIntValue("TREVANTA_SAME_COMPUTER_SECONDS")
                                : 3;
        return seconds * 1000;
    }

    // A line a program said: a save told saved is noted under its number;
    // a read is checked against the one before.
    void heard(const QString &line, const QString &who)
    {
        if (line.startsWith(QLatin1String("saved "))) {
            const int number = line.mid(6).toInt();
            if (told.contains(number))
                ++twice;
            told.insert(number, who);
        } else if (line.startsWith(QLatin1String("read changed ")) || line.startsWith(QLatin1String("read damaged "))
                   || line.startsWith(QLatin1String("refused "))
                   || (line.startsWith(QLatin1String("not saved ")) && line.contains(QStringLiteral("损坏")))) {
            ADD_FAILURE() << who.toStdString() << ": " << line.toStdString();
        } else if (line.startsWith(QLatin1String("read "))) {
            const int read = line.mid(5).toInt();
            EXPECT_GE(read, lastRead) << "the print program read fewer saves than before";
            lastRead = read;
            ++reads;
        }
    }
    void hear(Holder &program, const QString &who, int waitMs = 0)
    {
        for (const QString &line : program.lines(waitMs))
            heard(line, who);
    }
    // Lines said until one starts with `what`, which is returned.
    QString until(Holder &program, const QString &who, const QString &what)
    {
        const QDeadlineTimer guard(60000);
        while (!guard.hasExpired())
            for (const QString &line : program.lines(100)) {
                heard(line, who);
                if (line.startsWith(what))
                    return line;
            }
        return {};
    }

    QMap<int, QString> told;
    int twice = 0;
    int lastRead = 0;
    int reads = 0;
    int toolSaves = 0;
};

// A set on a mount that passes every program's locks on as its own, named
// one of this computer's own folders: its programs meet at its lock file.
class SameComputerLockFile : public shelltest::AccountSetsTest {
protected:
    void SetUp() override
    {
        AccountSetsTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(backing()));
        mount = std::make_unique<FuseMount>(backing(), platform::program_folder() + QStringLiteral("/own"),
                                            QStringList{QStringLiteral("enable-lock-forwarding"), QStringLiteral("multithreaded")});
        SKIP_WITHOUT_FUSE(*mount);
        ASSERT_TRUE(platform::set_desk_value(QStringLiteral("files/own_folders"), mount->path()));
        set = mount->path() + QStringLiteral("/books.dat");
        shell::create_account_set(set);
        lock = db::locallock::path_of(set);
        ASSERT_FALSE(lock.isEmpty());
    }
    void TearDown() override
    {
        mount.reset();
        AccountSetsTest::TearDown();
    }
    static QString backing() { return platform::program_folder() + QStringLiteral("/backing"); }

    std::unique_ptr<FuseMount> mount;
    QString set;
    QString lock;
};

// The account-set tool gives the administrator a new password once: told
// saved when it says so.
bool giveAdminPasswordOnce(const QString &path, int round)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TREVANTA_ADMIN_PASSWORD"), QStringLiteral("Ostler-7 quay %1").arg(round));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TREVANTA_BUILD_DIR "/trevanta-accountset"), {QStringLiteral("admin-password"), path});
    EXPECT_TRUE(tool.waitForFinished(60000));
    return tool.exitCode() == 0 && QString::fromUtf8(tool.readAllStandardOutput()).contains(QStringLiteral("密码已经改好"));
}

void SameComputer::run(Other other, const QString &path)
{
    told.clear();
    twice = lastRead = reads = toolSaves = 0;
    const int total = runMs();
    // Its log written into the set every few pages, as a busy desk's is:
    // a checkpoint must respect every reader of this computer.
    Holder desk(path, {}, 100,
                {QStringLiteral("--loop"), QStringLiteral("50"), QStringLiteral("--as"), QStringLiteral("deskA"),
                 QStringLiteral("--checkpoint"), QStringLiteral("4")});
    ASSERT_EQ(desk.first, QStringLiteral("open"));
    std::unique_ptr<Holder> second;
    const QString who = other == Other::Desk ? QStringLiteral("deskB") : QStringLiteral("print");
    if (other == Other::Desk)
        second = std::make_unique<Holder>(path, QString(), 100,
                                          QStringList{QStringLiteral("--loop"), QStringLiteral("50"), QStringLiteral("--as"),
                                                      QStringLiteral("deskB")});
    else if (other == Other::PrintProgram)
        second = std::make_unique<Holder>(path, QString(), 100, QStringList{QStringLiteral("--read"), QStringLiteral("30")},
                                          false);
    if (other == Other::Desk) {
        ASSERT_EQ(second->first, QStringLiteral("open"));
    }
    // Both go on for `ms`, every line heard.
    int round = 0;
    const auto bothGoOn = [&](int ms) {
        const QDeadlineTimer phase(ms);
        while (!phase.hasExpired()) {
            if (other == Other::AccountSetTool) {
                if (giveAdminPasswordOnce(path, ++round))
                    ++toolSaves;
            } else {
                hear(*second, who, 20);
            }
            hear(desk, QStringLiteral("deskA"));
        }
    };
    const auto deskGoesOn = [&](int ms) {
        const QDeadlineTimer phase(ms);
        while (!phase.hasExpired())
            hear(desk, QStringLiteral("deskA"), 50);
    };
    const auto quit = [&](Holder &program, const QString &name) {
        program.tell("quit");
        EXPECT_EQ(until(program, name, QStringLiteral("closed")), QStringLiteral("closed"));
        program.waitEnded();
    };
    bothGoOn(total * 2 / 5);
    if (other == Other::PrintProgram) {
        // The print program stopped inside its read: the desk saves on and
        // writes its log into the set meanwhile; woken, the print program
        // reads the same set in the same transaction. The desk quits while
        // it reads on.
        second->tell("inside");
        ASSERT_FALSE(until(*second, who, QStringLiteral("inside ")).isEmpty());
        second->signal(SIGSTOP);
        deskGoesOn(total / 5);
        second->signal(SIGCONT);
        second->tell("go");
        EXPECT_FALSE(until(*second, who, QStringLiteral("read ")).isEmpty());
        bothGoOn(total / 5);
        quit(desk, QStringLiteral("deskA"));
        const QDeadlineTimer after(total / 5);
        while (!after.hasExpired())
            hear(*second, who, 50);
        quit(*second, who);
    } else {
        // The desk stopped wherever it is in its loop, inside a save or
        // between two: the other goes on and quits; woken, the desk saves on.
        desk.signal(SIGSTOP);
        bothGoOn(total / 5);
        if (second)
            quit(*second, who);
        desk.signal(SIGCONT);
        deskGoesOn(total * 2 / 5);
        quit(desk, QStringLiteral("deskA"));
    }

    db::Connection back;
    shell::open_account_set_file(back, path);
    int lost = 0;
    for (auto it = told.begin(); it != told.end(); ++it) {
        const QVariantList number{QStringLiteral("n%1").arg(it.key())};
        if (back.scalar(QStringLiteral("select count(*) from rz where 号码=?"), number).toInt() != 1
            || back.scalar(QStringLiteral("select 功能 from rz where 号码=?"), number).toString() != it.value())
            ++lost;
    }
    const int toolKept = back.scalar(QStringLiteral("select count(*) from rz where 功能=?"),
                                     {QString::fromUtf8(shell::kAdminPasswordEvent)})
                             .toInt();
    const QString check = back.scalar(QStringLiteral("pragma quick_check")).toString();
    back.close();
    std::cout << "saves told saved " << told.size() + toolSaves << " (the tool's " << toolSaves << "), lost "
              << lost + (toolSaves - toolKept) << ", numbers told twice " << twice << ", reads " << reads << std::endl;
    EXPECT_GT(told.size(), 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(toolKept, toolSaves);
    EXPECT_EQ(check, QStringLiteral("ok"));
    if (other == Other::PrintProgram) {
        EXPECT_GT(reads, 0);
    }
    if (other == Other::AccountSetTool) {
        EXPECT_GT(toolSaves, 0);
    }
}

// The pair on a set through a mount that forwards locks, named own, and on
// a set on this computer's own disk.
void SameComputer::pairs(Other other)
{
    const QString backing = platform::program_folder() + QStringLiteral("/backing");
    ASSERT_TRUE(QDir().mkpath(backing + QStringLiteral("/mounted")));
    ASSERT_TRUE(QDir().mkpath(backing + QStringLiteral("/local")));
    FuseMount mount(backing + QStringLiteral("/mounted"), platform::program_folder() + QStringLiteral("/own"),
                    {QStringLiteral("enable-lock-forwarding"), QStringLiteral("multithreaded")});
    SKIP_WITHOUT_FUSE(mount);
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("files/own_folders"), mount.path()));
    const struct {
        const char *what;
        QString path;
    } folders[] = {
        {"a mount that passes every program's locks on as its own", mount.path() + QStringLiteral("/books.dat")},
        {"this computer's own disk", backing + QStringLiteral("/local/books.dat")},
    };
    for (const auto &f : folders) {
        SCOPED_TRACE(f.what);
        std::cout << f.what << ": ";
        shell::create_account_set(f.path);
        ASSERT_NO_FATAL_FAILURE(run(other, f.path));
    }
}

TEST_P(SameComputer, EverySaveIsKeptAndNoNumberIsToldTwice)
{
    pairs(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameComputer,
                         ::testing::Values(Other::Desk, Other::PrintProgram, Other::AccountSetTool),
                         [](const ::testing::TestParamInfo<Other> &info) {
                             switch (info.param) {
                             case Other::Desk: return std::string("TwoDesks");
                             case Other::PrintProgram: return std::string("ADeskAndThePrintProgram");
                             case Other::AccountSetTool: return std::string("ADeskAndTheAccountSetTool");
                             }
                             return std::string();
                         });

// This computer's lock file of a set is the program's own: what someone
// else put at its name (a link to a clerk's file, a folder, a file of two
// names, a file of a user who may not write the set) is never written
// through or used; the set is not opened, said with the file and what is
// wrong with it, and nothing of the set or the clerk's file changes. A file
// of another user who may write the set is used; one the program makes
// every user of the computer may lock, whatever its umask, and goes with
// the last program that closes it.
TEST_F(SameComputerLockFile, OneThatIsNotTheProgramsOwnRefusesTheSetAndWritesNothing)
{
    ASSERT_FALSE(QFileInfo::exists(lock));
    const QString letter = platform::program_folder() + QStringLiteral("/letter.txt");
    {
        QFile f(letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the clerk's own letter\n");
    }
    const QString second = lock + QStringLiteral(".second");
    const auto madeBy = [&](uid_t user) {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0666), 0);
        ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), user, user), 0);
    };
    const struct {
        const char *what;
        std::function<void()> place;
        QString says;
    } lying[] = {
        {"a link to a clerk's file", [&] { ASSERT_TRUE(QFile::link(letter, lock)); }, QStringLiteral("是一个符号链接")},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(lock)); }, QStringLiteral("是一个文件夹或特殊文件")},
        {"a file of two names",
         [&] {
             ASSERT_NO_FATAL_FAILURE(madeBy(::geteuid()));
             ASSERT_EQ(::link(QFile::encodeName(lock).constData(), QFile::encodeName(second).constData()), 0);
         },
         QStringLiteral("有几个名字")},
        {"a file of a user who may not write the set", [&] { ASSERT_NO_FATAL_FAILURE(madeBy(65534)); },
         QStringLiteral("是用户 %1 建立的").arg(db::user_name(65534))},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user are made by root";
    const QByteArray setBefore = testsupport::file_hash(backing() + QStringLiteral("/books.dat"));
    const QStringList beside = testsupport::files_beside(backing() + QStringLiteral("/books.dat"));
    const QByteArray letterBefore = testsupport::file_hash(letter);
    for (const auto &l : lying) {
        SCOPED_TRACE(l.what);
        ASSERT_NO_FATAL_FAILURE(l.place());
        db::Connection desk;
        try {
            shell::open_account_set_file(desk, set);
            ADD_FAILURE() << "opened";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.cause(), db::Cause::NoHolderRecord);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("帐套文件 %1 无法打开：").arg(set))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(l.says)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(lock)) << e.message().toStdString();
        }
        EXPECT_FALSE(desk.isOpen());
        EXPECT_EQ(testsupport::file_hash(backing() + QStringLiteral("/books.dat")), setBefore);
        EXPECT_EQ(testsupport::files_beside(backing() + QStringLiteral("/books.dat")), beside);
        EXPECT_EQ(testsupport::file_hash(letter), letterBefore);
        if (QFileInfo(lock).isDir() && !QFileInfo(lock).isSymLink())
            QDir().rmdir(lock);
        else
            QFile::remove(lock);
        QFile::remove(second);
    }

    // Another user's, who may write the set: used.
    ASSERT_EQ(::chmod(QFile::encodeName(backing() + QStringLiteral("/books.dat")).constData(), 0666), 0);
    ASSERT_NO_FATAL_FAILURE(madeBy(65534));
    {
        db::Connection desk;
        shell::open_account_set_file(desk, set);
        EXPECT_EQ(desk.scalar(QStringLiteral("select count(*) from rz where 号码='x'")).toInt(), 0);
    }
    QFile::remove(lock);

    // Made by the program: every user of the computer may lock it, whatever
    // the umask; gone with the last program that had it.
    const mode_t mask = ::umask(077);
    {
        db::Connection desk;
        shell::open_account_set_file(desk, set);
        struct stat made = {};
        ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &made), 0);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_mode & 0777, 0666u);
    }
    ::umask(mask);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// The last program to let the set go removes this computer's lock file.
// Removed the moment after another program opened it, the lock file is
// made anew and the set opens, at each door: not told as a file of two
// names.
TEST_F(SameComputerLockFile, OneRemovedTheMomentAfterItWasOpenedIsMadeAnew)
{
    using db::recordfile::Met;
    for (const auto &door : shelltest::set_doors(set)) {
        SCOPED_TRACE(door.first);
        {
            QFile left(lock);
            ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        }
        std::atomic<bool> removed = false;
        db::Connection c;
        shelltest::open_at_gate(c, door, [&](Met met) {
            if (met == Met::LockOpened && !removed.exchange(true)) {
                EXPECT_TRUE(QFile::remove(lock));
            }
        });
        EXPECT_TRUE(removed);
        EXPECT_TRUE(c.isOpen());
        EXPECT_TRUE(QFileInfo(lock).isFile());
        if (c.isOpen())
            c.close();
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
}

} // namespace
