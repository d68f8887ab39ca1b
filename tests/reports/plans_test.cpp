// The report builds and lists reach the purchase and sales lines through an
// index: none reads the whole c_jh or c_xs. The lines to settle are read
// from the index that holds only them.
#include "reports_fixture.h"
#include "query_plans.h"

#include "reports/monthlists.h"
#include "reports/products.h"
#include "reports/salesreports.h"

#include <functional>

using namespace reports;
using reportstest::u8;

namespace {

// Adds nothing to ReportsTest but a suite name of its own; the inherited SetUp still runs first,
// so the plans are taken over the seeded lots and sales lines.
class ReportsPlanTest : public reportstest::ReportsTest {};

// Runs each report operation inside query_plans and searches the plans that come back for a scan
// of either table. Only the plans are judged; what the calls return is dropped.
TEST_F(ReportsPlanTest, LinesAreFoundThroughAnIndex)
{
    // The ranges end at month.addDays(30), which is 2003-03-31; one day more would reach into
    // April.
    const QDate month(2003, 3, 1);
    const DetailRequest toSettle = detail_request(4, {}, {});
    const DetailRequest product = detail_request(2, u8("01.001.001.0001"), u8("2003-03-02"));
    // The cases run in this order on one connection. The lot delete stands last, so its lot is
    // still there for the others; no seeded sales line names K0001000000005-0.
    const struct {
        const char *what;
        std::function<void(db::Connection &)> work;
    } cases[] = {
        {"purchase list build", [&](db::Connection &c) { rebuild_month_list(c, Side::Purchase, month); }},
        {"sales list build", [&](db::Connection &c) { rebuild_month_list(c, Side::Sales, month); }},
        {"receipt statement build", [&](db::Connection &c) { rebuild_month_statement(c, Side::Purchase, month); }},
        {"sales statement build", [&](db::Connection &c) { rebuild_month_statement(c, Side::Sales, month); }},
        {"purchase range", [&](db::Connection &c) { list_range(c, Side::Purchase, month, month.addDays(30)); }},
        {"sales range", [&](db::Connection &c) { list_range(c, Side::Sales, month, month.addDays(30)); }},
        {"statement range", [&](db::Connection &c) { statement_range(c, u8("华"), month, month.addDays(30)); }},
        {"receipts", [&](db::Connection &c) { received_lines(c, month, month.addDays(30), {}); }},
        {"sales by confirmation", [&](db::Connection &c) { sales_lines(c, month, month.addDays(30), true, {}); }},
        {"enquiry", [&](db::Connection &c) { sales_enquiry(c, month, month.addDays(30), false, false, {}); }},
        {"daily report", [&](db::Connection &c) { generate_daily_report(c, QDate(2003, 3, 12)); }},
        {"lines to settle",
         [&](db::Connection &c) {
             // Five values are passed here where the product lines below pass an empty list, so
             // list_page is planned both with and without them.
             db::list_page(c, detail_list(toSettle, c.backend()),
                          {u8("用户"), QStringLiteral("X0001000000001-1"), QStringLiteral("X0001000000001"), 1, 1}, 2);
         }},
        {"lines to settle, totals", [&](db::Connection &c) { detail_totals(c, toSettle); }},
        {"product lines", [&](db::Connection &c) { db::list_page(c, detail_list(product, c.backend()), {}, 2); }},
        {"product cards", [&](db::Connection &c) { product_cards(c, u8("螺纹钢")); }},
        {"card lines", [&](db::Connection &c) { card_sales_lines(c, u8("K0001000000001-0")); }},
        {"yearly totals", [&](db::Connection &c) { refresh_product_totals(c, month); }},
        {"lot delete", [&](db::Connection &c) { delete_purchase_line(c, u8("K0001000000005-0")); }},
    };
    // Matched against the whole step text: a walk through this one index is worded as a SCAN too,
    // while a scan of c_xs in any other wording stays in the steps for the check below.
    const QStringList toSettleScans{QStringLiteral("SCAN c_xs USING INDEX c_xs_未结算"),
                                    QStringLiteral("SCAN c_xs USING COVERING INDEX c_xs_未结算")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto plans = testsupport::query_plans(conn(), [&] { c.work(conn()); });
        // With no plan at all the loops below would check nothing and the case would pass.
        EXPECT_FALSE(plans.empty());
        for (auto &p : plans)
            for (const QString &s : toSettleScans)
                p.steps.removeAll(s);
        for (const auto &p : plans)
            for (const QString &table : {QStringLiteral("c_jh"), QStringLiteral("c_xs")})
                EXPECT_FALSE(p.scans(table)) << p.sql.toStdString() << "\n  " << p.steps.join(QStringLiteral("\n  ")).toStdString();
    }
}

} // namespace
