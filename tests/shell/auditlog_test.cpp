/*
 * Exercises the writing of audit rows into table rz and the closing of the shared recordsets kept
 * in app(). Each test signs in or opens what it needs on the fixture's connection, calls the shell
 * function, then reads rz back with SQL or inspects app(). The tests pin two rules: a row belongs
 * to whatever transaction is open on the connection passed in, and writing it leaves the shared
 * recordsets and their SQL texts alone.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

#include <QDateTime>
#include <gtest/gtest.h>

using shell::app;

namespace {

class AuditLogTest : public testsupport::AccountSetTest {};

TEST_F(AuditLogTest, WritesOneRowForTheSignedInUser)
{
    signIn(QStringLiteral("李四"), QStringLiteral("007"));
    // Taken before the write and cut to whole seconds. The format is fixed in width with the
    // largest unit first, so comparing the strings compares the times; a write within the same
    // second gives equal text, hence GE below.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    shell::write_log(conn(), QStringLiteral("登录系统"), QStringLiteral("--"), 0);
    db::Recordset rs;
    rs.open(QStringLiteral("select * from rz"), conn());
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text(QStringLiteral("工号")), QStringLiteral("007"));
    EXPECT_EQ(rs.text(QStringLiteral("功能")), QStringLiteral("登录系统"));
    EXPECT_EQ(rs.text(QStringLiteral("号码")), QStringLiteral("--"));
    EXPECT_EQ(rs.value(QStringLiteral("标记")).toInt(), 0);
    EXPECT_GE(rs.text(QStringLiteral("使用时间")), before);
    EXPECT_GT(rs.value(QStringLiteral("流水号")).toInt(), 0);
    EXPECT_FALSE(app().hasRs(1));
    EXPECT_TRUE(app().sql(1).isEmpty());
}

TEST_F(AuditLogTest, RowGoesWithTheCallersTransaction)
{
    conn().begin();
    shell::write_log(conn(), QStringLiteral("进货单录入"), QStringLiteral("张三/K0001000000000-0"), 0);
    // The first row goes with this rollback. The next call runs with no transaction open, so its
    // row stays and is the single one counted.
    conn().rollback();
    shell::write_log(conn(), QStringLiteral("进货单录入错误！"), QStringLiteral("3022"), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 标记=1 and 功能='进货单录入错误！'")), 1);

    conn().begin();
    shell::write_log(conn(), QStringLiteral("进货单录入"), QStringLiteral("张三/K0001000000001-0"), 0);
    conn().commit();
    // One row kept from after the rollback plus the one committed here.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 2);
}

TEST_F(AuditLogTest, WritesBesideAnOpenSharedRecordset)
{
    // The writer keeps off the shared recordsets, so a caller holding one open
    // can still record what it did.
    app().sql(1) = QStringLiteral("select * from rz");
    app().rs(1).open(app().sql(1), conn());
    shell::write_log(conn(), QStringLiteral("x"), QStringLiteral("y"), 0);
    EXPECT_TRUE(app().rs(1).isOpen());
    EXPECT_EQ(app().sql(1), QStringLiteral("select * from rz"));
    shell::close_rs();
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 1);
}

TEST_F(AuditLogTest, WritesOnTheConnectionItIsGiven)
{
    // A second connection to the same account set: the row is on it, inside
    // its transaction, and the main connection's transaction is not involved.
    db::Connection other;
    other.open(QStringLiteral("dsn=vq"), QStringLiteral("B"));
    other.begin();
    shell::write_log(other, QStringLiteral("进货单录入"), QStringLiteral("张三/K1"), 0);
    other.rollback();
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    // With no transaction open on the second connection the row is stored at once, so the main
    // connection can count it.
    shell::write_log(other, QStringLiteral("进货单录入"), QStringLiteral("张三/K2"), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 号码='张三/K2'")), 1);
    other.close();
}

TEST_F(AuditLogTest, FailureRecordNeverThrows)
{
    // Inserts into rz fail from here until allow(), so both functions below meet the same refusal:
    // write_log passes it on, record_failure swallows it.
    refuse(QStringLiteral("before insert"), QStringLiteral("rz"), QStringLiteral("refused"));
    EXPECT_THROW(shell::write_log(conn(), QStringLiteral("x"), QStringLiteral("y"), 0), db::Error);
    EXPECT_NO_THROW(shell::record_failure(conn(), QStringLiteral("x错误"), QStringLiteral("y")));
    allow(QStringLiteral("rz"));
    shell::record_failure(conn(), QStringLiteral("x错误"), QStringLiteral("y"));
    // Only the call made after allow() left a row. Its 标记 is 1 although the caller passes no flag.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 标记=1 and 功能='x错误'")), 1);
}

TEST_F(AuditLogTest, SharedRecordsetClosers)
{
    // close_rs2 empties text 1 too, while recordset 1 stays open with its rows.
    app().sql(1) = QStringLiteral("select * from x_sys");
    app().rs(1).open(app().sql(1), conn());
    app().sql(2) = QStringLiteral("select * from x_sys");
    app().rs(2).open(app().sql(2), conn());
    shell::close_rs2();
    EXPECT_TRUE(app().sql(1).isEmpty());
    EXPECT_TRUE(app().sql(2).isEmpty());
    EXPECT_TRUE(app().rs(1).isOpen());
    EXPECT_EQ(app().rs(1).recordCount(), 2);

    shell::close_rs();
    EXPECT_THROW(shell::close_rs(), db::Error); // absent now
    EXPECT_TRUE(app().sql(1).isEmpty());

    // A recordset closed directly keeps its object; the closer then fails on it.
    app().sql(3) = QStringLiteral("select 1");
    app().rs(3).open(app().sql(3), conn());
    app().rs(3).close();
    EXPECT_THROW(shell::close_rs3(), db::Error);
    // The failed closer leaves the SQL text as it was, unlike a successful close, which empties
    // it.
    EXPECT_EQ(app().sql(3), QStringLiteral("select 1"));
    // Text 4 is never set here: the closer needs an open recordset, not a text.
    app().rs(4).open(QStringLiteral("select 1"), conn());
    EXPECT_NO_THROW(shell::close_rs4());
}

} // namespace
