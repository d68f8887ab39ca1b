// Each cause that keeps an account-set file from being worked in is said in
// the same Chinese words wherever the desk meets it: the start, the options'
// switch, trevanta-accountset file-dsn and the print program's opening; the
// driver's words, where they add anything, only after them. A damaged page met
// at work is said the same way by a list and by a save.
#include "account_set_fixture.h"
#include "account_sets_fixture.h"
#include "fileset_holder.h"
#include "permission_bits.h"
#include "small_disk.h"
#include "start_failure.h"

#include "admin/forms/qm_option.h"
#include "admin/forms/qm_rz.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/fileguard/movehold.h"
#include "db/fileguard/replacement.h"
#include "db/lists/queryrows.h"
#include "db/upgrade/schema.h"
#include "platform/datasource.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "printprogram/session.h"
#include "printprogram/w_main.h"
#include "shell/sets/accountset.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "shell/writes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

using namespace shell;
using testsupport::SmallDisk;

namespace {

const QString kBuild = QStringLiteral(TREVANTA_BUILD_DIR);

class FileCauses : public shelltest::AccountSetsTest {
protected:
    void TearDown() override
    {
        docjet::session().reset();
        AccountSetsTest::TearDown();
    }
};

// Writes over page `page` (from 1) of the file with bytes no page holds.
void write_over_page(const QString &path, int page)
{
    int pageSize = 0;
    {
        db::Connection c;
        c.openFileToInspect(path);
        pageSize = c.scalar(QStringLiteral("pragma page_size")).toInt();
        c.close();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
    f.write(QByteArray(pageSize, '\x5a'));
}

// The first page of the table's b-tree.
int root_page(const QString &path, const QString &table)
{
    db::Connection c;
    c.openFileToInspect(path);
    const int page =
        c.scalar(QStringLiteral("select rootpage from sqlite_master where type='table' and name=?"), {table}).toInt();
    c.close();
    return page;
}

// A good set whose staff table's first page, inside the file, is written
// over: it opens, and only a read of that table meets the damage.
void write_damaged_inner_page(const QString &path)
{
    create_account_set(path);
    const int page = root_page(path, QStringLiteral("t_rybm"));
    ASSERT_GT(page, 1);
    write_over_page(path, page);
}

// A copy of a good set with its first page, below the file header, written
// over: the database says "database disk image is malformed".
void write_damaged_set(const QString &path)
{
    create_account_set(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(100);
    f.write(QByteArray(3900, '\x5a'));
}

// A set cut short by a copy or a write that stopped: its first pages only.
void write_truncated_set(const QString &path)
{
    create_account_set(path);
    QFile f(path);
    ASSERT_TRUE(f.resize(4096 * 3));
}

// A set one schema step behind the program, so that opening it for work
// copies it first.
void write_older_set(const QString &path)
{
    create_account_set(path);
    db::Connection c;
    c.openFile(path);
    c.execute(QStringLiteral("pragma user_version=%1").arg(db::latest_schema_version() - 1));
    c.close();
}

QString copy_of(const QString &path)
{
    return copy_before_upgrade_path(path, db::latest_schema_version() - 1);
}

constexpr QFileDevice::Permissions kReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther;

// What a row needs besides a file.
enum class Needs {
    Nothing,
    PermissionBits, // held to the permission bits, as every user but root is
    OwnDisk,        // its folder is a small file system of its own
};

// Where each place says a row's cause; the row holds the words after
// "帐套文件 … 无法打开：", the one text of the cause.
struct Row {
    const char *what;
    const char *folder; // below the program folder: where the set lies
    Needs needs;
    std::function<void(const QString &path, SmallDisk *disk)> make;
    std::function<QString(const QString &path)> words;
    std::function<void(const QString &folder)> undo = {}; // after the row: the folder as it was
    bool printOpens = false;    // the print program reads such a set as it is
    bool driverDetail = false;  // the driver's words may follow the cause
};

QString cause(db::Cause c)
{
    return db::cause_text(c);
}

std::function<QString(const QString &)> cause_of(db::Cause c)
{
    return [c](const QString &) { return cause(c); };
}

// A set whose log lies aside: a program saved in it and was killed, and
// a replacement of the file stopped between the log's move and its rename
// (as a power failure stops it).
void leave_log_aside(const QString &path)
{
    create_account_set(path);
    {
        testsupport::Holder crashed(path);
        ASSERT_EQ(crashed.first, QStringLiteral("open"));
        ASSERT_EQ(crashed.save(), QStringLiteral("saved"));
        crashed.signal(SIGKILL);
        crashed.waitEnded();
    }
    const QString copy = path + QStringLiteral(".copy");
    ASSERT_TRUE(QFile::copy(path, copy));
    db::set_log_moved_gate_for_tests([] { throw db::Error(QStringLiteral("断电")); });
    try {
        db::FileReplacement replacing(path, copy);
        replacing.replace();
    } catch (const db::Error &) {
    }
    db::set_log_moved_gate_for_tests({});
    QFile::remove(copy);
}

// Where the set's log lies aside.
QString log_aside_of(const QString &path)
{
    const QFileInfo info(path);
    const QStringList aside = QDir(info.absolutePath())
                                  .entryList({QLatin1Char('.') + info.fileName() + QStringLiteral("-wal.replaced-*")},
                                             QDir::Files | QDir::Hidden);
    return aside.size() == 1 ? info.absolutePath() + QLatin1Char('/') + aside.first() : QString();
}

// A move of the set to a server, as a program of its own that holds it
// while the row runs.
std::unique_ptr<QProcess> &mover()
{
    static std::unique_ptr<QProcess> process;
    return process;
}

const Row kRows[] = {
    {"missing", "work", Needs::Nothing, [](const QString &, SmallDisk *) {}, cause_of(db::Cause::FileMissing)},
    {"a folder in its place", "work", Needs::Nothing,
     [](const QString &path, SmallDisk *) { QDir().mkpath(path); }, cause_of(db::Cause::NotAFile)},
    {"damaged first page", "work", Needs::Nothing, [](const QString &path, SmallDisk *) { write_damaged_set(path); },
     cause_of(db::Cause::Damaged), {}, false, true},
    {"truncated", "work", Needs::Nothing, [](const QString &path, SmallDisk *) { write_truncated_set(path); },
     cause_of(db::Cause::Damaged), {}, false, true},
    {"damaged inner page", "work", Needs::Nothing,
     [](const QString &path, SmallDisk *) { write_damaged_inner_page(path); }, cause_of(db::Cause::Damaged), {},
     false, true},
    {"no right on the file", "work", Needs::PermissionBits,
     [](const QString &path, SmallDisk *) {
         create_account_set(path);
         QFile::setPermissions(path, QFileDevice::Permissions{});
     },
     cause_of(db::Cause::NoPermission)},
    {"no right to enter its folder", "work/locked", Needs::PermissionBits,
     [](const QString &path, SmallDisk *) {
         create_account_set(path);
         QFile::setPermissions(QFileInfo(path).absolutePath(), QFileDevice::Permissions{});
     },
     cause_of(db::Cause::NoPermission),
     [](const QString &folder) { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }},
    {"a read-only folder", "work/readonly", Needs::PermissionBits,
     [](const QString &path, SmallDisk *) {
         create_account_set(path);
         QFile::setPermissions(QFileInfo(path).absolutePath(), kReadOnlyFolder);
     },
     cause_of(db::Cause::NoPermission),
     [](const QString &folder) { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }},
    {"a full disk", "disk", Needs::OwnDisk,
     [](const QString &path, SmallDisk *disk) {
         create_account_set(path);
         ASSERT_TRUE(disk->fillLeaving(0));
     },
     cause_of(db::Cause::DiskFull)},
    {"the copy before an upgrade in the way", "work", Needs::Nothing,
     [](const QString &path, SmallDisk *) {
         write_older_set(path);
         QDir().mkpath(copy_of(path) + QStringLiteral(".new"));
     },
     [](const QString &path) {
         return QStringLiteral("升级帐套之前无法把它复制为 %1，帐套没有升级。%1.new 已经存在，无法删除。").arg(copy_of(path));
     },
     [](const QString &folder) {
         for (const QString &in : QDir(folder).entryList({QStringLiteral("*.new")}, QDir::Dirs))
             QDir(folder).rmdir(in);
     },
     true},
    {"no room for the upgrade", "disk", Needs::OwnDisk,
     [](const QString &path, SmallDisk *disk) {
         write_older_set(path);
         // Room for the work, not for the copy and the rebuilt tables beside it.
         ASSERT_TRUE(disk->fillLeaving(QFileInfo(path).size() / 2));
     },
     [](const QString &path) { return missing_upgrade_room(path); },
     {}, true},
    {"its log aside, left by a replacement that did not end", "work", Needs::Nothing,
     [](const QString &path, SmallDisk *) { leave_log_aside(path); },
     [](const QString &path) {
         return QStringLiteral("帐套的日志 %1-wal 现在叫 %2：用备份替换这个帐套时移开了它，替换没有完成。"
                               "帐套最近保存的数据在这个日志里，没有它打开帐套会缺少这些数据。"
                               "请把 %2 改回原来的名字 %1-wal 后再打开帐套。")
             .arg(path, log_aside_of(path));
     },
     [](const QString &folder) {
         for (const QString &name : QDir(folder).entryList({QStringLiteral(".*-wal.replaced-*")}, QDir::Files | QDir::Hidden))
             QFile::rename(folder + QLatin1Char('/') + name,
                           folder + QLatin1Char('/') + name.mid(1, name.indexOf(QStringLiteral(".replaced-")) - 1));
     }},
    {"being moved to a server", "work", Needs::Nothing,
     [](const QString &path, SmallDisk *) {
         create_account_set(path);
         mover() = std::make_unique<QProcess>();
         mover()->start(kBuild + QStringLiteral("/tests/fileset_holder"),
                        {path, QStringLiteral("--move"), QStringLiteral("服务器 dbhost:5432 上的数据库 books")});
         ASSERT_TRUE(mover()->waitForReadyRead(60000));
         ASSERT_EQ(mover()->readLine().trimmed(), QByteArray("moving"));
     },
     [](const QString &path) { return db::move_under_way(path); },
     [](const QString &) {
         mover()->write("quit\n");
         mover()->closeWriteChannel();
         mover()->waitForFinished(60000);
         mover().reset();
     }},
};

// The start, the options' switch, file-dsn and the print program, each on the
// same file, say the row's cause first in the same words; nothing is changed.
TEST_F(FileCauses, EachCauseOfAFileIsSaidTheSameEverywhere)
{
    int n = 0;
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.what);
        const QString folder = platform::program_folder() + QLatin1Char('/') + QLatin1String(row.folder);
        std::optional<SmallDisk> disk;
        if (row.needs == Needs::OwnDisk) {
            disk.emplace(folder + QString::number(++n));
            if (!disk->why().isEmpty()) {
                std::printf("[ skipped  ] %s: %s\n", row.what, qPrintable(disk->why()));
                continue;
            }
        }
        const QString where = disk ? folder + QString::number(n) : folder;
        QDir().mkpath(where);
        const QString path = where + QStringLiteral("/bad%1.dat").arg(++n);
        row.make(path, disk ? &*disk : nullptr);
        const QString said = QStringLiteral("帐套文件 %1 无法打开：%2").arg(path, row.words(path));
        const QByteArray before = bytes(path);
        QProcess tool;
        std::optional<testsupport::PermissionBits> bits;
        if (row.needs == Needs::PermissionBits) {
            bits.emplace();
            QString why = bits->why();
            if (why.isEmpty())
                why = testsupport::hold_to_permission_bits(tool);
            if (!why.isEmpty()) {
                bits.reset();
                std::printf("[ skipped  ] %s: the permission bits cannot be made to hold: %s\n", row.what,
                            qPrintable(why));
                if (row.undo)
                    row.undo(where);
                continue;
            }
        }
        const auto saidFirst = [&](const QString &place, const QString &text) {
            EXPECT_TRUE(text.startsWith(said)) << place.toStdString() << ": " << text.toStdString();
            if (!row.driverDetail) {
                EXPECT_EQ(text, said) << place.toStdString() << ": no driver's words";
            }
        };

        // 选项: the chosen file is refused and the previous set stays open.
        {
            qm_option w;
            w.findChild<QLineEdit *>(QStringLiteral("Text"))->setText(path);
            prompt->get().shown.clear();
            w.Command2_Click();
            const QString prefix = QStringLiteral("所选帐套无法打开，仍使用原帐套。\n");
            const QString options = prompt->get().lastMessage();
            EXPECT_TRUE(options.startsWith(prefix)) << options.toStdString();
            saidFirst(QStringLiteral("选项"), options.mid(prefix.size()));
            EXPECT_EQ(conn().filePath(), previous());
            EXPECT_EQ(current_account_set_file(QStringLiteral("B")), previous());
        }

        // The start on a data source that names the file.
        platform::write_access_data_source(QStringLiteral("vq"), path, workgroup_file_path(), QStringLiteral("B"));
        conn().close();
        {
            const std::optional<db::Error> failure = testsupport::main_connection_failure();
            ASSERT_TRUE(failure);
            const FailedStart start = handle_failed_start(&*failure);
            EXPECT_EQ(start.status, kAccountSetUnavailable);
            ASSERT_EQ(start.said.size(), 1);
            const db::Outcome &box = start.said.first();
            EXPECT_TRUE(box.text.startsWith(said + QStringLiteral("\n数据源 vq 没有改动"))) << box.text.toStdString();
            EXPECT_TRUE(box.text.contains(QStringLiteral("trevanta-accountset file-dsn vq"))) << box.text.toStdString();
            EXPECT_EQ(box.dbWords.isEmpty(), !row.driverDetail) << box.dbWords.toStdString();
        }

        // The print program handed a document of that data source.
        {
            ASSERT_TRUE(platform::write_print_locator());
            ASSERT_TRUE(platform::write_ini_file(platform::program_folder() + QStringLiteral("/tmp/tmp.ini"),
                                                 QStringLiteral("jfn"),
                                                 {{QStringLiteral("RKDH"), QStringLiteral("RK0001000000001")},
                                                  {QStringLiteral("WW"), QStringLiteral("vq")}}));
            docjet::session().reset();
            prompt->get().shown.clear();
            {
                docjet::w_main w;
                w.open();
            }
            if (row.printOpens) {
                EXPECT_TRUE(prompt->get().shown.isEmpty()) << prompt->get().lastMessage().toStdString();
            } else {
                ASSERT_EQ(prompt->get().shown.size(), 1);
                EXPECT_EQ(prompt->get().shown.first().title, QStringLiteral("Connect Failed"));
                const QString prefix = QStringLiteral("Cannot connect to database ");
                const QString print = prompt->get().lastMessage();
                EXPECT_TRUE(print.startsWith(prefix)) << print.toStdString();
                saidFirst(QStringLiteral("print program"), print.mid(prefix.size()));
            }
            docjet::session().reset();
        }

        // file-dsn, as a process: refused in the same words, in Chinese throughout.
        {
            tool.start(kBuild + QStringLiteral("/trevanta-accountset"), {QStringLiteral("file-dsn"), QStringLiteral("vq"), path});
            ASSERT_TRUE(tool.waitForFinished(60000));
            EXPECT_EQ(tool.exitCode(), 1);
            const QString errors = QString::fromUtf8(tool.readAllStandardError());
            const QString unchanged = QStringLiteral("\n数据源 vq 没有改动。\n");
            EXPECT_TRUE(errors.endsWith(unchanged)) << errors.toStdString();
            saidFirst(QStringLiteral("file-dsn"), errors.left(errors.size() - unchanged.size()));
            EXPECT_EQ(tool.readAllStandardOutput(), QByteArray());
            EXPECT_EQ(platform::data_source_dbq(QStringLiteral("vq"), QStringLiteral("B")), path);
        }

        bits.reset();
        EXPECT_EQ(bytes(path), before) << "the file was changed";
        EXPECT_EQ(QDir(where).entryList({QStringLiteral("*.step*")}, QDir::Files), QStringList()) << "a copy was left";
        if (row.undo)
            row.undo(where);
        platform::write_access_data_source(QStringLiteral("vq"), previous(), workgroup_file_path(), QStringLiteral("B"));
        open_main_connection();
    }
}

// A set damaged while it is worked in: the damaged page is met by a list and
// by a save, and each says the damaged-set text and what to do, the driver's
// words only after it.
TEST_F(FileCauses, ADamagedPageMetAtWorkIsSaidByAListAndASave)
{
    signIn(QStringLiteral("张三"), QStringLiteral("007"), QStringLiteral("0001"), QStringLiteral("总公司"),
           QStringLiteral("1028P/.2620/"));
    shell::write_log(conn(), QStringLiteral("登录系统"), QStringLiteral("--"), 0);
    const QString path = conn().filePath();
    conn().close();
    write_over_page(path, root_page(path, QStringLiteral("rz")));
    conn().openFile(path);
    const QString damaged = cause(db::Cause::Damaged);

    // The audit-log viewer lists rz on 查询.
    qm_rz viewer;
    QAction *query = viewer.findChild<QAction *>(QStringLiteral("查询"));
    ASSERT_NE(query, nullptr);
    prompt->get().shown.clear();
    query->trigger();
    ASSERT_EQ(prompt->get().shown.size(), 1);
    const QString list = prompt->get().lastMessage();
    // The driver's words ("malformed") go to the log.
    EXPECT_EQ(list, damaged);

    // A save whose audit record goes into rz.
    const db::Outcome saved = run_write(conn(), {QStringLiteral("保存失败！")}, [&] {
        shell::write_log(conn(), QStringLiteral("测试"), QStringLiteral("--"), 0);
        return db::Outcome::done();
    });
    EXPECT_EQ(saved.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(saved.text, QStringLiteral("保存失败！\n") + damaged);
    EXPECT_TRUE(saved.driverWords.contains(QStringLiteral("malformed"))) << saved.driverWords.toStdString();
    EXPECT_FALSE(saved.driverWords.contains(damaged)) << saved.driverWords.toStdString();
    EXPECT_FALSE(saved.text.contains(QStringLiteral("malformed"))) << saved.text.toStdString();
}

} // namespace
