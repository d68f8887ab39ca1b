// The daily stock report and the interest and storage charges on stock and
// on sold goods.
#include "inventory_fixture.h"

#include "inventory/dailystock.h"
#include "inventory/holdingcosts.h"

#include "common/numbers.h"

#include "plan_order.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

const QDate kDay(2024, 5, 31);

// card() stores one card with its figures, generate_daily_stock fills the report table rep_kcrbb,
// and lines() reads the report of one day back as text, to be compared in order.
class DailyStockTest : public InventoryTest {
protected:
    // One received card of the given product, 规格 and figures.
    void card(const char *number, const char *product, const QVariant &spec, double ordered, double received,
              double sold, double stock, double moved, int mark = 0, const QVariant &receivedOn = QStringLiteral("2024-05-01"))
    {
        addCard({.number = u8(number), .balance = stock, .product = u8(product), .received = receivedOn, .mark = mark});
        conn().execute(QStringLiteral("update c_jh set 规格 = ?, 数量 = ?, 入库数量 = ?, 已销数量 = ?, 移库数 = ? where 进货号 = ?"),
                       {spec, ordered, received, sold, moved, u8(number)});
    }
    // "名称|规格|进货|入库|已销|库存" per row, in the report's order.
    QStringList lines(const QDate &day = kDay)
    {
        const db::QueryRows r = daily_stock_report(conn(), day);
        // QString::number prints six significant digits, which hides the binary remainder of sums
        // such as 10 + 0.1. A null 规格 comes out as empty text.
        QStringList out;
        const auto at = [&](const QVariantList &row, const char *c) { return row.at(int(r.columns.indexOf(u8(c)))); };
        for (const QVariantList &row : r.rows)
            out << QStringList{at(row, "物资名称").toString(), at(row, "规格").toString(),
                               QString::number(at(row, "进货").toDouble()), QString::number(at(row, "入库").toDouble()),
                               QString::number(at(row, "已销").toDouble()), QString::number(at(row, "库存").toDouble())}
                       .join('|');
        return out;
    }
};

TEST_F(DailyStockTest, GroupsNetsTransfersAndTotalsTheDetailRows)
{
    card("K1", "螺纹钢", "20mm", 10, 10, 2, 8, 0);
    card("K2", "螺纹钢", "20mm", 0.1, 0.1, 0, 0.1, 0); // same product and 规格: same row
    // Transfers come off both the ordered and the received figure, 30 - 5 = 25 and 29 - 5 = 24,
    // while sold and stock stay as they are.
    card("K3", "螺纹钢", "25mm", 30, 29, 4, 20, 5);    // 5 t moved out by transfers
    card("K4", "盘条", QVariant(), 7, 7, 1, 6, 0);     // no 规格
    card("K5", "盘条", "8mm", 99, 99, 0, 99, 0, 1);    // closed
    card("K6", "盘条", "8mm", 50, 0, 0, 0, 0, 0, {});  // not received
    const db::Outcome o = generate_daily_stock(conn(), kDay);
    ASSERT_TRUE(o.ok()) << o.text.toStdString();
    // The value counts the groups, here 3, and not the six lines that include subtotals and total.
    EXPECT_EQ(o.value.toInt(), 3);
    // The subtotal of 螺纹钢 is 10.1 + 25 = 35.1 ordered and 8.1 + 20 = 28.1 in stock; with the 7 and
    // 6 of 盘条 the total is 42.1 and 34.1. K5 and K6 add nothing, as closed and unreceived cards
    // are left out.
    EXPECT_EQ(lines(), (QStringList{u8("盘条||7|7|1|6"), u8("盘条|小计：|7|7|1|6"), u8("螺纹钢|20mm|10.1|10.1|2|8.1"),
                                    u8("螺纹钢|25mm|25|24|4|20"), u8("螺纹钢|小计：|35.1|34.1|6|28.1"),
                                    u8(" |合计：|42.1|41.1|7|34.1")}));

    // A second generation replaces the report whatever its date.
    ASSERT_TRUE(generate_daily_stock(conn(), kDay.addDays(1)).ok());
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(lines(kDay.addDays(1)).size(), 6);
}

TEST_F(DailyStockTest, EmptySumsCountZeroAndNoCardEmptiesTheReport)
{
    card("K1", "螺纹钢", "20mm", 10, 10, 2, 8, 0);
    conn().execute(QStringLiteral("update c_jh set 数量 = null, 入库数量 = null, 已销数量 = null, 当前库存 = null, 移库数 = null"));
    ASSERT_TRUE(generate_daily_stock(conn(), kDay).ok());
    EXPECT_EQ(lines(), (QStringList{u8("螺纹钢|20mm|0|0|0|0"), u8("螺纹钢|小计：|0|0|0|0"), u8(" |合计：|0|0|0|0")}));

    // With its one card closed there is no group left. The run still succeeds, with the value 0,
    // and must clear the three lines of the earlier run without writing a total line.
    conn().execute(QStringLiteral("update c_jh set 标记 = 1"));
    const db::Outcome o = generate_daily_stock(conn(), kDay);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.value.toInt(), 0);
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from rep_kcrbb")).toInt(), 0);
}

// A name's rows come in the groups' order on both databases, an empty name
// or 规格 first, whatever order the cards were entered in and however the
// server groups them.
TEST_F(DailyStockTest, ANamesRowsKeepTheGroupsOrderWhateverThePlan)
{
    // Entered in falling order, the reverse of what the report must show, so the order of entry
    // cannot pass for sorting.
    const char *specs[] = {"60mm", "50mm", "40mm", "30mm", "20mm", "10mm"};
    int n = 0;
    for (const char *spec : specs)
        card(QByteArray("K").append(QByteArray::number(++n)).constData(), "螺纹钢", u8(spec), 1, 1, 0, 1, 0);
    card("K0", "螺纹钢", QVariant(), 1, 1, 0, 1, 0);
    card("KN", "圆钢", u8("8mm"), 1, 1, 0, 1, 0);
    conn().execute(QStringLiteral("update c_jh set 产品名称 = null where 进货号 = 'KN'"));
    // Must come before the generation it is meant to influence. Otherwise a grouping that happens
    // to sort could hide a missing order.
    testsupport::prefer_unsorted_plans(conn());
    ASSERT_TRUE(generate_daily_stock(conn(), kDay).ok());
    EXPECT_EQ(lines().join('\n').toStdString(),
              QStringList({u8("|8mm|1|1|0|1"), u8("|小计：|1|1|0|1"), u8("螺纹钢||1|1|0|1"), u8("螺纹钢|10mm|1|1|0|1"), u8("螺纹钢|20mm|1|1|0|1"), u8("螺纹钢|30mm|1|1|0|1"),
                           u8("螺纹钢|40mm|1|1|0|1"), u8("螺纹钢|50mm|1|1|0|1"), u8("螺纹钢|60mm|1|1|0|1"),
                           u8("螺纹钢|小计：|7|7|0|7"), u8(" |合计：|8|8|0|8")})
                  .join('\n')
                  .toStdString());
}

TEST_F(DailyStockTest, AFailedGenerationKeepsTheOldReport)
{
    card("K1", "螺纹钢", "20mm", 10, 10, 2, 8, 0);
    ASSERT_TRUE(generate_daily_stock(conn(), kDay).ok());
    // Only rows with hz 2 are refused, so rows with other values can already be written when the
    // run fails, and must be taken back.
    refuse(QStringLiteral("before insert"), QStringLiteral("rep_kcrbb"), QStringLiteral("disk full"), QStringLiteral("new.hz = 2"));
    const db::Outcome o = generate_daily_stock(conn(), kDay.addDays(1));
    EXPECT_EQ(o.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(lines().size(), 3);
}

// The tests work in two steps: a run writes days and interest, then assign_storage adds rate and
// charge from pc_fk to those rows. The order counts, since a new stock run empties the storage
// columns.
class HoldingCostTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        // 一号库 is entered twice, with 2 and then 3. The cards of addCard stand in this 仓库 unless a
        // test moves them, so 3 is the rate to expect.
        conn().execute(QStringLiteral("insert into pc_fk (分库名称, ccf) values (?, 2), ('二号库', 5), (?, 3)"), {u8("一号库"), u8("一号库")});
    }
    void sale(const char *key, const char *card, const char *confirmed, double delivered, QVariant cost,
              const char *billed = "2024-03-01")
    {
        // confirmed goes to 报表日期, which decides the month of a run, and billed to 开单日期, which does
        // not. cost goes to 成本金额, which a run works out anew.
        conn().execute(QStringLiteral("insert into c_xs (销售调单, 进货单号, 调拨数量, 实发数量, 成本价, 成本金额, 报表日期, 开单日期, 销售部门) "
                                      "values (?, ?, ?, ?, 0, ?, ?, ?, ?)"),
                       {u8(key), u8(card), delivered, delivered, cost, u8(confirmed), u8(billed), u8("销售一部")});
    }
    // "column=value" of every row in the display order, for the named columns.
    QStringList rows(const db::QueryRows &r, const QStringList &names)
    {
        QStringList out;
        for (const QVariantList &row : r.rows) {
            QStringList cells;
            for (const QString &n : names) {
                // A null is spelled out, so a charge not yet worked out cannot be taken for a
                // charge of 0.
                const QVariant v = row.at(int(r.columns.indexOf(n)));
                cells << (v.isNull() ? QStringLiteral("null") : common::is_number(v) ? QString::number(v.toDouble()) : v.toString());
            }
            out << cells.join('|');
        }
        return out;
    }
};

TEST_F(HoldingCostTest, StockInterestAndStorage)
{
    // On 31 May K1 has 30 days, K2 has 6 and K3, received on 2 June, has -2; the rows come back by
    // rising days. K2 is listed although its balance is 0, while K4 without a receipt date and the
    // closed K5 are left out.
    addCard({.number = u8("K1"), .balance = 10.0, .price = 3000.0, .received = QStringLiteral("2024-05-01")});
    addCard({.number = u8("K2"), .balance = 0.0, .price = 3000.0, .received = QStringLiteral("2024-05-25")});
    addCard({.number = u8("K3"), .balance = 1.0, .price = 100.0, .received = QStringLiteral("2024-06-02")});
    addCard({.number = u8("K4"), .balance = 5.0, .price = 100.0, .received = {}});
    addCard({.number = u8("K5"), .balance = 5.0, .price = 100.0, .mark = 1});
    conn().execute(QStringLiteral("update c_jh set 仓库 = '三号库' where 进货号 = 'K3'"));

    EXPECT_EQ(run_stock_interest(conn(), kDay, QStringLiteral(" ")).text, u8("请你输入每天的利率！"));
    ASSERT_TRUE(run_stock_interest(conn(), kDay, QStringLiteral("0.0003")).ok());
    const QStringList cols{u8("进货号"), u8("天数"), u8("库存金额"), u8("利息成本"), u8("仓储费率"), u8("仓储金额")};
    // 0.0003 a day on 10 t at 3000 for 30 days is 270; a card received later counts negative days.
    EXPECT_EQ(rows(stock_interest_rows(conn()), cols),
              (QStringList{u8("K3|-2|100|-0.06|null|null"), u8("K2|6|0|0|null|null"), u8("K1|30|30000|270|null|null")}));

    // The charge is days times rate, without the tonnage: K2 gets 6 x 3 = 18 with nothing in
    // stock, K1 gets 30 x 3 = 90.
    ASSERT_TRUE(assign_storage(conn(), HoldingTable::Stock, true).ok());
    // Of two entries named 一号库 the later one counts; 三号库 has none.
    EXPECT_EQ(rows(stock_interest_rows(conn()), cols),
              (QStringList{u8("K3|-2|100|-0.06|null|null"), u8("K2|6|0|0|3|18"), u8("K1|30|30000|270|3|90")}));

    // A new run empties the storage columns again.
    ASSERT_TRUE(run_stock_interest(conn(), kDay, QStringLiteral("0")).ok());
    EXPECT_EQ(rows(stock_interest_rows(conn()), cols),
              (QStringList{u8("K3|-2|100|0|null|null"), u8("K2|6|0|0|null|null"), u8("K1|30|30000|0|null|null")}));
}

TEST_F(HoldingCostTest, AReceiptDateThatIsNoDateStopsTheRun)
{
    addCard({.number = u8("K1"), .balance = 10.0, .price = 3000.0});
    ASSERT_TRUE(run_stock_interest(conn(), kDay, QStringLiteral("0.0003")).ok());
    // This text cannot be turned into a day, and one such card fails the whole run. The single row
    // found afterwards is that of K1 from the first run.
    addCard({.number = u8("K2"), .balance = 10.0, .price = 3000.0, .received = QStringLiteral("soon")});
    EXPECT_EQ(run_stock_interest(conn(), kDay, QStringLiteral("0.0003")).kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(stock_interest_rows(conn()).rows.size(), 1u);
}

TEST_F(HoldingCostTest, SoldGoodsRunReCostsAndReplacesThePickedMonth)
{
    // Days count both ends here: 1 to 30 March is 30 days, 1 March to 2 April is 33. The stock run
    // counts one less: 1 to 31 May is 30.
    addCard({.number = u8("K1"), .balance = 10.0, .price = 3000.0, .received = QStringLiteral("2024-03-01")});
    sale("S1", "K1", "2024-03-01", 2, 1.0);           // same day: 1 day; stale cost
    sale("S2", "K1", "2024-03-30", 1, 3000.0, "2024-02-20"); // billed in another month
    sale("S3", "K1", "2024-04-02", 1, 7.0);           // another month: left alone
    sale("S4", "K404", "2024-03-05", 1, 7.0);         // no card
    // April is run first at its own rate, so a March run that touched it would show. S3 gives 3000
    // x 0.001 x 33 = 99.
    ASSERT_TRUE(run_sold_interest(conn(), 2024, 4, QStringLiteral("0.001")).ok());

    ASSERT_TRUE(run_sold_interest(conn(), 2024, 3, QStringLiteral("0.0003")).ok());
    const QStringList cols{u8("调拨单号"), u8("天数"), u8("销售"), u8("销售成本金额"), u8("利息成本")};
    // The stale cost of S1 is replaced by 2 x 3000 = 6000, and 6000 x 0.0003 x 1 = 1.8. S2 gives
    // 3000 x 0.0003 x 30 = 27.
    EXPECT_EQ(rows(sold_interest_rows(conn(), 2024, 3), cols),
              (QStringList{u8("S1|1|2|6000|1.8"), u8("S2|30|1|3000|27")}));
    EXPECT_EQ(rows(sold_interest_rows(conn(), 2024), cols).size(), 3);
    // The April row keeps its own rate and cost.
    EXPECT_EQ(rows(sold_interest_rows(conn(), 2024, 4), cols), QStringList{u8("S3|33|1|3000|99")});
    // A line without a card has no price to be costed with, so it keeps its old cost and stays out
    // of the month's rows.
    EXPECT_EQ(conn().scalar(QStringLiteral("select 成本金额 from c_xs where 销售调单 = 'S4'")).toDouble(), 7.0);

    // Storage: the rows shown get rates; the charge is days x rate.
    ASSERT_TRUE(assign_storage(conn(), HoldingTable::Sold, true).ok());
    EXPECT_EQ(rows(sold_interest_rows(conn(), 2024, 3), {u8("仓储费率"), u8("仓储费用")}), (QStringList{u8("3|3"), u8("3|90")}));
}

// Lines of the same days held keep their order on both databases: by the day
// confirmed, then as entered, however the server stores and joins them.
TEST_F(HoldingCostTest, SoldLinesOfTheSameDaysKeepTheirOrderWhateverThePlan)
{
    addCard({.number = u8("K1"), .balance = 10.0, .price = 3000.0, .received = QStringLiteral("2024-03-01")});
    addCard({.number = u8("K2"), .balance = 10.0, .price = 3000.0, .received = QStringLiteral("2024-03-02")});
    sale("S4", "K2", "2024-03-11", 1, 1.0); // a day later, entered first
    sale("S1", "K1", "2024-03-10", 1, 1.0);
    sale("S2", "K1", "2024-03-10", 1, 1.0);
    sale("S3", "K1", "2024-03-10", 1, 1.0);
    // Rewriting S1 can move its row behind the others in the table, so reading in storage order
    // need no longer match the order of entry.
    testsupport::rewrite_rows(conn(), QStringLiteral("c_xs"), u8("销售调单"), {QStringLiteral("S1")});
    testsupport::prefer_unsorted_plans(conn());
    ASSERT_TRUE(run_sold_interest(conn(), 2024, 3, QStringLiteral("0.0003")).ok());
    // 1 to 10 March and 2 to 11 March are both 10 days, so the days alone cannot settle the order
    // of these lines.
    EXPECT_EQ(rows(sold_interest_rows(conn(), 2024, 3), {u8("调拨单号"), u8("天数")}).join('\n').toStdString(),
              "S1|10\nS2|10\nS3|10\nS4|10");
}

TEST_F(HoldingCostTest, AnErrorInTheSoldGoodsRunLeavesTheMonthAsItWas)
{
    addCard({.number = u8("K1"), .balance = 10.0, .price = 3000.0, .received = QStringLiteral("2024-03-01")});
    sale("S1", "K1", "2024-03-10", 2, 6000.0);
    ASSERT_TRUE(run_sold_interest(conn(), 2024, 3, QStringLiteral("0.0003")).ok());
    // Without a purchase price the cost cannot be worked out, and the run must fail as a whole and
    // keep the row of the first run.
    conn().execute(QStringLiteral("update c_jh set 估计进价 = null"));
    const db::Outcome o = run_sold_interest(conn(), 2024, 3, QStringLiteral("0.0003"));
    EXPECT_EQ(o.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(o.text, u8("处理没有完成，数据没有改变，请重做！"));
    EXPECT_EQ(sold_interest_rows(conn(), 2024, 3).rows.size(), 1u);
}

} // namespace
