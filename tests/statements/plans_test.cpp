// A month's generation and the month views reach the documents and the
// statement table through their date indexes: none reads a whole table.
#include "statements_fixture.h"
#include "query_plans.h"

#include "statements/views.h"

#include <functional>

using statements::Table;

namespace {

class StatementsPlanTest : public statementstest::StatementsTest {};

TEST_F(StatementsPlanTest, MonthsAreFoundThroughTheDateIndexes)
{
    const QDate month(2003, 3, 1);
    // One receipt and one sale give the generation cases a month with documents in it.
    receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "北钢", QStringLiteral("2003-03-02"), 2);
    sale(QStringLiteral("X1"), QStringLiteral("K1"), "一分公司", QStringLiteral("2003-03-04"), 1);
    // Each case pairs a label for the failure trace with the call to examine. The paged case
    // resumes after a key instead of starting at the top, because that adds a condition which
    // could lead the database to another plan.
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"generation", [&](db::Connection &c) { statements::generate(c, Table::Current, month, QDate(2003, 3, 31)); }},
        {"older generation", [&](db::Connection &c) { statements::generate(c, Table::Older, month, QDate(2003, 3, 31)); }},
        {"month view", [&](db::Connection &c) { statements::statement_month(c, Table::Current, month); }},
        {"month view page",
         [&](db::Connection &c) { db::list_page(c, statements::statement_month_query(Table::Current, month), {500}, 500); }},
        {"month view count", [&](db::Connection &c) { statements::statement_month_count(c, Table::Older, month); }},
        {"supplier view", [&](db::Connection &c) { statements::supplier_statement(c, Table::Current, month); }},
        {"rebuild check", [&](db::Connection &c) { statements::month_generated(c, Table::Current, month); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Without this check a case that ran no statement would pass, as the loop below would have
        // nothing to look at.
        EXPECT_FALSE(plans.empty());
        // All six tables are tested against every plan, so a case also fails if it scans a table
        // it had no need to read. The message prints the statement with its plan steps to show
        // which query lost its index.
        for (const auto &p : plans)
            for (const char *table : {"c_jh", "c_xs", "qm_tzd", "qm_jg", "qm_jxc", "jxcbb"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
