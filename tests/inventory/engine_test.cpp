// The inventory engines on a small account set: stock value, closing and
// reopening, the closed-card lists, adjustment notes, stock generation and
// the piece-weight refresh.
#include "inventory_fixture.h"

#include "inventory/adjustments.h"
#include "inventory/closing.h"
#include "inventory/productstock.h"
#include "inventory/stockcards.h"
#include "inventory/stockvalue.h"

#include "platform/registry.h"
#include "shell/options.h"
#include "shell/startup.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

// Gives one column of a result as text, in row order, so that a whole list can be compared in one
// expectation. The name has to be a column of the result: indexOf gives -1 for an unknown one, and
// that would then be used as the index into each row.
QStringList column(const db::QueryRows &r, const char *name)
{
    QStringList values;
    const int c = int(r.columns.indexOf(u8(name)));
    // An empty result skips the loop and gives an empty list.
    for (const QVariantList &row : r.rows)
        values << row.at(c).toString();
    return values;
}

using StockValueTest = InventoryTest;

// Each case fills the card table and compares the two finished labels, so the rounding, the
// thousands separator and the blanks are tested along with the sums.
TEST_F(StockValueTest, SumsOpenCardsExactly)
{
    // No cards at all read " 0  元", while cards worth nothing read "0.000 元". In the third case 10
    // x 2500 - 0.5 x 2000 gives 24,000 and 10 - 0.5 gives 9.5; the 99 of K3 stay out because its
    // mark is 1. A card without a price adds nothing to the amount but still adds its 3 to the
    // quantity.
    struct Case {
        const char *name;
        std::vector<Card> cards;
        const char *amount, *quantity;
    } cases[] = {
        {"none", {}, " 0  元", "总库存数量是：  0 吨"},
        {"two open cards",
         {{"K1", 10.0, 2500.0}, {"K2", 2.5, 3000.0}},
         "32,500.000 元",
         "总库存数量是： 12.5000 吨"},
        {"closed left out, negative lowers",
         {{"K1", 10.0, 2500.0}, {"K3", 99.0, 1000.0, u8("螺纹钢"), {}, {}, {}, {}, 1}, {"K4", -0.5, 2000.0}},
         "24,000.000 元",
         "总库存数量是： 9.5000 吨"},
        // Sums of doubles would give 0.30000000000000004.
        {"tenths", {{"K1", 0.1, 0.1}, {"K2", 0.2, 0.2}}, "0.050 元", "总库存数量是： 0.3000 吨"},
        {"balance without price", {{"K1", 3.0, QVariant()}}, "0.000 元", "总库存数量是： 3.0000 吨"},
    };
    for (const Case &c : cases) {
        // The cases share one database and reuse the same card numbers, so the cards of the case
        // before must go or they would count in the next sum.
        conn().execute(QStringLiteral("delete from c_jh"));
        for (const Card &card : c.cards)
            addCard(card);
        const StockValue v = stock_value(conn());
        EXPECT_EQ(amount_label(v), u8(c.amount)) << c.name;
        EXPECT_EQ(quantity_label(v), u8(c.quantity)) << c.name;
    }
}

// Five open cards around the thresholds used below: 0.3, 0.5 and 0.6 above zero, one negative, and
// one at exactly 0 in another branch.
class ClosingTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        addCard({"K0001000000001-0", 0.3});
        addCard({"K0001000000002-0", 0.5});
        addCard({"K0001000000003-0", 0.6});
        addCard({"K0001000000004-0", -0.2});
        // At 0 this card would meet every threshold used here, so its absence from the lists of
        // 总公司 shows that the branch is filtered.
        addCard({"K0001000000005-0", 0.0, 0.0, u8("螺纹钢"), {}, {}, u8("上海分公司")});
    }
};

// Follows one set of cards through the whole course: threshold, list, closing, then the lists that
// read closed cards. The steps build on each other, so their order matters.
TEST_F(ClosingTest, ThresholdListCloseAndTheListsThatFollow)
{
    // No zl: the cards at or below 0.
    EXPECT_EQ(closing_threshold(), 0.0);
    // Of the four cards of 总公司 only the one at -0.2 is at or below 0.
    EXPECT_EQ(column(closing_list(conn(), u8("总公司"), closing_threshold()), "进货号"),
              QStringList{QStringLiteral("K0001000000004-0")});

    // The key is created before the minimum is saved under the settings; closing_threshold then
    // reads the saved value back in place of 0.
    platform::reg_create_key(platform::HKEY_CURRENT_USER, shell::settings_subkey());
    ASSERT_TRUE(shell::save_write_off_minimum(QStringLiteral("0.5")).ok());
    EXPECT_EQ(closing_threshold(), 0.5);
    // The threshold is inclusive: 0.5 itself is listed, 0.6 is not. The blanks around the branch
    // name must not keep it from matching.
    EXPECT_EQ(column(closing_list(conn(), u8(" 总公司 "), closing_threshold()), "进货号"),
              (QStringList{"K0001000000001-0", "K0001000000002-0", "K0001000000004-0"}));

    // Number and person are passed with blanks around them; the card is found all the same, and
    // the name is stored without them.
    const db::Outcome closed = close_card(conn(), QStringLiteral(" K0001000000001-0 "), u8(" 张三 "), QDate(2024, 5, 20));
    ASSERT_TRUE(closed.ok());
    EXPECT_EQ(closed.text, u8("销卡ok!"));
    EXPECT_EQ(cardValue("K0001000000001-0", "标记").toInt(), 1);
    // The gain or loss is the balance with its sign turned: 0.3 t still on the card become a loss
    // of -0.3. The balance itself stays as it was.
    EXPECT_DOUBLE_EQ(cardValue("K0001000000001-0", "溢亏数量").toDouble(), -0.3);
    EXPECT_DOUBLE_EQ(cardValue("K0001000000001-0", "当前库存").toDouble(), 0.3);
    EXPECT_EQ(cardValue("K0001000000001-0", "销卡日期").toString(), QStringLiteral("2024-05-20"));
    EXPECT_EQ(cardValue("K0001000000001-0", "销卡人").toString(), u8("张三"));
    // A balance below zero closes as a gain, -0.2 giving 0.2. The date lies in the next month so
    // that the lists by date and by month can tell the two closings apart.
    ASSERT_TRUE(close_card(conn(), QStringLiteral("K0001000000004-0"), u8("张三"), QDate(2024, 6, 2)).ok());
    EXPECT_DOUBLE_EQ(cardValue("K0001000000004-0", "溢亏数量").toDouble(), 0.2);

    // After a closing the window lists the cards at or below 0 only.
    EXPECT_TRUE(closing_list(conn(), u8("总公司"), 0).empty());

    // The gain/loss list from a date, the adjustment list of a month.
    EXPECT_EQ(column(gain_loss_list(conn(), QDate(2024, 5, 20)), "进货号"),
              (QStringList{"K0001000000001-0", "K0001000000004-0"}));
    // The start date counts as part of the range: from 20 May both cards are listed, from 21 May
    // just the one closed on 2 June.
    EXPECT_EQ(column(gain_loss_list(conn(), QDate(2024, 5, 21)), "进货号"), QStringList{"K0001000000004-0"});
    // The month is that of the closing date, so each of the two cards appears in its own month.
    const db::QueryRows may = closed_in_month(conn(), 2024, 5);
    EXPECT_EQ(column(may, "进货号"), QStringList{"K0001000000001-0"});
    // Compared as text, so the quantity has to come out as -0.3 without stray digits from the
    // negation.
    EXPECT_EQ(column(may, "溢亏数量"), QStringList{"-0.3"});
    EXPECT_EQ(column(closed_in_month(conn(), 2024, 6), "进货号"), QStringList{"K0001000000004-0"});
    // The closed-card lookup: every branch, numbers beginning with the text.
    EXPECT_EQ(column(closed_cards(conn(), QString()), "进货号"), (QStringList{"K0001000000001-0", "K0001000000004-0"}));
    // The number is given without its ending -0 and still finds the card, because the lookup
    // matches the beginning.
    EXPECT_EQ(column(closed_cards(conn(), QStringLiteral("K0001000000004")), "进货号"), QStringList{"K0001000000004-0"});
    // The percent sign is matched as a plain character. As a wildcard, K% would have found both
    // closed cards.
    EXPECT_TRUE(closed_cards(conn(), QStringLiteral("K%")).empty());
}

// A second closing must leave the first one's date, person and quantity alone, and reopening
// clears the mark without wiping out who closed the card.
TEST_F(ClosingTest, ClosedCardIsNotClosedAgainAndReopenKeepsTheClosing)
{
    ASSERT_TRUE(close_card(conn(), QStringLiteral("K0001000000002-0"), u8("张三"), QDate(2024, 5, 20)).ok());
    // The balance is changed behind the closing so that a second closing, were it let through,
    // would show: it would write -0.1 where -0.5 has to stay.
    conn().execute(QStringLiteral("update c_jh set 当前库存 = 0.1 where 进货号 = 'K0001000000002-0'"));

    // Another person and another date are used for the same reason: anything overwritten would be
    // seen in the checks that follow.
    const db::Outcome again = close_card(conn(), QStringLiteral("K0001000000002-0"), u8("李四"), QDate(2024, 6, 1));
    // A refusal by rule, told apart from NotFound and Failed by its kind, so callers need not read
    // the text.
    EXPECT_EQ(again.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(again.text, u8("此库卡已经销号，不能再次销号！"));
    EXPECT_EQ(cardValue("K0001000000002-0", "销卡日期").toString(), QStringLiteral("2024-05-20"));
    EXPECT_EQ(cardValue("K0001000000002-0", "销卡人").toString(), u8("张三"));
    EXPECT_DOUBLE_EQ(cardValue("K0001000000002-0", "溢亏数量").toDouble(), -0.5);

    const db::Outcome reopened = reopen_card(conn(), QStringLiteral("K0001000000002-0"));
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened.text, u8("取消销卡结束!"));
    // Reopening sets the mark back to 0, which makes the card an open one again, while 销卡人 keeps
    // its value.
    EXPECT_EQ(cardValue("K0001000000002-0", "标记").toInt(), 0);
    EXPECT_EQ(cardValue("K0001000000002-0", "销卡人").toString(), u8("张三"));
    // The start date lies well before the closing on 20 May, so the list is empty because the card
    // is open again and not because of the date.
    EXPECT_TRUE(gain_loss_list(conn(), QDate(2024, 1, 1)).empty());
}

// An empty or blank number is refused as nothing chosen; a number that is filled in but unknown is
// NotFound. Here the number must match in full: K0001000000001 without its -0 finds nothing,
// unlike in the lookups by beginning.
TEST_F(ClosingTest, MissingOrEmptyNumbers)
{
    struct Case {
        const char *number;
        db::Outcome::Kind kind;
        const char *text;
    } cases[] = {
        {"", db::Outcome::Kind::Refused, "请选择库单做库卡核销！"},
        {"   ", db::Outcome::Kind::Refused, "请选择库单做库卡核销！"},
        {"K9", db::Outcome::Kind::NotFound, "无此入库单！"},
        {"K0001000000001", db::Outcome::Kind::NotFound, "无此入库单！"},
    };
    for (const Case &c : cases) {
        // Closing and reopening share these checks, so both calls are held to the same kind and
        // text for every number.
        for (const db::Outcome &o : {close_card(conn(), u8(c.number), u8("张三"), QDate(2024, 5, 1)),
                                     reopen_card(conn(), u8(c.number))}) {
            EXPECT_EQ(o.kind, c.kind) << c.number;
            EXPECT_EQ(o.text, u8(c.text)) << c.number;
        }
    }
    // None of the eight calls may have marked a card as closed.
    EXPECT_EQ(count(QStringLiteral("select * from c_jh where 标记 = 1")), 0);
}

// An error of the database itself comes back as Failed with the driver's own words, and the card
// remains open.
TEST_F(ClosingTest, FailedCloseRollsBackAndSaysSo)
{
    // From here updates of c_jh fail with this text, until allow lifts the refusal again.
    refuse(QStringLiteral("before update"), QStringLiteral("c_jh"), QStringLiteral("disk full"));
    const db::Outcome o = close_card(conn(), QStringLiteral("K0001000000001-0"), u8("张三"), QDate(2024, 5, 1));
    EXPECT_EQ(o.kind, db::Outcome::Kind::Failed);
    EXPECT_TRUE(o.driverWords.contains(QStringLiteral("disk full"))) << o.driverWords.toStdString();
    allow(QStringLiteral("c_jh"));
    EXPECT_EQ(cardValue("K0001000000001-0", "标记").toInt(), 0);
}

// Four of the seven cards pass. The others fail for one reason each: card 5 belongs to another
// branch, card 6 has a number ending in +1 instead of -0, and card 7 has no date of receipt.
TEST_F(ClosingTest, ReceiptLookupOfTheOrganisation)
{
    addCard({"K0001000000006+1", 1.0});
    addCard({"K0001000000007-0", 1.0, 0.0, u8("螺纹钢"), {}, {}, u8("总公司"), QVariant()});
    const db::QueryRows r = receipt_lookup(conn(), u8("总公司"), QStringLiteral("K0001"));
    EXPECT_EQ(column(r, "入库单号"),
              (QStringList{"K0001000000001-0", "K0001000000002-0", "K0001000000003-0", "K0001000000004-0"}));
    // The picked row gives the number and the balance at the closing list's places.
    EXPECT_EQ(r.columns.indexOf(QStringLiteral("入库单号")), 0);
    EXPECT_EQ(r.columns.indexOf(QStringLiteral("当前库存")), 6);
}

// An adjustment note needs a closed card, so the set of ClosingTest is taken over and one card,
// with 0.5 t on it, is closed beforehand.
class AdjustmentTest : public ClosingTest {
protected:
    void SetUp() override
    {
        ClosingTest::SetUp();
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a card that
        // was not closed.
        ASSERT_TRUE(close_card(conn(), QStringLiteral("K0001000000002-0"), u8("张三"), QDate(2024, 5, 20)).ok());
    }
    // Builds a complete note in which just the card and the quantity vary. The quantity is text as
    // typed, and the branch carries blanks that saving has to remove.
    AdjustmentNote note(const char *card, const char *quantity)
    {
        return {u8(card),  QDate(2024, 6, 3), u8(" 总公司 "), u8("螺纹钢"), QStringLiteral("1.01.001.0001"), u8("20mm"),
                u8("HRB400"), u8("一级"), u8("本色"), u8(quantity), u8("华东钢厂"), u8("张三")};
    }
};

// The first note is accepted, and after that each way of being refused is tried while this note
// exists.
TEST_F(AdjustmentTest, OneNotePerClosedCard)
{
    const db::Outcome saved = save_adjustment(conn(), note("K0001000000002-0", "-0.5"));
    ASSERT_TRUE(saved.ok()) << saved.text.toStdString();
    EXPECT_EQ(saved.text, QStringLiteral("ok"));
    // Notes are listed by their own date, 3 June. The card was closed in May, yet May shows no
    // note.
    const db::QueryRows june = adjustments_of_month(conn(), 2024, 6);
    ASSERT_EQ(june.rows.size(), 1);
    EXPECT_EQ(column(june, "进货号"), QStringList{"K0001000000002-0"});
    EXPECT_EQ(column(june, "调整日期"), QStringList{"2024-06-03"});
    EXPECT_EQ(column(june, "部门"), QStringList{u8("总公司")});
    EXPECT_DOUBLE_EQ(june.rows.front().at(int(june.columns.indexOf(u8("数量")))).toDouble(), -0.5);
    EXPECT_TRUE(adjustments_of_month(conn(), 2024, 5).empty());

    // The last case names a card that already has a note and is still refused for its size, so the
    // quantity is checked before the duplicate. The third names an existing card that is still
    // open, which counts as not found among the closed ones.
    struct Case {
        const char *card, *quantity, *text;
    } refused[] = {
        {"K0001000000002-0", "-0.5", "此库卡已有调整单，不能重复调整！"},
        {"", "1", "请先选择要调整的库卡！"},
        {"K0001000000001-0", "1", "无此已销号的库卡，调整单没有保存！"},
        {"K0001000000002-0", "123456789012", "数量数值过大，没有保存！"},
    };
    for (const Case &c : refused) {
        const db::Outcome o = save_adjustment(conn(), note(c.card, c.quantity));
        EXPECT_EQ(o.kind, db::Outcome::Kind::Refused) << c.card;
        EXPECT_EQ(o.text, u8(c.text)) << c.card;
    }
    // Still the one note from the start; no refused call has left a row.
    EXPECT_EQ(count(QStringLiteral("select * from qm_tzd")), 1);
}

TEST_F(AdjustmentTest, QuantityByLeadingNumberAndRealErrors)
{
    ASSERT_TRUE(save_adjustment(conn(), note("K0001000000002-0", "abc")).ok());
    EXPECT_EQ(conn().scalar(QStringLiteral("select sl from qm_tzd")).toDouble(), 0.0);
    // Without this the next save would be refused as a duplicate and would not reach the insert
    // that is meant to fail.
    conn().execute(QStringLiteral("delete from qm_tzd"));

    refuse(QStringLiteral("before insert"), QStringLiteral("qm_tzd"), QStringLiteral("disk full"));
    const db::Outcome o = save_adjustment(conn(), note("K0001000000002-0", "-0.3t"));
    // Failed, not Refused: an error of the insert must not be reported as if the card already had
    // a note.
    EXPECT_EQ(o.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(o.text, u8("调整单没有保存！"));
    EXPECT_TRUE(o.driverWords.contains(QStringLiteral("disk full")));
    allow(QStringLiteral("qm_tzd"));
    EXPECT_EQ(count(QStringLiteral("select * from qm_tzd")), 0);
    // The very same note now goes through, so the failed attempt left nothing behind that would
    // count as a note for this card.
    ASSERT_TRUE(save_adjustment(conn(), note("K0001000000002-0", "-0.3t")).ok());
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select sl from qm_tzd")).toDouble(), -0.3);
}

using StockGenerationTest = InventoryTest;

// Stock is rebuilt from the cards by product name; the old figures 7, 99 and 5 and the empty one
// are all replaced.
TEST_F(StockGenerationTest, EveryRowFromTheOpenCardsOfItsName)
{
    addProduct(QStringLiteral("1"), u8("钢材"), 0, 7.0);
    addProduct(QStringLiteral("1.01.001.0001"), u8("螺纹钢"), 1, 99.0);
    addProduct(QStringLiteral("1.01.001.0002"), u8("线材"), 1, 5.0);
    addProduct(QStringLiteral("1.01.001.0003"), u8("盘螺"), 1, {});
    addCard({"K1", 0.1});
    // The code 9.99 belongs to no product here. The card still counts for 螺纹钢 because the name
    // decides.
    addCard({"K2", 0.2, 0.0, u8("螺纹钢"), QStringLiteral("9.99")});
    // Closed, so its 50 must not appear in the sum for 螺纹钢.
    addCard({"K3", 50.0, 0.0, u8("螺纹钢"), {}, {}, {}, {}, 1});
    addCard({"K4", 1.25, 0.0, u8("盘螺"), {}, {}, {}, QVariant()});
    addCard({"K5", 3.0, 0.0, u8("钢材")});
    int calls = 0;
    // Progress is reported once for each product row, counting from 1. The total is 4 for the four
    // products, not 5 for the five cards.
    const db::Outcome o = generate_stock(conn(), [&](int done, int total) {
        EXPECT_EQ(total, 4);
        EXPECT_EQ(done, ++calls);
    });
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(calls, 4);
    const auto stock = [&](const char *name) {
        return conn().scalar(QStringLiteral("select 库存数 from pc_cp where 名称 = ?"), {u8(name)});
    };
    // EXPECT_EQ on doubles is exact, so adding 0.1 and 0.2 as doubles would fail here. A product
    // without cards gets 0 and does not keep its former 5.
    EXPECT_EQ(stock("螺纹钢").toDouble(), 0.3); // exactly, whatever the code
    EXPECT_EQ(stock("线材").toDouble(), 0.0);
    EXPECT_EQ(stock("盘螺").toDouble(), 1.25);  // not yet received counts
    EXPECT_EQ(stock("钢材").toDouble(), 3.0);   // a category node named on a card
}

// Needs no database, as the function works on the three values alone. Both limits are still
// inside: 10 against an upper limit of 10 is not marked, 10.5 is.
TEST(ProductStockLimits, MarkedOutsideTheLimits)
{
    // A missing limit counts as 0, so without limits each stock other than 0 is marked. The text
    // 12t is read by its leading number: 12 is above 10, whereas a plain conversion would give 0
    // and leave it unmarked.
    struct Case {
        QVariant stock, upper, lower;
        bool marked;
    } cases[] = {
        {5.0, 10.0, 1.0, false}, {10.0, 10.0, 1.0, false}, {1.0, 10.0, 1.0, false}, {10.5, 10.0, 1.0, true},
        {0.5, 10.0, 1.0, true},  {0.0, {}, {}, false},       {2.0, {}, {}, true},     {-1.0, {}, {}, true},
        {QStringLiteral("12t"), QStringLiteral("10"), {}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outside_limits(c.stock, c.upper, c.lower), c.marked) << c.stock.toString().toStdString();
}

// K1 has three unsold pieces and one sold, K2 a single sold one. A piece with an empty sales
// number counts as unsold just like one without any.
class PieceWeightTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        addCard({"K1", 5.0});
        addCard({"K2", 5.0});
        // The old text makes it visible whether a card was rewritten, cleared or left alone.
        conn().execute(QStringLiteral("update c_jh set 件重 = '/old', 传送标记 = 1"));
        addPiece(QStringLiteral("K1"), 1.5);
        addPiece(QStringLiteral("K1"), 2.0, QStringLiteral(""));
        addPiece(QStringLiteral("K1"), 9.0, QStringLiteral("X000100000001"));
        addPiece(QStringLiteral("K1"), 1.25);
        addPiece(QStringLiteral("K2"), 3.0, QStringLiteral("X000100000002"));
    }
};

// First reads the unsold pieces, then writes their weights into the cards and checks the result,
// the progress and the untouched field.
TEST_F(PieceWeightTest, RebuiltFromTheUnsoldPieces)
{
    // Each entry is the piece's number and its weight. The sold third piece leaves a gap, so 4
    // follows 2 and the numbers are not counted anew.
    EXPECT_EQ(unsold_pieces(conn(), QStringLiteral(" K1 ")), (QStringList{"1>1.5", "2>2", "4>1.25"}));
    EXPECT_TRUE(unsold_pieces(conn(), QStringLiteral("K2")).isEmpty());
    QList<int> progress;
    // K2 is passed with a trailing blank, as a number taken from a list may be, and is found all
    // the same.
    ASSERT_TRUE(refresh_piece_weights(conn(), {QStringLiteral("K1"), QStringLiteral("K2 ")},
                                      [&](int done) { progress << done; })
                    .ok());
    EXPECT_EQ(progress, (QList<int>{1, 2}));
    // Every weight is preceded by a slash, the first one too.
    EXPECT_EQ(cardValue("K1", "件重").toString(), QStringLiteral("/1.5/2/1.25"));
    // No unsold piece means the old text is cleared, not kept. QString() equals both a null and an
    // empty string here.
    EXPECT_EQ(cardValue("K2", "件重").toString(), QString());
    EXPECT_EQ(cardValue("K1", "传送标记").toInt(), 1);
}

// K1 is handled before the missing K9 is met, so its old text shows that the whole run is one
// transaction.
TEST_F(PieceWeightTest, ACardGoneRollsBackTheWholeRefresh)
{
    const db::Outcome o = refresh_piece_weights(conn(), {QStringLiteral("K1"), QStringLiteral("K9")});
    EXPECT_EQ(o.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(o.text, u8("进货号 K9 已不存在，件重没有更新！"));
    EXPECT_EQ(cardValue("K1", "件重").toString(), QStringLiteral("/old"));
}

// One card for each reason to be in or out: K3 has no spec, K4 no code, K5 no date of receipt, K6
// is closed, and K7 has a percent sign in its code.
class StockListTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        addCard({"K1", 2.0, 100.0, u8("螺纹钢"), QStringLiteral("1.01.001.0001"), u8("20mm")});
        addCard({"K2", 1.0, 100.0, u8("线材"), QStringLiteral("1.01.002.0001"), u8("8mm")});
        addCard({"K3", 1.0, 100.0, u8("螺纹钢"), QStringLiteral("1.01.001.0001"), {}});
        addCard({"K4", 1.0, 100.0, u8("螺纹钢"), {}, u8("20mm")});
        addCard({"K5", 1.0, 100.0, u8("螺纹钢"), QStringLiteral("1.01.001.0001"), u8("20mm"), u8("总公司"), QVariant()});
        addCard({"K6", 1.0, 100.0, u8("螺纹钢"), QStringLiteral("1.01.001.0001"), u8("20mm"), u8("总公司"),
                 QStringLiteral("2024-01-01"), 1});
        addCard({"K7", 1.0, 100.0, u8("线材"), QStringLiteral("1.01.0%2.0001"), u8("8mm")});
    }
};

// Both lists must choose and order the cards alike. K4, K5 and K6 stay out even with empty
// filters, and K3, without a spec, comes before K1.
TEST_F(StockListTest, FiltersByTypedPrefixes)
{
    // An empty spec lists K3, but one of blanks leaves it out, since the filter is then applied
    // and a card without a spec cannot match. The percent sign finds just K7, so it is no
    // wildcard, and 2 finds nothing because a code has to begin with it.
    struct Case {
        const char *code, *spec;
        QStringList cards;
    } cases[] = {
        // 线 sorts before 螺 in binary order.
        {"", "", {"K2", "K7", "K3", "K1"}},
        {" 1.01.001 ", "", {"K3", "K1"}},
        {"", "  ", {"K2", "K7", "K1"}},
        {"", "20", {"K1"}},
        {"1.01.0%", "", {"K7"}},
        {"2", "", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(column(stock_card_list(conn(), u8(c.code), u8(c.spec)), "进货号"), c.cards) << c.code << "|" << c.spec;
        EXPECT_EQ(column(stock_value_list(conn(), u8(c.code), u8(c.spec)), "进货号"), c.cards) << c.code << "|" << c.spec;
    }
    const db::QueryRows values = stock_value_list(conn(), QStringLiteral("1.01.002"), {});
    // The place of the amount among the columns is fixed, so a column added before it shows up
    // here.
    EXPECT_EQ(values.columns.indexOf(QStringLiteral("库存金额")), 8);
    EXPECT_EQ(column(values, "库存金额"), QStringList{"100"});
    // The product stock report's drill-down: received or not, open only.
    EXPECT_EQ(column(product_stock_cards(conn(), QStringLiteral("1.01.001.0001")), "进货号"),
              (QStringList{"K1", "K3", "K5"}));
}

// Reading page after page must give the same cards in the same order as the whole list, and the
// totals must agree with rounded rows.
TEST_F(StockListTest, PagesMakeUpTheListAndItsTotalsSumEachRowAsTheGridDid)
{
    // 0.00015 is a tie at four decimals: each card counts 0.0002 (to even),
    // so the two count 0.0004 where a sum of the doubles would give 0.0003.
    addCard({"K8", 0.00015, 1.0, u8("线材"), QStringLiteral("1.01.003.0001"), u8("8mm")});
    addCard({"K9", 0.00015, 1.0, u8("线材"), QStringLiteral("1.01.003.0001"), u8("8mm")});
    // The whole lists are read here, after K8 and K9 were added. The totals are 2 + 1 + 1 + 1 = 5
    // plus twice 0.0002; at 100 each, and 1 for the two small cards, the amounts make 500.0004.
    const struct {
        StockList list;
        db::QueryRows whole;
        QStringList sums;
    } cases[] = {
        {StockList::Cards, stock_card_list(conn(), {}, {}), {"当前库存", "5.0004"}},
        {StockList::Values, stock_value_list(conn(), {}, {}), {"当前库存", "5.0004", "库存金额", "500.0004"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.list));
        QStringList paged;
        // A default position starts at the top; each page then hands its last row to the next
        // call. Four rows and two rows make up the six cards.
        db::ListPosition after;
        for (int page = 0; page < 2; ++page) {
            const db::ListPage p = db::list_page(conn(), stock_list_query(c.list, {}, {}), after, 4);
            paged << column(p.rows, "进货号");
            after = p.last;
        }
        EXPECT_EQ(paged, column(c.whole, "进货号"));
        EXPECT_EQ(paged, (QStringList{"K2", "K7", "K8", "K9", "K3", "K1"}));
        const db::QueryRows totals = stock_list_totals(conn(), c.list, {}, {});
        ASSERT_EQ(totals.rows.size(), 1);
        EXPECT_EQ(totals.rows.first().value(0).toLongLong(), 6);
        // The sums are kept in pairs of column name and expected text, hence the step of two.
        for (int i = 0; i < c.sums.size(); i += 2)
            EXPECT_EQ(totals.rows.first().value(totals.columns.indexOf(c.sums.at(i))).toString(), c.sums.at(i + 1))
                << c.sums.at(i).toStdString();
    }
    // A code that matches nothing: no rows, a count of 0.
    EXPECT_EQ(stock_list_totals(conn(), StockList::Cards, QStringLiteral("9"), {}).rows.first().value(0).toLongLong(), 0);
}

} // namespace
