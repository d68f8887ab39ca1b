/*
 * Runs db::Connection against real SQLite files in a temporary home. The DataSource tests have
 * open() look a file up by its dsn name; the fixture's tests begin with a new file, its table t
 * and conn already open on it. What a test did is mostly proved by reading the file back
 * afterwards. The last test alone adds a thread and the program's end request, which it must take
 * back.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/fileguard/filecause.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "platform/datasource.h"
#include "platform/endrequest.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using testsupport::TempHome;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        // Chinese characters and a blank in the name make each fixture test work on such a path as
        // well.
        path = home->path() + QStringLiteral("/work/账套 一.dat");
        conn.createFile(path);
        conn.execute(QStringLiteral("create table t (id integer primary key autoincrement, 名称 text, 数量 real, 标记 integer default 0, 日期 text)"));
    }
    std::unique_ptr<TempHome> home;
    QString path;
    // Declared last and so destroyed first, before the home that holds its file.
    db::Connection conn;
};

TEST(DataSource, MissingDatabaseFileFailsAndIsNotCreated)
{
    TempHome home;
    const QString missing = home.path() + QStringLiteral("/work/vq_datax.dat");
    platform::write_access_data_source(QStringLiteral("vq"), missing, home.path() + QStringLiteral("/work/temp.mdw"),
                                       QStringLiteral("B"));
    db::Connection conn;
    // SQLite makes a missing file when opened in its default way, so a wrong record could leave an
    // empty database behind; open() has to refuse.
    EXPECT_THROW(conn.open(QStringLiteral("dsn=vq;uid=x;pwd=y")), db::Error);
    EXPECT_FALSE(conn.isOpen());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(DataSource, UnknownDataSourceAndGarbageFileFail)
{
    TempHome home;
    db::Connection conn;
    EXPECT_THROW(conn.open(QStringLiteral("dsn=nothere")), db::Error);

    const QString junk = home.path() + QStringLiteral("/work/junk.dat");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    platform::write_access_data_source(QStringLiteral("vq"), junk, {}, QStringLiteral("B"));
    // SQLite does not look into a file until the first statement, so open() must read from it to
    // find that 4096 letters are no database.
    EXPECT_THROW(conn.open(QStringLiteral("dsn=vq")), db::Error);
    EXPECT_FALSE(conn.isOpen());
}

TEST(DataSource, AccessRecordOpensTheFileItNames)
{
    TempHome home;
    const QString file = home.path() + QStringLiteral("/work/中文目录/a.dat");
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        db::Connection maker;
        maker.createFile(file);
        maker.execute(QStringLiteral("create table x (a integer)"));
        maker.execute(QStringLiteral("insert into x values (42)"));
    }
    // The 9x family keeps its data sources under HKEY_USERS\.DEFAULT.
    platform::write_access_data_source(QStringLiteral("vq"), file, {}, QStringLiteral("A"));
    db::Connection conn;
    conn.open(QStringLiteral("dsn=vq;uid=ostler;pwd=secret"), QStringLiteral("A"));
    EXPECT_EQ(conn.backend(), db::Backend::SQLite);
    EXPECT_EQ(conn.scalar(QStringLiteral("select a from x")).toInt(), 42);
    EXPECT_EQ(QFileInfo(conn.filePath()).fileName(), QStringLiteral("a.dat"));
}

TEST_F(ConnectionTest, ExecuteBindsValuesAndReportsRows)
{
    const QString quote = QStringLiteral("O'Brien; drop table t; --");
    // Bound values never become part of the SQL, so the quote mark and the drop table in the text
    // come back unchanged.
    EXPECT_EQ(conn.execute(QStringLiteral("insert into t (名称, 数量) values (?, ?)"), {quote, 1.5}), 1);
    EXPECT_EQ(conn.execute(QStringLiteral("insert into t (名称, 数量) values (?, ?)"), {QStringLiteral("b"), 2}), 1);
    EXPECT_EQ(conn.scalar(QStringLiteral("select 名称 from t where 数量=?"), {1.5}).toString(), quote);
    EXPECT_EQ(conn.execute(QStringLiteral("update t set 标记=1")), 2);
    // A query without a row gives an invalid QVariant, not an error.
    EXPECT_FALSE(conn.scalar(QStringLiteral("select 名称 from t where id=99")).isValid());
    EXPECT_THROW(conn.execute(QStringLiteral("select * from nosuchtable")), db::Error);
}

TEST_F(ConnectionTest, DatesAreStoredAsIsoText)
{
    conn.execute(QStringLiteral("insert into t (日期) values (?)"), {QDate(2001, 12, 3)});
    EXPECT_EQ(conn.scalar(QStringLiteral("select 日期 from t")).toString(), QStringLiteral("2001-12-03"));
    EXPECT_EQ(conn.scalar(QStringLiteral("select typeof(日期) from t")).toString(), QStringLiteral("text"));
}

TEST_F(ConnectionTest, NestedTransactionsRollBackToTheirOwnStart)
{
    conn.begin();
    conn.execute(QStringLiteral("insert into t (名称) values ('outer')"));
    {
        // The depth is 1 after begin and one more in here. Leaving the scope without commit undoes
        // 'inner' alone and brings it back to 1, so the commit below still stores 'outer'.
        db::Transaction inner(conn);
        conn.execute(QStringLiteral("insert into t (名称) values ('inner')"));
        // leaves scope uncommitted
    }
    EXPECT_EQ(conn.transactionDepth(), 1);
    conn.commit();
    EXPECT_EQ(conn.scalar(QStringLiteral("select group_concat(名称) from t")).toString(), QStringLiteral("outer"));
}

TEST_F(ConnectionTest, TransactionScopeRollsBackOnException)
{
    try {
        db::Transaction tx(conn);
        conn.execute(QStringLiteral("insert into t (名称) values ('x')"));
        // Throws, so the commit is skipped and tx is destroyed, rolling back, before the handler
        // is entered.
        conn.execute(QStringLiteral("insert into nosuch values (1)"));
        tx.commit();
    } catch (const db::Error &) {
    }
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
}

TEST_F(ConnectionTest, CloseRollsBackAndClosedConnectionRefusesWork)
{
    conn.begin();
    conn.execute(QStringLiteral("insert into t (名称) values ('x')"));
    // close() drops the open transaction. The same object can be opened again, and the count then
    // shows that the row never reached the file.
    conn.close();
    EXPECT_THROW(conn.close(), db::Error);
    EXPECT_THROW(conn.execute(QStringLiteral("select 1")), db::Error);
    conn.openFile(path);
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
}

TEST_F(ConnectionTest, CreateRefusesAnExistingFileAndMakesNewOnesTheOwnersOnly)
{
    db::Connection other;
    EXPECT_THROW(other.createFile(path), db::Error);
    // Qt reports the owner's rights again as those of the current user, so these four flags mean
    // 0600, with nothing for group or others.
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(ConnectionTest, ReadOnlyFileSeesCommittedRowsAndRefusesEveryWrite)
{
    conn.execute(QStringLiteral("insert into t (名称) values ('a')"));
    db::Connection reader;
    reader.openFileReadOnly(path);
    EXPECT_EQ(reader.scalar(QStringLiteral("select 名称 from t")).toString(), QStringLiteral("a"));
    // a row the writer commits later is seen too (the file is in WAL mode)
    conn.execute(QStringLiteral("insert into t (名称) values ('b')"));
    EXPECT_EQ(reader.scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
    // query_only off first: the open flags alone must still refuse the writes
    for (const char *sql : {"pragma query_only=0", "insert into t (名称) values ('x')", "update t set 标记=1",
                            "delete from t", "create table y (a integer)", "drop table t"}) {
        SCOPED_TRACE(sql);
        // Whether a statement throws is not checked here; the count after the loop decides.
        try {
            reader.execute(QString::fromUtf8(sql));
        } catch (const db::Error &) {
        }
    }
    // Two rows with 标记 0 are left only if the row writes were refused: the insert would make
    // three, the update or the delete none, and after the drop the query itself would fail.
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from t where 标记=0")).toInt(), 2);
    db::Connection missing;
    EXPECT_THROW(missing.openFileReadOnly(home->path() + QStringLiteral("/work/none.dat")), db::Error);
    EXPECT_FALSE(QFileInfo::exists(home->path() + QStringLiteral("/work/none.dat")));
}

// A file statement of work on its own thread is interrupted when the program
// is asked to end, whatever was run on its connection before: the check of
// the file's pages uses the engine's one progress handler for its own bound.
TEST_F(ConnectionTest, AStatementOfWorkStopsWhenTheProgramIsAskedToEnd)
{
    conn.close();
    for (const bool pagesChecked : {false, true}) {
        SCOPED_TRACE(pagesChecked ? "after its pages were checked" : "as opened");
        std::atomic<bool> running{false};
        std::optional<QVariant> counted;
        std::optional<db::Error> failure;
        QThread *work = QThread::create([&] {
            // Made in the worker because a Qt SQL connection may be used only in the thread that
            // created it.
            db::Connection bg;
            bg.openFile(path);
            if (pagesChecked)
                db::check_pages(bg);
            // Set after the opening and the page check, so the end request cannot hit those; the
            // 20 ms pause below then lets the query get going.
            running = true;
            try {
                // Runs for seconds unless it is interrupted.
                counted = bg.scalar(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                                   "where i < ?) select count(*) from n"),
                                    {30000000});
            } catch (const db::Error &e) {
                failure = e;
            }
        });
        work->start();
        while (!running)
            QThread::msleep(1);
        QThread::msleep(20);
        platform::note_end_request();
        // The wait must come before counted and failure are read, as neither is atomic.
        work->wait();
        delete work;
        // Without this the request would still stand in the next round and in later tests.
        platform::forget_end_request();
        // The streamed value is evaluated only when the check fails, that is, when counted holds
        // one.
        EXPECT_FALSE(counted) << counted->toLongLong();
        ASSERT_TRUE(failure);
    }
}

} // namespace
