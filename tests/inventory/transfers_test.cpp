// Transfer orders, their confirmation and deletion, and the derived stock
// card numbering that processing acceptance shares.
#include "inventory_fixture.h"
#include "long_numbers.h"

#include "inventory/transfers.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

// Exercises the life of a transfer order directly against the database: saving lowers the source
// card's balance, confirming creates a new card with a derived number, and deleting an open order
// restores the balance. SetUp puts one priced card with a balance of 20 in stock, and the helpers
// build on one another so that a test can start from the stage it needs. An order is open while
// its newjhh is null. The failure tests read that column together with the card's figures to show
// that nothing was half written.
class TransferTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        addCard({.number = QStringLiteral("K0001000000012-0"), .balance = 20.0, .price = 3000.0});
        // Runs once over the single card present here. Cards that a test adds later get no price
        // limit from it, so the picker test has to set theirs itself.
        conn().execute(QStringLiteral("update c_jh set 销售限价 = 3100, 颜色 = '本色', 单位 = '吨', 进货方式 = '采购' "));
    }
    // Fills in a complete order so that a test varies just the quantity and the card. The outcome
    // comes back unchecked, which lets the refusal tests use it too.
    db::Outcome save(const QString &quantity, const QString &card = QStringLiteral("K0001000000012-0"))
    {
        return save_transfer(conn(), {.card = card,
                                      .product = u8("螺纹钢"),
                                      .spec = QStringLiteral("20mm"),
                                      .grade = QStringLiteral("HRB400"),
                                      .colour = u8("本色"),
                                      .quantity = quantity,
                                      .organisation = u8("二分公司"),
                                      .orgCode = QStringLiteral("0001")});
    }
    // Saves an order that is expected to succeed and returns its number. EXPECT is used because
    // ASSERT can't be used in a function that returns a value, so after a failure the test runs on
    // with whatever value came back.
    QString order(const QString &quantity, const QString &card = QStringLiteral("K0001000000012-0"))
    {
        const db::Outcome o = save(quantity, card);
        EXPECT_EQ(o.kind, db::Outcome::Kind::Done) << o.text.toStdString();
        return o.value.toString();
    }
    int scalarInt(const QString &sql) { return conn().scalar(sql).toInt(); }
    // Saves and confirms in one step, without a piece count, and returns the number of the derived
    // card.
    QString confirmed(const QString &quantity, const QString &card = QStringLiteral("K0001000000012-0"))
    {
        const db::Outcome o = confirm_transfer(conn(), order(quantity, card), {}, u8("张三"), QDate(2024, 5, 6));
        EXPECT_EQ(o.kind, db::Outcome::Kind::Done) << o.text.toStdString();
        return o.value.toString();
    }
};

TEST_F(TransferTest, DerivedNumbersFollowTheHighestLetterOfTheFamily)
{
    // Blanks around the number are ignored. Asking for the next number doesn't reserve it: the
    // confirmation that follows still gets -A.
    EXPECT_EQ(next_derived_card_no(conn(), QStringLiteral(" K0001000000012-0 ")), QStringLiteral("K0001000000012-A"));
    EXPECT_EQ(confirmed(QStringLiteral("1")), QStringLiteral("K0001000000012-A"));
    EXPECT_EQ(confirmed(QStringLiteral("1")), QStringLiteral("K0001000000012-B"));
    // A card derived from a derived card joins the same series.
    conn().execute(QStringLiteral("update c_jh set 销售限价 = 3100 where 进货号 = 'K0001000000012-A'"));
    // Starting from -A, the last letter is replaced and not extended. With -A and -B taken the
    // answer is -C.
    EXPECT_EQ(next_derived_card_no(conn(), QStringLiteral("K0001000000012-A")), QStringLiteral("K0001000000012-C"));
    // Removing -B lowers the count of the family but not its highest number, which its order keeps.
    conn().execute(QStringLiteral("delete from c_jh where 进货号 = 'K0001000000012-B'"));
    EXPECT_EQ(next_derived_card_no(conn(), QStringLiteral("K0001000000012-0")), QStringLiteral("K0001000000012-C"));
    EXPECT_EQ(confirmed(QStringLiteral("1"), QStringLiteral("K0001000000012-A")), QStringLiteral("K0001000000012-C"));
    // Processing orders hold numbers of the family too.
    conn().execute(QStringLiteral("insert into qm_jg (jgdh, jhh, newjhh) values ('JG1', 'K0001000000012-0', 'K0001000000012-F')"));
    // The highest letter decides, not the first free one: with -F held by a processing order, -D
    // and -E are skipped.
    EXPECT_EQ(next_derived_card_no(conn(), QStringLiteral("K0001000000012-0")), QStringLiteral("K0001000000012-G"));
}

TEST_F(TransferTest, LettersGoOnPastZ)
{
    // Uses up the 26 letters. The next number then takes the following character code, so Z is
    // followed by [ and that by a backslash, with no second letter added.
    for (char c = 'A'; c <= 'Z'; ++c)
        addCard({.number = QStringLiteral("K0001000000012-") + QChar(c)});
    EXPECT_EQ(next_derived_card_no(conn(), QStringLiteral("K0001000000012-0")), QStringLiteral("K0001000000012-["));
    addCard({.number = QStringLiteral("K0001000000012-[")});
    EXPECT_EQ(next_derived_card_no(conn(), QStringLiteral("K0001000000012-0")), QStringLiteral("K0001000000012-\\"));
    // A shorter number is its own prefix.
    addCard({.number = QStringLiteral("K7-0")});
    // Here the letter is appended, where the longer numbers above have their last character
    // replaced.
    EXPECT_EQ(next_derived_card_no(conn(), QStringLiteral("K7-0")), QStringLiteral("K7-0A"));
}

TEST_F(TransferTest, SaveNumbersTheOrderAndLowersTheCard)
{
    // The serial row holds the next number to hand out: 41 goes into the order number after YK and
    // 0001, and 42 is left behind.
    conn().execute(QStringLiteral("insert into xh (部门, yksqdh) values ('0001', '000000041')"));
    // The quantity is read from the leading number of the text, so 12t counts as 12 and the
    // balance goes from 20 to 8.
    EXPECT_EQ(order(QStringLiteral("12t")), QStringLiteral("YK0001000000041"));
    EXPECT_EQ(conn().scalar(QStringLiteral("select yksqdh from xh where 部门 = '0001'")).toString().toInt(), 42);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "当前库存").toDouble(), 8.0);
    const db::QueryRows orders = orders_of_card(conn(), QStringLiteral("K0001000000012-0"));
    ASSERT_EQ(orders.rows.size(), 1u);
    EXPECT_EQ(orders.rows[0].at(int(orders.columns.indexOf(u8("接收分公司")))).toString(), u8("二分公司"));
    // No field passed by save() contains 一级, so the listing doesn't take this value from what was
    // typed.
    EXPECT_EQ(orders.rows[0].at(int(orders.columns.indexOf(u8("等级")))).toString(), u8("一级"));
    // More than the balance is accepted and leaves it negative.
    order(QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "当前库存").toDouble(), -2.0);
}

TEST_F(TransferTest, SaveRefusesWithoutWriting)
{
    struct Case {
        const char *name, *quantity, *card;
        const char *text;
    } cases[] = {
        {"empty box", "1", "", "有空字段！"},
        {"letters only", "abc", "K0001000000012-0", "移库数量必须大于0！"},
        {"negative", "-2", "K0001000000012-0", "移库数量必须大于0！"},
        {"zero", "0", "K0001000000012-0", "移库数量必须大于0！"},
        {"no such card", "1", "K9", "无此入库单！"},
    };
    for (const Case &c : cases) {
        const db::Outcome o = save(QString::fromUtf8(c.quantity), QString::fromUtf8(c.card));
        // Asks merely that the save was not done, since the kind of failure may differ between the
        // cases. The message tells them apart: abc reads as zero and gets the same text as 0 and
        // -2.
        EXPECT_NE(o.kind, db::Outcome::Kind::Done) << c.name;
        EXPECT_EQ(o.text, u8(c.text)) << c.name;
    }
    // Checked once after the loop, so an order row or a lowered balance left by one of the cases
    // would show here.
    EXPECT_EQ(scalarInt(QStringLiteral("select count(*) from qm_ykd")), 0);
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "当前库存").toDouble(), 20.0);
}

TEST_F(TransferTest, ConfirmationCreatesTheDerivedCard)
{
    const QString number = order(QStringLiteral("1.23456"));
    EXPECT_EQ(pending_transfers(conn()).rows.size(), 1u);
    // The piece count is typed text as well: 3件 is stored as 3. The blanks around the user's name
    // are dropped.
    const db::Outcome o = confirm_transfer(conn(), number, QStringLiteral("3件"), u8(" 李四 "), QDate(2024, 5, 6));
    ASSERT_EQ(o.kind, db::Outcome::Kind::Done);
    EXPECT_EQ(o.text, u8("移库商品办入库！"));
    const QString derived = QStringLiteral("K0001000000012-A");
    EXPECT_EQ(o.value.toString(), derived);
    EXPECT_DOUBLE_EQ(cardValue(derived, "数量").toDouble(), 1.2346);
    // The typed quantity is kept to four decimals from the order on.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "移库数").toDouble(), 1.2346);
    // The balance was lowered when the order was saved and must not fall a second time now: 20 -
    // 1.2346 = 18.7654. Confirmation adds to 移库数 instead.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "当前库存").toDouble(), 20 - 1.2346);
    // The source card says 采购 here, so the new card's way of entry is set by the confirmation and
    // not copied.
    EXPECT_EQ(cardValue(derived, "进货方式").toString(), u8("移库"));
    EXPECT_EQ(cardValue(derived, "分公司").toString(), u8("二分公司"));
    EXPECT_EQ(cardValue(derived, "进货员").toString(), u8("李四"));
    EXPECT_EQ(cardValue(derived, "输入日期").toString(), QStringLiteral("2024-05-06"));
    EXPECT_EQ(cardValue(derived, "产品名称").toString(), u8("螺纹钢"));
    // The order was given neither supplier nor price, so both are carried over from the source
    // card.
    EXPECT_EQ(cardValue(derived, "供应商").toString(), u8("华东钢厂"));
    EXPECT_DOUBLE_EQ(cardValue(derived, "估计进价").toDouble(), 3000.0);
    EXPECT_DOUBLE_EQ(cardValue(derived, "件数").toDouble(), 3.0);
    EXPECT_TRUE(cardValue(derived, "入库日期").isNull());
    EXPECT_TRUE(cardValue(derived, "当前库存").isNull());
    // Without a price limit the picker does not offer the new card, so it can't be picked for
    // another transfer until a limit is set.
    EXPECT_TRUE(cardValue(derived, "销售限价").isNull());
    EXPECT_EQ(cardValue(derived, "标记").toInt(), 0);
    // Writing the derived number into the order is what closes it, and it also keeps that number
    // taken if the card is removed later.
    EXPECT_EQ(conn().scalar(QStringLiteral("select newjhh from qm_ykd where ykdh = ?"), {number}).toString(), derived);
    EXPECT_TRUE(pending_transfers(conn()).rows.empty());
    // Not pending any more: neither a second confirmation nor a deletion changes anything.
    for (const db::Outcome &again : {confirm_transfer(conn(), number, {}, u8("李四"), QDate(2024, 5, 7)),
                                     delete_transfer(conn(), number)}) {
        // Both calls in the braces have already run, in the order written, before the first check.
        EXPECT_EQ(again.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(again.text, u8("此移库单已确认或已删除！"));
    }
    EXPECT_EQ(scalarInt(QStringLiteral("select count(*) from c_jh")), 2);
    // A repeated confirmation would have doubled this figure, and a deletion that went through
    // would have taken it back.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "移库数").toDouble(), 1.2346);
}

TEST_F(TransferTest, DeletionGivesTheQuantityBack)
{
    const QString number = order(QStringLiteral("3"));
    const db::Outcome o = delete_transfer(conn(), number);
    ASSERT_EQ(o.kind, db::Outcome::Kind::Done);
    EXPECT_EQ(o.text, u8("移库单删除完成！"));
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "当前库存").toDouble(), 20.0);
    // An open order has not been added to 移库数 yet, so deletion has just the balance to restore,
    // from 17 back to 20.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "移库数").toDouble(), 0.0);
    EXPECT_EQ(scalarInt(QStringLiteral("select count(*) from qm_ykd")), 0);
    EXPECT_EQ(delete_transfer(conn(), number).kind, db::Outcome::Kind::Refused);
    // Nothing picked does nothing.
    EXPECT_EQ(delete_transfer(conn(), QStringLiteral("  ")).text, QString());
    // An empty order number ends the call before the missing user and invalid date matter.
    EXPECT_EQ(confirm_transfer(conn(), {}, {}, {}, {}).text, QString());
}

TEST_F(TransferTest, MissingSourceCardFailsTheWholeOperation)
{
    const QString number = order(QStringLiteral("3"));
    // The order still exists, so both calls get as far as looking for its source card and fail
    // there.
    conn().execute(QStringLiteral("delete from c_jh"));
    for (const db::Outcome &o : {confirm_transfer(conn(), number, {}, u8("李四"), QDate(2024, 5, 7)),
                                 delete_transfer(conn(), number)}) {
        EXPECT_EQ(o.kind, db::Outcome::Kind::NotFound);
        EXPECT_EQ(o.text, u8("无此入库单！"));
    }
    // The order stays open, so it can still be confirmed or deleted if the card comes back.
    EXPECT_EQ(scalarInt(QStringLiteral("select count(*) from qm_ykd where newjhh is null")), 1);
    EXPECT_EQ(scalarInt(QStringLiteral("select count(*) from c_jh")), 0);
}

TEST_F(TransferTest, AFailedInsertTakesBackTheWholeConfirmation)
{
    const QString number = order(QStringLiteral("3"));
    // Set after the order was saved, because saving updates c_jh and the insert happens at
    // confirmation.
    refuse(QStringLiteral("before insert"), QStringLiteral("c_jh"), QStringLiteral("disk full"));
    const db::Outcome o = confirm_transfer(conn(), number, {}, u8("李四"), QDate(2024, 5, 7));
    EXPECT_EQ(o.kind, db::Outcome::Kind::Failed);
    // The user gets a general text. The database's own words, disk full, are not part of it.
    EXPECT_EQ(o.text, u8("请和系统管理员联系！"));
    EXPECT_EQ(scalarInt(QStringLiteral("select count(*) from qm_ykd where newjhh is null")), 1);
    // The order and the source card are both back to their state before the call, so these writes
    // have to stay in one transaction with the insert.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "移库数").toDouble(), 0.0);
}

TEST_F(TransferTest, ProcessingCardTakesTheProcessedProduct)
{
    // Calls the shared step directly, without an order. The product fields are filled by position:
    // the first ends up in 产品名称, the third in 规格 and the last in 等级, so reordering them would mix
    // up the card. The quantity 2.00005 is rounded to 2.0001.
    create_derived_card(conn(), {.source = QStringLiteral("K0001000000012-0"),
                                 .number = QStringLiteral("K0001000000012-A"),
                                 .kind = DerivedKind::Processing,
                                 .organisation = u8("总公司"),
                                 .quantity = 2.00005,
                                 .pieces = 4,
                                 .product = {u8("开平板"), QStringLiteral("2.01"), QStringLiteral("3*1500"), QStringLiteral("Q235"),
                                             u8("蓝"), u8("二级")},
                                 .user = u8("王五"),
                                 .day = QDate(2024, 6, 1)});
    const QString derived = QStringLiteral("K0001000000012-A");
    EXPECT_EQ(cardValue(derived, "进货方式").toString(), u8("开平"));
    EXPECT_EQ(cardValue(derived, "产品名称").toString(), u8("开平板"));
    EXPECT_EQ(cardValue(derived, "规格").toString(), QStringLiteral("3*1500"));
    EXPECT_EQ(cardValue(derived, "等级").toString(), u8("二级"));
    EXPECT_DOUBLE_EQ(cardValue(derived, "数量").toDouble(), 2.0001);
    // The kind decides which total of the source card grows: processing raises 开平数 and leaves 移库数
    // alone.
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "开平数").toDouble(), 2.0001); // as the card holds it
    EXPECT_DOUBLE_EQ(cardValue(QStringLiteral("K0001000000012-0"), "移库数").toDouble(), 0.0);
    // An unknown source is reported by an exception here, where confirm_transfer returns a
    // NotFound outcome.
    EXPECT_THROW(create_derived_card(conn(), {.source = QStringLiteral("K404"), .number = QStringLiteral("K404A")}),
                 std::exception);
}

TEST_F(TransferTest, PickerOffersPricedOpenCards)
{
    addCard({.number = QStringLiteral("K2"), .spec = QStringLiteral("25mm")});
    conn().execute(QStringLiteral("update c_jh set 销售限价 = 100 where 进货号 = 'K2'"));
    addCard({.number = QStringLiteral("K3")}); // no price limit
    addCard({.number = QStringLiteral("K4"), .mark = 1});
    conn().execute(QStringLiteral("update c_jh set 销售限价 = 100 where 进货号 = 'K4'"));
    addCard({.number = QStringLiteral("K5"), .product = QStringLiteral("%x")});
    conn().execute(QStringLiteral("update c_jh set 销售限价 = 100 where 进货号 = 'K5'"));
    // Joins the card numbers in the order of the listing, so the checks below cover the sorting as
    // well as the selection.
    const auto numbers = [&](const char *product, const char *spec) {
        QStringList n;
        for (const QVariantList &row : transfer_cards(conn(), u8(product), u8(spec)).rows)
            n << row.at(0).toString();
        return n.join(',');
    };
    // An empty spec does not filter. K3 is missing for want of a price limit and K4 because of its
    // mark, and K2 comes after K5, so the list is not sorted by number.
    EXPECT_EQ(numbers("%", ""), QStringLiteral("K0001000000012-0,K5,K2"));
    // Parts of the texts are enough: 螺纹 finds 螺纹钢 and 25 finds 25mm.
    EXPECT_EQ(numbers("螺纹", "25"), QStringLiteral("K2"));
    EXPECT_EQ(numbers("%x", ""), QStringLiteral("K5"));
}

TEST_F(TransferTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    // The first function saves the text as a quantity. The second reads sl from the order with the
    // highest number, which is the one saved last.
    testsupport::expect_long_numbers_handled({
        {"transfer quantity", [&](const QString &t) { return save(t); },
         [&] { return conn().scalar(QStringLiteral("select sl from qm_ykd order by ykdh desc limit 1")).toDouble(); }},
    });
}

} // namespace
