// The ledger of saves at its edges: whatever stopped the program, whatever
// the marks' ages, what is told at the next start is true and told once.
#include "fileset_holder.h"
#include "ledger_edges.h"

#include "db/connection.h"
#include "ledger/ledger.h"
#include "ledger/marks.h"
#include "ledger/record.h"
#include "platform/endrequest.h"
#include "platform/paths.h"
#include "platform/datasource.h"
#include "shell/forms/frmLogin.h"
#include "shell/options.h"
#include "shell/sets/accountset.h"
#include "shell/startup.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "shell/writes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace ledgertest;

TEST_F(LedgerEdges, WhatTheNextStartTellsIsTrueAndToldOnce)
{
    const struct {
        const char *what;
        std::function<void(LedgerEdges &)> run;
        QStringList told;     // parts of the one telling; empty: nothing is told
        QStringList notTold;  // never in it
    } cases[] = {
        {"a power cut: the disk holds the record as it was before the last two saves",
         [](LedgerEdges &t) {
             t.save(QStringLiteral("K1"));
             read();
             const QByteArray before = t.disk();
             t.save(QStringLiteral("K2"));
             t.save(QStringLiteral("K3"));
             t.stop(before);
         },
         {u8("上次程序没有正常结束"), u8("单据 K2（"), u8("单据 K3（"), u8("不要重做")},
         {u8("K1"), u8("没有保存")}},
        {"a torn body of a run that stored nothing",
         [](LedgerEdges &t) {
             t.save(QStringLiteral("K4"), false);
             t.stop(t.disk().left(4096 + 20));
         },
         {u8("那次运行没有保存过任何单据")},
         {u8("已经保存")}},
        {"a torn body of a run that stored",
         [](LedgerEdges &t) {
             t.save(QStringLiteral("K5"));
             read();
             t.stop(t.disk().left(4096 + 20));
         },
         {u8("它已经保存了单据 K5（")},
         {u8("没有保存过")}},
        {"a stored save whose mark reads 61 days old, the clerk never told",
         [](LedgerEdges &t) {
             t.save(QStringLiteral("K6"));
             t.stop(t.disk());
             t.ageMarks(61);
         },
         // The set keeps a run's marks while its record may ask, whatever their age.
         {u8("已经保存（单据号 K6），不要重做。")},
         {u8("没有保存，请重做")}},
        {"a TERM between the answer and its box",
         [](LedgerEdges &t) {
             const db::Outcome answer = t.save(QStringLiteral("K7"));
             platform::note_end_request();
             shell::kit::show_outcome(answer);
             ledger::close();
             platform::forget_end_request();
         },
         {u8("上次退出时正在保存的进货单（"), u8("已经保存（单据号 K7），不要重做。")},
         {}},
        {"an answer the clerk read, then a kill", [](LedgerEdges &t) {
             t.save(QStringLiteral("K8"));
             read();
             t.stop(t.disk());
         },
         {},
         {}},
        {"a refused save read, then a kill", [](LedgerEdges &t) {
             t.save(QStringLiteral("K9"), false);
             read();
             t.stop(t.disk());
         },
         {},
         {}},
        {"300 stray files beside a record left to tell",
         [](LedgerEdges &t) {
             t.save(QStringLiteral("K10"));
             const QString path = ledger::own_record(t.conn());
             t.stop(t.disk());
             const QString key = QFileInfo(path).fileName().section(QLatin1Char('-'), 0, 0);
             for (int i = 0; i < 300; ++i) {
                 QFile f(ledger::records_folder() + QStringLiteral("/%1-stray-%2.rec").arg(key).arg(i));
                 ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                 f.write("stray");
             }
         },
         {u8("已经保存（单据号 K10），不要重做。")},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        forgetAll();
        c.run(*this);
        startAgain();
        const QStringList said = tellings();
        if (c.told.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
            for (const QString &part : c.told)
                EXPECT_TRUE(said.first().contains(part)) << said.first().toStdString() << " / " << part.toStdString();
        }
        for (const QString &part : c.notTold)
            EXPECT_FALSE(said.join(QLatin1Char('|')).contains(part)) << part.toStdString();
        // Told once: nothing is left for another start, and the set keeps
        // the run's marks no longer.
        startAgain();
        EXPECT_TRUE(tellings().isEmpty());
        EXPECT_EQ(marks(QStringLiteral("%+")), 0);
    }
}

// A run's marks go once its record ended and was read at a later start and
// they are old by the database's clock; a pruned series leaves its
// tombstone, so a missing mark of it never reads as not saved.
TEST_F(LedgerEdges, APrunedSeriesNeverReadsAsNotSaved)
{
    save(QStringLiteral("P1"));
    read();
    const QString unstored = ledger::next_mark(); // a later save of the same series, never stored
    QString document;
    ageMarks(61);
    // While its run's record may still ask, the set keeps them.
    ledger::prune_marks(conn());
    EXPECT_EQ(ledger::fate_of(conn(), unstored, &document), ledger::SaveFate::NotSaved);
    EXPECT_EQ(marks(QStringLiteral("%/P1")), 1);
    // The run ends; a later start reads its record, and the round prunes.
    startAgain();
    EXPECT_TRUE(tellings().isEmpty());
    EXPECT_EQ(ledger::fate_of(conn(), unstored, &document), ledger::SaveFate::Unknown);
    EXPECT_EQ(count(QStringLiteral("select 标记码 from 保存标记")), 1); // the tombstone
    // Pruned again, the tombstone stays one.
    ledger::prune_marks(conn());
    EXPECT_EQ(count(QStringLiteral("select 标记码 from 保存标记")), 1);
    // A run ended whose marks are younger keeps them.
    conn().execute(QStringLiteral("delete from 保存标记"));
    save(QStringLiteral("P2"));
    read();
    ageMarks(59);
    startAgain();
    EXPECT_TRUE(tellings().isEmpty());
    EXPECT_EQ(marks(QStringLiteral("%+")), 0);
    EXPECT_EQ(marks(QStringLiteral("%/P2")), 1);
    EXPECT_EQ(ledger::fate_of(conn(), ledger::next_mark(), &document), ledger::SaveFate::NotSaved);
}

// Two desks on one set: one whose clock runs 61 days ahead (it reads every
// mark as 61 days older: here the marks are moved back instead) opens the
// set and prunes, while the other desk's run was cut by a power cut before
// its clerk was told of a stored save, and its record lies where the first
// desk cannot read it (another user's folder). A run long ended is pruned;
// the cut run's marks are kept, and its next start tells the save.
TEST_F(LedgerEdges, NoDesksClockOrRecordsPruneMarksAnotherDesksRunNeeds)
{
    // A run that ended long ago, its record read at its next start.
    anotherRun();
    save(QStringLiteral("E1"));
    read();
    startAgain();
    EXPECT_TRUE(tellings().isEmpty());
    const QString ended = ledger::mark_series();
    // The desk cut by the power cut: the disk holds its record as it was
    // before its last save.
    anotherRun();
    save(QStringLiteral("C1"));
    read();
    const QByteArray before = disk();
    save(QStringLiteral("C2"));
    stop(before);
    const QString records = ledger::records_folder();
    const QString elsewhere = home->path() + QStringLiteral("/another-user-saves");
    ASSERT_TRUE(QDir().rename(records, elsewhere));
    // The desk ahead of time opens the set and prunes.
    anotherRun();
    ageMarks(61);
    EXPECT_TRUE(tellings().isEmpty());
    EXPECT_EQ(marks(ended + QStringLiteral("%/E1")), 0);
    EXPECT_EQ(marks(ended + QStringLiteral("~")), 1);
    EXPECT_EQ(marks(QStringLiteral("%/C2")), 1);
    save(QStringLiteral("A1"));
    ledger::close();
    // The cut desk starts again.
    QDir(records).removeRecursively();
    ASSERT_TRUE(QDir().rename(elsewhere, records));
    anotherRun();
    const QStringList said = tellings();
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said.first().contains(u8("上次程序没有正常结束"))) << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(u8("单据 C2（"))) << said.first().toStdString();
    EXPECT_FALSE(said.first().contains(u8("C1"))) << said.first().toStdString();
}

// A set with 100,000 old marks of runs long ended: the first save never
// waits for their pruning, which goes a slice at a time with no lock held
// between two: the save commits while the pruning is held at a slice's
// gate; released, the pruning ends, each series leaving its tombstone.
TEST_F(LedgerEdges, ASaveNeverWaitsForThePruning)
{
    constexpr int kSeries = 1000;
    constexpr int kEach = 100;
    const QString old = QDateTime::currentDateTimeUtc().addDays(-61).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString each = QString::number(kEach);
    const QString last = QString::number(kSeries * kEach - 1);
    if (testsupport::on_server())
        conn().execute(QStringLiteral("insert into 保存标记 (标记码, 保存时间) select lpad(to_hex(g / ") + each
                           + QStringLiteral("), 24, '0') || lpad(to_hex(mod(g, ") + each
                           + QStringLiteral(") + 1), 8, '0') || '/D', ? from generate_series(0, ") + last
                           + QStringLiteral(") g"),
                       {old});
    else
        conn().execute(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < ") + last
                           + QStringLiteral(") insert into 保存标记 (标记码, 保存时间) select printf('%024x%08x/D', i / ")
                           + each + QStringLiteral(", i % ") + each + QStringLiteral(" + 1), ? from n"),
                       {old});
    ASSERT_EQ(marks(QStringLiteral("%/D")), kSeries * kEach);

    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    ledger::set_prune_gate_for_tests([&] {
        held = true;
        const QDeadlineTimer guard(60000);
        while (!released && !guard.hasExpired())
            QThread::msleep(5);
    });
    const db::Connection::Place where = conn().place();
    std::atomic<bool> pruned{false};
    std::thread settler([&] {
        db::Connection own;
        own.openAt(where);
        const QDeadlineTimer guard(120000);
        while (!guard.hasExpired() && !ledger::prunable_series(own).isEmpty())
            ledger::settle_once(own);
        pruned = ledger::prunable_series(own).isEmpty();
        own.close();
    });
    const QDeadlineTimer guard(60000);
    while (!held && !guard.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(held);
    const db::Outcome saved = save(QStringLiteral("S1"));
    const int savedWhileHeld = marks(QStringLiteral("%/S1"));
    released = true;
    settler.join();
    ledger::set_prune_gate_for_tests({});

    EXPECT_TRUE(saved.ok()) << saved.text.toStdString();
    EXPECT_EQ(savedWhileHeld, 1);
    EXPECT_TRUE(pruned);
    EXPECT_EQ(marks(QStringLiteral("%/D")), 0);
    EXPECT_EQ(marks(QStringLiteral("%~")), kSeries);
    QString document;
    EXPECT_EQ(ledger::fate_of(conn(), QStringLiteral("%1%2").arg(7, 24, 16, QLatin1Char('0')).arg(3, 8, 16, QLatin1Char('0')),
                              &document),
              ledger::SaveFate::Unknown);
    EXPECT_EQ(marks(QStringLiteral("%/S1")), 1);
}

// A record that cannot be made as the set opens is told once, in the
// clerk's words, and the saves go on.
TEST_F(LedgerEdges, ARecordThatCannotBeMadeIsToldOnce)
{
    ledger::close();
    QDir(ledger::records_folder()).removeRecursively();
    QFile blocker(ledger::records_folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ledger::open_set(conn());
    EXPECT_TRUE(save(QStringLiteral("U1")).ok());
    EXPECT_TRUE(save(QStringLiteral("U2")).ok());
    const QStringList said = tellings();
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said.first().startsWith(u8("无法建立保存记录（那里有一个同名的文件，不是文件夹，文件夹 ")))
        << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(u8("下次启动时将无法告诉您那次保存是否成功"))) << said.first().toStdString();
    QFile::remove(ledger::records_folder());
}

// A fate learnt in the background is shown while a modal entry window is
// up, over it, once; the settler works on a connection of its own.
TEST_F(LedgerEdges, AFateIsToldOverAModalWindow)
{
    save(QStringLiteral("M1"));
    stop(disk());
    startAgain();
    QDialog entry;
    entry.setWindowTitle(u8("采购单"));
    bool overTheEntry = false;
    int boxes = 0;
    prompt->get().onMessage = [&](const ScriptedPrompt::Shown &shown) {
        ++boxes;
        overTheEntry = QApplication::activeModalWidget() == &entry && shown.text.contains(u8("单据号 M1"));
    };
    shell::SaveFateTeller teller(nullptr, 10, 20);
    // The entry window closes itself once the box was shown (or after a bound).
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &entry, [&] {
        if (boxes > 0)
            entry.accept();
    });
    closer.start(10);
    QTimer::singleShot(20000, &entry, &QDialog::reject);
    EXPECT_EQ(entry.exec(), QDialog::Accepted);
    ledger::stop_settling();
    EXPECT_TRUE(overTheEntry);
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(ledger::next_telling(conn()).has_value());
}

// Sessions on the test server's database `name`, seen from a session of its own.
int sessionsOn(const QString &name)
{
    db::Connection look;
    look.open(testsupport::server_url());
    const int n = look.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = ? and pid <> pg_backend_pid()"),
                              {name})
                      .toInt();
    look.close();
    return n;
}

// A set the window leaves is left by the settler before the next set opens:
// on a file nothing of the program stays on it (no descriptor, no holder
// record, its log ended into it), on a server its sessions are gone. Each
// door the window leaves by: 选项's switch to another set, 创建帐套 (while the
// new set is copied), the lock screen's 退出. The settler goes on with the
// set shown.
TEST_F(LedgerEdges, ASetTheWindowLeavesIsLeftByTheSettlerToo)
{
    ASSERT_NO_FATAL_FAILURE(testsupport::shipped_program_folder());
    const QString other = platform::program_folder() + QStringLiteral("/work/other.dat");
    testsupport::empty_account_set(other);
    const bool server = testsupport::on_server();
    const QString left = server ? QString() : conn().filePath();
    const platform::DataSourceRecord shown = *platform::read_data_source(QStringLiteral("vq"), QStringLiteral("B"));
    // Data source vq names the set again.
    const auto showIt = [&shown] {
        if (shown.isServer())
            platform::write_server_data_source(QStringLiteral("vq"), shown.server, shown.port, shown.database, shown.uid,
                                               QStringLiteral("B"));
        else
            platform::write_access_data_source(QStringLiteral("vq"), shown.dbq, shown.systemdb, QStringLiteral("B"));
    };
    const QDeadlineTimer guard(120000);
    const auto roundsPast = [&guard](quint64 rounds) {
        while (ledger::settler_rounds() < rounds && !guard.hasExpired())
            QThread::msleep(5);
        return ledger::settler_rounds() >= rounds;
    };
    const auto expectLeft = [&] {
        if (server) {
            // A session ends on the server a moment after the desk closes it.
            while (sessionsOn(serverDatabase) > 0 && !guard.hasExpired())
                QThread::msleep(20);
            EXPECT_EQ(sessionsOn(serverDatabase), 0);
            return;
        }
        EXPECT_EQ(testsupport::descriptors_on(left), 0);
        for (const char *beside : {"-wal", "-shm", ".inuse"})
            EXPECT_FALSE(QFileInfo::exists(left + QLatin1String(beside))) << beside;
    };
    const struct {
        const char *door;
        std::function<void()> leave;
    } doors[] = {
        {"选项's switch to another set", [&] {
             shell::switch_account_set(other);
             EXPECT_EQ(conn().filePath(), other);
             expectLeft();
         }},
        {"创建帐套, while the new set is copied", [&] {
             const QString made = platform::program_folder() + QStringLiteral("/work/made.dat");
             shell::create_account_set_from_template(made, u8("张三"), [&](const std::function<void()> &copy) {
                 expectLeft();
                 copy();
             });
             EXPECT_TRUE(QFileInfo::exists(made));
         }},
        {"the lock screen's 退出", [&] {
             int ended = 0;
             shell::frmLogin lockScreen(nullptr, [&ended](int) { ++ended; });
             lockScreen.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
             EXPECT_EQ(ended, 1);
             EXPECT_FALSE(conn().isOpen());
             expectLeft();
         }},
    };
    ledger::start_settling(20);
    for (const auto &d : doors) {
        SCOPED_TRACE(d.door);
        // The window shows the set, the settler has a connection of its own there.
        shell::close_main_connection();
        showIt();
        shell::open_main_connection();
        ASSERT_TRUE(roundsPast(ledger::settler_rounds() + 2));
        if (server) {
            EXPECT_EQ(sessionsOn(serverDatabase), 2);
        } else {
            EXPECT_GT(testsupport::descriptors_on(left), 4);
            RecordProperty("descriptors_on_the_set_before", testsupport::descriptors_on(left));
        }
        d.leave();
        EXPECT_TRUE(roundsPast(ledger::settler_rounds() + 2));
    }
    ledger::stop_settling();
}

// 选项 leaves the set while the settler's round looks a save up behind
// 保存标记 locked by another session: the settler's stop ends the look-up's
// session at once, so the window waits for nothing more while the lock is
// still held (the time 选项 took is kept), and the server has the
// look-up's session no more.
TEST_F(LedgerEdges, LeavingASetNeverWaitsForTheSettlersLookUp)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "a save is looked up on a session of its own on a server only";
    // A save under way when the program was asked to end: the next start looks it up.
    const db::Outcome answer = save(QStringLiteral("K9"));
    platform::note_end_request();
    shell::kit::show_outcome(answer);
    ledger::close();
    platform::forget_end_request();
    db::Connection holder;
    holder.openAt(conn().place());
    holder.begin();
    holder.execute(u8("lock table 保存标记 in access exclusive mode"));
    const auto lookUps = [this] {
        db::Connection look;
        look.open(testsupport::server_url());
        return look
            .scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = ? and application_name = 'trevanta-lookup'"),
                    {serverDatabase})
            .toInt();
    };
    startAgain();
    ledger::start_settling(20);
    const QDeadlineTimer guard(60000);
    while (lookUps() == 0 && !guard.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(lookUps(), 1) << "the settler never looked the save up";
    QElapsedTimer clock;
    clock.start();
    ledger::leave_set(conn());
    const qint64 tookMs = clock.elapsed();
    EXPECT_TRUE(holder.inTransaction());
    while (lookUps() > 0 && !guard.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(lookUps(), 0);
    holder.rollback();
    ledger::stop_settling();
    RecordProperty("leave_set_ms", int(tookMs));
}

// A start sweeps away the half-made records (.part) it can lock as a dead
// program's: a record being made never shows under such a name, and shows
// under its own name already locked and whole.
TEST(LedgerRecord, ARecordBeingMadeNeverShowsAsADeadProgramsHalf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_CREATE | IN_MOVED_TO), 0);
    ledger::record::Own own;
    QString why;
    ASSERT_TRUE(own.make(dir.path(), QStringLiteral("file:/tmp/a.dat"), QStringLiteral("0123456789abcdef01234567"), &why))
        << why.toStdString();
    QStringList shown;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char *at = events; at < events + n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(at);
            if (e->len)
                shown << QString::fromUtf8(e->name);
            at += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), QFileInfo(own.path()).fileName().toStdString());
    const int fd = ::open(QFile::encodeName(own.path()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(ledger::record::decode_head(ledger::record::read_at(fd, 0, ledger::record::kHeadBytes)).has_value());
    ::close(fd);
}

TEST(LedgerRule, TheKindIsTheDocumentTheFailureTextNames)
{
    const struct {
        const char *failure;
        const char *kind;
    } cases[] = {
        {"进货单没有能够保存，请重做！错误原因是%1", "进货单"},
        {"收付款单没有能够保存，请重做！%1", "收付款单"},
        {"仓库维护失败！%1", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ledger::document_kind(u8(c.failure)), u8(c.kind)) << c.failure;
}

} // namespace
