// What an upgrade renamed reaches every desk: each desk is told at its own
// first start after the upgrade, told again after a start that ended while
// the box was up, and the renames stay in the audit log, where the log
// viewer lists them, written once.
#include "account_set_fixture.h"
#include "hostile_inputs.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/upgrade/storedtexts.h"
#include "shell/sets/accountset.h"
#include "shell/logviewer.h"
#include "shell/passwords.h"
#include "shell/sets/upgradenotes.h"

#include <gtest/gtest.h>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class UpgradeNotesTest : public testsupport::AccountSetTest {
protected:
    // Two clerks whose logins meet once mended, in a set back at the step
    // before texts were mended, opened as the program opens it.
    void upgradeWithTwoClerks()
    {
        for (const char *control : {"\x01", "\x02"})
            conn().execute(QStringLiteral("insert into t_rybm (人员名称, login, 人员编码, 人员暗码, 机构名称, 机构编码, 系统权限) "
                                          "values ('员', %1, '10010001', ?, '总公司', '0001', '一般用户')")
                               .arg(testsupport::raw_text_sql(conn().backend(), QByteArray("clerk") + control)),
                           {shell::hash_password(QStringLiteral("pw"))});
        db::dialect::store_version(conn(), 120);
        conn().close();
        shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    }
    int loggedRenames()
    {
        return count(QStringLiteral("select * from rz where 功能 = ?"), {u8(shell::kUpgradeNoteEvent)});
    }
};

TEST_F(UpgradeNotesTest, EachDeskIsToldOnceAndAStartCutShortIsToldAgain)
{
    upgradeWithTwoClerks();
    const QList<db::UpgradeNotes> first = shell::untold_upgrade_notes(conn());
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first.first().lines.contains(u8("登录名“clerk<U+0002>”改为“clerk~2”"))) << first.first().lines.join(u8("\n")).toStdString();

    // The start ended while the box was up: nothing noted, told again.
    EXPECT_EQ(shell::untold_upgrade_notes(conn()).size(), 1);
    shell::note_upgrade_told(first.first().id);
    EXPECT_TRUE(shell::untold_upgrade_notes(conn()).isEmpty());

    // Another desk (another user's settings) has not been told.
    {
        testsupport::TempHome otherDesk;
        const QList<db::UpgradeNotes> other = shell::untold_upgrade_notes(conn());
        ASSERT_EQ(other.size(), 1);
        EXPECT_EQ(other.first().lines, first.first().lines);
        shell::note_upgrade_told(other.first().id);
        EXPECT_TRUE(shell::untold_upgrade_notes(conn()).isEmpty());
    }
    EXPECT_TRUE(shell::untold_upgrade_notes(conn()).isEmpty());
}

TEST_F(UpgradeNotesTest, TheRenamesStayInTheAuditLogWrittenOnce)
{
    upgradeWithTwoClerks();
    const QStringList lines = db::upgrade_notes(conn()).value(0).lines;
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(loggedRenames(), lines.size());
    // Opened again: nothing written twice.
    conn().close();
    shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));
    EXPECT_EQ(loggedRenames(), lines.size());

    // Found in the log viewer under its event.
    QStringList listed;
    const db::QueryRows rows = shell::query_log(conn(), {u8(shell::kUpgradeNoteEvent), {}});
    for (const QVariantList &row : rows.rows)
        listed << row.value(rows.columns.indexOf(QStringLiteral("号码"))).toString();
    EXPECT_EQ(listed, lines);
}

} // namespace
