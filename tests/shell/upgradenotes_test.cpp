// What an upgrade renamed reaches every desk: each desk is told at its own
// first start after the upgrade, told again after a start that ended while
// the box was up, and the renames stay in the audit log, where the log
// viewer lists them, written once. A desk that never started between two
// upgrades is told once, with the values as they are now.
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

#include <optional>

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
    const shell::UntoldNotes first = shell::untold_upgrade_notes(conn());
    ASSERT_EQ(first.upgrades.size(), 1);
    EXPECT_TRUE(first.lines.contains(u8("登录名“clerk<U+0002>”改为“clerk~2”"))) << first.lines.join(u8("\n")).toStdString();

    // The start ended while the box was up: nothing noted, told again.
    EXPECT_EQ(shell::untold_upgrade_notes(conn()).lines, first.lines);
    shell::note_upgrade_told(first.upgrades);
    EXPECT_TRUE(shell::untold_upgrade_notes(conn()).lines.isEmpty());

    // Another desk (another user's settings) has not been told.
    {
        testsupport::TempHome otherDesk;
        const shell::UntoldNotes other = shell::untold_upgrade_notes(conn());
        EXPECT_EQ(other.upgrades, first.upgrades);
        EXPECT_EQ(other.lines, first.lines);
        shell::note_upgrade_told(other.upgrades);
        EXPECT_TRUE(shell::untold_upgrade_notes(conn()).lines.isEmpty());
    }
    EXPECT_TRUE(shell::untold_upgrade_notes(conn()).lines.isEmpty());
}

// An older mending renamed with the full-width mark ("clerk～2"), and a later
// step renamed those values again ("clerk~2"). A desk that never started
// between the two is told once, from the value before the first to the value
// now, and never of a "～" value that no longer exists; a desk told of the
// first is told of the second as it changed what that desk was told.
TEST_F(UpgradeNotesTest, ADeskThatNeverStartedBetweenTwoUpgradesIsToldOnceAsTheValuesAreNow)
{
    const QString mark = QString(QChar(0xFF5E)) + u8("2");
    const QString fffd(QChar(QChar::ReplacementCharacter));
    for (const QString &login : {u8("clerk"), QString(u8("clerk") + mark)})
        conn().execute(u8("insert into t_rybm (人员名称, login, 人员编码, 机构名称, 机构编码, 系统权限) "
                          "values ('员', ?, '10010001', '总公司', '0001', '一般用户')"),
                       {login});
    conn().execute(u8("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values ('0001', '华东', 'kh', '外'), (?, '华南', 'kh', '外')"),
                   {QString(u8("0001") + mark)});
    // Typed with U+FFFD that the older mending left: the later step drops it.
    conn().execute(u8("insert into qm_cgfp (cgfpsqh, fph) values ('FJ1', ?)"), {QString(u8("00012345") + fffd)});
    // What the older mending noted and told.
    testsupport::note_older_rename(conn(), 1, u8("t_rybm"), u8("login"), u8("登录名"), "clerk\x02", u8("clerk") + mark);
    testsupport::note_older_rename(conn(), 2, u8("t_yhda"), u8("用户编码"), u8("客户编码"), "0001\x02", u8("0001") + mark);
    // This desk was told of the older upgrade; another never started in between.
    shell::note_upgrade_told({u8("older")});
    db::dialect::store_version(conn(), 125);
    conn().close();
    shell::open_account_set(conn(), QStringLiteral("dsn=vq"), QStringLiteral("B"));

    const struct {
        const char *desk;
        bool toldBefore;
        QStringList lines;
    } desks[] = {
        {"never started in between", false,
         {u8("登录名“clerk<U+0002>”改为“clerk~2”"), u8("客户编码“0001<U+0002>”改为“0001~2”"),
          u8("进货发票号“00012345") + fffd + u8("”改为“00012345”")}},
        {"told of the older upgrade", true,
         {u8("登录名“clerk") + mark + u8("”改为“clerk~2”"), u8("客户编码“0001") + mark + u8("”改为“0001~2”"),
          u8("进货发票号“00012345") + fffd + u8("”改为“00012345”")}},
    };
    for (const auto &d : desks) {
        SCOPED_TRACE(d.desk);
        std::optional<testsupport::TempHome> otherDesk;
        if (!d.toldBefore)
            otherDesk.emplace();
        const shell::UntoldNotes untold = shell::untold_upgrade_notes(conn());
        EXPECT_EQ(untold.upgrades.size(), d.toldBefore ? 1 : 2);
        QStringList lines = untold.lines, expected = d.lines;
        lines.sort();
        expected.sort();
        EXPECT_EQ(lines, expected) << untold.lines.join(u8("\n")).toStdString();
        shell::note_upgrade_told(untold.upgrades);
        EXPECT_TRUE(shell::untold_upgrade_notes(conn()).upgrades.isEmpty());
    }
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
