// Round trips on the central server's kind of database. scripts/test starts a
// throw-away cluster and exports its URL; without it these tests skip, except
// under CI, where a missing server is a failure.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/lists/queryrows.h"
#include "db/recordset.h"
#include "slicedread.h"
#include "db/transaction.h"
#include "platform/registry.h"
#include "db/upgrade/schema.h"
#include "shell/sets/accountset.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

using Lock = db::Recordset::Lock;

namespace {

// Gives a test an open connection and a newly created, empty table. Statements are written against
// the name c_jh_test and must pass through sql(), which puts in the real table name; text that
// skips it would address a table the fixture never made.
class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL and GTEST_SKIP return from SetUp and keep the test body from running, but
        // GoogleTest still calls TearDown, which is why that asks whether the connection is open.
        url = qEnvironmentVariable("TREVANTA_TEST_PG");
        if (url.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "TREVANTA_TEST_PG is not set: the PostgreSQL server did not start";
            GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
        }
        conn.open(url);
        // ctest runs test processes side by side on one server: one table each.
        table = QStringLiteral("c_jh_test_%1").arg(QCoreApplication::applicationPid());
        // Process ids are reused, so a run that ended before its TearDown may have left a table of
        // this name.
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
    // Replaces the name wherever it occurs, inside quoted text too: for process 4711, "from
    // c_jh_test" becomes "from c_jh_test_4711".
    QString sql(const char *text) const { return QString::fromUtf8(text).replace(QStringLiteral("c_jh_test"), table); }
    QString url;
    QString table;
    db::Connection conn;
};

// The rows read in slices hold each value as the rows read whole hold it: a
// null, an empty text, a text repeated down a column, numbers, dates, bytes.
TEST_F(PostgresTest, RowsReadInSlicesHoldTheValuesOfTheRowsReadWhole)
{
    // The remainders by 5, 3 and 4 spread the nulls differently over the columns: row 3 has a
    // text, no number and a flag, row 4 a text and a number but no flag. A null bound for 传送标记 is
    // stored as null, since a column default applies only where the column is left out.
    for (int i = 0; i < 23; ++i)
        conn.execute(sql("insert into c_jh_test (\"进货号\", \"数量\", \"传送标记\") values (?, ?, ?)"),
                     {i % 5 == 1 ? QVariant(QStringLiteral("")) : i % 5 == 2 ? QVariant() : QVariant(QStringLiteral("甲%1").arg(i % 3)),
                      i % 3 ? QVariant(i * 0.25) : QVariant(), i % 4 ? QVariant(i) : QVariant()});
    dbtest::expect_slices_read_whole(
        conn,
        sql("select \"ID\", \"进货号\" as k, \"进货号\", \"数量\", \"传送标记\", cast(\"ID\" as bigint) * 1099511627776 as big, "
            "cast(\"数量\" as numeric(12, 4)) as amount, date '2003-03-01' + \"ID\" as day, "
            "convert_to(\"进货号\", 'UTF8') as bytes from c_jh_test order by \"ID\""),
        2);
}

TEST_F(PostgresTest, RecordsetAddsChangesAndDeletesRows)
{
    EXPECT_EQ(conn.backend(), db::Backend::PostgreSQL);
    db::Recordset rs;
    // The condition matches no row, so the recordset opens empty and serves only for adding.
    // Neither ID nor 传送标记 is passed to addNew; both are expected back after update, from the
    // sequence and from the column default.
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
    // No move is needed first, as a recordset with rows opens on the first one.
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
            // Left without a commit, the inner transaction undoes its own insert only; the outer
            // one goes on and its commit stores a without b.
            db::Transaction inner(conn);
            conn.execute(sql("insert into c_jh_test (\"进货号\") values (?)"), {QStringLiteral("b")});
        }
        tx.commit();
    }
    EXPECT_EQ(conn.scalar(sql("select string_agg(\"进货号\", ',') from c_jh_test")).toString(),
              QStringLiteral("a"));

    db::Recordset rs;
    rs.open(sql("select * from c_jh_test"), conn, Lock::Optimistic);
    // Changes the row behind the recordset's back. It was read with a null 数量 and now holds 5, so
    // writing 6 has to be refused.
    conn.execute(sql("update c_jh_test set \"数量\"=5"));
    rs.setValue(QStringLiteral("数量"), 6);
    EXPECT_THROW(rs.update(), db::Error);
    rs.cancelUpdate();
    rs.close();
}

TEST_F(PostgresTest, RowsAlikeInATableWithoutAKeyAreWrittenOneByOne)
{
    // TearDown drops only the fixture's own table, so this second one is dropped at the end of the
    // test.
    const QString plain = table + QStringLiteral("_plain");
    conn.execute(QStringLiteral("drop table if exists ") + plain);
    conn.execute(QStringLiteral("create table ") + plain + QStringLiteral(" (\"进货单号\" text, \"调拨数量\" real, \"成本价\" real)"));
    // The three rows agree in every column, so no condition on the values alone can pick out one
    // of them.
    for (int i = 0; i < 3; ++i)
        conn.execute(QStringLiteral("insert into ") + plain + QStringLiteral(" values ('K1', 2, 0)"));
    const QString select = QStringLiteral("select \"进货单号\", \"调拨数量\", \"成本价\" from ") + plain;

    // Each row written in turn, then written again and one removed: the
    // others stay as they were, whatever they share.
    db::Recordset rs;
    rs.open(select, conn, Lock::Optimistic);
    ASSERT_EQ(rs.recordCount(), 3);
    // After the loop the costs are 10, 20 and 30. The first then becomes 15 and the last is
    // removed, which leaves 15 and 20; an update that hit several rows alike would give another
    // list.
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
    // The recordset read this row with 调拨数量 2. The cost it is about to change is still 20, so the
    // refusal must come from a column the edit does not touch.
    conn.execute(QStringLiteral("update ") + plain + QStringLiteral(" set \"调拨数量\" = 3 where \"成本价\" = 20"));
    rs.setValue(QStringLiteral("成本价"), 25);
    EXPECT_THROW(rs.update(), db::Error);
    rs.cancelUpdate();
    rs.close();
    conn.execute(QStringLiteral("drop table ") + plain);
}

// Takes the test URL apart, stores its pieces as an ODBC data source record in the registry, and
// opens the server by that record's name. The connection string carries only the name, the user
// and an empty password.
TEST_F(PostgresTest, ServerDataSourceRecordOpensTheServer)
{
    testsupport::TempHome home;
    const QUrl u(url);
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\central");
    platform::reg_create_key_path(key);
    platform::reg_set_string(key, QStringLiteral("Driver"), QStringLiteral("PostgreSQL"));
    platform::reg_set_string(key, QStringLiteral("Server"), u.host());
    // The path of a URL starts with a slash that is not part of the database name: "/test" gives
    // "test".
    platform::reg_set_string(key, QStringLiteral("Database"), u.path().mid(1));
    platform::reg_set_dword(key, QStringLiteral("Port"), u.port());
    db::Connection central;
    central.open(QStringLiteral("dsn=central;uid=%1;pwd=").arg(u.userName()));
    EXPECT_EQ(central.backend(), db::Backend::PostgreSQL);
    // The fixture's table exists only in the test database, so a count of 0 instead of an error
    // shows that the record led to the same place.
    EXPECT_EQ(central.scalar(sql("select count(*) from c_jh_test")).toInt(), 0);
}

TEST_F(PostgresTest, CommitAfterAFailedStatementNeverReadsAsSaved)
{
    // The server turns such a COMMIT into a rollback without an error.
    conn.begin();
    conn.execute(sql("insert into c_jh_test (\"进货号\") values ('a')"));
    // PostgreSQL marks the whole transaction as failed after this error, so the insert before it
    // is lost too. The commit has to report that, and it leaves the connection outside a
    // transaction.
    EXPECT_THROW(conn.execute(QStringLiteral("insert into no_such_table values (1)")), db::Error);
    EXPECT_THROW(conn.commit(), db::Error);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(conn.scalar(sql("select count(*) from c_jh_test")).toInt(), 0);
}

// A held write travels with what the transaction sends next, or with COMMIT:
// whatever the transaction does after it, the outcome is as if it had been
// sent at once.
TEST_F(PostgresTest, HeldWritesKeepTheTransactionWhole)
{
    // The IDs are given rather than generated, so the expected lists can name the rows whatever
    // ran before.
    const QString insert = sql("insert into c_jh_test (\"ID\", \"进货号\") values (?, ?)");
    // One course a transaction can take after a held write. Where commits is false, tx goes out of
    // scope uncommitted and rolls back.
    struct Case {
        const char *name;
        std::function<void()> work; // inside the transaction, after a held write of ID 1
        bool commits;
        const char *stored;         // the IDs stored afterwards
    } const cases[] = {
        {"alone", [] {}, true, "1"},
        {"read back in the transaction",
         [&] { EXPECT_EQ(conn.scalar(sql("select count(*) from c_jh_test where \"ID\"=1")).toInt(), 1); }, true,
         "1"},
        {"rolled back", [] {}, false, ""},
        {"a savepoint rolled back after it",
         [&] {
             // The held row 1 was written before this savepoint, so it must reach the server ahead
             // of it; sent after, it would be undone together with row 2.
             db::Transaction inner(conn);
             conn.execute(insert, {2, QStringLiteral("b")});
         },
         true, "1"},
        {"a write after it", [&] { conn.execute(insert, {3, QStringLiteral("c")}); }, true, "1,3"},
        {"another held write", [&] { conn.executeHeld(insert, {4, QStringLiteral("d")}); }, true, "1,4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(sql("delete from c_jh_test"));
        {
            db::Transaction tx(conn);
            conn.executeHeld(insert, {1, QStringLiteral("a")});
            c.work();
            if (c.commits)
                tx.commit();
        }
        EXPECT_FALSE(conn.inTransaction());
        // Over no rows string_agg gives null, which coalesce turns into the empty text expected of
        // the rolled back case.
        EXPECT_EQ(conn.scalar(sql("select coalesce(string_agg(\"ID\"::text, ',' order by \"ID\"), '') "
                                  "from c_jh_test"))
                      .toString(),
                  QString::fromUtf8(c.stored));
    }
}

// A held write is not known to have failed when executeHeld returns; its error surfaces at the
// commit. The caller must therefore treat commit as the place where such a write can fail, and the
// row written plainly before it is lost with it.
TEST_F(PostgresTest, AHeldWriteThatFailsFailsItsCommitAndStoresNothing)
{
    const QString insert = sql("insert into c_jh_test (\"ID\", \"进货号\") values (?, ?)");
    conn.begin();
    conn.execute(insert, {1, QStringLiteral("a")});
    conn.executeHeld(insert, {1, QStringLiteral("again")}); // the same key
    try {
        conn.commit();
        ADD_FAILURE() << "a commit whose held write failed read as saved";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.cause(), db::Cause::Other);
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("SQL 语句执行失败。"))) << e.text().toStdString();
        // 23505 is PostgreSQL's code for a unique violation, here the second row with ID 1. It
        // shows that the commit passes on the error of the held statement and not one of its own.
        EXPECT_EQ(e.nativeCode(), QStringLiteral("23505"));
    }
    conn.rollback();
    EXPECT_EQ(conn.scalar(sql("select count(*) from c_jh_test")).toInt(), 0);
    // The connection goes on as after any failed statement.
    db::Transaction tx(conn);
    conn.executeHeld(insert, {2, QStringLiteral("b")});
    tx.commit();
    EXPECT_EQ(conn.scalar(sql("select count(*) from c_jh_test")).toInt(), 1);
}

// Values sent together are bound as the driver binds them: what a held write
// stores is what a plain one stores.
TEST_F(PostgresTest, HeldAndPlainWritesStoreTheSameValues)
{
    conn.execute(sql("alter table c_jh_test add column \"备注\" text, add column \"日期\" text, "
                     "add column \"件数\" smallint"));
    // The quoted '?' is a text of one question mark and not a placeholder: six columns are filled
    // from five bound values. Code that counted it would shift the values after it by one column.
    const QString insert =
        sql("insert into c_jh_test (\"ID\", \"进货号\", \"数量\", \"备注\", \"日期\", \"件数\") "
            "values (?, '?', ?, ?, ?, ?)");
    // 数量, 备注, 日期, 件数
    const QList<QVariantList> rows{
        {0.1, QStringLiteral("它's ?1 \\ $1"), QDate(2026, 12, 15), qint16(7)},
        {1e-7, QStringLiteral(" "), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), qint16(-1)},
        {123456789.125, QString(), QVariant(), QVariant()},
        {QVariant(), QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")), QStringLiteral(""), qint16(0)},
    };
    int id = 0;
    for (const QVariantList &values : rows) {
        // Stores the same values twice, first plainly and then held, so the plain row gets the odd
        // ID and the held row the next even one: 1 and 2 for the first set, 3 and 4 for the
        // second.
        for (bool held : {false, true}) {
            db::Transaction tx(conn);
            const QVariantList bound = QVariantList{++id} + values;
            if (held)
                conn.executeHeld(insert, bound);
            else
                conn.execute(insert, bound);
            tx.commit();
        }
        // The ID is left out because it differs between the two rows. The null flags tell a null
        // from an empty text even where the values read back would compare equal.
        const QString read = sql("select \"进货号\", \"数量\", \"备注\", \"日期\", \"件数\", "
                                 "\"数量\" is null as n1, \"备注\" is null as n2, \"日期\" is null as n3 "
                                 "from c_jh_test where \"ID\"=?");
        const db::QueryRows plain = db::query_rows(conn, read, {id - 1});
        const db::QueryRows held = db::query_rows(conn, read, {id});
        ASSERT_EQ(plain.rows.size(), 1);
        ASSERT_EQ(held.rows.size(), 1);
        EXPECT_EQ(held.rows.first(), plain.rows.first()) << values.at(1).toString().toStdString();
    }
}

// What goes together costs one round trip: a transaction's BEGIN with its
// first rows, its held writes with COMMIT; one that sent nothing costs none.
TEST_F(PostgresTest, StatementsSentTogetherAreOneRoundTrip)
{
    conn.execute(sql("insert into c_jh_test (\"ID\", \"进货号\") values (1, '0')"));
    qint64 before = conn.roundTrips();
    {
        db::Transaction tx(conn);
        // 数量 was left out of the insert and is null, so coalesce makes it 0 and the returned value
        // is 1. The rows are needed at once, so this first trip cannot be put off; the write after
        // it can.
        const db::QueryRows moved = conn.openingRows(
            sql("update c_jh_test set \"数量\" = coalesce(\"数量\", 0) + 1 where \"ID\"=? returning \"数量\""), {1});
        ASSERT_EQ(moved.rows.size(), 1);
        EXPECT_EQ(moved.rows.first().first().toString(), QStringLiteral("1"));
        conn.executeHeld(sql("update c_jh_test set \"进货号\"=? where \"ID\"=1"), {QStringLiteral("x")});
        tx.commit();
    }
    // One trip for BEGIN with the update, one for the held write with COMMIT. The difference is
    // taken before the next scalar, which would add a trip of its own.
    EXPECT_EQ(conn.roundTrips() - before, 2);
    EXPECT_EQ(conn.scalar(sql("select \"进货号\" from c_jh_test where \"ID\"=1")).toString(), QStringLiteral("x"));
    before = conn.roundTrips();
    {
        db::Transaction tx(conn);
        tx.commit();
    }
    EXPECT_EQ(conn.roundTrips() - before, 0);
}

TEST_F(PostgresTest, CopyInTakesEveryValueAsItIsAndAFailureFailsTheTransaction)
{
    // The texts hold what COPY's text format gives a meaning to: a tab parts columns, a line break
    // ends a row, \N is a null and \. ends the data. The number 0.1 + 0.2 is not exactly 0.3, so a
    // rounded transfer would show.
    const QList<QVariantList> rows{
        {QStringLiteral("tab\there"), 0.1 + 0.2},
        {QStringLiteral("line\nbreak\r\\N back\\slash"), -1e-12},
        {QStringLiteral("'); drop table c_jh_test; --"), 123456789012.3456},
        {QVariant(), QVariant()},
        {QStringLiteral("\\."), 7},
    };
    db::Transaction tx(conn);
    qsizetype next = 0;
    // The callback is asked for one row at a time: it fills the row and returns true, or returns
    // false once there are no more. The column names come already quoted, and copyIn returns the
    // number of rows sent.
    const qsizetype sent = conn.copyIn(table, {QStringLiteral("\"进货号\""), QStringLiteral("\"数量\"")}, [&](QVariantList &row) {
        if (next == rows.size())
            return false;
        row = rows.at(next++);
        return true;
    });
    tx.commit();
    EXPECT_EQ(sent, rows.size());
    db::Recordset rs;
    // The sequence numbers the rows as they arrive, so ordering by ID lines them up with the list
    // above.
    rs.open(sql("select \"进货号\", \"数量\" from c_jh_test order by \"ID\""), conn, Lock::ReadOnly);
    for (const QVariantList &row : rows) {
        ASSERT_FALSE(rs.eof());
        // Compared apart from the text, because a null and an empty text both read as an empty
        // string.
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
                                 // Assigns and returns true in one step: the first call hands over
                                 // the one bad row, the second ends the copy.
                                 return done = true;
                             }),
                 db::Error);
    EXPECT_THROW(failing.commit(), db::Error);
    // The five rows of the first copy were committed before and must outlast the failed one.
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
        // The block ends this connection's life before the database is dropped below.
        db::Connection c;
        // The new database has no tables yet. Opening it as an account set is refused and must
        // leave the connection closed, or the plain open that follows would meet an open one.
        EXPECT_THROW(shell::open_account_set(c, target, {}), db::Error);
        EXPECT_FALSE(c.isOpen());
        c.open(target);
        shell::create_server_account_set(c);
        EXPECT_EQ(db::schema_version(c), db::latest_schema_version());
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t_rybm where 人员名称='sys'")).toInt(), 1);
        // A second creation finds tables and refuses.
        EXPECT_THROW(shell::create_server_account_set(c), db::Error);
        c.close();
        // The very call that was refused on the empty database succeeds once the tables are there.
        shell::open_account_set(c, target, {});
        EXPECT_EQ(c.backend(), db::Backend::PostgreSQL);
        c.close();
    }
    // Sent over the fixture's connection, since PostgreSQL does not drop the database a session is
    // connected to; force ends sessions that still linger in the dropped one.
    conn.execute(QStringLiteral("drop database ") + name + QStringLiteral(" with (force)"));
}

TEST_F(PostgresTest, WrongServerFailsWithAReason)
{
    db::Connection bad;
    // Port 1 on the local machine normally has no listener, so the attempt is turned down at once
    // instead of waiting for a timeout.
    EXPECT_THROW(bad.open(QStringLiteral("server=127.0.0.1;port=1;database=x;uid=y;pwd=z")), db::Error);
    EXPECT_FALSE(bad.isOpen());
}

} // namespace
