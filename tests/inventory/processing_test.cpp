// Processing orders: saving lowers the card, acceptance makes the derived
// card of the processed product, deleting a pending order gives its
// quantity back; every write whole or not at all.
#include "inventory_fixture.h"
#include "long_numbers.h"

#include "inventory/processing.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

const QString kCard = QStringLiteral("K0001000000001-0");

// Puts one card of 20 t in stock and lets the tests take an order through its life: order() saves
// it and returns its number, which then goes to acceptance() or to delete_processing. The effect
// is read off two columns of the card, 当前库存 and 开平数.
class ProcessingTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        addCard({.number = kCard, .balance = 20.0, .price = 3000.0});
        // There is no where clause, so this must run while kCard is the only card. Starting 开平数 at
        // 8 tells an addition from an overwrite: accepting 2 must give 10, not 2.
        conn().execute(QStringLiteral("update c_jh set 开平数 = 8, 销售限价 = 3100, 颜色 = '本色', 单位 = '吨', 进货方式 = '采购'"));
    }
    // A complete order, of which a test spoils one field. Quantity and fee are texts. The target
    // has no product code yet: the code comes with the acceptance.
    ProcessingOrder entry(const QString &quantity, const QString &card = kCard)
    {
        return {.card = card,
                .source = {u8("螺纹钢"), QStringLiteral("1.01.001.0001"), QStringLiteral("20mm"), QStringLiteral("HRB400"),
                           u8("本色"), u8("一级")},
                .supplier = u8("华东钢厂"),
                .quantity = quantity,
                .processor = u8("宏达加工厂"),
                .handler = u8("李四"),
                .fee = QStringLiteral("120.5"),
                .target = {u8("开平板"), {}, QStringLiteral("3*1500"), QStringLiteral("Q235"), u8("蓝"), u8("二级")},
                .orderDate = QDate(2024, 5, 6),
                .pickupDate = QDate(2024, 5, 9),
                .organisation = u8("二分公司"),
                .requirements = u8("开平"),
                .orgCode = QStringLiteral("0001")};
    }
    // EXPECT and not ASSERT, because ASSERT works only in functions that return void. After a
    // failed save the test therefore goes on with whatever value the outcome holds.
    QString order(const QString &quantity)
    {
        const db::Outcome o = save_processing(conn(), entry(quantity));
        EXPECT_EQ(o.kind, db::Outcome::Kind::Done) << o.text.toStdString();
        return o.value.toString();
    }
    // The quantity is fixed at 2.34567 whatever the order was for, and it does not decide what is
    // added to the source card: an order for 2 accepted with this text raises 开平数 by exactly 2.
    // The blanks around the product name must be trimmed off.
    ProcessingAcceptance acceptance(const QString &number)
    {
        return {.order = number,
                .source = kCard,
                .quantity = QStringLiteral("2.34567"),
                .pieces = QStringLiteral("0"),
                .derived = QStringLiteral("K0001000000001-A"),
                .organisation = u8("二分公司"),
                .product = {u8(" 开平板 "), QStringLiteral("2.01.001.0001"), QStringLiteral("3*1500"), QStringLiteral("Q235"),
                            u8("蓝"), u8("二级")},
                .user = u8("王五"),
                .day = QDate(2024, 5, 10)};
    }
    double stock(const char *column = "当前库存") { return cardValue(kCard, column).toDouble(); }
    int count(const QString &sql) { return conn().scalar(sql).toInt(); }
};

TEST_F(ProcessingTest, OrderAcceptedIntoTheDerivedCard)
{
    const QString number = order(QStringLiteral("2.34567"));
    // No counter row yet: the organisation's first number.
    EXPECT_EQ(number, QStringLiteral("JG0001000000000"));
    // The quantity is rounded to four decimals before it is booked: 2.34567 becomes 2.3457, and 20
    // - 2.3457 = 17.6543.
    EXPECT_NEAR(stock(), 17.6543, 1e-9);
    // Saving changes the stock alone; 开平数 waits for the acceptance.
    EXPECT_DOUBLE_EQ(stock("开平数"), 8.0);
    const db::QueryRows orders = processing_orders_of_card(conn(), kCard);
    ASSERT_EQ(orders.rows.size(), 1u);
    const auto at = [&](const db::QueryRows &r, const char *column) { return r.rows[0].at(int(r.columns.indexOf(u8(column)))); };
    EXPECT_EQ(at(orders, "加工单位").toString(), u8("宏达加工厂"));
    EXPECT_EQ(at(orders, "加工材质").toString(), QStringLiteral("Q235"));
    EXPECT_EQ(at(orders, "加工等级").toString(), u8("二级"));
    EXPECT_EQ(at(orders, "制单日期").toString(), QStringLiteral("2024-05-06"));
    EXPECT_EQ(at(orders, "件数").toInt(), 0);
    EXPECT_EQ(pending_processing(conn()).rows.size(), 1u);

    const db::Outcome accepted = accept_processing(conn(), acceptance(number));
    ASSERT_EQ(accepted.kind, db::Outcome::Kind::Done) << accepted.text.toStdString();
    EXPECT_EQ(accepted.text, u8("加工单审核"));
    const QString derived = QStringLiteral("K0001000000001-A");
    EXPECT_EQ(accepted.value.toString(), derived);
    EXPECT_EQ(cardValue(derived, "进货方式").toString(), u8("开平"));
    EXPECT_DOUBLE_EQ(cardValue(derived, "数量").toDouble(), 2.3457);
    // 8 + 2.3457 = 10.3457. The stock stays where the save left it: acceptance must not take the
    // quantity off a second time.
    EXPECT_NEAR(stock("开平数"), 10.3457, 1e-9);
    EXPECT_NEAR(stock(), 17.6543, 1e-9);
    EXPECT_EQ(cardValue(derived, "产品名称").toString(), u8("开平板"));
    EXPECT_EQ(cardValue(derived, "产品编码").toString(), QStringLiteral("2.01.001.0001"));
    EXPECT_EQ(cardValue(derived, "材质").toString(), QStringLiteral("Q235"));
    EXPECT_EQ(cardValue(derived, "等级").toString(), u8("二级"));
    EXPECT_EQ(cardValue(derived, "分公司").toString(), u8("二分公司"));
    // The goods' supplier, not the processor; the source's price without the fee.
    EXPECT_EQ(cardValue(derived, "供应商").toString(), u8("华东钢厂"));
    EXPECT_DOUBLE_EQ(cardValue(derived, "估计进价").toDouble(), 3000.0);
    EXPECT_EQ(cardValue(derived, "进货员").toString(), u8("王五"));
    EXPECT_EQ(cardValue(derived, "输入日期").toString(), QStringLiteral("2024-05-10"));
    EXPECT_TRUE(cardValue(derived, "入库日期").isNull());
    EXPECT_TRUE(cardValue(derived, "当前库存").isNull());
    // newjhh links the order to its derived card and also marks it as accepted; while it is null
    // the order is pending.
    EXPECT_EQ(conn().scalar(QStringLiteral("select newjhh from qm_jg where jgdh = ?"), {number}).toString(), derived);
    EXPECT_TRUE(pending_processing(conn()).rows.empty());
}

TEST_F(ProcessingTest, DeletingAPendingOrderGivesItsQuantityBack)
{
    // kpsqdh holds the number to give out next, not the last one given. The order number is JG,
    // then the organisation code 0001, then these nine digits.
    conn().execute(QStringLiteral("insert into xh (部门, kpsqdh) values ('0001', '000000041')"));
    const QString number = order(QStringLiteral("5"));
    EXPECT_EQ(number, QStringLiteral("JG0001000000041"));
    EXPECT_DOUBLE_EQ(stock(), 15.0);
    const db::Outcome o = delete_processing(conn(), number);
    ASSERT_EQ(o.kind, db::Outcome::Kind::Done);
    EXPECT_EQ(o.text, u8("加工单删除完成！"));
    EXPECT_DOUBLE_EQ(stock(), 20.0);
    EXPECT_DOUBLE_EQ(stock("开平数"), 8.0);
    // The row itself is removed, not marked, so a later call with this number finds no order.
    EXPECT_EQ(count(QStringLiteral("select count(*) from qm_jg")), 0);
}

TEST_F(ProcessingTest, SaveRefusesWithoutWriting)
{
    ProcessingOrder noOrganisation = entry(QStringLiteral("1"));
    noOrganisation.organisation = QStringLiteral(" ");
    ProcessingOrder noColour = entry(QStringLiteral("1"));
    noColour.source.colour.clear();
    const struct {
        const char *name;
        ProcessingOrder order;
        const char *text;
    } cases[] = {
        {"no organisation: nothing happens", noOrganisation, ""},
        {"empty source box", noColour, "有空字段！"},
        {"letters only", entry(QStringLiteral("abc")), "加工数量必须大于0！"},
        {"zero", entry(QStringLiteral("0")), "加工数量必须大于0！"},
        {"negative", entry(QStringLiteral("-2")), "加工数量必须大于0！"},
        {"beyond what is stored", entry(QStringLiteral("999999999999")), "数量数值过大，没有保存！"},
        {"no such card", entry(QStringLiteral("1"), QStringLiteral("K9")), "无此入库单！"},
    };
    for (const auto &c : cases) {
        const db::Outcome o = save_processing(conn(), c.order);
        EXPECT_NE(o.kind, db::Outcome::Kind::Done) << c.name;
        EXPECT_EQ(o.text, u8(c.text)) << c.name;
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from qm_jg")), 0);
    // Not even a counter row was made, so a refused order uses up no number.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xh")), 0);
    EXPECT_DOUBLE_EQ(stock(), 20.0);
}

TEST_F(ProcessingTest, AcceptanceAndDeletionOnlyOnAPendingOrderOfAnExistingCard)
{
    const QString accepted = order(QStringLiteral("2"));
    ASSERT_TRUE(accept_processing(conn(), acceptance(accepted)).ok());
    const QString deleted = order(QStringLiteral("3"));
    ASSERT_TRUE(delete_processing(conn(), deleted).ok());
    ProcessingAcceptance empty = acceptance(accepted);
    empty.product.colour = QStringLiteral("  ");
    // The calls run while the array is being built, from top to bottom, before the loop looks at
    // an outcome. The empty box case names an order already accepted and still expects the field
    // message, so the fields are checked before the order's state.
    const struct {
        const char *name;
        db::Outcome outcome;
        db::Outcome::Kind kind;
        const char *text;
    } cases[] = {
        // An accepted order gave its quantity back a second time when it was deleted.
        {"delete accepted", delete_processing(conn(), accepted), db::Outcome::Kind::Refused, "此加工单已验收，不能删除！"},
        {"accept twice", accept_processing(conn(), acceptance(accepted)), db::Outcome::Kind::Refused, "此加工单已验收！"},
        {"delete deleted", delete_processing(conn(), deleted), db::Outcome::Kind::Refused, "此加工单已删除！"},
        {"accept deleted", accept_processing(conn(), acceptance(deleted)), db::Outcome::Kind::Refused, "此加工单已删除！"},
        {"empty box", accept_processing(conn(), empty), db::Outcome::Kind::Refused, "有空字段！！"},
        {"nothing picked", delete_processing(conn(), QStringLiteral(" ")), db::Outcome::Kind::Refused, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.outcome.kind, c.kind) << c.name;
        EXPECT_EQ(c.outcome.text, u8(c.text)) << c.name;
    }
    // 20 - 2 = 18, as the 3 came back once. Giving it back twice would show 21, giving back the
    // accepted 2 would show 20. In the same way 开平数 is 8 + 2 = 10, and a second acceptance would
    // make it 12.
    EXPECT_DOUBLE_EQ(stock(), 18.0);
    EXPECT_DOUBLE_EQ(stock("开平数"), 10.0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from c_jh")), 2);

    // A source card that is gone: neither acceptance nor deletion writes anything.
    const QString pending = order(QStringLiteral("1"));
    conn().execute(QStringLiteral("update c_jh set 进货号 = 'K8' where 进货号 = ?"), {kCard});
    // Acceptance runs first and must leave the order pending. Had it filled newjhh, the deletion
    // after it would be refused as already accepted instead of ending in NotFound.
    for (const db::Outcome &o : {accept_processing(conn(), acceptance(pending)), delete_processing(conn(), pending)}) {
        EXPECT_EQ(o.kind, db::Outcome::Kind::NotFound);
        EXPECT_EQ(o.text, u8("无此入库单！"));
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from qm_jg where newjhh is null")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from c_jh")), 2);
}

TEST_F(ProcessingTest, AFailedStepTakesBackTheWholeWrite)
{
    const QString number = order(QStringLiteral("2"));
    // From here on inserts into c_jh fail, which stops the acceptance at making the derived card.
    refuse(QStringLiteral("before insert"), QStringLiteral("c_jh"), QStringLiteral("disk full"));
    const db::Outcome accepted = accept_processing(conn(), acceptance(number));
    EXPECT_EQ(accepted.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(accepted.text, u8("加工单没有处理完成，数据没有改变，请重做！"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from qm_jg where newjhh is null")), 1);
    EXPECT_DOUBLE_EQ(stock("开平数"), 8.0);

    // With the first block lifted, updates of the card are what fails: saving needs one to lower
    // the stock, deleting needs one to give the quantity back.
    allow(QStringLiteral("c_jh"));
    refuse(QStringLiteral("before update"), QStringLiteral("c_jh"), QStringLiteral("disk full"));
    EXPECT_EQ(save_processing(conn(), entry(QStringLiteral("4"))).kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(delete_processing(conn(), number).kind, db::Outcome::Kind::Failed);
    // Neither the second order nor its number was kept; the first is still there.
    EXPECT_EQ(count(QStringLiteral("select count(*) from qm_jg")), 1);
    // The first order took number 0 and moved the counter to 1; had the failed save kept its
    // number, this would be 2.
    EXPECT_EQ(conn().scalar(QStringLiteral("select kpsqdh from xh where 部门 = '0001'")).toString().toInt(), 1);
    // 20 - 2 = 18. A save half kept would leave 14, a deletion half kept 20.
    EXPECT_DOUBLE_EQ(stock(), 18.0);
}

TEST_F(ProcessingTest, ProcessorsAreListedOnceAndMatchAsText)
{
    const char *const rows[][2] = {{"宏达加工厂", "hd%"}, {"宏达加工厂", "hdjg"}, {"华东钢厂", "hdgc"}};
    int n = 0;
    // The braces are evaluated left to right, so ++n has run before n == 3 is tested: the third
    // row, 华东钢厂, is the one stored with 性质 上.
    for (const auto &r : rows)
        conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, ?)"),
                       {u8(r[0]), QStringLiteral("000100000%1").arg(++n), u8(r[1]), n == 3 ? u8("上") : u8("外")});
    // The blanks are trimmed, and hd fits the codes of all three rows; the two rows of 宏达加工厂 give
    // one entry. As a wildcard, the % in the next check would bring both names; as text it fits
    // hd% alone.
    EXPECT_EQ(processor_pick_list(conn(), QStringLiteral(" hd ")), (QStringList{u8("宏达加工厂"), u8("华东钢厂")}));
    EXPECT_EQ(processor_pick_list(conn(), QStringLiteral("%")), QStringList{u8("宏达加工厂")});
}

TEST_F(ProcessingTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    // The newest order has the highest jgdh. Sorting these numbers as text works because they
    // share one prefix and one width.
    const auto last = [&](const char *column) {
        return conn().scalar(QStringLiteral("select %1 from qm_jg order by jgdh desc limit 1").arg(u8(column))).toDouble();
    };
    testsupport::expect_long_numbers_handled({
        {"processing quantity", [&](const QString &t) { return save_processing(conn(), entry(t)); },
         [&] { return last("sl"); }},
        {"processing fee",
         [&](const QString &t) {
             ProcessingOrder o = entry(QStringLiteral("1"));
             o.fee = t;
             return save_processing(conn(), o);
         },
         [&] { return last("加工费用"); }},
    });
}

} // namespace
