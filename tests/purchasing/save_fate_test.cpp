// A save the program could not answer before it ended is told at the next
// start, once, by what its save mark says of it; an answered save leaves
// nothing to tell. A record is believed only as far as the database
// confirms it, whatever the file holds.
#include "account_set_fixture.h"
#include "lot_rows.h"

#include "db/connection.h"
#include "db/savemarks.h"
#include "platform/endrequest.h"
#include "shell/savefate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using lottest::u8;

class SaveFate : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        conn().useSaveMarks();
    }
    // The program ends and starts again on the same set: its records are
    // left behind with what they must tell.
    void startAgain()
    {
        shell::close_save_records();
        conn().close();
        conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        conn().useSaveMarks();
    }
    void TearDown() override
    {
        platform::forget_end_request();
        shell::close_save_records();
        AccountSetTest::TearDown();
    }
    // A save of a warehouse that ends committed or rolled back; the program
    // is asked to end before its answer when `ended`.
    QString save(bool committed, bool ended)
    {
        conn().execute(u8("delete from pc_fk where 分库名称='北仓'"));
        shell::UnansweredSave unanswered(u8("进货单"));
        unanswered.starting(conn());
        unanswered.attempt(conn());
        conn().begin();
        unanswered.begun(conn());
        const QString mark = conn().saveMark();
        conn().execute(u8("insert into pc_fk (分库名称, ccf) values ('北仓', 1)"));
        conn().noteSaveDocument(QStringLiteral("K000000007"));
        if (committed) {
            conn().commit();
            unanswered.saved(conn(), QStringLiteral("K000000007"));
        } else {
            conn().rollback();
        }
        if (ended)
            platform::note_end_request();
        return mark;
    }
    QStringList records() const
    {
        return QDir(shell::save_records_folder()).entryList({QStringLiteral("*.rec")}, QDir::Files);
    }
};

TEST_F(SaveFate, ASaveLeftUnansweredIsToldOnceAtTheNextStart)
{
    const struct {
        const char *what;
        bool committed;
        bool ended;
        const char *told; // the end of what is said; "" for nothing
    } cases[] = {
        {"stored, the program ended before its answer", true, true, "已经保存（单据号 K000000007），不要重做。"},
        {"not stored, the program ended before its answer", false, true, "没有保存，请重做。"},
        {"stored and answered", true, false, ""},
        {"not stored and answered", false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        save(c.committed, c.ended);
        platform::forget_end_request();
        startAgain();
        // The record of an answered save goes with the program.
        EXPECT_EQ(records().size(), c.ended ? 1 : 0);
        const db::Outcome told = shell::last_save_fate(conn());
        if (*c.told == 0) {
            EXPECT_TRUE(told.text.isEmpty()) << told.text.toStdString();
        } else {
            EXPECT_TRUE(told.text.startsWith(u8("上次退出时正在保存的进货单（"))) << told.text.toStdString();
            EXPECT_TRUE(told.text.endsWith(u8(c.told))) << told.text.toStdString();
            EXPECT_EQ(told.ok(), c.committed);
        }
        // Said once.
        EXPECT_TRUE(records().isEmpty());
        EXPECT_TRUE(shell::last_save_fate(conn()).text.isEmpty());
    }
}

// The stored row names the document, so the database alone tells which
// document a found mark saved.
TEST_F(SaveFate, AStoredMarkNamesItsDocument)
{
    const QString mark = save(true, false);
    const db::MarkFound found = db::find_mark(conn(), mark);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.document, QStringLiteral("K000000007"));
    EXPECT_FALSE(db::find_mark(conn(), db::next_save_mark()).found);
    EXPECT_EQ(db::series_of(mark), db::save_mark_series());
}

// Records as other runs, other programs or a damaged disk leave them.
TEST_F(SaveFate, ARecordIsBelievedOnlyAsFarAsTheDatabaseConfirms)
{
    // An answered save: the program's record exists, its mark is stored.
    const QString stored = save(true, false);
    const QString own = shell::own_save_record(conn());
    ASSERT_FALSE(own.isEmpty());
    QFile ownFile(own);
    ASSERT_TRUE(ownFile.open(QIODevice::ReadOnly));
    const QByteArray ownHead = ownFile.read(4096);
    ownFile.close();
    const QJsonObject head = QJsonDocument::fromJson(ownHead.left(ownHead.indexOf('\n'))).object();
    const QString place = head.value(QStringLiteral("place")).toString();
    const QString series = head.value(QStringLiteral("series")).toString();
    ASSERT_EQ(series, db::series_of(stored));
    const QString key = QFileInfo(own).fileName().section(QLatin1Char('-'), 0, 0);
    shell::close_save_records();

    const auto headOf = [](const QString &place, const QString &series) -> QByteArray {
        QByteArray h = QJsonDocument(QJsonObject{{QStringLiteral("record"), QStringLiteral("trevanta-save-record")},
                                                 {QStringLiteral("place"), place},
                                                 {QStringLiteral("series"), series}})
                           .toJson(QJsonDocument::Compact)
                       + '\n';
        return h + QByteArray(4096 - h.size(), ' ');
    };
    const auto bodyOf = [](const QString &mark, const QDateTime &started) -> QByteArray {
        const QByteArray text = "{\"saves\":[{\"mark\":\"" + mark.toLatin1() + "\",\"kind\":\"" + u8("进货单").toUtf8()
                                + "\",\"started\":\"" + started.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1()
                                + "\"}]}";
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex() + ' ' + text + '\n';
    };
    const QDateTime now = QDateTime::currentDateTime();
    const QString missing = series + QStringLiteral("0000ffff"); // of the series, never stored
    const struct {
        const char *what;
        QByteArray bytes;
        qint64 sparseSize; // grown to this size with nothing written: a huge file read within bounds
        bool heldByARunningProgram;
        bool stays;
        const char *told; // a part of what is said; "" for nothing
    } cases[] = {
        {"a head that is no record", QByteArray("\x01\x02garbage", 9) + QByteArray(5000, 'x'), 0, false, false, ""},
        {"a body torn by a power cut", headOf(place, series) + QByteArray("0123 {\"saves\":[]}\n"), 0, false, false,
         "它最后保存的是单据 K000000007"},
        {"a huge record, nothing readable after its head", headOf(place, series), 400LL << 20, false, false,
         "它最后保存的是单据 K000000007"},
        {"held by another program that runs", headOf(place, series) + bodyOf(missing, now), 0, true, true, ""},
        {"another set's, whose name begins alike", headOf(place + QStringLiteral("/other"), series) + bodyOf(missing, now),
         0, false, true, ""},
        {"a missing mark of a save begun today", headOf(place, series) + bodyOf(missing, now), 0, false, false,
         "没有保存，请重做。"},
        {"a missing mark older than its pruning", headOf(place, series) + bodyOf(missing, now.addDays(-59)), 0, false,
         false, "无法确定是否已保存"},
        {"a mark of another series than the head's",
         headOf(place, series) + bodyOf(QStringLiteral("ffffffffffffffffffffffff00000001"), now), 0, false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = shell::save_records_folder() + QStringLiteral("/") + key + QStringLiteral("-hostile.rec");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
            if (c.sparseSize > 0) {
                ASSERT_TRUE(f.resize(c.sparseSize));
            }
        }
        int holder = -1;
        if (c.heldByARunningProgram) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDWR);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        const db::Outcome told = shell::last_save_fate(conn());
        if (holder >= 0)
            ::close(holder);
        if (*c.told == 0) {
            EXPECT_TRUE(told.text.isEmpty()) << told.text.toStdString();
        } else {
            EXPECT_TRUE(told.text.contains(u8(c.told))) << told.text.toStdString();
        }
        // Never told not saved where the mark may have been pruned.
        if (QByteArray(c.what).contains("older")) {
            EXPECT_FALSE(told.text.contains(u8("没有保存"))) << told.text.toStdString();
        }
        EXPECT_EQ(QFile::exists(path), c.stays);
        QFile::remove(path);
    }
}

TEST_F(SaveFate, TheKindIsTheDocumentTheFailureTextNames)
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
        EXPECT_EQ(shell::document_kind(u8(c.failure)), u8(c.kind)) << c.failure;
}

} // namespace
