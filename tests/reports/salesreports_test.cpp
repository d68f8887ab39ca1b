/*
 * Runs the sales reports on the rows the shared fixture stores and compares lines, totals and
 * captions with figures worked out by hand. The daily report takes two steps:
 * generate_daily_report writes a day's rows to rep_rbb and daily_report reads them back, so a test
 * generates before it reads. For the detail list, one request feeds the caption, the totals and
 * the pages. The expected numbers rest on the fixture's c_xs lines, so changing those moves many
 * of them at once.
 */
#include "reports_fixture.h"

#include "reports/products.h"
#include "reports/salesreports.h"

#include "plan_order.h"

using namespace reports;
using reportstest::u8;

namespace {

class SalesReportsTest : public reportstest::ReportsTest {
protected:
    const QDate day{2003, 3, 12};
};

TEST_F(SalesReportsTest, DailyReportCountsEveryLineOfTheDayInItsBranchAndTheCompanyTotal)
{
    // Another date's report stays; a stored row of the day with an empty dbdh blocks nothing.
    insert("rep_rbb", {{"dbdh", ""}, {"cpmc", "old"}, {"kdrq", "2003-03-12"}});
    // Looked up again further down: generating the 12th has to clear rows by date and not empty
    // the table.
    insert("rep_rbb", {{"dbdh", "X9"}, {"cpmc", "other day"}, {"kdrq", "2003-03-11"}});
    const db::Outcome o = generate_daily_report(conn(), day);
    ASSERT_TRUE(o.ok());
    // The outcome counts the sales lines, 4, and not the rows written. Those are 8: one company
    // total, three branch subtotals and the four lines.
    EXPECT_EQ(o.value.toInt(), 4);
    const db::QueryRows rows = daily_report(conn(), day);
    EXPECT_EQ(column(rows, "物资名称"),
              (QStringList{u8("总公司合计："), u8("分公司小计："), u8("螺纹钢"), u8("分公司小计："), u8("螺纹钢"),
                           u8("线材"), u8("分公司小计："), QString()}));
    // The line without product name counts in the company total too.
    EXPECT_EQ(column(rows, "调拨数量"), (QStringList{"8.5", "1", "1", "6", "4", "2", "1.5", "1.5"}));
    // A subtotal stands above its own lines, such as 18200 over 12400 and 5800. The subtotals make
    // the first row: 3000 + 18200 + 4500 = 25700.
    EXPECT_EQ(column(rows, "总金额"), (QStringList{"25700", "3000", "3000", "18200", "12400", "5800", "4500", "4500"}));
    // Amount over quantity is 3000 for two lines (3000/1 and 4500/1.5) and for the subtotals above
    // them. A count of 2 instead of 4 shows that not all of those rows carry the value in xsxj.
    EXPECT_EQ(count(QStringLiteral("select * from rep_rbb where kdrq=? and xsxj=3000"), {u8("2003-03-12")}), 2);
    EXPECT_EQ(count(QStringLiteral("select * from rep_rbb where kdrq=?"), {u8("2003-03-11")}), 1);
    // Generating again replaces the day; a day without lines is left empty.
    ASSERT_TRUE(generate_daily_report(conn(), day).ok());
    EXPECT_EQ(daily_report(conn(), day).rows.size(), 8);
    insert("rep_rbb", {{"dbdh", "X8"}, {"kdrq", "2003-03-15"}});
    const db::Outcome none = generate_daily_report(conn(), QDate(2003, 3, 15));
    EXPECT_TRUE(none.ok());
    // Nothing to report is a success with value 0, so a caller tells it from a failure by ok() and
    // not by the count.
    EXPECT_EQ(none.value.toInt(), 0);
    EXPECT_TRUE(daily_report(conn(), QDate(2003, 3, 15)).empty());
    EXPECT_EQ(daily_print_title(day), u8("销售报表  日期：2003-03-12"));
}

// A note's lines keep their order on both databases, a line without its
// number first and tied lines as entered, however the server stores them.
TEST_F(SalesReportsTest, DailyReportLinesKeepTheirOrderWhateverThePlan)
{
    insert("c_xs", {{"销售调拨单号", "X0001000000001"}, {"销售调单", "X0001000000001-9"}, {"开单日期", "2003-03-12"},
                    {"产品名称", u8("角钢")}, {"销售部门", u8("一分公司")}, {"分录id", 2}});
    // Has no 分录id, so it is expected straight after the subtotal although it goes in last.
    insert("c_xs", {{"销售调拨单号", "X0001000000001"}, {"销售调单", "X0001000000001-0"}, {"开单日期", "2003-03-12"},
                    {"产品名称", u8("圆钢")}, {"销售部门", u8("一分公司")}});
    testsupport::rewrite_rows(conn(), QStringLiteral("c_xs"), u8("销售调单"),
                              {u8("X0001000000001-1"), u8("X0001000000001-2")});
    // Set before both the generation and the reading, since either query could otherwise owe its
    // order to a lucky plan.
    testsupport::prefer_unsorted_plans(conn());
    ASSERT_TRUE(generate_daily_report(conn(), day).ok());
    const db::QueryRows rows = daily_report(conn(), day);
    QStringList branch;
    // The company total drops out because its 分公司 differs, while the subtotal carries the branch's
    // name and stays at the head of the list.
    for (const QVariantList &row : rows.rows)
        if (row.value(rows.columns.indexOf(u8("分公司"))).toString() == u8("一分公司"))
            branch << row.value(rows.columns.indexOf(u8("物资名称"))).toString();
    EXPECT_EQ(branch.join(QLatin1Char(' ')).toStdString(), u8("分公司小计： 圆钢 螺纹钢 线材 角钢").toStdString());
}

TEST_F(SalesReportsTest, AFailedGenerationLeavesTheDayAsItWas)
{
    // Stores the 8 rows that must survive. It has to run before the refusal is set, or it would
    // fail too.
    ASSERT_TRUE(generate_daily_report(conn(), day).ok());
    // Refuses just the company total's row, so other rows of the day may already be removed or
    // written when the error comes. Reading 8 rows afterwards shows that such changes are undone
    // together.
    refuse(QStringLiteral("before insert"), QStringLiteral("rep_rbb"), QStringLiteral("disk full"), QStringLiteral("new.cpmc = '总公司合计：'"));
    EXPECT_EQ(generate_daily_report(conn(), day).kind, db::Outcome::Kind::Failed);
    allow(QStringLiteral("rep_rbb"));
    EXPECT_EQ(daily_report(conn(), day).rows.size(), 8);
}

TEST_F(SalesReportsTest, DetailListPagesAddUpToTheWholeListAndItsTotals)
{
    const DetailRequest toSettle = detail_request(4, {}, {});
    EXPECT_EQ(detail_caption(toSettle), u8("要结算的销售单查询"));
    const db::QueryRows totals = detail_totals(conn(), toSettle);
    EXPECT_EQ(totals.rows.first().value(0).toInt(), 4); // the line on a card is not listed
    EXPECT_DOUBLE_EQ(totals.rows.first().value(1).toDouble(), 14);
    const auto page = [&](const DetailRequest &r, const db::ListPosition &after, int limit) {
        return db::list_page(conn(), detail_list(r, conn().backend()), after, limit);
    };
    QStringList keys;
    db::ListPosition after;
    // Four lines in pages of 3 come as 3 + 1. Carrying p.last into the next call moves the list
    // on; without it the second page would repeat the first.
    for (int i = 0; i < 2; ++i) {
        const db::ListPage p = page(toSettle, after, 3);
        keys << column(p.rows, "销售调单");
        after = p.last;
    }
    EXPECT_EQ(keys, (QStringList{"X0001000000001-1", "X0001000000001-2", "X0001000000004-1", "X0001000000003-1"}));
    EXPECT_EQ(page(toSettle, {}, 1).rows.columns.size(), 19);

    // Kind 2 takes a product code and a date. X0001000000002-1, absent from the kind 4 list above,
    // belongs to this one.
    const DetailRequest product = detail_request(2, u8("01.001.001.0001"), u8("2003-03-02"));
    EXPECT_EQ(detail_caption(product), u8("01.001.001.0001的销售明细报表"));
    EXPECT_EQ(column(page(product, {}, 100).rows, "销售调单"),
              (QStringList{"X0001000000001-1", "X0001000000002-1", "X0001000000003-1"}));
    EXPECT_TRUE(page(detail_request(2, u8("合计:"), u8("2003-03-02")), {}, 100).rows.empty());
}

TEST_F(SalesReportsTest, DetailTotalsAreExactHoweverTheAmountsAddUp)
{
    // Summed as doubles, in any order, these come to 400000000000.0801 or so.
    conn().execute(QStringLiteral("delete from c_xs"));
    // Twelve lines of 33333333333.33 make 399999999999.96 and twelve of 0.01 make 0.12, together
    // 400000000000.08.
    for (int i = 0; i < 24; ++i)
        conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 购货单位, 调拨数量, 总金额) "
                                      "values ('X9', ?, ?, ?, 1, ?)"),
                       {i, QStringLiteral("X9-%1").arg(i), QStringLiteral("用户%1").arg(i % 5), i % 2 ? 0.01 : 33333333333.33});
    const db::QueryRows totals = detail_totals(conn(), detail_request(4, {}, {}));
    ASSERT_FALSE(totals.empty());
    const QVariantList &row = totals.rows.first();
    EXPECT_EQ(row.value(0).toInt(), 24);
    EXPECT_EQ(row.value(int(totals.columns.indexOf(u8("调拨数量")))).toString(), u8("24"));
    // Compared as text, because the tolerance of EXPECT_DOUBLE_EQ at this size is wide enough to
    // accept .0801 for .08.
    EXPECT_EQ(row.value(int(totals.columns.indexOf(u8("总金额")))).toString(), u8("400000000000.08"));
}

TEST_F(SalesReportsTest, LineReportsAndTheirSummaries)
{
    const QDate first(2003, 3, 1), last(2003, 3, 31);
    const db::QueryRows billed = sales_lines(conn(), first, last, false, {});
    EXPECT_EQ(billed.rows.size(), 4);
    EXPECT_EQ(line_summary(LineReport::Sales, billed, false), u8("总数量是： 8.5吨  总金额是: 25700 元"));
    const db::QueryRows delivered = sales_lines(conn(), first, last, true, {});
    EXPECT_EQ(line_summary(LineReport::Sales, delivered, true), u8("总数量是： 5.5吨  总金额是: 16900 元"));
    // A box of blanks names the empty customer.
    EXPECT_TRUE(sales_lines(conn(), first, last, false, u8("  ")).empty());
    // The leading blank is trimmed before the name is matched. Passing {} sets no customer filter
    // at all, which is how the calls above get their lines.
    EXPECT_EQ(sales_lines(conn(), first, last, false, u8(" 西方客户")).rows.size(), 1);
    const db::QueryRows received = received_lines(conn(), first, last, {});
    EXPECT_EQ(received.rows.size(), 3);
    EXPECT_EQ(line_summary(LineReport::Receipts, received, false), u8("总数量是： 15  吨 总金额是: 42751 元"));
    // Without rows the receipts text leaves the amount out, while the sales text below keeps it as
    // 0.
    EXPECT_EQ(line_summary(LineReport::Receipts, {}, false), u8("总数量是： 0 吨"));
    EXPECT_EQ(line_summary(LineReport::Sales, {}, false), u8("总数量是： 0 吨  总金额是: 0 元"));
    EXPECT_EQ(sales_enquiry(conn(), first, last, true, true, u8("东方客户")).rows.size(), 1);
    EXPECT_TRUE(sales_enquiry(conn(), first, last, false, true, {}).empty());
}

TEST_F(SalesReportsTest, YearlyTotalsRewriteEveryProductByName)
{
    ASSERT_TRUE(refresh_product_totals(conn(), QDate(2003, 3, 2)).ok());
    EXPECT_EQ(column(product_totals(conn()), "销售数"), (QStringList{"5", "2"}));
    // A second run over the figures of the first: totals are rewritten and not added up.
    ASSERT_TRUE(refresh_product_totals(conn(), QDate(2002, 12, 31)).ok());
    EXPECT_EQ(column(product_totals(conn()), "销售数"), (QStringList{"7", "0"}));
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 销售数=0")), 7);
}

TEST_F(SalesReportsTest, ProductTreeFollowsTheSegmentsAndLeavesOrphansOut)
{
    const QVector<ProductNode> top = product_tree(conn());
    // ASSERT and not EXPECT, because the lines after it index into the vector.
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].text, u8("钢材.01.000.000.0000"));
    ASSERT_EQ(top[0].children.size(), 1);
    const ProductNode &building = top[0].children[0];
    EXPECT_EQ(building.text, u8("建材.01.001.000.0000"));
    ASSERT_EQ(building.children.size(), 2);
    // The fourth level holds the product. The upper levels checked here are labelled name.code,
    // the product by its name alone.
    ASSERT_EQ(building.children[0].children.size(), 1);
    EXPECT_EQ(building.children[0].children[0].text, u8("螺纹钢"));
    EXPECT_TRUE(top[1].children.isEmpty());
    // Cards with a price limit above 0, and the lines drawn on one.
    EXPECT_EQ(column(product_cards(conn(), u8("螺纹钢")), "进货号"),
              (QStringList{"K0001000000001-0", "K0001000000003-0"}));
    EXPECT_EQ(card_sales_lines(conn(), u8("K0001000000001-0")).rows.size(), 2);
}

} // namespace
