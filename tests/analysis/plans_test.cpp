// The analyses read a period's sales lines through the date indexes and a
// key's lines through its own: no build or list reads the whole of c_xs or
// c_jh, nor a detail table, however many years they hold.
#include "analysis_fixture.h"
#include "query_plans.h"

#include "analysis/profit.h"

#include <functional>

using namespace analysis;
using analysistest::u8;

namespace {

// The fixture's seven sales lines are enough: what is checked is how a statement finds its rows,
// not how long it takes.
class AnalysisPlanTest : public analysistest::AnalysisTest {};

TEST_F(AnalysisPlanTest, BuildsAndListsFindTheirLinesThroughAnIndex)
{
    const Period june{QDate(2003, 6, 1), QDate(2003, 6, 30)};
    // Each entry wraps one library call, so the library's own statements are checked rather than
    // copies written here. std::function is needed because some of the lambdas capture june.
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"customer ranking", [](db::Connection &c) { build_ranking(c, Key::Customer, QDate(2003, 5, 1), LineDate::Billing); }},
        {"supplier ranking",
         [](db::Connection &c) { build_ranking(c, Key::Supplier, QDate(2003, 5, 1), LineDate::Confirmation); }},
        {"ranking list", [](db::Connection &c) { ranking_rows(c, Key::Supplier, 2003); }},
        {"assessment", [&](db::Connection &c) { build_assessment(c, Key::Salesperson, june, LineDate::Billing); }},
        {"customer detail",
         [](db::Connection &c) { build_detail(c, Key::Customer, u8("东方客户"), Period::year(2003), LineDate::Billing); }},
        {"supplier detail",
         [](db::Connection &c) { build_detail(c, Key::Supplier, u8("华东钢厂"), Period::year(2003), LineDate::Confirmation); }},
        {"department detail",
         [&](db::Connection &c) { build_detail(c, Key::Department, u8("销售一部"), june, LineDate::Billing); }},
        {"salesperson detail list", [&](db::Connection &c) { detail_rows(c, Key::Salesperson, u8("王五"), june); }},
        {"month", [](db::Connection &c) { build_month(c, YearTable::Delivery, QDate(2003, 5, 1), false); }},
        {"year list", [](db::Connection &c) { year_rows(c, YearTable::Billing, 2003); }},
        {"margin tool's cost run", [](db::Connection &c) { recost_billing_month(c, 5); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // Work that yielded no plan would pass the loop below without a single check.
        EXPECT_FALSE(plans.empty());
        for (const auto &p : plans) {
            // The sales lines, the stock cards and the four detail tables. Summary tables such as
            // qm_xsfx are not listed, so a scan of those is allowed. A failure prints the
            // statement together with its plan steps.
            for (const char *table : {"c_xs", "c_jh", "qm_xsfx_mx", "qm_xsfx_mx_gys", "qm_xskh_bm_mx", "qm_xskh_gr_mx"})
                EXPECT_FALSE(p.scans(QString::fromLatin1(table)))
                    << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

} // namespace
