/*
 * Checks copying an account set out to a backup file and back in from one, on real files in a
 * temporary home. Each test works on the current set through conn(), then opens the file that was
 * written over a connection of its own and compares rows, bytes or directory listings. Outcomes
 * are checked twice over: by the words the user is told and by the audit rows left in the current
 * set. The file tests share small helpers for listing, reading and writing files; a server set has
 * a separate fixture, whose test is skipped for file sets.
 */
#include "admin_fixture.h"
#include "hostile_inputs.h"

#include "admin/backup.h"
#include "admin/backupimport.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/upgrade/schema.h"
#include "db/upgrade/storedtexts.h"
#include "platform/paths.h"
#include "shell/options.h"
#include "test_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <atomic>
#include <thread>

using namespace admintest;

namespace {

// Copies of account-set files: the current set lives in a file here.
class BackupFile : public AdminTest {
protected:
    QStringList filesBeside(const QString &path)
    {
        // Hidden files are listed too, because unfinished copies have names that begin with a dot
        // and would otherwise go unnoticed.
        return QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden);
    }
    void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // A failed assertion here leaves only this helper; the calling test is marked as failed
        // but runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened gives an empty array, so a missing file and an empty one
        // look the same to the caller.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int rowsIn(const QString &path, const QString &table)
    {
        db::Connection copy;
        // Opened read-only, so that counting the rows cannot change the file a test is about to
        // compare.
        copy.openFileReadOnly(path);
        return rows_of(copy, table);
    }
};

// Two other connections work on the same file: one leaves finished commits in the log, the other
// keeps committing from a second thread during the copy. A copy of the main file's bytes alone
// would miss the first and could catch the second halfway.
TEST_F(BackupFile, TheCopyOfALiveFileHoldsEveryCommittedRowAlsoThoseStillInTheLog)
{
    // Another desk's rows, committed and left in the write-ahead log.
    db::Connection desk;
    desk.openFile(conn().filePath());
    // Switches off the automatic checkpoint for this connection, so its 300 commits are not moved
    // into the main file while it inserts them.
    desk.execute(QStringLiteral("pragma wal_autocheckpoint=0"));
    for (int i = 0; i < 300; ++i)
        desk.execute(u8("insert into qm_b_dw (单位名称) values (?)"), {QStringLiteral("u%1").arg(i)});
    // Proves the premise: with an empty log the count of 300 further down would say nothing about
    // rows held there.
    ASSERT_TRUE(QFileInfo(conn().filePath() + QStringLiteral("-wal")).size() > 0);

    // And a desk that goes on writing while the copy runs.
    std::atomic<bool> stop = false;
    // Shared by both threads, hence atomic. It goes up after an insert has returned, so it counts
    // rows already committed.
    std::atomic<int> written = 0;
    const QString file = conn().filePath();
    std::thread writer([&] {
        // The connection is made inside the thread because a Qt database connection may be used
        // only by the thread that created it.
        db::Connection other;
        other.openFile(file);
        while (!stop) {
            other.execute(u8("insert into qm_b_fyxm (费用名称) values (?)"), {QStringLiteral("f%1").arg(written.load())});
            ++written;
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a desk, not a loop that starves the others
        }
        other.close();
    });
    // Waits for 20 rows, so that the writer is surely at work when the backup begins.
    while (written < 20)
        std::this_thread::yield();
    // Taken before the copy starts: these rows are committed and must all be in it.
    const int before = written;
    const QString target = home->path() + QStringLiteral("/backup/vq_data.obn");
    // The blanks round the name must be dropped; the checks below look for the file under the bare
    // name.
    const db::Outcome outcome = admin::backup_account_set(conn(), QStringLiteral("  ") + target + QStringLiteral(" "));
    stop = true;
    // Joined before any assertion that can leave the test, since destroying a thread that is still
    // joinable ends the whole program.
    writer.join();

    ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();
    EXPECT_EQ(outcome.text, u8("备份完成！"));
    EXPECT_EQ(rowsIn(target, QStringLiteral("qm_b_dw")), 300);
    const int copied = rowsIn(target, QStringLiteral("qm_b_fyxm"));
    // The copy is one moment between its start and the writer's end. With 20 rows before and 35
    // after the join, any count from 20 to 35 is right.
    EXPECT_GE(copied, before);
    EXPECT_LE(copied, written.load());
    // One file of its own, readable by its owner only, nothing left beside it.
    EXPECT_EQ(filesBeside(target), QStringList({QStringLiteral("vq_data.obn")}));
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The audit row holds the user, a slash and the target, then the mark: 0 for a backup that
    // worked, 1 for one that failed.
    EXPECT_EQ(records(u8("系统备份")), QStringList({u8("张三/") + target + QStringLiteral("|0")}));
    EXPECT_TRUE(conn().isOpen());
}

TEST_F(BackupFile, ABackupNeverTargetsTheCurrentSetAndReplacesAnOldBackupWhole)
{
    const QString current = conn().filePath();
    const QString old = home->path() + QStringLiteral("/old.obn");
    writeBytes(old, "an older backup");
    // On Unix this makes a symbolic link: another name with the current set behind it, which a
    // comparison of the names alone would let through.
    QFile::link(current, home->path() + QStringLiteral("/link.dat"));
    const struct {
        QString target;
        const char *text;
    } refused[] = {
        {QStringLiteral("   "), "请选这备份路径！！"},
        {current, "备份的目的文件不能是当前帐套"},
        {current + QStringLiteral("-wal"), "备份的目的文件不能是当前帐套"},
        {home->path() + QStringLiteral("/link.dat"), "备份的目的文件不能是当前帐套"},
    };
    // The log beside the set counts as the set itself, since overwriting it would lose commits
    // that have not reached the main file.
    for (const auto &r : refused) {
        const db::Outcome outcome = admin::backup_account_set(conn(), r.target);
        EXPECT_EQ(outcome.kind, db::Outcome::Kind::Refused) << r.text;
        EXPECT_TRUE(outcome.text.startsWith(u8(r.text))) << outcome.text.toStdString();
    }
    EXPECT_GT(rows_of(conn(), QStringLiteral("t_rybm")), 0); // the current set is whole

    ASSERT_TRUE(admin::backup_account_set(conn(), old).ok());
    // The old file held plain words and no database, so that it opens at all and has the same
    // staff count shows it was replaced whole.
    EXPECT_EQ(rowsIn(old, QStringLiteral("t_rybm")), rows_of(conn(), QStringLiteral("t_rybm")));

    // A folder that cannot be made: the failure is told and recorded.
    const db::Outcome failed = admin::backup_account_set(conn(), old + QStringLiteral("/inside.obn"));
    EXPECT_EQ(failed.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(failed.text, u8("备份没有完成！"));
    // The last target has a file where its folder should be, and that failure is the one row
    // marked 1. The refusals above add no such row.
    EXPECT_EQ(records(u8("系统备份")).filter(QStringLiteral("|1")).size(), 1);
}

TEST_F(BackupFile, RestoredNamesArePaddedSoNoTwoDaysShareOne)
{
    const QString work = platform::program_folder() + QStringLiteral("/work/");
    // Without the padding, 15 January and 5 November 2004 would both give 2004115, and one day's
    // restore would meet the other's file.
    EXPECT_EQ(admin::restored_account_set_path({2004, 1, 15}), work + QStringLiteral("vq_data20040115.dat"));
    EXPECT_EQ(admin::restored_account_set_path({2004, 11, 5}), work + QStringLiteral("vq_data20041105.dat"));
}

// The last argument of restore_account_set says whether an existing target may be replaced. The
// test goes through three cases: no file there yet, a file and no leave to replace it, a file and
// leave given.
TEST_F(BackupFile, ARestoreWritesANewAccountSetAndTheProgramStaysOnItsOwn)
{
    const QString backup = home->path() + QStringLiteral("/vq_data.obn");
    ASSERT_TRUE(admin::backup_account_set(conn(), backup).ok());
    const QString current = conn().filePath();
    const QString target = admin::restored_account_set_path(testsupport::test_today());

    const db::Outcome outcome = admin::restore_account_set(conn(), backup, target, false);

    ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();
    EXPECT_EQ(outcome.text, u8("恢复完成！恢复为") + target + u8("  ,恢复后在选项中修改帐套。"));
    EXPECT_EQ(outcome.title, u8("系统提示"));
    EXPECT_EQ(rowsIn(target, QStringLiteral("t_rybm")), rows_of(conn(), QStringLiteral("t_rybm")));
    // The restore leaves the connection where it was; changing to the new set is a separate step,
    // which the message above tells the user to take.
    EXPECT_EQ(conn().filePath(), current);
    EXPECT_EQ(records(u8("系统恢复")), QStringList({u8("张三/") + backup + QStringLiteral("|0")}));

    // A second restore the same day replaces the file only when told to.
    put_row(conn(), QStringLiteral("qm_b_dw"), u8("新单位"));
    // The new backup holds one unit while the restored file still holds none, so the unit count in
    // the target tells whether it was replaced.
    ASSERT_TRUE(admin::backup_account_set(conn(), backup).ok());
    EXPECT_EQ(admin::restore_account_set(conn(), backup, target, false).kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(rowsIn(target, QStringLiteral("qm_b_dw")), 0);
    ASSERT_TRUE(admin::restore_account_set(conn(), backup, target, true).ok());
    EXPECT_EQ(rowsIn(target, QStringLiteral("qm_b_dw")), 1);
}

// A set restored from elsewhere holds its texts as this program stores them,
// with no two records merged by the mending.
TEST_F(BackupFile, ARestoredSetHoldsItsTextsMendedAndNoTwoRecordsMerged)
{
    const QString target = admin::restored_account_set_path(testsupport::test_today());
    const auto raw = [](const QByteArray &bytes) { return testsupport::raw_text_sql(db::Backend::SQLite, bytes); };
    {
        BackupSet backup(backupPath());
        qsizetype i = 0;
        for (const auto &c : testsupport::unstorable_characters()) {
            // The running number keeps the codes apart after mending: K0, K1 and so on stay
            // different even when the characters behind them are dropped.
            const QByteArray n = QByteArray::number(i++);
            backup.conn().execute(u8("insert into t_yhda (用户编码, 用户名称) values (%1, %2)")
                                      .arg(raw("K" + n + c.raw), raw("客户" + n + c.raw)));
            // The sales line names its customer with the same bytes as the customer's record. The
            // join below then gives one match per character only if both places are mended alike
            // and no two names fall together.
            backup.conn().execute(u8("insert into c_xs (销售调单, 购货单位) values (%1, %2)")
                                      .arg(raw("X" + n + c.raw), raw("客户" + n + c.raw)));
        }
        backup.close();
    }
    const db::Outcome restored = admin::restore_account_set(conn(), backupPath(), target, false);
    ASSERT_TRUE(restored.ok()) << restored.dbWords.toStdString();
    {
        db::Connection copy;
        copy.openFileReadOnly(target);
        // A text that storable_text would still change has not been mended, so no row may differ
        // from its own result.
        EXPECT_EQ(copy.scalar(u8("select count(*) from t_yhda where 用户编码 <> storable_text(用户编码) "
                                 "or 用户名称 <> storable_text(用户名称)"))
                      .toInt(),
                  0);
        // Names stay equal where they are held and where lines name them.
        EXPECT_EQ(copy.scalar(u8("select count(*) from c_xs join t_yhda on 用户名称 = 购货单位")).toInt(),
                  testsupport::unstorable_characters().size());
        // A code loses what no keyboard types.
        EXPECT_EQ(copy.scalar(u8("select count(*) from t_yhda where 用户编码 = ?"), {QStringLiteral("K0")}).toInt(), 1);
        copy.close();
    }
    // A log left beside the target could hold part of the set, and the file alone would then not
    // be the whole of it.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("-wal")));

    const QString clashing = home->path() + QStringLiteral("/clash.obn");
    {
        BackupSet backup(clashing);
        // The two names differ only in a control character, and mending turns each of these into
        // U+FFFD. Both would become the same name, so the second gets ~2 added.
        backup.conn().execute(u8("insert into qm_b_dw (单位名称) values (%1), (%2)").arg(raw("吨\x01"), raw("吨\x02")));
        backup.close();
    }
    // Two units that meet once mended stay two: the second is renamed, and the next start tells it.
    ASSERT_TRUE(admin::restore_account_set(conn(), clashing, target, true).ok());
    {
        db::Connection copy;
        copy.openFile(target);
        // The pattern asks for at least one character after 吨. A unit cut down to the bare 吨 would
        // be missing from the list and fail the comparison.
        QStringList units;
        for (const QVariantList &row : db::query_rows(copy, u8("select 单位名称 from qm_b_dw where 单位名称 like '吨_%'")).rows)
            units << row.at(0).toString();
        // The query gives no order, so the names are sorted here; the shorter one comes first
        // because it is the beginning of the other.
        units.sort();
        EXPECT_EQ(units, QStringList({u8("吨\uFFFD"), u8("吨\uFFFD~2")}));
        const QList<db::UpgradeNotes> notes = db::upgrade_notes(copy);
        // Only the renamed unit's change is looked for by its words. The note writes the lost
        // control character as <U+0002>, since it could not be seen in print.
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes.first().lines.contains(u8("计量单位“吨<U+0002>”改为“吨\uFFFD~2”"))) << notes.first().lines.join(u'\n').toStdString();
        copy.close();
    }
}

TEST_F(BackupFile, ARestoreNeverReplacesTheCurrentSetNorWritesWhatIsNoAccountSet)
{
    const QString backup = home->path() + QStringLiteral("/vq_data.obn");
    ASSERT_TRUE(admin::backup_account_set(conn(), backup).ok());
    // The set restored today is the one the program now works on.
    const QString target = admin::restored_account_set_path(testsupport::test_today());
    ASSERT_TRUE(admin::restore_account_set(conn(), backup, target, false).ok());
    ASSERT_TRUE(QFile::copy(QStringLiteral(TREVANTA_SOURCE_DIR "/config/defaults.ini"),
                            platform::program_folder() + QStringLiteral("/defaults.ini")));
    shell::switch_account_set(target);
    // From here on conn() works on the restored file, which makes today's target and the current
    // set the same file.
    ASSERT_EQ(conn().filePath(), target);
    put_row(conn(), QStringLiteral("qm_b_dw"), u8("今天的单位"));

    // Leave to overwrite is given, and the restore is refused all the same: the rule about the
    // current set comes before that argument.
    const db::Outcome refused = admin::restore_account_set(conn(), backup, target, true);
    EXPECT_EQ(refused.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(refused.text, target + u8(" 是当前帐套，恢复不能覆盖当前帐套！"));
    // The unit was added after the backup was taken, so it would be gone had the file been
    // replaced.
    EXPECT_EQ(rows_of(conn(), QStringLiteral("qm_b_dw")), 1);

    // A chosen file that is no backup of an account set is said as the wrong
    // file, never as a damaged set of the clerk's, and the clerk's set at the
    // target's name stays byte for byte as it was.
    const QString other = admin::restored_account_set_path(QDate(2004, 1, 15));
    // This target is not the current set, and the loop below gives leave to replace it. What stops
    // each restore there can then only be the chosen source.
    ASSERT_TRUE(admin::restore_account_set(conn(), backup, other, false).ok());
    const QByteArray kept = bytesOf(other);
    const QString garbage = home->path() + QStringLiteral("/garbage.obn");
    // Large enough for a database but without SQLite's header, unlike the next file, which has no
    // bytes at all.
    writeBytes(garbage, QByteArray(8192, 'x'));
    const QString empty = home->path() + QStringLiteral("/empty.obn");
    writeBytes(empty, QByteArray());
    const QString plain = home->path() + QStringLiteral("/plain.db");
    {
        db::Connection c;
        c.createFile(plain);
        // A sound SQLite database whose one table is not an account set's, so looking at the
        // header is not enough to turn it away.
        c.execute(QStringLiteral("create table t (a text)"));
    }
    const QString newer = home->path() + QStringLiteral("/newer.obn");
    ASSERT_TRUE(admin::backup_account_set(conn(), newer).ok());
    {
        db::Connection c;
        c.openFile(newer);
        // One above the highest schema version this program knows, which is the smallest step that
        // makes the file too new.
        c.execute(QStringLiteral("pragma user_version=%1").arg(db::latest_schema_version() + 1));
    }
    // A backup whose staff table's first page is written over.
    const QString damaged = home->path() + QStringLiteral("/damaged.obn");
    ASSERT_TRUE(admin::backup_account_set(conn(), damaged).ok());
    {
        int page = 0, pageSize = 0;
        {
            db::Connection c;
            c.openFileToInspect(damaged);
            // SQLite keeps the number of a table's first page in sqlite_master. It is read here
            // while the file is still sound, and the connection is gone before the bytes are
            // overwritten.
            page = c.scalar(QStringLiteral("select rootpage from sqlite_master where name='t_rybm'")).toInt();
            pageSize = c.scalar(QStringLiteral("pragma page_size")).toInt();
        }
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page 5 with 4096 bytes a page starts at byte 16384. The
        // product is worked out in 64 bits.
        ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
        f.write(QByteArray(pageSize, '\x5a'));
    }
    const QString folder = home->path() + QStringLiteral("/a folder.obn");
    QDir().mkpath(folder);
    const QString missing = home->path() + QStringLiteral("/missing.obn");
    const QString none = u8("没有改动任何帐套。");
    const QString choose = u8("请选帐套的备份文件。");
    // The first four sources are no database by their look or are not there, and are refused. The
    // last three begin as real databases and come back as failures, with their words in dbWords.
    const struct {
        const char *what;
        QString source;
        db::Outcome::Kind kind;
        QString words; // the refusal, or the failure's words under "恢复没有完成！"
    } wrong[] = {
        {"no database at all", garbage, db::Outcome::Kind::Refused,
         u8("所选的文件 %1 不是帐套的备份：它不是帐套文件，也不是数据库文件（可能选错了文件）。").arg(garbage) + choose + none},
        {"empty", empty, db::Outcome::Kind::Refused,
         u8("所选的文件 %1 是空的（0 字节），不是帐套的备份：可能在复制时出了错。").arg(empty) + choose + none},
        {"a folder", folder, db::Outcome::Kind::Refused, u8("所选的 %1 不是文件，而是一个文件夹或特殊文件。").arg(folder) + choose + none},
        {"missing", missing, db::Outcome::Kind::Refused,
         u8("所选的文件 %1 不存在（可能已被移走、改名或删除，或者它所在的磁盘没有接上）。").arg(missing) + none},
        {"another program's database", plain, db::Outcome::Kind::Failed,
         u8("所选的文件 %1 不是帐套的备份：它是一个数据库，但其中没有本程序的表（可能是别的程序的数据库）。").arg(plain) + choose + none},
        {"a newer program's set", newer, db::Outcome::Kind::Failed,
         u8("所选的文件 %1 是新版本的程序建立或升级的帐套的备份，本程序不能恢复它，请先安装新版本的程序。").arg(newer) + none},
        {"a damaged backup", damaged, db::Outcome::Kind::Failed,
         u8("所选的文件 %1 已经损坏，不能用它恢复。请选另一个备份文件。").arg(damaged) + none},
    };
    for (const auto &w : wrong) {
        SCOPED_TRACE(w.what);
        const db::Outcome failed = admin::restore_account_set(conn(), w.source, other, true);
        EXPECT_EQ(failed.kind, w.kind);
        if (w.kind == db::Outcome::Kind::Refused) {
            EXPECT_EQ(failed.text, w.words);
            // The check made ahead of a restore must give the very words that the restore itself
            // gives, so the two cannot tell the user different things.
            EXPECT_EQ(admin::restore_source_refusal(conn(), w.source), w.words);
        } else {
            EXPECT_EQ(failed.text, u8("恢复没有完成！"));
            EXPECT_EQ(failed.dbWords, w.words);
        }
        std::printf("[ told     ] %s: %s %s\n", w.what, qPrintable(failed.text), qPrintable(failed.dbWords));
        EXPECT_FALSE(QString(failed.text + failed.dbWords).contains(u8("不要在这个文件上继续工作")));
        EXPECT_EQ(bytesOf(other), kept);
    }
    // Unfinished copies would begin with a dot and the target's name. The finished file has no dot
    // in front of its name, so the filter passes it over.
    EXPECT_EQ(filesBeside(other).filter(QStringLiteral(".vq_data")).size(), 0);
}

// What may be typed into the three file boxes: a NUL or a line break would
// cut or bend the name on its way to the file system (the file written
// would not be the one named), so they are refused; a quote, a URI's query
// part and a name far longer than a file system takes are names like any
// other. Never a crash, never a success that is not one, and the current
// set is untouched.
TEST_F(BackupFile, HostileFileNamesAreToldAndChangeNothing)
{
    const QString dir = home->path() + QStringLiteral("/");
    const int staff = rows_of(conn(), QStringLiteral("t_rybm"));
    // Half of a surrogate pair would reach the disk as "?".
    for (const QString &name : QStringList{dir + QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.obn"),
                                           dir + QStringLiteral("a\nb.obn"),
                                           dir + QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b.obn"),
                                           dir + QChar(0xDC00) + QStringLiteral(".obn"),
                                           dir + QStringLiteral("a.obn") + QChar(0xDBFF)}) {
        // Each name is tried as backup target, as restore source and as restore target. No file
        // stands at backupPath() in this test, so the last case also shows that the target's name
        // is checked before the source is looked for.
        for (const db::Outcome &o : {admin::backup_account_set(conn(), name),
                                     admin::restore_account_set(conn(), name, dir + QStringLiteral("r.dat"), true),
                                     admin::restore_account_set(conn(), backupPath(), name, true)}) {
            EXPECT_EQ(o.kind, db::Outcome::Kind::Refused);
            EXPECT_EQ(o.text, u8("文件名含有无效字符，请重新选择文件！"));
        }
        // The import says the same words but carries them in dbWords, so the text is looked for
        // there and the exact kind is left open.
        const db::Outcome imported = admin::import_backup(conn(), name, {QStringLiteral("Check3")});
        EXPECT_FALSE(imported.ok());
        EXPECT_TRUE(imported.dbWords.contains(u8("文件名含有无效字符"))) << imported.dbWords.toStdString();
    }
    // A name cut off at the NUL would have left a file called a.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("a")));
    // The brackets make the question mark a plain character in the pattern; without them it would
    // match any single character.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*[?]*")}, QDir::Files | QDir::Hidden), QStringList{});

    // 好 takes three bytes in UTF-8, so 20000 of them make 60000, where Linux file systems commonly
    // allow 255 for a name. The emoji is a whole surrogate pair and therefore a proper name.
    for (const QString &name : QStringList{dir + QStringLiteral("a'b.obn"), dir + QStringLiteral("x.obn?mode=rwc"),
                                           dir + QString(20000, u'好'), dir + QStringLiteral("a😀b.obn")}) {
        SCOPED_TRACE(name.left(40).toStdString());
        // Restore and import come before the backup, while no file of this name exists, so both
        // must fail. After the backup they would find a real set there.
        EXPECT_FALSE(admin::restore_account_set(conn(), name, dir + QStringLiteral("r.dat"), true).ok());
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("r.dat")));
        EXPECT_FALSE(admin::import_backup(conn(), name, {QStringLiteral("Check3")}).ok());
        const db::Outcome backup = admin::backup_account_set(conn(), name);
        if (backup.ok()) // a name the file system takes holds a whole copy under exactly that name
            EXPECT_EQ(rowsIn(name, QStringLiteral("t_rybm")), staff);
        else
            EXPECT_EQ(backup.text, u8("备份没有完成！"));
    }
    // Had the part from the question mark on been read as a URI's query, the backup would have
    // been written to x.obn.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("x.obn")));
    EXPECT_EQ(rows_of(conn(), QStringLiteral("t_rybm")), staff);
}

// An unfinished copy carries the host and process number of its maker in its name. It is removed
// only when the host is this one and that process is gone; the kept names each break one of these
// conditions or lack the form.
TEST_F(BackupFile, ACopyLeftByAKilledBackupGoesAtTheNextBackupOrStart)
{
    // A process number no process can have: its copies are abandoned.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    // Linux gives out process numbers below pid_max, so with 32768 there the test uses 32769. The
    // text ends in a line break, which is trimmed before the conversion.
    const QString deadPid = QString::number(pidMax.readAll().trimmed().toLongLong() + 1);
    const QString host = QSysInfo::machineHostName();
    const QString livePid = QString::number(QCoreApplication::applicationPid());

    const QString dir = home->path() + QStringLiteral("/backups/");
    QDir().mkpath(dir);
    const QString abandoned = dir + QStringLiteral(".b.obn.partial-") + host + QLatin1Char('-') + deadPid + QStringLiteral("-Ab12Cd");
    const QStringList kept = {
        dir + QStringLiteral(".b.obn.partial-") + host + QLatin1Char('-') + livePid + QStringLiteral("-Ef34Gh"), // running
        dir + QStringLiteral(".b.obn.partial-otherhost-") + deadPid + QStringLiteral("-Ij56Kl"), // another desk's
        dir + QStringLiteral(".b.obn.Mn78Op"), // not a copy of this program
    };
    QStringList written = kept;
    // The journal SQLite may leave beside an unfinished copy has to go along with it.
    written << abandoned << abandoned + QStringLiteral("-journal");
    for (const QString &f : written)
        writeBytes(f, QByteArray(4096, 'x'));

    ASSERT_TRUE(admin::backup_account_set(conn(), dir + QStringLiteral("b.obn")).ok());
    QStringList expected{QStringLiteral("b.obn")};
    for (const QString &f : kept)
        expected << QFileInfo(f).fileName();
    // Both lists are sorted in the same way, because a directory listing follows an order of its
    // own.
    expected.sort();
    QStringList left = filesBeside(dir + QStringLiteral("b.obn"));
    left.sort();
    EXPECT_EQ(left, expected);

    // At start: the folders where the windows propose their files.
    for (const QString &folder : QStringList{platform::program_folder(), platform::program_folder() + QStringLiteral("/work")})
        writeBytes(folder + QStringLiteral("/.vq_data.obn.partial-") + host + QLatin1Char('-') + deadPid
                       + QStringLiteral("-Qr90St"),
                   "x");
    // No backup runs in this part: the call at start has to find the copies by itself, in the
    // program folder and in work.
    admin::remove_abandoned_copies_at_start();
    for (const QString &folder : QStringList{platform::program_folder(), platform::program_folder() + QStringLiteral("/work")})
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".*partial*")}, QDir::Files | QDir::Hidden), QStringList{})
            << folder.toStdString();
}

// Server account sets are dumped by the server's own program.
class ServerBackup : public AdminTest {};

// The refusal is tested first and needs no tool. The dump itself needs pg_dump, and where that is
// missing the test ends as skipped after the refusal has been checked.
TEST_F(ServerBackup, AServerSetIsDumpedAndCheckedOrRefusedWithoutPgDump)
{
    if (!testsupport::on_server())
        GTEST_SKIP() << "a server account set only";
    const QString target = home->path() + QStringLiteral("/server.obn");
    // The path of pg_dump is an argument of this call, so the refusal can be tested also on a
    // machine that has the tool.
    const db::Outcome refused = admin::backup_server_account_set(conn(), target, QString());
    EXPECT_EQ(refused.kind, db::Outcome::Kind::Refused);
    EXPECT_TRUE(refused.text.startsWith(u8("没有找到 pg_dump"))) << refused.text.toStdString();
    EXPECT_FALSE(QFile::exists(target));

    if (admin::server_tool(QStringLiteral("pg_dump")).isEmpty())
        GTEST_SKIP() << "pg_dump is not installed";
    const db::Outcome outcome = admin::backup_account_set(conn(), target);
    ASSERT_TRUE(outcome.ok()) << outcome.dbWords.toStdString();
    EXPECT_EQ(outcome.text, u8("备份完成！"));
    QFile dump(target);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.read(5), QByteArray("PGDMP")); // the custom format's mark
    // One row stands here although two backups were asked for: the refused one leaves no record.
    EXPECT_EQ(records(u8("系统备份")), QStringList({u8("张三/") + target + QStringLiteral("|0")}));
}

} // namespace
