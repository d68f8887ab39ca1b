/*
 * Tests the functions behind the monthly lists directly on the database, without windows. A
 * rebuild writes one month of a list or statement into its table, and the readers return what was
 * last built, so tests rebuild before they read; the range query and picked_number() need no
 * rebuild. Deleting a purchase line works on c_jh itself and reports through db::Outcome whether
 * it succeeded, was refused or found nothing. Tests add lots and sales of their own to the base
 * fixture's data where a case needs them.
 */
#include "reports_fixture.h"

#include "reports/monthlists.h"

#include "purchasing/purchaseorder.h"

#include "plan_order.h"

#include <functional>

using namespace reports;
using reportstest::u8;

namespace {

class MonthListsTest : public reportstest::ReportsTest {
protected:
    // A day in the middle of the month, as the functions take a date and use only its month.
    const QDate march2003{2003, 3, 17};
};

TEST_F(MonthListsTest, ListRebuildReplacesOnlyItsMonthAndTakesEveryLineOfACounterpartyOfItsKind)
{
    // The same month a year earlier: a rebuild that matched the month without the year would
    // remove this row, which the count below expects to survive.
    ASSERT_TRUE(rebuild_month_list(conn(), Side::Purchase, QDate(2002, 3, 1)).ok());
    ASSERT_TRUE(rebuild_month_list(conn(), Side::Purchase, march2003).ok());
    ASSERT_TRUE(rebuild_month_list(conn(), Side::Purchase, march2003).ok()); // twice = once
    EXPECT_EQ(count(QStringLiteral("select * from qm_month_jh where rq like '2002%'")), 1);
    // The month was built with the 17th and is read with the 31st; both dates name the same list.
    const db::QueryRows rows = month_list(conn(), Side::Purchase, QDate(2003, 3, 31));
    // The duplicated supplier lists its lines twice; the company's own lot is not listed.
    EXPECT_EQ(column(rows, "摘要"),
              (QStringList{u8("K0001000000001-0/买断/螺纹钢/Φ20/HRB335/进价:2850"),
                           u8("K0001000000001-0/买断/螺纹钢/Φ20/HRB335/进价:2850"),
                           u8("K0001000000003-0/移库/螺纹钢/Φ20/HRB335/进价:2850"),
                           u8("K0001000000003-0/移库/螺纹钢/Φ20/HRB335/进价:2850"),
                           u8("K0001000000006-0/买断/螺纹钢/Φ25/HRB335/进价:2850.5"),
                           u8("K0001000000002-0/代销/线材//HRB335/进价:")}));
    EXPECT_EQ(column(rows, "实收数量"), (QStringList{"9.5", "9.5", "3", "3", "2", "0"}));
    // Filters on the second quantity.
    EXPECT_EQ(month_list(conn(), Side::Purchase, march2003, Delivered::Nothing).rows.size(), 1);
    // The two filters split the six rows without overlap: one with nothing received and five with
    // something, the doubled supplier lines counted twice.
    EXPECT_EQ(month_list(conn(), Side::Purchase, march2003, Delivered::Something).rows.size(), 5);
    // One supplier's rows of every month built.
    EXPECT_EQ(supplier_list_rows(conn(), u8(" 华北钢厂 ")).rows.size(), 3);
}

TEST_F(MonthListsTest, SalesListTakesCustomersOnlyAndItsFilteredViewsHaveNoDepartment)
{
    ASSERT_TRUE(rebuild_month_list(conn(), Side::Sales, march2003).ok());
    const db::QueryRows rows = month_list(conn(), Side::Sales, march2003);
    EXPECT_EQ(column(rows, "摘要"), (QStringList{u8("X0001000000001/螺纹钢/Φ20/HRB335/价格：3100"),
                                                u8("X0001000000001/线材/Φ20/HRB335/价格：2900"),
                                                u8("X0001000000002//Φ20/HRB335/价格：3000")}));
    EXPECT_EQ(column(rows, "实发数量"), (QStringList{"4", "0", "1.5"}));
    EXPECT_TRUE(rows.columns.contains(u8("销售部门")));
    // A filtered view drops the department column altogether instead of leaving it blank, so a
    // caller must look columns up by name and not by position.
    EXPECT_FALSE(month_list(conn(), Side::Sales, march2003, Delivered::Nothing).columns.contains(u8("销售部门")));
}

TEST_F(MonthListsTest, StatementsTakeReceivedLotsWithoutTransfersAndConfirmedLinesWithTheirMark)
{
    ASSERT_TRUE(rebuild_month_statement(conn(), Side::Purchase, march2003).ok());
    ASSERT_TRUE(rebuild_month_statement(conn(), Side::Sales, march2003).ok());
    // Compared with the month list, the transfer K0001000000003-0 and the lot K0001000000002-0
    // with nothing received are gone, which leaves three of six rows.
    EXPECT_EQ(column(month_statement(conn(), Side::Purchase, march2003), "摘要"),
              (QStringList{u8("K0001000000001-0/买断/螺纹钢/Φ20/HRB335/进价:2850"),
                           u8("K0001000000001-0/买断/螺纹钢/Φ20/HRB335/进价:2850"),
                           u8("K0001000000006-0/买断/螺纹钢/Φ25/HRB335/进价:2850.5")}));
    // Statement texts put one more field before the number than list texts do. It is empty here,
    // hence the leading slash. The 线材 line of the first note, with nothing delivered, is left out.
    EXPECT_EQ(column(month_statement(conn(), Side::Sales, march2003), "摘要"),
              (QStringList{u8("/X0001000000001/螺纹钢/Φ20/HRB335/价格：3100"),
                           u8("/X0001000000002//Φ20/HRB335/价格：3000")}));
    // A lot without 进货方式 meets neither condition and stays out.
    update("c_jh", "进货方式=null", "进货号=?", {u8("K0001000000006-0")});
    // In SQL a comparison with null is neither true nor false, so the lot passes no test on 进货方式,
    // be it equal or unequal. The three rows become two.
    ASSERT_TRUE(rebuild_month_statement(conn(), Side::Purchase, march2003).ok());
    EXPECT_EQ(month_statement(conn(), Side::Purchase, march2003).rows.size(), 2);
}

TEST_F(MonthListsTest, StatementRangeMatchesTheBeginningOfTheNameAsText)
{
    const QDate first(2003, 3, 1), last(2003, 3, 31);
    // An empty name sets no filter, so all five rows of the month come back.
    EXPECT_EQ(statement_range(conn(), {}, first, last).rows.size(), 5);
    EXPECT_EQ(statement_range(conn(), u8("华东"), first, last).rows.size(), 2);
    // 钢厂 ends the supplier names but does not begin them, so nothing matches.
    EXPECT_EQ(statement_range(conn(), u8("钢厂"), first, last).rows.size(), 0);
    // The percent sign is compared as a character and does not act as a wildcard; otherwise 华%
    // would find the same suppliers as 华.
    EXPECT_EQ(statement_range(conn(), u8("华%"), first, last).rows.size(), 0);
    // Both ends of the range are days included.
    EXPECT_EQ(statement_range(conn(), {}, QDate(2003, 3, 5), QDate(2003, 3, 5)).rows.size(), 1);
}

TEST_F(MonthListsTest, PickedNumbersLeadToTheDocument)
{
    // The number is the part of the summary before the first slash.
    EXPECT_EQ(picked_number(Side::Purchase, u8("K0001000000001-0/买断/x"), u8("华东钢厂")), u8("K0001000000001-0"));
    // A purchase text without a slash holds no number, so the second text is used, trimmed of its
    // blanks.
    EXPECT_EQ(picked_number(Side::Purchase, u8("2003-03-05"), u8(" K0001000000002-0 ")), u8("K0001000000002-0"));
    // The fallback takes the second text as it stands, even the caption of a totals row.
    EXPECT_EQ(picked_number(Side::Purchase, {}, u8("合计:")), u8("合计:"));
    EXPECT_EQ(picked_number(Side::Sales, u8("X0001000000001/螺纹钢"), {}), u8("X0001000000001"));
    // Sales have no such fallback: an empty summary gives an empty number.
    EXPECT_EQ(picked_number(Side::Sales, {}, u8("合计:")), QString());
}

// The month list's delete refuses every lot that something else holds,
// deletes a weighed lot and leaves its pieces, and tells a lot that is gone
// as not found.
TEST_F(MonthListsTest, DeleteRefusesLotsInUse)
{
    // The lots differ in one hold each, so a refusal can be traced to its cause: a settlement, a
    // moved quantity, a processing row, an invoice number or a 开平数.
    lot("K000100000011-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {{"进货结算", "JHJS1"}});
    lot("K000100000012-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {{"移库数", 0.5}});
    lot("K000100000013-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {});
    // This hold is a row in another table, not a column of the lot, so the delete has to look
    // beyond c_jh.
    insert("qm_jg", {{"jgdh", "JG1"}, {"jhh", "K000100000013-0"}});
    lot("K000100000014-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {{"进货发票号", "FP9"}});
    lot("K000100000015-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {});
    insert("jzb", {{"入库单号", "K000100000015-0"}, {"件号", "1"}, {"件重", 1.0}});
    // 开平数 counts as processing and gives the same refusal as a row in qm_jg.
    lot("K000100000016-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {{"开平数", 1}});
    const struct {
        const char *number;
        const char *refusal;
    } cases[] = {
        {"K0001000000001-0", purchasing::kDeleteHasSales}, {"K000100000011-0", purchasing::kDeleteSettled},
        {"K000100000012-0", purchasing::kDeleteTransferred}, {"K000100000013-0", purchasing::kDeleteProcessed},
        {"K000100000014-0", purchasing::kDeleteInvoiced}, {"K000100000016-0", purchasing::kDeleteProcessed},
    };
    for (const auto &c : cases) {
        const db::Outcome o = delete_purchase_line(conn(), u8(c.number));
        EXPECT_EQ(o.kind, db::Outcome::Kind::Refused) << c.number;
        // The refusal texts hold a placeholder for the lot number, filled in here as the function
        // does it.
        EXPECT_EQ(o.text, u8(c.refusal).arg(u8(c.number)));
        // A refused lot must still be there, exactly once.
        EXPECT_EQ(count(QStringLiteral("select * from c_jh where 进货号=?"), {u8(c.number)}), 1);
    }
    EXPECT_TRUE(delete_purchase_line(conn(), u8("K000100000015-0")).ok());
    EXPECT_EQ(count(QStringLiteral("select * from jzb where 入库单号=?"), {u8("K000100000015-0")}), 1);
    lot("K0001000000017-0", "华东钢厂", "2003-03-02", "买断", "线材", "Φ8", 1, 1, 1, {});
    // Counted after the first successful delete, so the difference below belongs to one deletion
    // alone: it writes exactly one row to rz.
    const int logged = count(QStringLiteral("select * from rz"));
    EXPECT_TRUE(delete_purchase_line(conn(), u8("K0001000000017-0")).ok());
    EXPECT_EQ(count(QStringLiteral("select * from c_jh where 进货号=?"), {u8("K0001000000017-0")}), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), logged + 1);
    EXPECT_EQ(delete_purchase_line(conn(), u8("K0001000000017-0")).kind, db::Outcome::Kind::NotFound);
}

// A day's lines of one partner keep their order in every month list on both
// databases, however the server stores the lines and joins their partners.
TEST_F(MonthListsTest, ADaysLinesKeepTheirOrderWhateverThePlan)
{
    // Shares its day and supplier with the lot of quantity 10, so only a further sort key can put
    // 10 before 7. The sale below does the same for the quantities 2 and 3.
    lot("K0001000000007-0", "华东钢厂", "2003-03-05", "买断", "螺纹钢", "Φ20", 7, 2850, 19950,
        {{"入库日期", "2003-03-06"}, {"入库数量", 7}, {"分公司", u8("一分公司")}});
    sale("X0001000000005", 1, "东方客户", "2003-03-12", "螺纹钢", "01.001.001.0001", 3, 3000, "K0001000000001-0",
         {{"报表日期", "2003-03-13"}, {"实发数量", 3}, {"销售部门", u8("一分公司")}});
    // Rewriting the earlier lot and sales line and steering the planner away from sorted plans
    // removes any order the rows had by chance. What is left is the order the queries ask for.
    testsupport::rewrite_rows(conn(), QStringLiteral("c_jh"), u8("进货号"), {u8("K0001000000001-0")});
    testsupport::rewrite_rows(conn(), QStringLiteral("c_xs"), u8("销售调单"), {u8("X0001000000001-1")});
    testsupport::prefer_unsorted_plans(conn());
    // Rebuild and read are stored as functions so that they run inside the loop, after the data is
    // in place. The quantities show the order: 华东钢厂 is on file twice, so its 10, 7 and 3 come in
    // pairs.
    const struct {
        const char *name;
        std::function<db::Outcome()> rebuild;
        std::function<db::QueryRows()> rows;
        QStringList quantities;
    } cases[] = {
        {"purchase list", [&] { return rebuild_month_list(conn(), Side::Purchase, march2003); },
         [&] { return month_list(conn(), Side::Purchase, march2003); }, {"10", "10", "7", "7", "3", "3", "2", "5"}},
        {"one supplier's list", [&] { return rebuild_month_list(conn(), Side::Purchase, march2003); },
         [&] { return supplier_list_rows(conn(), u8("华东钢厂")); }, {"10", "10", "7", "7", "3", "3"}},
        {"sales list", [&] { return rebuild_month_list(conn(), Side::Sales, march2003); },
         [&] { return month_list(conn(), Side::Sales, march2003); }, {"4", "2", "3", "1.5"}},
        {"purchase statement", [&] { return rebuild_month_statement(conn(), Side::Purchase, march2003); },
         [&] { return month_statement(conn(), Side::Purchase, march2003); }, {"10", "10", "7", "7", "2"}},
        {"sales statement", [&] { return rebuild_month_statement(conn(), Side::Sales, march2003); },
         [&] { return month_statement(conn(), Side::Sales, march2003); }, {"4", "3", "1.5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.rebuild().ok());
        // Joined into one text, a mismatch prints the whole order at once, and the trace names the
        // list it came from.
        EXPECT_EQ(column(c.rows(), "数量").join(QLatin1Char(' ')).toStdString(), c.quantities.join(QLatin1Char(' ')).toStdString());
    }
}

TEST_F(MonthListsTest, AFailedRebuildKeepsTheMonthAsItWas)
{
    ASSERT_TRUE(rebuild_month_list(conn(), Side::Purchase, march2003).ok());
    // Makes every insert into the list table fail, so the rebuild breaks off while it is replacing
    // the month.
    refuse(QStringLiteral("before insert"), QStringLiteral("qm_month_jh"), QStringLiteral("disk full"));
    EXPECT_EQ(rebuild_month_list(conn(), Side::Purchase, march2003).kind, db::Outcome::Kind::Failed);
    allow(QStringLiteral("qm_month_jh"));
    // The six rows of the first build must still be there. If the rebuild did not undo its work on
    // failure, the month would be left empty or partly filled.
    EXPECT_EQ(month_list(conn(), Side::Purchase, march2003).rows.size(), 6);
}

} // namespace
