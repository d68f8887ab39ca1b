// Round trips on the central server's kind of database. scripts/test starts a
// throw-away cluster and exports its URL; without it these tests skip, except
// under CI, where a missing server is a failure.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "platform/registry.h"
#include "db/schema.h"
#include "shell/accountset.h"

#include <QCoreApplication>
#include <QUrl>
#include <gtest/gtest.h>

using Lock = db::Recordset::Lock;

namespace {

class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        url = qEnvironmentVariable("TREVANTA_TEST_PG");
        if (url.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "TREVANTA_TEST_PG is not set: the PostgreSQL server did not start";
            GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
        }
        conn.open(url);
        // ctest runs test processes side by side on one server: one table each.
        table = QStringLiteral("c_jh_test_%1").arg(QCoreApplication::applicationPid());
        conn.execute(QStringLiteral("drop table if exists ") + table);
        conn.execute(QStringLiteral("create table ") + table
                     + QStringLiteral(" (\"ID\" serial primary key, \"进货号\" text, \"数量\" double precision, \"传送标记\" integer default 0)"));
    }
    void TearDown() override
    {
        if (conn.isOpen()) {
            conn.execute(QStringLiteral("drop table if exists ") + table);
            conn.close();
        }
    }
    QString sql(const char *text) const { return QString::fromUtf8(text).replace(QStringLiteral("c_jh_test"), table); }
    QString url;
    QString table;
    db::Connection conn;
};

TEST_F(PostgresTest, RecordsetAddsChangesAndDeletesRows)
{
    EXPECT_EQ(conn.backend(), db::Backend::PostgreSQL);
    db::Recordset rs;
    rs.open(sql("select * from c_jh_test where \"进货号\"=?"), conn, Lock::Optimistic, {QStringLiteral("none")});
    rs.addNew({{QStringLiteral("进货号"), QStringLiteral("K0001000000000-0")}, {QStringLiteral("数量"), 1.25}});
    rs.update();
    EXPECT_GT(rs.value(QStringLiteral("ID")).toInt(), 0);
    EXPECT_EQ(rs.value(QStringLiteral("传送标记")).toInt(), 0);
    rs.close();

    rs.open(sql("select * from c_jh_test"), conn, Lock::Optimistic);
    ASSERT_EQ(rs.recordCount(), 1);
    rs.setValue(QStringLiteral("传送标记"), 1);
    rs.update();
    rs.close();
    EXPECT_EQ(conn.scalar(sql("select \"传送标记\" from c_jh_test")).toInt(), 1);

    rs.open(sql("select * from c_jh_test"), conn, Lock::Optimistic);
    rs.remove();
    rs.close();
    EXPECT_EQ(conn.scalar(sql("select count(*) from c_jh_test")).toInt(), 0);
}

TEST_F(PostgresTest, TransactionsAndStaleRowsBehaveAsOnTheAccountSet)
{
    {
        db::Transaction tx(conn);
        conn.execute(sql("insert into c_jh_test (\"进货号\") values (?)"), {QStringLiteral("a")});
        {
            db::Transaction inner(conn);
            conn.execute(sql("insert into c_jh_test (\"进货号\") values (?)"), {QStringLiteral("b")});
        }
        tx.commit();
    }
    EXPECT_EQ(conn.scalar(sql("select string_agg(\"进货号\", ',') from c_jh_test")).toString(),
              QStringLiteral("a"));

    db::Recordset rs;
    rs.open(sql("select * from c_jh_test"), conn, Lock::Optimistic);
    conn.execute(sql("update c_jh_test set \"数量\"=5"));
    rs.setValue(QStringLiteral("数量"), 6);
    EXPECT_THROW(rs.update(), db::Error);
    rs.cancelUpdate();
    rs.close();
}

TEST_F(PostgresTest, RowsAlikeInATableWithoutAKeyAreWrittenOneByOne)
{
    const QString plain = table + QStringLiteral("_plain");
    conn.execute(QStringLiteral("drop table if exists ") + plain);
    conn.execute(QStringLiteral("create table ") + plain + QStringLiteral(" (\"进货单号\" text, \"调拨数量\" real, \"成本价\" real)"));
    for (int i = 0; i < 3; ++i)
        conn.execute(QStringLiteral("insert into ") + plain + QStringLiteral(" values ('K1', 2, 0)"));
    const QString select = QStringLiteral("select \"进货单号\", \"调拨数量\", \"成本价\" from ") + plain;

    // Each row written in turn, then written again and one removed: the
    // others stay as they were, whatever they share.
    db::Recordset rs;
    rs.open(select, conn, Lock::Optimistic);
    ASSERT_EQ(rs.recordCount(), 3);
    for (int i = 1; !rs.eof(); ++i, rs.moveNext()) {
        rs.setValue(QStringLiteral("成本价"), i * 10);
        ASSERT_NO_THROW(rs.update()) << i;
    }
    rs.moveFirst();
    rs.setValue(QStringLiteral("成本价"), 15);
    ASSERT_NO_THROW(rs.update());
    rs.moveLast();
    ASSERT_NO_THROW(rs.remove());
    rs.close();
    EXPECT_EQ(conn.scalar(QStringLiteral("select string_agg(\"成本价\"::text, ',' order by \"成本价\") from ") + plain).toString(),
              QStringLiteral("15,20"));

    // A row another writer changed meanwhile is refused, not overwritten.
    rs.open(select + QStringLiteral(" where \"成本价\" = 20"), conn, Lock::Optimistic);
    conn.execute(QStringLiteral("update ") + plain + QStringLiteral(" set \"调拨数量\" = 3 where \"成本价\" = 20"));
    rs.setValue(QStringLiteral("成本价"), 25);
    EXPECT_THROW(rs.update(), db::Error);
    rs.cancelUpdate();
    rs.close();
    conn.execute(QStringLiteral("drop table ") + plain);
}

TEST_F(PostgresTest, ServerDataSourceRecordOpensTheServer)
{
    testsupport::TempHome home;
    const QUrl u(url);
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\central");
    platform::reg_create_key_path(key);
    platform::reg_set_string(key, QStringLiteral("Driver"), QStringLiteral("PostgreSQL"));
    platform::reg_set_string(key, QStringLiteral("Server"), u.host());
    platform::reg_set_string(key, QStringLiteral("Database"), u.path().mid(1));
    platform::reg_set_dword(key, QStringLiteral("Port"), u.port());
    db::Connection central;
    central.open(QStringLiteral("dsn=central;uid=%1;pwd=").arg(u.userName()));
    EXPECT_EQ(central.backend(), db::Backend::PostgreSQL);
    EXPECT_EQ(central.scalar(sql("select count(*) from c_jh_test")).toInt(), 0);
}

TEST_F(PostgresTest, CommitAfterAFailedStatementNeverReadsAsSaved)
{
    // The server turns such a COMMIT into a rollback without an error.
    conn.begin();
    conn.execute(sql("insert into c_jh_test (\"进货号\") values ('a')"));
    EXPECT_THROW(conn.execute(QStringLiteral("insert into no_such_table values (1)")), db::Error);
    EXPECT_THROW(conn.commit(), db::Error);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(conn.scalar(sql("select count(*) from c_jh_test")).toInt(), 0);
}

TEST_F(PostgresTest, CopyInTakesEveryValueAsItIsAndAFailureFailsTheTransaction)
{
    const QList<QVariantList> rows{
        {QStringLiteral("tab\there"), 0.1 + 0.2},
        {QStringLiteral("line\nbreak\r\\N back\\slash"), -1e-12},
        {QStringLiteral("'); drop table c_jh_test; --"), 123456789012.3456},
        {QVariant(), QVariant()},
        {QStringLiteral("\\."), 7},
    };
    db::Transaction tx(conn);
    qsizetype next = 0;
    const qsizetype sent = conn.copyIn(table, {QStringLiteral("\"进货号\""), QStringLiteral("\"数量\"")}, [&](QVariantList &row) {
        if (next == rows.size())
            return false;
        row = rows.at(next++);
        return true;
    });
    tx.commit();
    EXPECT_EQ(sent, rows.size());
    db::Recordset rs;
    rs.open(sql("select \"进货号\", \"数量\" from c_jh_test order by \"ID\""), conn, Lock::ReadOnly);
    for (const QVariantList &row : rows) {
        ASSERT_FALSE(rs.eof());
        EXPECT_EQ(rs.value(QStringLiteral("进货号")).isNull(), row.at(0).isNull());
        EXPECT_EQ(rs.value(QStringLiteral("进货号")).toString(), row.at(0).toString());
        if (row.at(1).isNull())
            EXPECT_TRUE(rs.value(QStringLiteral("数量")).isNull());
        else
            EXPECT_EQ(rs.value(QStringLiteral("数量")).toDouble(), row.at(1).toDouble()); // exact, not near
        rs.moveNext();
    }
    rs.close();

    // A value the column refuses fails the copy, and the transaction with it.
    db::Transaction failing(conn);
    EXPECT_THROW(conn.copyIn(table, {QStringLiteral("\"数量\"")},
                             [&, done = false](QVariantList &row) mutable {
                                 if (done)
                                     return false;
                                 row << QStringLiteral("不是数字");
                                 return done = true;
                             }),
                 db::Error);
    EXPECT_THROW(failing.commit(), db::Error);
    EXPECT_EQ(conn.scalar(sql("select count(*) from c_jh_test")).toInt(), rows.size());
}

TEST_F(PostgresTest, ADatabaseBecomesAnAccountSetOnlyThroughCreation)
{
    testsupport::TempHome home;
    const QString name = QStringLiteral("trevanta_empty_%1").arg(QCoreApplication::applicationPid());
    conn.execute(QStringLiteral("drop database if exists ") + name);
    conn.execute(QStringLiteral("create database ") + name);
    const QString target = testsupport::server_url_of(name);
    {
        db::Connection c;
        EXPECT_THROW(shell::open_account_set(c, target, {}), db::Error);
        EXPECT_FALSE(c.isOpen());
        c.open(target);
        shell::create_server_account_set(c);
        EXPECT_EQ(db::schema_version(c), db::latest_schema_version());
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t_rybm where 人员名称='sys'")).toInt(), 1);
        // A second creation finds tables and refuses.
        EXPECT_THROW(shell::create_server_account_set(c), db::Error);
        c.close();
        shell::open_account_set(c, target, {});
        EXPECT_EQ(c.backend(), db::Backend::PostgreSQL);
        c.close();
    }
    conn.execute(QStringLiteral("drop database ") + name + QStringLiteral(" with (force)"));
}

TEST_F(PostgresTest, WrongServerFailsWithAReason)
{
    db::Connection bad;
    EXPECT_THROW(bad.open(QStringLiteral("server=127.0.0.1;port=1;database=x;uid=y;pwd=z")), db::Error);
    EXPECT_FALSE(bad.isOpen());
}

} // namespace
