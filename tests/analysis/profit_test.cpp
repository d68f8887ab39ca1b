/*
 * Checks the figures behind the analyses: the re-cost of sales lines, and the rankings,
 * assessments, details, monthly statistics, chart points and margin total that rest on it. A build
 * re-costs the lines of its period (a detail does not) and replaces its own rows in a work table;
 * the list calls read those rows back, so the build has to come first. A line's cost is its
 * quantity × the card price, and the builds add freight and crane fee to it. Margin is sales less
 * that sum, and the last column is margin over sales, empty for zero sales.
 */
#include "analysis_fixture.h"

#include "analysis/profit.h"
#include "purchasing/costassignment.h"

#include "common/numbers.h"
#include "db/lists/queryrows.h"

using namespace analysis;
using analysistest::u8;

namespace {

class ProfitTest : public analysistest::AnalysisTest {
protected:
    // A query's rows as "a|b|c" texts.
    QStringList rows(const db::QueryRows &r)
    {
        QStringList out;
        for (const QVariantList &row : r.rows) {
            QStringList cells;
            // ∅ keeps a null apart from a 0 or an empty text. Doubles go through plain_number, so
            // 48000.0 is compared as 48000.
            for (const QVariant &v : row)
                cells << (v.isNull()                                ? QStringLiteral("∅")
                          : v.typeId() == QMetaType::Double ? common::plain_number(v.toDouble())
                                                            : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

TEST_F(ProfitTest, TheRangeReCostGivesWhatTheLineByLineRuleGives)
{
    // The same lines re-costed both ways, from the same starting costs.
    const purchasing::CostRun set = purchasing::cbcl_period(conn(), purchasing::CostDate::Billing,
                                                            {{QDate(2003, 5, 1), QDate(2003, 6, 30)}});
    const db::QueryRows bySet = db::query_rows(conn(), QStringLiteral("select 销售调单, 成本价, 成本金额 from c_xs order by 销售调单"));
    // Both runs need the same start. X3-1 is left out because its card K9 is missing: its cost of
    // 4500 is not rewritten by a run, and setting it to 1 here would lose the value.
    conn().execute(QStringLiteral("update c_xs set 成本价 = null, 成本金额 = 1 where 销售调单 <> 'X3-1'"));
    // The same span written with an open end: before 07-01 here is up to 06-30 above. X5-1 is
    // billed on 07-01 itself, so taking that day in would give six lines instead of five.
    const purchasing::CostRun byLine = purchasing::cbcl(
        conn(), QStringLiteral("开单日期 >= ? and 开单日期 < ?"), {QStringLiteral("2003-05-01"), QStringLiteral("2003-07-01")});
    const db::QueryRows lineByLine =
        db::query_rows(conn(), QStringLiteral("select 销售调单, 成本价, 成本金额 from c_xs order by 销售调单"));
    EXPECT_EQ(rows(bySet), rows(lineByLine));
    EXPECT_EQ(set.lines, 5);
    EXPECT_EQ(set.assigned, byLine.assigned);
    EXPECT_EQ(set.notUnique, QStringList{QStringLiteral("K9")});
    EXPECT_EQ(set.notUnique, byLine.notUnique);
    EXPECT_DOUBLE_EQ(cost("X1-1"), 30000); // 实发数量 10 × 3000
    EXPECT_DOUBLE_EQ(cost("X1-2"), 10000); // unconfirmed: 调拨数量 4 × 2500
    EXPECT_DOUBLE_EQ(cost("X3-1"), 4500);  // card missing: kept
    EXPECT_DOUBLE_EQ(cost("X6-1"), 1);     // outside the range
}

TEST_F(ProfitTest, TheRangeReCostRefusesACardWithoutPriceAndWritesNothing)
{
    // X2-1 is the only line on K3. X1-1 on K1 could have been costed, yet it must stay at 1: one
    // card without a price stops the whole run.
    conn().execute(QStringLiteral("update c_jh set 估计进价 = null where 进货号 = 'K3'"));
    EXPECT_THROW(purchasing::cbcl_period(conn(), purchasing::CostDate::Billing, {{QDate(2003, 1, 1), QDate(2003, 12, 31)}}),
                 std::exception);
    EXPECT_DOUBLE_EQ(cost("X1-1"), 1);
}

TEST_F(ProfitTest, ARankingSumsTheRegisteredPartnersOfTheYearOnceEach)
{
    // For 东方客户 the sales are 36000 + 12000 = 48000. The cost is 30000 + 100 + 20 for X1-1 and
    // 10000 for X1-2, together 40120, which leaves 7880, and 7880 / 48000 = 0.16416….
    const BuildResult r = build_ranking(conn(), Key::Customer, QDate(2003, 5, 17), LineDate::Billing);
    ASSERT_TRUE(r.outcome.ok()) << r.outcome.dbWords.toStdString();
    EXPECT_EQ(r.lotsNotFound, QStringList{QStringLiteral("K9")});
    // 东方客户 is registered twice and gets one row; 路过客户 is not registered; 空单客户 sold nothing
    // and its margin is empty. The 2002 line keeps its cost.
    EXPECT_EQ(rows(ranking_rows(conn(), Key::Customer, 2003)),
              (QStringList{u8("东方客户|∅|48000|40120|7880|0.164166666666667"), u8("南方客户|∅|27000|24550|2450|0.0907407407407407"),
                           u8("空单客户|∅|0|2500|-2500|∅")}));
    EXPECT_DOUBLE_EQ(cost("X6-1"), 1);
    EXPECT_EQ(conn().scalar(QStringLiteral("select rq from qm_xsfx where yh = ?"), {u8("南方客户")}).toString(),
              QStringLiteral("2003-05-17"));

    // By confirmation date the unconfirmed line counts nowhere, and keeps its cost.
    conn().execute(QStringLiteral("update c_xs set 成本金额 = 1 where 销售调单 = 'X1-2'"));
    // X1-2 falls out, leaving 36000 in sales and 30120 in cost. Its cost was put back to 1 first,
    // so a 1 afterwards shows that the re-cost passed it over too.
    ASSERT_TRUE(build_ranking(conn(), Key::Customer, QDate(2003, 1, 2), LineDate::Confirmation).outcome.ok());
    EXPECT_EQ(rows(ranking_rows(conn(), Key::Customer, 2003)).first(), u8("东方客户|∅|36000|30120|5880|0.163333333333333"));
    EXPECT_DOUBLE_EQ(cost("X1-2"), 1);

    // Another year is built beside it; each keeps its rows.
    ASSERT_TRUE(build_ranking(conn(), Key::Customer, QDate(2002, 3, 1), LineDate::Billing).outcome.ok());
    EXPECT_EQ(rows(ranking_rows(conn(), Key::Customer, 2002)), QStringList{u8("东方客户|∅|9900|9000|900|0.0909090909090909")});
    EXPECT_EQ(ranking_rows(conn(), Key::Customer, 2003).rows.size(), 3);
    EXPECT_TRUE(ranking_rows(conn(), Key::Customer, 2001).empty());
}

TEST_F(ProfitTest, TheSupplierRankingFollowsTheLinesCards)
{
    ASSERT_TRUE(build_ranking(conn(), Key::Supplier, QDate(2003, 5, 17), LineDate::Billing).outcome.ok());
    // 华东钢厂: K1 and K3, the unregistered customer's line included; K9 has no supplier.
    EXPECT_EQ(rows(ranking_rows(conn(), Key::Supplier, 2003)),
              (QStringList{u8("华东钢厂|∅|65000|56170|8830|0.135846153846154"), u8("华北钢厂|∅|12000|12500|-500|-0.0416666666666667")}));
}

TEST_F(ProfitTest, AFailedBuildLeavesTheWorkTableAndTheCostsAsTheyWere)
{
    ASSERT_TRUE(build_ranking(conn(), Key::Customer, QDate(2003, 5, 17), LineDate::Billing).outcome.ok());
    // The first build left real costs. Setting them to 1 makes the second build's re-cost visible:
    // if that were not undone along with the refused insert, X1-1 would read 30000.
    conn().execute(QStringLiteral("update c_xs set 成本金额 = 1"));
    refuse(QStringLiteral("before insert"), QStringLiteral("qm_xsfx"), QStringLiteral("disk full"));
    const BuildResult r = build_ranking(conn(), Key::Customer, QDate(2003, 5, 18), LineDate::Billing);
    EXPECT_EQ(r.outcome.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(r.outcome.driverWords.contains(QStringLiteral("disk full")));
    EXPECT_TRUE(r.lotsNotFound.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select * from qm_xsfx where rq = '2003-05-17'")), 3);
    EXPECT_DOUBLE_EQ(cost("X1-1"), 1);
}

TEST_F(ProfitTest, TheAssessmentTakesEachUnitOnceOverTheRangeBothEndsIncluded)
{
    // 销售一部 has 36000 + 7000 in sales and 30120 + 6000 in cost, so 6880 of 43000 = 0.16. X1-1 and
    // X2-1 lie on the two end dates, and leaving out either end would lose a line.
    ASSERT_TRUE(build_assessment(conn(), Key::Department, {QDate(2003, 5, 8), QDate(2003, 6, 12)}, LineDate::Confirmation)
                    .outcome.ok());
    // Confirmed 05-08 (X1-1), 05-21 (X4-1: any customer counts) and 06-12 (X2-1); X3-1 (06-13) lies outside.
    EXPECT_EQ(rows(assessment_rows(conn(), Key::Department)),
              (QStringList{u8("销售一部|∅|43000|36120|6880|0.16"), u8("销售二部|∅|22000|20050|1950|0.0886363636363636")}));
    // Spaces around the unit's name do not matter. An empty name is a filter that matches nothing,
    // unlike leaving the argument out, which lists both units above.
    EXPECT_EQ(rows(assessment_rows(conn(), Key::Department, u8(" 销售二部 "))).size(), 1);
    EXPECT_TRUE(assessment_rows(conn(), Key::Department, QString()).empty());

    // Staff without "sys"; a new range replaces every row; a start after the end gives none.
    ASSERT_TRUE(build_assessment(conn(), Key::Salesperson, {QDate(2003, 7, 1), QDate(2003, 7, 1)}, LineDate::Billing)
                    .outcome.ok());
    EXPECT_EQ(rows(assessment_rows(conn(), Key::Salesperson)), QStringList{u8("赵六|∅|0|2500|-2500|∅")});
    ASSERT_TRUE(build_assessment(conn(), Key::Salesperson, {QDate(2003, 7, 2), QDate(2003, 7, 1)}, LineDate::Billing)
                    .outcome.ok());
    EXPECT_TRUE(assessment_rows(conn(), Key::Salesperson).empty());
}

TEST_F(ProfitTest, ADetailListsTheKeysLinesWithTheirSummaries)
{
    // Only the fees are added to the cost: 1 + 100 + 20 = 121 for X1-1, so the margin is 35879.
    // The summary text falls back to 调拨数量 when nothing was delivered.
    ASSERT_TRUE(build_detail(conn(), Key::Customer, u8("东方客户"), Period::year(2003), LineDate::Billing).outcome.ok());
    // No re-cost here: the lines' cost is what they carry.
    EXPECT_EQ(rows(detail_rows(conn(), Key::Customer, u8("东方客户"), Period::year(2003))),
              (QStringList{u8("东方客户|X0001000000001/螺纹钢/20/HRB335/实发：10吨/运费：100/吊费：20|2003-05-06|36000|121|35879|0.996638888888889"),
                           u8("东方客户|X0001000000001/螺纹钢/20/HRB335/调拨数量是：4吨 没有实发！/运费：0/吊费：0|2003-05-06|12000|1|11999|0.999916666666667")}));
    // A unit's rebuild replaces its rows of every date; other keys keep theirs.
    ASSERT_TRUE(build_detail(conn(), Key::Department, u8("销售二部"), Period::year(2003), LineDate::Billing).outcome.ok());
    ASSERT_TRUE(build_detail(conn(), Key::Department, u8("销售一部"), Period::year(2003), LineDate::Billing).outcome.ok());
    // X2-1, X3-1 and X5-1 by billing date in 2003. The rebuild for July by confirmation date
    // leaves X5-1 alone, confirmed on 07-02; the other two rows go although their dates lie
    // outside July.
    EXPECT_EQ(count(QStringLiteral("select * from qm_xskh_bm_mx where bm = ?"), {u8("销售二部")}), 3);
    ASSERT_TRUE(build_detail(conn(), Key::Department, u8("销售二部"), {QDate(2003, 7, 1), QDate(2003, 7, 31)},
                             LineDate::Confirmation)
                    .outcome.ok());
    EXPECT_EQ(count(QStringLiteral("select * from qm_xskh_bm_mx where bm = ?"), {u8("销售二部")}), 1);
    EXPECT_EQ(count(QStringLiteral("select * from qm_xskh_bm_mx where bm = ?"), {u8("销售一部")}), 3);
    // The ranking's totals row as a key finds nothing.
    ASSERT_TRUE(build_detail(conn(), Key::Customer, u8("合计:"), Period::year(2003), LineDate::Billing).outcome.ok());
    EXPECT_TRUE(detail_rows(conn(), Key::Customer, u8("合计:"), Period::year(2003)).empty());
}

TEST_F(ProfitTest, May2002SurvivesAMay2003Build)
{
    ASSERT_TRUE(build_month(conn(), YearTable::Delivery, QDate(2002, 5, 20), false).outcome.ok());
    ASSERT_TRUE(build_month(conn(), YearTable::Delivery, QDate(2003, 5, 17), false).outcome.ok());
    // After the date come sales, margin / 1.17 to four places, cost, margin and ratio: 900 / 1.17
    // = 769.2308. The row carries the day passed to the build, while its figures cover the whole
    // month.
    EXPECT_EQ(rows(year_rows(conn(), YearTable::Delivery, 2002)), QStringList{u8("2002-05-20|9900|769.2308|9000|900|0.0909090909090909")});
    // Built again on another day of the month: the month's row is replaced.
    ASSERT_TRUE(build_month(conn(), YearTable::Delivery, QDate(2003, 5, 20), false).outcome.ok());
    EXPECT_EQ(rows(year_rows(conn(), YearTable::Delivery, 2003)), QStringList{u8("2003-05-20|43000|5880.3419|36120|6880|0.16")});
    EXPECT_EQ(rows(year_rows(conn(), YearTable::Delivery, 2002)).size(), 1);
    // A month without lines removes its row and adds none.
    ASSERT_TRUE(build_month(conn(), YearTable::Delivery, QDate(2003, 5, 1), false).outcome.ok());
    conn().execute(QStringLiteral("delete from c_xs where 报表日期 >= '2003-05-01' and 报表日期 < '2003-06-01'"));
    ASSERT_TRUE(build_month(conn(), YearTable::Delivery, QDate(2003, 5, 2), false).outcome.ok());
    EXPECT_TRUE(year_rows(conn(), YearTable::Delivery, 2003).empty());
}

TEST_F(ProfitTest, TheBillingStatisticsCanTakeDeliveredLinesOnly)
{
    ASSERT_TRUE(build_month(conn(), YearTable::Billing, QDate(2003, 5, 9), false).outcome.ok());
    EXPECT_EQ(year_rows(conn(), YearTable::Billing, 2003).rows.first().at(1).toDouble(), 55000);
    ASSERT_TRUE(build_month(conn(), YearTable::Billing, QDate(2003, 5, 9), true).outcome.ok());
    EXPECT_EQ(year_rows(conn(), YearTable::Billing, 2003).rows.first().at(1).toDouble(), 43000);
    // Zero sales: the margin cell stays empty.
    ASSERT_TRUE(build_month(conn(), YearTable::Billing, QDate(2003, 7, 9), false).outcome.ok());
    EXPECT_EQ(rows(year_rows(conn(), YearTable::Billing, 2003)).last(), u8("2003-07-09|0|-2136.7521|2500|-2500|∅"));
}

TEST_F(ProfitTest, AFreightWrittenAsNullCountsNothingAndTakesNoCostAway)
{
    // In SQL a sum with a null in it is null, so a freight added as it stands would wipe out
    // X2-1's 20000 as well.
    conn().execute(QStringLiteral("update c_xs set 运费 = null where 销售调单 = 'X2-1'"));
    ASSERT_TRUE(build_month(conn(), YearTable::Delivery, QDate(2003, 6, 1), false).outcome.ok());
    // 20000 (K3 × 5) + the missing card's kept 4500, no freight.
    EXPECT_EQ(year_rows(conn(), YearTable::Delivery, 2003).rows.first().at(3).toDouble(), 24500);
    // A new line gets 0 for both fees.
    conn().execute(QStringLiteral("insert into c_xs (销售调单) values ('X9-1')"));
    EXPECT_EQ(conn().scalar(QStringLiteral("select 运费 + 吊费 from c_xs where 销售调单 = 'X9-1'")).toDouble(), 0);
    // A null sum would read as 0 above too, so this count settles it. The one row is X2-1, whose
    // freight was set to null, which means X9-1 has both fees filled.
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 运费 is null or 吊费 is null")), 1);
}

TEST_F(ProfitTest, TheChartTakesOnePointPerMonthRowInDateOrder)
{
    for (const QDate d : {QDate(2003, 6, 3), QDate(2003, 5, 17), QDate(2003, 7, 2)})
        ASSERT_TRUE(build_month(conn(), YearTable::Delivery, d, false).outcome.ok());
    // The months were built June, May, July and must come back sorted. The value is margin / 1.17,
    // for May 6880 / 1.17 = 5880.3419.
    const QList<ChartPoint> points = chart_points(conn(), 2003);
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].month, 5);
    EXPECT_EQ(points[1].month, 6);
    EXPECT_EQ(points[2].month, 7);
    EXPECT_DOUBLE_EQ(points[0].value, 5880.3419);
    // c_xs has a line of 2002, but no month of that year was built: the chart depends on the built
    // rows, not on the sales lines.
    EXPECT_TRUE(chart_points(conn(), 2002).isEmpty());
}

TEST_F(ProfitTest, TheMarginToolReCostsTheMonthOfEveryYearAndSumsEveryLine)
{
    // Sales of all seven lines, 91900, less costs of 6 × 1 + 4500 = 4506. Freight and crane fees
    // are not taken off in this total.
    EXPECT_EQ(margin_total_text(conn()), u8("销售毛利： 87,394.00 元"));
    int steps = 0;
    // The callback gets the current step and the total. The total is 4: X1-1, X1-2 and X4-1 of May
    // 2003 and X6-1 of May 2002, since the month is matched without its year.
    const BuildResult r = recost_billing_month(conn(), 5, [&](int i, int n) {
        EXPECT_EQ(n, 4);
        steps = i;
    });
    ASSERT_TRUE(r.outcome.ok());
    EXPECT_EQ(steps, 4);
    EXPECT_DOUBLE_EQ(cost("X6-1"), 9000); // May 2002 too
    EXPECT_DOUBLE_EQ(cost("X2-1"), 1);    // June
    conn().execute(QStringLiteral("update c_xs set 总金额 = 0, 成本金额 = 1234567.891 where 销售调单 = 'X1-1'"));
    conn().execute(QStringLiteral("delete from c_xs where 销售调单 <> 'X1-1'"));
    EXPECT_EQ(margin_total_text(conn()), u8("销售毛利： -1,234,567.89 元"));
    conn().execute(QStringLiteral("update c_xs set 成本金额 = null"));
    EXPECT_EQ(margin_total_text(conn()), u8("销售毛利： 0 元"));
    conn().execute(QStringLiteral("delete from c_xs"));
    // An empty table counts as success, and the callback may be left out.
    EXPECT_TRUE(recost_billing_month(conn(), 5).outcome.ok());
}

} // namespace
