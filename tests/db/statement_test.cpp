/*
 * Checks how prepared statements are kept and reused by their text on a SQLite file, and that
 * remembered table facts follow schema changes. Each test starts from a new file with a two-row
 * table and works through one connection, as reuse is a matter between that connection and the
 * text run on it. The cases cover a repeated run, a run inside an unfinished one, a run after a
 * failure and a run after the schema has changed.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "db/statement.h"

#include <QSqlResult>
#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        conn.createFile(home->path() + QStringLiteral("/work/s.dat"));
        conn.execute(QStringLiteral("create table t (ID integer primary key, 名称 text unique)"));
        conn.execute(QStringLiteral("insert into t values (1, '甲'), (2, '乙')"));
    }
    // The SQLite statement behind a run of the text: the pointer the handle
    // holds, not the address of the handle, which dies with the call.
    const void *compiled(const QString &sql)
    {
        db::Statement st(conn, sql);
        // One value is bound, so the text passed in needs exactly one placeholder.
        st.run({1});
        const QVariant handle = st.query().result()->handle();
        return *static_cast<const void *const *>(handle.constData());
    }
    // Declared before conn, so it is destroyed after it, and the file's directory outlives the
    // connection.
    std::unique_ptr<TempHome> home;
    db::Connection conn;
};

TEST_F(StatementTest, ATextIsCompiledOnceAndRunAgainWithNewValues)
{
    const QString sql = QStringLiteral("select 名称 from t where ID=?");
    const void *first = compiled(sql);
    // The Statement of the first call is already destroyed here, so the compiled statement has to
    // outlive the object that ran it.
    EXPECT_EQ(compiled(sql), first);
    EXPECT_EQ(conn.scalar(sql, {2}).toString(), QStringLiteral("乙"));
    EXPECT_EQ(conn.scalar(sql, {1}).toString(), QStringLiteral("甲"));
    // A compiled SQLite statement belongs to the database handle it was made on, so the same text
    // has to be compiled anew after reopening.
    conn.close();
    conn.openFile(home->path() + QStringLiteral("/work/s.dat"));
    EXPECT_EQ(conn.scalar(sql, {2}).toString(), QStringLiteral("乙"));
}

TEST_F(StatementTest, ATextStillBeingReadRunsAgainOnAStatementOfItsOwn)
{
    const QString sql = QStringLiteral("select 名称 from t where ID>=? order by ID");
    db::Statement outer(conn, sql);
    outer.run({1});
    ASSERT_TRUE(outer.query().next());
    // The inner run binds 2 and finds one row while outer stands on its first. On a shared
    // statement the new binding would need a reset, and outer would lose its place before reaching
    // 乙.
    EXPECT_EQ(db::query_rows(conn, sql, {2}).rows.size(), 1);
    EXPECT_EQ(outer.query().value(0).toString(), QStringLiteral("甲"));
    ASSERT_TRUE(outer.query().next());
    EXPECT_EQ(outer.query().value(0).toString(), QStringLiteral("乙"));
}

TEST_F(StatementTest, AFailedRunLeavesTheTextUsable)
{
    const QString insert = QStringLiteral("insert into t (ID, 名称) values (?, ?)");
    EXPECT_THROW(conn.execute(insert, {3, QStringLiteral("甲")}), db::Error); // 名称 is unique
    // The same text as the failed insert, now with a free name: it must report one row changed.
    // Together with the two rows from SetUp that makes the count of 3 below.
    EXPECT_EQ(conn.execute(insert, {3, QStringLiteral("丙")}), 1);
    EXPECT_THROW(conn.execute(QStringLiteral("select nosuch from t where ID=?"), {1}), db::Error);
    EXPECT_THROW(conn.execute(QStringLiteral("select from")), db::Error);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from t")).toInt(), 3);
}

TEST_F(StatementTest, SchemaChangesThroughTheConnectionAreSeen)
{
    EXPECT_TRUE(conn.tableInfo(QStringLiteral("T")).isTable);
    EXPECT_EQ(conn.tableInfo(QStringLiteral("t")).primaryKey, QStringList{QStringLiteral("ID")});
    // Asked before u exists, so that an absence remembered from here would show up once the view
    // is created.
    EXPECT_FALSE(conn.tableInfo(QStringLiteral("u")).exists);
    EXPECT_EQ(db::query_rows(conn, QStringLiteral("select * from t")).columns.size(), 2);

    conn.execute(QStringLiteral("create view u as select 名称 from t"));
    conn.execute(QStringLiteral("alter table t add column 备注 text"));
    EXPECT_TRUE(conn.tableInfo(QStringLiteral("u")).exists);
    EXPECT_FALSE(conn.tableInfo(QStringLiteral("u")).isTable);
    EXPECT_EQ(conn.tableInfo(QStringLiteral("t")).columns.size(), 3);
    EXPECT_EQ(db::query_rows(conn, QStringLiteral("select * from t")).columns.size(), 3);

    conn.executeScript(QStringLiteral("create table w (a text); drop view u;"));
    EXPECT_TRUE(conn.tableInfo(QStringLiteral("w")).isTable);
    EXPECT_FALSE(conn.tableInfo(QStringLiteral("u")).exists);
    // A view is read, never written back.
    db::Recordset rs;
    // The script above dropped u, so it is made again. Opening it with an optimistic lock
    // succeeds; the refusal comes with addNew.
    conn.execute(QStringLiteral("create view u as select 名称 from t"));
    rs.open(QStringLiteral("select * from u"), conn, db::Recordset::Lock::Optimistic);
    EXPECT_THROW(rs.addNew(), db::Error);
}

} // namespace
