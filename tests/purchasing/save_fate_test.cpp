// A save the program could not answer before it ended is told at the next
// start, once, by what its save mark says of it; an answered save leaves
// nothing to tell.
#include "account_set_fixture.h"
#include "lot_rows.h"

#include "db/connection.h"
#include "platform/endrequest.h"
#include "shell/savefate.h"

#include <QFile>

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
    // The desk starts again on the same set.
    void startAgain()
    {
        conn().close();
        conn().open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
        conn().useSaveMarks();
    }
    void TearDown() override
    {
        platform::forget_end_request();
        AccountSetTest::TearDown();
    }
    // A save of a purchase order that reaches its COMMIT or not, and ends
    // committed or rolled back; the program is asked to end before its
    // answer when `ended`.
    void save(bool reachedCommit, bool committed, bool ended)
    {
        shell::UnansweredSave unanswered(u8("进货单"));
        unanswered.starting(conn());
        conn().begin();
        unanswered.begun(conn());
        conn().execute(u8("insert into pc_fk (分库名称, ccf) values ('北仓', 1)"));
        if (reachedCommit)
            unanswered.committing(QStringLiteral("K000000007"));
        if (committed)
            conn().commit();
        else
            conn().rollback();
        if (ended)
            platform::note_end_request();
    }
};

TEST_F(SaveFate, ASaveLeftUnansweredIsToldOnceAtTheNextStart)
{
    const struct {
        const char *what;
        bool reachedCommit;
        bool committed;
        bool ended;
        const char *told; // the end of what is said; "" for nothing
    } cases[] = {
        {"stored, the program ended before its answer", true, true, true, "已经保存（单据号 K000000007），不要重做。"},
        {"its COMMIT failed, the program ended", true, false, true, "没有保存，请重做。"},
        {"ended before its COMMIT", false, false, true, "没有保存，请重做。"},
        {"stored and answered", true, true, false, ""},
        {"not stored and answered", false, false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        conn().execute(u8("delete from pc_fk where 分库名称='北仓'"));
        save(c.reachedCommit, c.committed, c.ended);
        platform::forget_end_request();
        startAgain();
        EXPECT_EQ(QFile::exists(shell::unanswered_save_file()), c.ended);
        const db::Outcome told = shell::last_save_fate(conn());
        if (*c.told == 0) {
            EXPECT_TRUE(told.text.isEmpty()) << told.text.toStdString();
        } else {
            EXPECT_TRUE(told.text.startsWith(u8("上次退出时正在保存的进货单（"))) << told.text.toStdString();
            EXPECT_TRUE(told.text.endsWith(u8(c.told))) << told.text.toStdString();
            EXPECT_EQ(told.ok(), c.committed);
        }
        // Said once.
        EXPECT_FALSE(QFile::exists(shell::unanswered_save_file()));
        EXPECT_TRUE(shell::last_save_fate(conn()).text.isEmpty());
    }
}

// A record of a save in another account set waits until that set is open.
TEST_F(SaveFate, ASaveOfAnotherAccountSetWaitsForThatSet)
{
    save(true, true, true);
    platform::forget_end_request();
    startAgain();
    QFile record(shell::unanswered_save_file());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    QByteArray text = record.readAll();
    record.close();
    text.replace("\"place\":\"", "\"place\":\"elsewhere-");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    record.write(text);
    record.close();
    EXPECT_TRUE(shell::last_save_fate(conn()).text.isEmpty());
    EXPECT_TRUE(QFile::exists(shell::unanswered_save_file()));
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
