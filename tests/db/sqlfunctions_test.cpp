/*
 * Evaluates SQL expressions and column totals through a real connection and compares them with
 * expected values, on a file database or, in a server run, on the server. One connection is opened
 * for a whole suite and shared by its cases, which are skipped if it did not open. The expression
 * cases read a single value each; the totals cases fill a temporary table, add it up by two routes
 * and compare the answers. That table has to be dropped after each case, because the next one
 * creates it again on the same connection.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/lists/moneytotals.h"

#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

// One expression and what it must give. With places left at -1 the expression runs as it stands
// and its result is compared as text.
struct Case {
    const char *expr;
    const char *expected; // the result as text; "NULL" for a null result
    // Set: expr is rounded to that many places, both as db::dialect::rounded
    // writes it and as cdbl(format(…)), which it stands for; the results
    // are compared as numbers.
    int places = -1;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its expression
// and not by the bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.expr;
}

// A table of cases that runs on a SQLite file and, in the server run, on an
// account set of the test server, which must give the same.
template <class Param>
class OnBothDatabases : public ::testing::TestWithParam<Param> {
protected:
    // Runs once, before the first case of the suite. In a server run without a URL neither branch
    // opens anything: the connection stays closed, and SetUp then skips the cases.
    static void SetUpTestSuite()
    {
        home = new TempHome;
        conn = new db::Connection;
        if (!testsupport::on_server()) {
            conn->createFile(home->path() + QStringLiteral("/work/f.dat"));
        } else if (!testsupport::server_url().isEmpty()) {
            conn->open(testsupport::server_url_of(testsupport::shared_server_database()));
        }
    }
    static void TearDownTestSuite()
    {
        // In a file run the database lies under home's path, so the connection is deleted while
        // home still exists.
        delete conn;
        delete home;
    }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown is still called, so a
        // derived fixture has to ask again there.
        if (!conn->isOpen())
            GTEST_SKIP() << "no PostgreSQL server (TREVANTA_TEST_PG unset)";
    }
    // Each instantiation of the template has its own pair of statics, so the expression cases and
    // the totals cases do not share a connection.
    static inline TempHome *home = nullptr;
    static inline db::Connection *conn = nullptr;
};

using SqlFunctions = OnBothDatabases<Case>;

TEST_P(SqlFunctions, Evaluates)
{
    const Case c = GetParam();
    if (c.places >= 0) {
        const QString expr = QString::fromUtf8(c.expr);
        // Four places give the pattern 0.0000; for none the decimal point has to go too, which
        // leaves a bare 0.
        const QString pattern = c.places > 0 ? QStringLiteral("0.") + QString(c.places, u'0') : QStringLiteral("0");
        for (const QString &rounding : {db::dialect::rounded(conn->backend(), expr, c.places),
                                        QStringLiteral("cdbl(format(%1, '%2'))").arg(expr, pattern)}) {
            // The doubles must be equal, without a tolerance: 0.1 + 0.2 at four places has to give
            // the double nearest 0.3, not 0.30000000000000004. A negative zero still equals the
            // expected 0.
            const QVariant v = conn->scalar(QStringLiteral("select ") + rounding);
            if (QByteArray(c.expected) == "NULL")
                EXPECT_TRUE(v.isNull()) << rounding.toStdString();
            else
                EXPECT_EQ(v.toDouble(), std::stod(c.expected)) << rounding.toStdString();
        }
        return;
    }
    // A null is spelled out as NULL below, because toString would turn it into an empty text, the
    // same as an empty result.
    const QVariant v = conn->scalar(QStringLiteral("select ") + QString::fromUtf8(c.expr));
    // A comparison is 1/0 on SQLite and a boolean on the server.
    const QString got = v.isNull() ? QStringLiteral("NULL")
                        : v.typeId() == QMetaType::Bool ? QString::number(int(v.toBool()))
                                                          : v.toString();
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Access, SqlFunctions,
    ::testing::Values(
        Case{"val('12t')", "12"}, Case{"val(' -3.5kg')", "-3.5"}, Case{"val('abc')", "0"}, Case{"val(null)", "NULL"},
        Case{"val(7)", "7"}, Case{"val('.5')", "0.5"}, Case{"val('+2.')", "2"}, Case{"val('1e3')", "1"},
        Case{"year('2001-12-31')", "2001"}, Case{"month(' 2001-03-05 ')", "3"}, Case{"day('2001-3-5')", "5"},
        Case{"month('not a date')", "NULL"}, Case{"day('2001-02-30')", "NULL"}, Case{"month('2001/03/05')", "3"},
        Case{"month('2001-03/05')", "NULL"}, Case{"year(null)", "NULL"},
        // datepart gives numbers: the month compares true with the number 3
        Case{"datepart('m', '2001-03-05') = 3", "1"}, Case{"datepart('yyyy', '2001-03-05 10:11:12')", "2001"},
        Case{"datepart('q', '2001-08-01')", "3"}, Case{"datepart('h', '2001-08-01 10:11:12')", "10"},
        Case{"datepart('n', '2001-08-01 10:11:12')", "11"}, Case{"datepart('s', '2001-08-01 9:05')", "0"},
        Case{"datepart('w', '2026-12-13')", "1"}, // a Sunday
        Case{"datepart('ww', '2026-01-03')", "1"}, Case{"datepart('ww', '2026-01-04')", "2"},
        Case{"datepart('y', '2024-12-31')", "366"},
        Case{"datediff('d', '2001-12-30', '2002-01-02')", "3"}, Case{"datediff('m', '2001-12-30', '2002-01-02')", "1"},
        Case{"datediff('yyyy', '2001-12-31', '2002-01-01')", "1"}, Case{"datediff('q', '2001-03-31', '2001-04-01')", "1"},
        Case{"datediff('ww', '2001-01-01', '2001-01-20')", "2"}, Case{"datediff('d', '2002-01-02', '2001-12-30')", "-3"},
        Case{"datediff('h', '2001-01-01 10:00:00', '2001-01-01 12:59:59')", "2"},
        Case{"dateadd('d', 3, '2001-12-30')", "2002-01-02"}, Case{"dateadd('m', 1, '2001-01-31')", "2001-02-28"},
        Case{"dateadd('yyyy', 1, '2004-02-29')", "2005-02-28"}, Case{"dateadd('h', 25, '2001-01-01 10:00:00')", "2001-01-02 11:00:00"},
        Case{"dateadd('d', 2.9, '2001-01-01')", "2001-01-03"},
        Case{"nz(null, 5)", "5"}, Case{"nz(null)", "0"}, Case{"nz('x', 5)", "x"}, Case{"nz(2.5, 5)", "2.5"},
        Case{"cstr(0.1 + 0.2)", "0.3"}, Case{"cstr(1234567.125)", "1234567.125"}, Case{"cstr('ab')", "ab"},
        Case{"cdbl('2.5吨')", "2.5"}, Case{"cint(2.5)", "2"}, Case{"cint(3.5)", "4"}, Case{"cint(-2.5)", "-2"},
        Case{"cint(2.6)", "3"}, Case{"clng('7.5x')", "8"},
        Case{"\"int\"(-2.5)", "-3"}, Case{"\"int\"('2.9')", "2"}, Case{"fix(-2.5)", "-2"}, Case{"fix('7.9')", "7"},
        Case{"len('中文ab')", "4"}, Case{"len(null)", "NULL"},
        Case{"substr('K0001000000001-0', 1, 5)", "K0001"}, Case{"substr('abcdef', -2)", "ef"},
        Case{"mid('abcdef', 2, 3)", "bcd"}, Case{"mid('abcdef', 4)", "def"}, Case{"mid('abcdef', 0, 2)", "ab"},
        Case{"mid('abcdef', 5, 9)", "ef"}, Case{"substr('abcdef', -2, 1)", "e"}, Case{"substr('abcdef', 0, 2)", "a"},
        Case{"substr('abcdef', 4, -2)", "bc"}, Case{"substr('abc', -5)", "abc"},
        Case{"format(1234.5, '#,##0.00')", "1,234.50"}, Case{"format(0.5, '#.00')", ".50"},
        Case{"format(2.345, '0.00')", "2.35"}, Case{"format(-1234567.891, '#,##0.0')", "-1,234,567.9"},
        Case{"format(42, '000000')", "000042"}, Case{"format(1234.5678, '##,##0.000')", "1,234.568"},
        // Rounded as the statement's closing stock is: halves away from zero
        // at fifteen significant digits, on both databases.
        Case{"cast(2.00005 as double precision)", "2.0001", 4}, Case{"cast(-2.00005 as double precision)", "-2.0001", 4},
        Case{"cast(0.00005 as double precision)", "0.0001", 4}, Case{"cast(-0.00004 as double precision)", "0", 4},
        Case{"cast(12345.67895 as double precision)", "12345.679", 4}, Case{"cast(0.1 as double precision) + 0.2", "0.3", 4},
        Case{"cast(2.345 as double precision)", "2.35", 2}, Case{"cast(-7.5 as double precision)", "-8", 0},
        Case{"cast(null as double precision)", "NULL", 4},
        Case{"ucase('ab')", "AB"}, Case{"lcase('AB')", "ab"},
        Case{"(select group_concat(v, '/') from (select 'a' as v union all select null union all select 'b') as t)", "a/b"},
        Case{"length(now()) = 19", "1"}, Case{"substr(now(), 5, 1)", "-"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::to_string(info.index); });

// The cells of one column, in the order they are inserted; an empty QVariant stands for a null
// cell.
struct Values {
    const char *name;
    QVariantList values;
    const char *total = nullptr; // the exact total, where the case names it
};

void PrintTo(const Values &v, std::ostream *os)
{
    *os << v.name;
}

// A list's totals summed by the database must read as the grid's own sum of
// the same cells (money_totals), value for value, on a file and on the server.
class UnitTotals : public OnBothDatabases<Values> {
protected:
    void SetUp() override
    {
        // A skip returns only from the base SetUp, not from this one, so IsSkipped is asked before
        // the connection is used.
        OnBothDatabases<Values>::SetUp();
        if (!IsSkipped())
            conn->execute(QStringLiteral("create temp table amounts (v double precision)"));
    }
    void TearDown() override
    {
        // Without the drop, the next case's create would fail, as the connection and its temporary
        // tables outlive the case.
        if (conn->isOpen() && !IsSkipped())
            conn->execute(QStringLiteral("drop table amounts"));
    }
};

QVariantList repeated(const QVariantList &values, int times)
{
    // The elements are appended one by one, not as a nested list: two values taken 24 times make
    // 48 cells, with large and small amounts alternating.
    QVariantList all;
    for (int i = 0; i < times; ++i)
        all << values;
    return all;
}

TEST_P(UnitTotals, ReadAsTheGridsSumOfTheSameCells)
{
    // Each value goes in as a bound parameter, so a double reaches the database without passing
    // through SQL text.
    for (const QVariant &v : GetParam().values)
        conn->execute(QStringLiteral("insert into amounts (v) values (?)"), {v});
    const db::QueryRows grid = db::money_totals(*conn, QStringLiteral("select v from amounts"));
    const db::QueryRows summed = db::unit_totals(*conn, QStringLiteral(" from amounts"), {QStringLiteral("v")});
    ASSERT_EQ(summed.rows.size(), 1);
    // The first column counts rows, nulls included: the case with two nulls and 1.5 expects 3.
    // With no cells there must still be one row, with a count of 0.
    EXPECT_EQ(summed.rows.first().value(0).toLongLong(), GetParam().values.size());
    EXPECT_EQ(summed.rows.first().value(1).toString(), grid.rows.first().value(1).toString());
    // Two routes that agree could share an error, so a case that names its total is also held to
    // that text.
    if (GetParam().total) {
        EXPECT_EQ(summed.rows.first().value(1).toString(), QString::fromLatin1(GetParam().total));
    }
}

// The trillion case adds twelve times 90000000000.0001, which is 1080000000000.0012, and then
// 3.0001. In ten-thousandths the total is 10800000000030013, an odd number above 2^53, where
// doubles lie two apart and cannot hold it.
INSTANTIATE_TEST_SUITE_P(
    Values, UnitTotals,
    ::testing::Values(
        Values{"none", {}},
        Values{"nulls count nothing", {QVariant(), 1.5, QVariant()}},
        Values{"ties go to the even digit", {0.00015, 0.00025, -0.00015, 0.00035}},
        Values{"a sum of doubles drifts where whole units do not",
               repeated({33333333333.33, 0.01}, 24)},
        Values{"large amounts near a tie", {123456789.00005, 99999999.99995, 1e10 + 0.00015}},
        // Beyond 2^53 ten-thousandths, where a double no longer holds every unit.
        Values{"above a trillion to the ten-thousandth", repeated({90000000000.0001}, 12) << 3.0001,
               "1080000000003.0013"},
        Values{"whole numbers and fractions", {qlonglong(7), 2.25, -0.1, 1.0 / 3.0}}),
    [](const ::testing::TestParamInfo<Values> &info) {
        return std::string("case") + std::to_string(info.index);
    });

} // namespace
