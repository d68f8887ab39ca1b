/*
 * Checks that a sum made by the database in SQL reads the same as the sum made from the single
 * cells. The whole suite shares one connection and its home directory, opened on a new file or on
 * the shared server database. Each case fills a temp table, runs both sums over it and drops it
 * again, since the connection outlives the case.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/moneytotals.h"

#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

struct Values {
    const char *name;
    QVariantList values;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Values;
// a failure then shows the case's name.
void PrintTo(const Values &v, std::ostream *os)
{
    *os << v.name;
}

// A list's totals summed by the database must read as the grid's own sum of
// the same cells (money_totals), value for value, on a file and on the server.
class UnitTotals : public ::testing::TestWithParam<Values> {
protected:
    static void SetUpTestSuite()
    {
        home = new TempHome;
        conn = new db::Connection;
        // On a server with no URL set, neither branch opens the connection, and SetUp skips each
        // case.
        if (!testsupport::on_server())
            conn->createFile(home->path() + QStringLiteral("/work/t.dat"));
        else if (!testsupport::server_url().isEmpty())
            conn->open(testsupport::server_url_of(testsupport::shared_server_database()));
    }
    static void TearDownTestSuite()
    {
        delete conn;
        delete home;
    }
    void SetUp() override
    {
        if (!conn->isOpen())
            GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
        conn->execute(QStringLiteral("create temp table amounts (v double precision)"));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when no table was made.
        if (conn->isOpen())
            conn->execute(QStringLiteral("drop table amounts"));
    }
    static TempHome *home;
    static db::Connection *conn;
};
TempHome *UnitTotals::home = nullptr;
db::Connection *UnitTotals::conn = nullptr;

QVariantList repeated(const QVariantList &values, int times)
{
    QVariantList all;
    for (int i = 0; i < times; ++i)
        all << values;
    return all;
}

TEST_P(UnitTotals, ReadAsTheGridsSumOfTheSameCells)
{
    for (const QVariant &v : GetParam().values)
        conn->execute(QStringLiteral("insert into amounts (v) values (?)"), {v});
    const db::QueryRows grid = db::money_totals(*conn, QStringLiteral("select v from amounts"));
    const db::QueryRows summed = db::unit_totals(*conn, QStringLiteral(" from amounts"), {QStringLiteral("v")});
    ASSERT_EQ(summed.rows.size(), 1);
    // Column 0 counts rows, nulls included: {null, 1.5, null} must give 3, though only 1.5 adds to
    // the sum.
    EXPECT_EQ(summed.rows.first().value(0).toLongLong(), GetParam().values.size());
    EXPECT_EQ(summed.rows.first().value(1).toString(), grid.rows.first().value(1).toString());
}

INSTANTIATE_TEST_SUITE_P(
    Values, UnitTotals,
    ::testing::Values(
        Values{"none", {}},
        Values{"nulls count nothing", {QVariant(), 1.5, QVariant()}},
        Values{"ties go to the even digit", {0.00015, 0.00025, -0.00015, 0.00035}},
        Values{"a sum of doubles drifts where whole units do not",
               repeated({33333333333.33, 0.01}, 24)},
        Values{"large amounts near a tie", {123456789.00005, 99999999.99995, 1e10 + 0.00015}},
        Values{"whole numbers and fractions", {qlonglong(7), 2.25, -0.1, 1.0 / 3.0}}),
    [](const ::testing::TestParamInfo<Values> &info) {
        // Test names may not hold spaces, so the index stands in for the case's name.
        return std::string("case") + std::to_string(info.index);
    });

} // namespace
