// The planner's statistics of an account-set file: gathered where a table
// holds rows and has none, so a flag every row shares reads as what it is.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"
#include "db/statistics.h"
#include "db/transaction.h"

#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

// One table of 3000 rows that share a flag, with an index led by that flag, and one table left
// empty. The two show which tables get statistics and how the figures change a query's plan.
class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        conn.createFile(home->path() + QStringLiteral("/work/s.dat"));
        conn.execute(QStringLiteral("create table cards (号 text primary key, 标记 integer, 名称 text)"));
        conn.execute(QStringLiteral("create index cards_标记 on cards (标记, 名称)"));
        conn.execute(QStringLiteral("create table unused (号 text primary key)"));
        // One transaction around all the inserts spares a commit to disk for each of the 3000
        // rows.
        db::Transaction t(conn);
        for (int i = 0; i < 3000; ++i)
            conn.execute(QStringLiteral("insert into cards values (?, 0, '螺纹钢')"), {QString::number(i)});
        t.commit();
    }
    QStringList analysed()
    {
        // SQLite creates sqlite_stat1 only when statistics are first gathered, and reading it
        // before then would be an error, so its absence is reported as an empty list.
        if (conn.scalar(QStringLiteral("select count(*) from sqlite_master where name='sqlite_stat1'")).toInt() == 0)
            return {};
        QStringList tables;
        for (const QVariantList &r : db::query_rows(conn, QStringLiteral("select distinct tbl from sqlite_stat1 order by tbl")).rows)
            tables << r.value(0).toString();
        return tables;
    }
    QString plan(const QString &sql)
    {
        QStringList steps;
        // The fourth column of explain query plan holds the readable step, such as SCAN or SEARCH
        // with its table and index.
        for (const QVariantList &r : db::query_rows(conn, QStringLiteral("explain query plan ") + sql).rows)
            steps << r.value(3).toString();
        return steps.join(QLatin1Char('|'));
    }
    std::unique_ptr<TempHome> home;
    db::Connection conn;
};

TEST_F(StatisticsTest, AFilledTableWithoutThemGetsThemAndAListOfMostRowsReadsTheTable)
{
    // The condition matches all 3000 rows. Without figures the planner takes an equality on an
    // indexed column to pick out few rows and uses the index. Once it knows that one value covers
    // the table, reading the table directly costs less than going through the index to each row.
    const QString list = QStringLiteral("select * from cards where 标记 = 0");
    EXPECT_TRUE(plan(list).contains(QStringLiteral("USING INDEX cards_标记"))) << plan(list).toStdString();

    db::gather_missing_statistics(conn);
    EXPECT_EQ(analysed(), QStringList{QStringLiteral("cards")}); // the empty table gets none
    EXPECT_TRUE(plan(list).startsWith(QStringLiteral("SCAN cards"))) << plan(list).toStdString();

    // Once there, they are not gathered again at each opening.
    const QString kept = conn.scalar(QStringLiteral("select stat from sqlite_stat1 where idx='cards_标记'")).toString();
    conn.execute(QStringLiteral("update cards set 标记 = 1"));
    db::gather_missing_statistics(conn);
    EXPECT_EQ(conn.scalar(QStringLiteral("select stat from sqlite_stat1 where idx='cards_标记'")).toString(), kept);
    EXPECT_NO_THROW(db::refresh_statistics(conn));
}

} // namespace
