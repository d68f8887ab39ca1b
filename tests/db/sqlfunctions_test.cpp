#include "account_set_fixture.h"

#include "db/connection.h"

#include <gtest/gtest.h>

using testsupport::TempHome;

namespace {

struct Case {
    const char *expr;
    const char *expected; // the result as text; "NULL" for a null result
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.expr;
}

class SqlFunctions : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        home = new TempHome;
        conn = new db::Connection;
        conn->createFile(home->path() + QStringLiteral("/work/f.dat"));
    }
    static void TearDownTestSuite()
    {
        delete conn;
        delete home;
    }
    static TempHome *home;
    static db::Connection *conn;
};
TempHome *SqlFunctions::home = nullptr;
db::Connection *SqlFunctions::conn = nullptr;

TEST_P(SqlFunctions, Evaluates)
{
    const Case c = GetParam();
    const QVariant v = conn->scalar(QStringLiteral("select ") + QString::fromUtf8(c.expr));
    const QString got = v.isNull() ? QStringLiteral("NULL") : v.toString();
    EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Access, SqlFunctions,
    ::testing::Values(
        Case{"val('12t')", "12"}, Case{"val(' -3.5kg')", "-3.5"}, Case{"val('abc')", "0"}, Case{"val(null)", "NULL"},
        Case{"val(7)", "7"},
        Case{"year('2001-12-31')", "2001"}, Case{"month(' 2001-03-05 ')", "3"}, Case{"day('2001-3-5')", "5"},
        Case{"month('not a date')", "NULL"},
        // datepart gives numbers: the month compares true with the number 3
        Case{"datepart('m', '2001-03-05') = 3", "1"}, Case{"datepart('yyyy', '2001-03-05 10:11:12')", "2001"},
        Case{"datepart('q', '2001-08-01')", "3"}, Case{"datepart('h', '2001-08-01 10:11:12')", "10"},
        Case{"datepart('w', '2026-12-13')", "1"}, // a Sunday
        Case{"datediff('d', '2001-12-30', '2002-01-02')", "3"}, Case{"datediff('m', '2001-12-30', '2002-01-02')", "1"},
        Case{"dateadd('d', 3, '2001-12-30')", "2002-01-02"}, Case{"dateadd('m', 1, '2001-01-31')", "2001-02-28"},
        Case{"nz(null, 5)", "5"}, Case{"nz(null)", "0"}, Case{"nz('x', 5)", "x"},
        Case{"cstr(0.1 + 0.2)", "0.3"}, Case{"cdbl('2.5吨')", "2.5"}, Case{"cint(2.5)", "2"}, Case{"cint(3.5)", "4"},
        Case{"int(-2.5)", "-3"}, Case{"fix(-2.5)", "-2"},
        Case{"len('中文ab')", "4"}, Case{"substr('K0001000000001-0', 1, 5)", "K0001"}, Case{"substr('abcdef', -2)", "ef"},
        Case{"mid('abcdef', 2, 3)", "bcd"}, Case{"mid('abcdef', 4)", "def"},
        Case{"format(1234.5, '#,##0.00')", "1,234.50"}, Case{"ucase('ab')", "AB"}, Case{"lcase('AB')", "ab"},
        Case{"length(now()) = 19", "1"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::to_string(info.index); });

} // namespace
