// An account-set file on a small file system of its own that fills up: every
// write fails and says so, a backup still goes to a disk with room, and all
// of it works again once there is room. Needs root (to mount a tmpfs); CI
// runs as root, elsewhere the suite is skipped with the reason.
#include "admin_fixture.h"
#include "start_failure.h"

#include "admin/backup.h"
#include "admin/initialisation.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/transaction.h"
#include "masterdata/warehouses.h"
#include "platform/datasource.h"
#include "platform/paths.h"
#include "purchasing/documentprint.h"
#include "settlement/cardlists.h"
#include "settlement/cardprint.h"
#include "settlement/cards.h"
#include "settlement/settle_rows.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

using namespace admintest;

namespace {

// The order in SetUp matters: home first, then the small disk mounted inside it, then the account
// set created on that disk and opened through a data source. Tests fill the rest of the disk with
// fill() and give the space back with makeRoom().
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves SetUp and passes over the test body, but TearDown still runs. It must
        // therefore cope with a home, a prompt and a mount that were never made.
        if (testsupport::on_server())
            GTEST_SKIP() << "a file account set's own disk; a server's disk is the server's";
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system needs root";
        home = std::make_unique<testsupport::TempHome>();
        prompt = std::make_unique<ScopedPrompt>();
        shell::app().reset();
        shell::app().osFamily = QStringLiteral("B");
        disk = home->path() + QStringLiteral("/disk");
        QDir().mkpath(disk);
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=8m,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        // Set only once the mount has worked, so that TearDown never unmounts a folder that is
        // just a folder.
        mounted = true;
        QFile config(platform::config_dir() + QStringLiteral("/trevanta.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Append));
        // Appended, so settings already in the file stay. The main connection is named by its data
        // source vq, which is pointed at the set's file below.
        config.write("[connection]\nmain=\"dsn=vq\"\n");
        config.close();
        set = disk + QStringLiteral("/N20241214.dat");
        shell::create_account_set(set);
        platform::write_access_data_source(QStringLiteral("vq"), set, shell::workgroup_file_path(), QStringLiteral("B"));
        conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        shell::app().login.userName = QStringLiteral("张三");
        shell::app().login.userNumber = QStringLiteral("007");
    }

    void TearDown() override
    {
        // The state is reset first and the home goes last, because the mount lies inside it and a
        // mount point cannot be deleted. MNT_DETACH takes the disk out of the tree even while a
        // file on it is still open.
        shell::app().reset();
        if (mounted)
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
        prompt.reset();
        home.reset();
    }

    db::Connection &conn() { return shell::app().mainConnection(); }

    // Writes until the file system has no room left.
    void fill()
    {
        QFile filler(disk + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
        // Each block is flushed at once. QFile would otherwise keep it in its buffer and report a
        // write that never reached the disk. What is left at the end is less than the loop could
        // still use.
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // Works only after fill(), since removing a filler that is not there fails the assertion.
    void makeRoom() { ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler"))); }

    int records(const char *event)
    {
        // Counts the event's rows whatever their mark, so a recorded failure would be counted as
        // well.
        return conn().scalar(QStringLiteral("select count(*) from rz where 功能=?"), {u8(event)}).toInt();
    }
    int origins(const QString &name)
    {
        return conn().scalar(QStringLiteral("select count(*) from pc_cd where 产地=?"), {name}).toInt();
    }

    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<ScopedPrompt> prompt;
    QString disk, set;
    bool mounted = false;
};

TEST_F(FullDisk, ASaveSaysTheDiskIsFullAndAsksNoRedoThenWorksOnceThereIsRoom)
{
    fill();
    const db::Outcome full = masterdata::add_origin(conn(), u8("鞍山"), u8("as"));
    EXPECT_EQ(full.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(full.text.startsWith(u8("磁盘空间已满：帐套文件 %1 ").arg(set))) << full.text.toStdString();
    EXPECT_FALSE(full.text.contains(u8("重做")));
    EXPECT_FALSE(full.dbWords.isEmpty()); // the database's words follow
    // Reading still works on the full disk, and it shows that the failed save left no row behind.
    EXPECT_EQ(origins(u8("鞍山")), 0);

    makeRoom();
    const db::Outcome saved = masterdata::add_origin(conn(), u8("鞍山"), u8("as"));
    EXPECT_TRUE(saved.ok()) << saved.text.toStdString();
    EXPECT_EQ(origins(u8("鞍山")), 1);
    // quick_check answers with the single word ok when it finds no damage, so the set has come
    // through the failed write whole.
    EXPECT_EQ(conn().scalar(QStringLiteral("pragma quick_check")).toString(), QStringLiteral("ok"));
}

TEST_F(FullDisk, ABackupGoesToADiskWithRoomAndSaysTheRecordWasNotWritten)
{
    // This path is in the home but outside the mounted folder, so it has room. The other two lie
    // on the small disk next to the set.
    const QString elsewhere = home->path() + QStringLiteral("/vq_data.obn");
    const QString onFullDisk = disk + QStringLiteral("/vq_data.obn");
    const QString restored = disk + QStringLiteral("/vq_data20241214.dat");
    fill();

    const db::Outcome kept = admin::backup_account_set(conn(), elsewhere);
    ASSERT_TRUE(kept.ok()) << kept.text.toStdString();
    // The copy counts as done although its audit row could not be written, since that row belongs
    // in the set on the full disk. The message says both.
    EXPECT_EQ(kept.text, u8("备份完成！\n“系统备份”的操作记录没有能够写入帐套：帐套所在的磁盘空间已满。"));
    {
        db::Connection copy;
        copy.openFileReadOnly(elsewhere);
        EXPECT_GT(rows_of(copy, QStringLiteral("t_rybm")), 0);
    }

    // Both runs write to the full disk. The restore reads the good copy made above, so only its
    // target can make it fail.
    const struct {
        const char *what;
        std::function<db::Outcome()> run;
        const char *failed;
        QString target;
    } full[] = {
        {"backup", [&] { return admin::backup_account_set(conn(), onFullDisk); }, "备份没有完成！", onFullDisk},
        {"restore", [&] { return admin::restore_account_set(conn(), elsewhere, restored, false); }, "恢复没有完成！",
         restored},
    };
    for (const auto &c : full) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = c.run();
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        // The words name the disk's folder and not the file, as that is where room has to be made.
        EXPECT_EQ(r.text, u8(c.failed) + u8("\n磁盘空间已满：%1 所在的磁盘没有剩余空间。请先腾出磁盘空间。").arg(disk));
        EXPECT_FALSE(QFile::exists(c.target));
    }
    // Neither the backup that worked nor the one that failed could leave a row, because the log is
    // in the set on the full disk.
    EXPECT_EQ(records("系统备份"), 0);

    makeRoom();
    const db::Outcome backup = admin::backup_account_set(conn(), onFullDisk);
    EXPECT_EQ(backup.text, u8("备份完成！"));
    const db::Outcome restore = admin::restore_account_set(conn(), onFullDisk, restored, false);
    EXPECT_EQ(restore.text, u8("恢复完成！恢复为%1  ,恢复后在选项中修改帐套。").arg(restored));
    EXPECT_TRUE(QFileInfo(restored).isFile());
    // Only the backup made with room is recorded; the rows missed earlier are not written
    // afterwards.
    EXPECT_EQ(records("系统备份"), 1);
    EXPECT_EQ(records("系统恢复"), 1);
    // No copy in the making is left on the disk.
    EXPECT_EQ(QDir(disk).entryList({QStringLiteral(".*partial*")}, QDir::Files | QDir::Hidden).size(), 0);
}

// A start whose chosen set sits on the full disk names it and the full disk,
// and leaves the data source as it is; with room the next start opens it.
TEST_F(FullDisk, AStartOnTheFullDiskSaysSoAndKeepsTheDataSource)
{
    // Drops the connection SetUp opened, so that the start has to open the set anew on a disk that
    // is already full.
    shell::app().reset();
    fill();
    const std::optional<db::Error> failure = testsupport::main_connection_failure();
    // An empty value would mean the set had opened after all, and the next line reads the error
    // through the optional.
    ASSERT_TRUE(failure);
    const shell::FailedStart failed = shell::handle_failed_start(&*failure);
    EXPECT_EQ(failed.status, shell::kAccountSetUnavailable);
    ASSERT_EQ(failed.said.size(), 1);
    EXPECT_TRUE(failed.said.first().text.startsWith(u8("帐套文件 %1 无法打开：磁盘空间已满").arg(set)))
        << failed.said.first().text.toStdString();
    // The data source must still name this set, or the next start would open something else once
    // there is room.
    EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QStringLiteral("B")), set);
    shell::app().reset();
    makeRoom();
    EXPECT_NO_THROW(shell::open_main_connection());
    EXPECT_EQ(conn().filePath(), set);
}

// Every write says the full disk the same way, asks no redo and leaves what
// it would have changed as it was; with room each works.
TEST_F(FullDisk, EveryWriteSaysTheDiskIsFullAndChangesNothing)
{
    using settlement::CardKind;
    settletest::addReceipt(conn(), {.number = QStringLiteral("K1")});
    settletest::addPurchaseCard(conn(), {.number = QStringLiteral("J1"), .invoiceNumbers = QStringLiteral("FP1")});
    settletest::addReceipt(conn(), {.number = QStringLiteral("K2"), .card = QStringLiteral("J1")});
    settletest::addSalesCard(conn(), {.number = QStringLiteral("XH1")});
    // With this each write has something to change: K1 has no card yet but has a piece of 2.5, K2
    // lies on card J1 with invoice FP1, and XH1 is a sales card to mark and then delete.
    conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values ('K1', 'a', 2.5)"));
    // Gives the state as text for comparison. The queries turn a null into - or 0, so an unset
    // value has a form of its own.
    const auto value = [&](const char *sql) { return conn().scalar(QString::fromUtf8(sql)).toString(); };
    const struct {
        const char *write;
        std::function<db::Outcome()> run;
        const char *state; // what the write would change
    } writes[] = {
        {"settlement card",
         [&] {
             return settlement::create_card(conn(), CardKind::Purchase,
                                            {u8("华东钢厂"), QStringLiteral("0001"), u8("总公司"), QDate(2024, 3, 15), {"K1"}});
         },
         "select count(*) || '/' || coalesce(max(进货结算), '-') from c_jh where 进货号='K1'"},
        {"settlement card printed mark",
         [&] { return settlement::mark_printed(conn(), CardKind::Sales, QStringLiteral("XH1")); },
         "select 作废标记 from cw_hsk_xs"},
        {"invoice numbers onto lines", [&] { return settlement::copy_invoice_numbers(conn(), CardKind::Purchase); },
         "select coalesce(进货发票号, '-') from c_jh where 进货号='K2'"},
        {"settlement card delete", [&] { return settlement::delete_card(conn(), CardKind::Sales, QStringLiteral("XH1")); },
         "select count(*) from cw_hsk_xs"},
        {"receipt printed mark", [&] { return purchasing::mark_printed(conn(), QStringLiteral("K1")); },
         "select coalesce(打印, 0) from c_jh where 进货号='K1'"},
        {"receipt piece weights", [&] { return purchasing::store_piece_weights(conn(), QStringLiteral("K1")); },
         "select coalesce(件重, '-') from c_jh where 进货号='K1'"},
    };
    std::vector<QString> before;
    // Read before the disk is filled, in the order of the table, so that entry i belongs to write
    // i.
    for (const auto &w : writes)
        before.push_back(value(w.state));
    // The first write's own query looks at receipt lines only. Counting the cards as well shows
    // that no card was left behind without its lines.
    const int cards = conn().scalar(QStringLiteral("select count(*) from cw_hsk_jh")).toInt();
    fill();
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(writes[i].write);
        const db::Outcome r = writes[i].run();
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_TRUE(r.text.startsWith(u8("磁盘空间已满：帐套文件 %1 ").arg(set))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(u8("重做")));
        EXPECT_FALSE(r.dbWords.isEmpty());
        EXPECT_EQ(value(writes[i].state), before[i]);
    }
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from cw_hsk_jh")).toInt(), cards);

    makeRoom();
    // Now the order of the table counts: XH1 is marked as printed before a later entry deletes it.
    for (const auto &w : writes) {
        SCOPED_TRACE(w.write);
        const db::Outcome r = w.run();
        EXPECT_TRUE(r.ok()) << r.text.toStdString();
    }
    EXPECT_EQ(conn().scalar(QStringLiteral("pragma quick_check")).toString(), QStringLiteral("ok"));
}

} // namespace

// The counterparty export looks at the room before it writes: with less
// room than its file needs, and with none at all, it says the disk is full
// and leaves no file; with room it writes.
TEST_F(FullDisk, TheCounterpartyExportSaysTheDiskIsFullWhateverRoomIsLeft)
{
    // Over 300 KB of lines in any code page.
    db::Transaction tx(conn());
    // The numbers are padded to five digits, so 7 gives A00007 and the 5000 codes differ. All rows
    // go in within one transaction, which spares a commit for each.
    for (int i = 0; i < 5000; ++i)
        conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称, 地址, 开户银行) values (?, ?, ?, ?)"),
                       {QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')), u8("华东钢厂第%1分厂").arg(i),
                        u8("上海市宝山区钢铁路%1号钢铁大厦十八楼一八零八室").arg(i), u8("中国工商银行上海宝山支行")});
    tx.commit();
    const QString file = disk + QStringLiteral("/yh.ini");
    fill();
    QFile filler(disk + QStringLiteral("/filler"));
    // The size of the filler on a full disk. Each case is measured from it and not from the case
    // before, so 200 KB means 200 KB free and not 264.
    const qint64 filled = filler.size();
    const struct {
        const char *what;
        qint64 freed; // bytes given back to the disk before the export
    } rooms[] = {{"no room at all", 0}, {"64 KB", 64 * 1024}, {"200 KB", 200 * 1024}};
    for (const auto &room : rooms) {
        SCOPED_TRACE(room.what);
        // Shortening the filler gives back exactly that many bytes; with 0 the disk stays full.
        ASSERT_TRUE(filler.resize(filled - room.freed));
        const db::Outcome r = admin::export_counterparties(conn(), file);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        EXPECT_EQ(r.text, u8("导出没有完成！\n磁盘空间已满：%1 所在的磁盘没有剩余空间。请先腾出磁盘空间。").arg(disk));
        // A file left half written would also take up the room that the next case counts on.
        EXPECT_FALSE(QFile::exists(file));
    }
    makeRoom();
    const db::Outcome written = admin::export_counterparties(conn(), file);
    EXPECT_TRUE(written.ok()) << written.text.toStdString() << written.dbWords.toStdString();
    // 300 KB is more than the largest room tried above, which confirms that none of those cases
    // could have held the file.
    EXPECT_GT(QFileInfo(file).size(), 300 * 1024);
}

