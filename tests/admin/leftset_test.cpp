// A set the window left through 选项 is no longer the program's: a restore
// onto it gives the backup's rows, whether the day's rows were still in its
// log or partly written into it by a checkpoint. A set any program has open
// (this program's own settler included) is never replaced by a restore or a
// backup: refused naming who holds it, the file and its log as they were.
#include "admin_fixture.h"
#include "fileset_holder.h"
#include "foreign_files.h"
#include "fuse_mount.h"

#include "admin/backup.h"
#include "db/error.h"
#include "ledger/ledger.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/options.h"
#include "shell/sets/accountset.h"
#include "shell/startup.h"
#include "test_clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

using namespace admintest;

namespace {

class LeftSets : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(testsupport::shipped_program_folder());
    }
    void TearDown() override
    {
        ledger::stop_settling();
        AdminTest::TearDown();
    }
    // The settler has ended `more` rounds from now.
    static bool settled(int more)
    {
        const quint64 until = ledger::settler_rounds() + quint64(more);
        const QDeadlineTimer guard(60000);
        while (ledger::settler_rounds() < until && !guard.hasExpired())
            QThread::msleep(5);
        return ledger::settler_rounds() >= until;
    }
    void addProducts(int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            put_row(conn(), QStringLiteral("pc_cp"), QStringLiteral("产品%1").arg(i));
    }
    // Refused by the restore (asked first and when it runs) and by a backup
    // onto it, naming `who`; the file and its log stay as they were.
    void expectRefusedOnto(const QString &target, const QString &who)
    {
        const QByteArray file = testsupport::file_hash(target);
        const QByteArray log = testsupport::file_hash(target + QStringLiteral("-wal"));
        const QString restoreSays = u8("%1 正由%2使用，恢复不能覆盖正在使用的帐套！请等它关闭这个帐套后再恢复。").arg(target, who);
        EXPECT_EQ(admin::restore_refusal(conn(), target), restoreSays);
        const db::Outcome restored = admin::restore_account_set(conn(), backupPath(), target, true);
        EXPECT_EQ(restored.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(restored.text, restoreSays);
        const db::Outcome backedUp = admin::backup_account_set(conn(), target);
        EXPECT_EQ(backedUp.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(backedUp.text, u8("%1 正由%2使用，备份不能覆盖正在使用的帐套！请等它关闭这个帐套后再备份。").arg(target, who));
        EXPECT_EQ(testsupport::file_hash(target), file);
        EXPECT_EQ(testsupport::file_hash(target + QStringLiteral("-wal")), log);
    }
};

// The program's own calls: 创建帐套, 选项 to it, the settler's rounds on it,
// the day's work, 数据备份, more work, 选项 back, 恢复 onto it, 选项 to it.
TEST_F(LeftSets, ARestoreOntoASetLeftByTheOptionsGivesTheBackupsRows)
{
    const QString first = conn().filePath();
    // Each on a day of its own, so that neither meets the other's set.
    const struct {
        const char *what;
        bool checkpoint;
        int daysAgo;
    } days[] = {
        {"the day's rows all in the set's log", false, 0},
        {"a checkpoint in the day", true, 1},
    };
    ledger::start_settling(20);
    for (const auto &day : days) {
        SCOPED_TRACE(day.what);
        const QString today = admin::restored_account_set_path(testsupport::test_today().addDays(-day.daysAgo));
        shell::create_account_set_from_template(today, u8("张三"));
        shell::switch_account_set(today);
        ASSERT_TRUE(settled(2));
        addProducts(0, 50);
        ASSERT_TRUE(admin::backup_account_set(conn(), backupPath()).ok());
        addProducts(50, 20);
        if (day.checkpoint)
            conn().execute(QStringLiteral("pragma wal_checkpoint"));
        addProducts(70, 20);
        ASSERT_EQ(rows_of(conn(), QStringLiteral("pc_cp")), 90);

        shell::switch_account_set(first);
        EXPECT_EQ(testsupport::descriptors_on(today), 0);
        for (const char *beside : {"-wal", "-shm", ".inuse"})
            EXPECT_FALSE(QFileInfo::exists(today + QLatin1String(beside))) << beside;
        const db::Outcome restored = admin::restore_account_set(conn(), backupPath(), today, true);
        ASSERT_TRUE(restored.ok()) << restored.text.toStdString() << restored.dbWords.toStdString();
        EXPECT_TRUE(restored.text.startsWith(u8("恢复完成！恢复为") + today)) << restored.text.toStdString();

        ASSERT_NO_THROW(shell::switch_account_set(today));
        EXPECT_EQ(rows_of(conn(), QStringLiteral("pc_cp")), 50);
        EXPECT_EQ(conn().scalar(QStringLiteral("pragma quick_check")).toString(), QStringLiteral("ok"));
        shell::switch_account_set(first);
    }
}

TEST_F(LeftSets, ASetAnyProgramOfThisComputerHoldsIsNeverReplaced)
{
    const QString target = admin::restored_account_set_path(testsupport::test_today());
    ASSERT_TRUE(admin::backup_account_set(conn(), backupPath()).ok());
    testsupport::empty_account_set(target);
    {
        SCOPED_TRACE("this program's settler, the window having closed its own connection");
        db::Connection aside;
        aside.openFile(target);
        ledger::open_set(aside);
        ledger::start_settling(20);
        ASSERT_TRUE(settled(2));
        aside.close();
        expectRefusedOnto(target, u8("本程序"));
        ledger::close();
    }
    {
        SCOPED_TRACE("another program of this computer");
        testsupport::Holder other(target);
        ASSERT_EQ(other.first, QStringLiteral("open"));
        expectRefusedOnto(target, u8("这台电脑上的另一个程序（fileset_holder，进程号 %1）").arg(other.pid()));
    }
    // Let go, the set is restored.
    ASSERT_TRUE(admin::restore_account_set(conn(), backupPath(), target, true).ok());
    db::Connection restored;
    restored.openFile(target);
    EXPECT_EQ(rows_of(restored, QStringLiteral("t_rybm")), rows_of(conn(), QStringLiteral("t_rybm")));
    restored.close();
}

// Another computer reaches the folder through a mount of its own: its
// record names it.
TEST_F(LeftSets, ASetAnotherComputerHoldsIsNeverReplaced)
{
    const QString backing = home->path() + QStringLiteral("/shared");
    QDir().mkpath(backing);
    const QString target = backing + QStringLiteral("/books.dat");
    testsupport::empty_account_set(target);
    ASSERT_TRUE(admin::backup_account_set(conn(), backupPath()).ok());
    testsupport::FuseMount mount(backing, home->path() + QStringLiteral("/desk2"));
    SKIP_WITHOUT_FUSE(mount);
    ASSERT_TRUE(platform::set_desk_value(QStringLiteral("files/own_folders"), mount.path()));
    testsupport::Holder other(mount.path() + QStringLiteral("/books.dat"), QStringLiteral("pcB"));
    ASSERT_EQ(other.first, QStringLiteral("open"));
    const passwd *user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    expectRefusedOnto(target, u8("电脑“pcB”上的程序 fileset_holder（用户 %1）").arg(QString::fromLocal8Bit(user->pw_name)));
}

} // namespace
