// The ledger of saves at its edges: whatever stopped the program, whatever
// the marks' ages, what is told at the next start is true and told once.
#include "account_set_fixture.h"
#include "ledger_tellings.h"
#include "fileset_holder.h"

#include "db/connection.h"
#include "ledger/ledger.h"
#include "ledger/marks.h"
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
#include <QThread>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class LedgerEdges : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        conn().useSaveMarks();
        ledger::open_set(conn());
    }
    void TearDown() override
    {
        platform::forget_end_request();
        ledger::close();
        AccountSetTest::TearDown();
    }

public:
    // The steps the cases' table takes.
    using AccountSetTest::conn;
    // A save as an engine makes one, storing document `number`; `stored`
    // false: the engine refuses and nothing is stored.
    db::Outcome save(const QString &number, bool stored = true)
    {
        return shell::run_write(conn(), {u8("进货单没有能够保存，请重做！%1")}, [&] {
            conn().execute(u8("insert into pc_fk (分库名称, ccf) values (?, 1)"), {number});
            if (!stored)
                return db::Outcome::refused(u8("不保存"));
            db::Outcome saved = db::Outcome::done();
            saved.numbered(number);
            return saved;
        });
    }
    // The clerk read every answer given so far.
    static void read() { ledger::answers_shown(ledger::answers_given()); }
    QByteArray disk()
    {
        QFile f(ledger::own_record(conn()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The program stops and the disk holds `bytes` as its record: a kill
    // (the record as it is) or a power cut (as it was before the last notes).
    void stop(const QByteArray &bytes)
    {
        const QString path = ledger::own_record(conn());
        ASSERT_FALSE(path.isEmpty());
        ledger::close();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void startAgain()
    {
        ledger::close();
        conn().close();
        conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        conn().useSaveMarks();
        ledger::open_set(conn());
    }
    QStringList tellings() { return testsupport::ledger_tellings(conn()); }
    // Saved `daysAgo` by the database's own clock.
    void ageMarks(int daysAgo)
    {
        conn().execute(QStringLiteral("update 保存标记 set 保存时间 = ?"),
                       {QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    }
    void forgetAll()
    {
        ledger::close();
        conn().execute(QStringLiteral("delete from 保存标记"));
        QDir(ledger::records_folder()).removeRecursively();
    }
};

TEST_F(LedgerEdges, WhatTheNextStartTellsIsTrueAndToldOnce)
{
    const bool server = testsupport::on_server();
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
         // A file's records spare their marks; a server prunes by its clock,
         // and a pruned mark proves nothing.
         {server ? u8("无法确定是否已保存") : u8("已经保存（单据号 K6），不要重做。")},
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
        // Told once: nothing is left for another start.
        startAgain();
        EXPECT_TRUE(tellings().isEmpty());
    }
}

// Marks are pruned by the database's clock and leave a tombstone: a missing
// mark of a pruned series is never "not saved".
TEST_F(LedgerEdges, APrunedSeriesNeverReadsAsNotSaved)
{
    save(QStringLiteral("P1"));
    const QString stored = ledger::next_mark(); // a later save of the same series, never stored
    ageMarks(61);
    ledger::prune_marks(conn(), {});
    QString document;
    EXPECT_EQ(ledger::fate_of(conn(), stored, &document), ledger::SaveFate::Unknown);
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from 保存标记")).toInt(), 1); // the tombstone
    // Pruned again, the tombstone stays one.
    ledger::prune_marks(conn(), {});
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from 保存标记")).toInt(), 1);
    // A series spared, or younger, keeps its marks.
    conn().execute(QStringLiteral("delete from 保存标记"));
    save(QStringLiteral("P2"));
    ageMarks(59);
    ledger::prune_marks(conn(), {});
    ageMarks(61);
    ledger::prune_marks(conn(), {ledger::mark_series()});
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from 保存标记")).toInt(), 1);
    EXPECT_EQ(ledger::fate_of(conn(), ledger::next_mark(), &document), ledger::SaveFate::NotSaved);
}

// A record that cannot be made is told once, in the clerk's words, and the
// saves go on.
TEST_F(LedgerEdges, ARecordThatCannotBeMadeIsToldOnce)
{
    QDir(ledger::records_folder()).removeRecursively();
    QFile blocker(ledger::records_folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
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
    EXPECT_FALSE(ledger::next_telling().has_value());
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
