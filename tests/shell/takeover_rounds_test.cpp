// Two computers take one set in turn: two mounts of one folder whose locks
// pass between them (as a file server passes a computer's locks on), a
// program claiming computer pcA saving every 200 ms through one, this
// program through the other. pcA stops (a computer asleep: between saves,
// or inside one with its write lock held) or is killed; this program takes
// the set over and saves, and pcA, woken, goes on. Every save either
// computer was told of is read back under the number it was told, and no
// number is told twice. A computer asleep inside a save is not taken over:
// refused naming it as soon as its record is not believed, without watching
// the record first, and its save ends when it wakes (so is one stopped
// part-way through renewing its record, whose lock it holds). Rounds per kind:
// TREVANTA_TAKEOVER_ROUNDS (3 unless set).
#include "account_sets_fixture.h"
#include "fileset_holder.h"
#include "fuse_mount.h"
#include "holder/numbered_save.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/holderrecord.h"
#include "db/fileguard/locallock.h"
#include "db/fileguard/thiscomputer.h"
#include "db/session/waits.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/sets/accountset.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <iostream>
#include <memory>

using testsupport::FuseMount;
using testsupport::Holder;

namespace {

enum class Kind { Stopped, StoppedInASave, Killed };

// Renewed often and believed briefly while it lives, so that a stopped
// holder is met and taken over within a round.
struct ShortHolds {
    ShortHolds() { db::set_hold_times_for_tests(100, 600); }
    ~ShortHolds() { db::set_hold_times_for_tests(0, 0); }
};

class TakeOverRounds : public shelltest::AccountSetsTest {
protected:
    // The set in a folder mounted twice with lock forwarding, named this
    // computer's own: `there` through the first mount (pcA's), `here`
    // through the second (this program's).
    void mountTwice()
    {
        backing = platform::program_folder() + QStringLiteral("/backing");
        ASSERT_TRUE(QDir().mkpath(backing));
        shell::create_account_set(backing + QStringLiteral("/books.dat"));
        const QStringList forwarding{QStringLiteral("enable-lock-forwarding"), QStringLiteral("multithreaded"),
                                     QStringLiteral("entry_timeout=0"), QStringLiteral("negative_timeout=0"),
                                     QStringLiteral("attr_timeout=0")};
        first = std::make_unique<FuseMount>(backing, platform::program_folder() + QStringLiteral("/desk1"), forwarding);
        SKIP_WITHOUT_FUSE(*first);
        second = std::make_unique<FuseMount>(backing, platform::program_folder() + QStringLiteral("/desk2"), forwarding);
        SKIP_WITHOUT_FUSE(*second);
        ASSERT_TRUE(platform::set_desk_value(QStringLiteral("files/own_folders"),
                                             first->path() + QLatin1Char(':') + second->path()));
        there = first->path() + QStringLiteral("/books.dat");
        here = second->path() + QStringLiteral("/books.dat");
    }

    void rounds(Kind kind);
    void round(Kind kind);
    // A line said by pcA: a save told saved is noted under its number.
    void heard(const QString &line)
    {
        if (line.startsWith(QLatin1String("saved ")))
            tell(line.mid(6).toInt(), QStringLiteral("pcA"));
    }
    void tell(int number, const QString &who)
    {
        if (told.contains(number))
            ++twice;
        told.insert(number, who);
    }
    // Lines said by pcA until one starts with `what` (returned) or it ends.
    QString until(Holder &a, const QString &what)
    {
        const QDeadlineTimer guard(60000);
        while (!guard.hasExpired()) {
            const QStringList lines = a.lines(100);
            for (const QString &line : lines) {
                heard(line);
                if (line.startsWith(what))
                    return line;
            }
            if (lines.isEmpty() && a.pid() == 0)
                break;
        }
        return {};
    }
    void hear(Holder &a, int waitMs)
    {
        const QDeadlineTimer guard(waitMs);
        while (!guard.hasExpired())
            for (const QString &line : a.lines(50))
                heard(line);
    }
    // Opened as this computer once pcA's record no longer holds it back;
    // the words when it is refused for another cause than a fresh record.
    static QString openOnceFree(db::Connection &conn, const QString &file)
    {
        const QDeadlineTimer guard(60000);
        for (;;) {
            try {
                shell::open_account_set_file(conn, file);
                return {};
            } catch (const db::Error &e) {
                if (e.cause() != db::Cause::OtherComputer || e.message().contains(QStringLiteral("的中途停了下来"))
                    || guard.hasExpired())
                    return e.message() + QStringLiteral(" [%1 %2]").arg(e.logged(), e.nativeCode());
                QThread::msleep(50);
            }
        }
    }
    int saveHere(db::Connection &conn)
    {
        try {
            tell(holdertest::save_next_number(conn, db::this_computer().name), db::this_computer().name);
            return 1;
        } catch (const db::Error &e) {
            ADD_FAILURE() << e.message().toStdString();
            return 0;
        }
    }
    // Each save told saved, read back under its number by whom it was told.
    int lostOf(db::Connection &conn) const
    {
        int lost = 0;
        for (auto it = told.begin(); it != told.end(); ++it) {
            const QVariantList number{QStringLiteral("n%1").arg(it.key())};
            if (conn.scalar(QStringLiteral("select count(*) from rz where 号码=?"), number).toInt() != 1
                || conn.scalar(QStringLiteral("select 功能 from rz where 号码=?"), number).toString() != it.value())
                ++lost;
        }
        return lost;
    }

    ShortHolds holds;
    QString backing, there, here;
    std::unique_ptr<FuseMount> first, second;
    QMap<int, QString> told;
    int twice = 0;
    int refusedInASave = 0;
};

void TakeOverRounds::rounds(Kind kind)
{
    ASSERT_NO_FATAL_FAILURE(mountTwice());
    if (IsSkipped())
        return;
    const int count = qEnvironmentVariableIsSet("TREVANTA_TAKEOVER_ROUNDS")
                          ? qEnvironmentVariableIntValue("TREVANTA_TAKEOVER_ROUNDS")
                          : 3;
    for (int r = 0; r < count; ++r) {
        SCOPED_TRACE(r);
        ASSERT_NO_FATAL_FAILURE(round(kind));
    }
    db::Connection after;
    ASSERT_EQ(openOnceFree(after, here), QString());

    const int lost = lostOf(after);
    after.close();
    // A program killed on the way leaves this computer's lock file of the
    // set it reached the set by: the last round's goes with the test.
    QFile::remove(db::locallock::path_of(there));
    std::cout << "take-over rounds: " << count << ", saves told saved " << told.size() << ", lost " << lost
              << ", numbers told twice " << twice << ", refused inside a save " << refusedInASave << std::endl;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
    if (kind == Kind::StoppedInASave) {
        EXPECT_EQ(refusedInASave, count);
    }
}

void TakeOverRounds::round(Kind kind)
{
    Holder a(there, QStringLiteral("pcA"), 100, {QStringLiteral("--loop"), QStringLiteral("200")});
    ASSERT_TRUE(a.first.startsWith(QLatin1String("open"))) << a.first.toStdString();
    hear(a, 300 + int(QRandomGenerator::global()->bounded(700)));
    bool inside = false;
    if (kind == Kind::StoppedInASave) {
        a.tell("inside");
        ASSERT_FALSE(until(a, QStringLiteral("inside ")).isEmpty());
        inside = true;
    }
    a.signal(kind == Kind::Killed ? SIGKILL : SIGSTOP);
    if (kind == Kind::Killed)
        a.waitEnded();

    // This computer once pcA's record is no longer renewed: it takes the
    // set over, or is refused while pcA sleeps inside a save, as soon as its
    // record is not believed, without watching it first. pcA stopped inside
    // a renewal of its record is refused only after the watch: a lock of a
    // program gone may outlive it a while on a shared folder, and only the
    // watch tells the two apart.
    db::Connection desk;
    QStringList waits;
    const auto noRunner = qScopeGuard([] { db::set_wait_runner({}); });
    db::set_wait_runner([&waits](const std::function<void()> &step, db::Wait &wait) {
        waits << wait.words();
        step();
    });
    const QString refused = openOnceFree(desk, here);

    if (!refused.isEmpty()) {
        ASSERT_NE(kind, Kind::Killed) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("电脑“pcA”"))) << refused.toStdString();
        if (!refused.contains(QStringLiteral("在确认它正在使用这个帐套的中途停了下来"))) {
            EXPECT_EQ(waits.filter(QStringLiteral("正在确认它已经不再使用")), QStringList()) << refused.toStdString();
        }
        ++refusedInASave;
        // pcA wakes and its save ends told saved; it quits, and this
        // computer has the set.
        a.signal(SIGCONT);
        if (inside)
            a.tell("go");
        hear(a, 300);
        a.tell("quit");
        EXPECT_EQ(until(a, QStringLiteral("closed")), QStringLiteral("closed"));
        a.waitEnded();
        const QString after = openOnceFree(desk, here);
        ASSERT_EQ(after, QString()) << after.toStdString();
        for (int i = 0; i < 5; ++i)
            saveHere(desk);
        EXPECT_EQ(lostOf(desk), 0);
        desk.close();
        return;
    }
    EXPECT_NE(kind, Kind::StoppedInASave);
    for (int i = 0; i < 3; ++i)
        saveHere(desk);
    if (kind != Kind::Killed) {
        // pcA wakes while this computer works: it saves nothing more.
        a.signal(SIGCONT);
        if (inside)
            a.tell("go");
    }
    for (int i = 0; i < 3; ++i)
        saveHere(desk);
    if (kind != Kind::Killed) {
        hear(a, 400);
        a.tell("quit");
        EXPECT_EQ(until(a, QStringLiteral("closed")), QStringLiteral("closed"));
        a.waitEnded();
    }
    EXPECT_EQ(lostOf(desk), 0);
    desk.close();
}

// Two programs of one computer hold the set through a folder that passes
// their locks on as its own: the one that closes leaves the record to the
// other, running or stopped, so another computer is refused, or watches the
// record of the stopped one before it takes the set over.
TEST_F(TakeOverRounds, TheRecordStaysWhileAnotherProgramOfItsComputerHoldsTheSet)
{
    ASSERT_NO_FATAL_FAILURE(mountTwice());
    if (IsSkipped())
        return;
    const auto inode = [this](const QString &ending) -> quint64 {
        struct stat st = {};
        return ::stat(QFile::encodeName(backing + QStringLiteral("/books.dat") + ending).constData(), &st) == 0 ? st.st_ino
                                                                                                           : 0;
    };
    std::pair<quint64, quint64> logs;
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "the other stopped" : "the other running");
        Holder staying(there, QStringLiteral("pcA"));
        ASSERT_EQ(staying.first, QStringLiteral("open"));
        {
            Holder leaving(there, QStringLiteral("pcA"));
            ASSERT_EQ(leaving.first, QStringLiteral("open"));
            if (stopped)
                staying.signal(SIGSTOP);
            logs = {inode(QStringLiteral("-wal")), inode(QStringLiteral("-shm"))};
            EXPECT_EQ(leaving.quit(), QStringLiteral("closed"));
        }
        EXPECT_EQ(db::holder::parse(db::holder::read_record(backing + QStringLiteral("/books.dat"))).computer,
                  QStringLiteral("pcA"));
        // The log and its index the staying program writes into stay in the set.
        EXPECT_NE(logs.first, 0u);
        EXPECT_EQ(inode(QStringLiteral("-wal")), logs.first);
        EXPECT_EQ(inode(QStringLiteral("-shm")), logs.second);
        db::Connection desk;
        int watched = 0;
        db::set_wait_runner([&](const std::function<void()> &step, db::Wait &wait) {
            watched += wait.words().isEmpty() ? 0 : 1;
            step();
        });
        if (stopped) {
            const QString refused = openOnceFree(desk, here);
            db::set_wait_runner({});
            // Taken over only once the stopped program's record was watched.
            EXPECT_EQ(refused, QString());
            EXPECT_EQ(watched, 1);
            desk.close();
            staying.signal(SIGCONT);
        } else {
            db::set_wait_runner({});
            try {
                shell::open_account_set_file(desk, here);
                ADD_FAILURE() << "opened while pcA holds the set";
            } catch (const db::Error &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("这个帐套正在电脑“pcA”上使用"))) << e.message().toStdString();
            }
        }
        EXPECT_EQ(staying.quit(), QStringLiteral("closed"));
    }
}

TEST_F(TakeOverRounds, AComputerStoppedInItsSaveLoop)
{
    rounds(Kind::Stopped);
}

TEST_F(TakeOverRounds, AComputerStoppedInsideASave)
{
    rounds(Kind::StoppedInASave);
}

TEST_F(TakeOverRounds, AComputerKilledInItsSaveLoop)
{
    rounds(Kind::Killed);
}

} // namespace
