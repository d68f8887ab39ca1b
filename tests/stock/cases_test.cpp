// Stock figures after documents in an order other than order, receipt, sale:
// draws before the receipt, re-costing at a price of many digits, the end of
// a family of derived cards, deleting cards other documents hold, and
// quantities typed with more decimals than a card keeps.
#include "stock_fixture.h"

#include "inventory/texts.h"

using namespace stocktest;

namespace {

// Sixteen characters; a derived card keeps the first fifteen and changes the last.
const QString kCard = QStringLiteral("K0001000000001-0");

// Each draw is saved against a card that is ordered but not received, and the receipt must
// subtract it. Sale of 3, then 10 received: 7 in stock, 3 sold. Transfers and processing reduce
// the stock but leave 已销数量 at 0.
TEST_F(StockTest, DrawsBeforeTheReceiptAreKeptByIt)
{
    const struct {
        const char *name;
        std::function<db::Outcome(StockTest &, const QString &)> draw;
        double balance, sold;
    } cases[] = {
        {"sale of 3", [](StockTest &t, const QString &c) { return t.sell(c, QStringLiteral("3")); }, 7, 3},
        {"transfer of 4", [](StockTest &t, const QString &c) { return t.transfer(c, QStringLiteral("4")); }, 6, 0},
        {"processing of 2.5", [](StockTest &t, const QString &c) { return t.process(c, QStringLiteral("2.5")); }, 7.5, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A card per case, so one draw cannot show in another's balance.
        const QString number = QStringLiteral("K000100000010%1-0").arg(++n);
        addOrdered(number);
        ASSERT_TRUE(c.draw(*this, number).ok());
        ASSERT_TRUE(receive(number, QStringLiteral("10")).ok());
        EXPECT_DOUBLE_EQ(card(number, "当前库存").toDouble(), c.balance);
        EXPECT_DOUBLE_EQ(card(number, "已销数量").toDouble(), c.sold);
        // Receiving again with a corrected quantity still keeps the draw.
        ASSERT_TRUE(receive(number, QStringLiteral("12")).ok());
        // The second receipt replaces the first: the sale case goes from 7 to 9, not to 19.
        EXPECT_DOUBLE_EQ(card(number, "当前库存").toDouble(), c.balance + 2);
    }
}

// The sale books 3 without pieces, and the confirmation adds 2 pieces, all before the card is
// received. Receiving 10 in 8 pieces must then leave 7 in 6 pieces.
TEST_F(StockTest, PiecesDeliveredBeforeTheReceiptAreKeptByIt)
{
    addOrdered(kCard);
    const QString note = sell(kCard, QStringLiteral("3")).value.toString();
    ASSERT_TRUE(confirm(note, QStringLiteral("3"), QStringLiteral("2")).ok());
    ASSERT_TRUE(receive(kCard, QStringLiteral("10"), QStringLiteral("8")).ok());
    EXPECT_DOUBLE_EQ(card(kCard, "当前库存").toDouble(), 7);
    EXPECT_DOUBLE_EQ(card(kCard, "当前件数").toDouble(), 6);
}

// A cost of seventeen significant digits is written back and compared again
// at every later confirmation on the card.
TEST_F(StockTest, ConfirmationsGoOnAtAPriceOfManyDigits)
{
    // A price of 3333.33… has no exact decimal or binary form, so a stored cost that lost digits
    // on the way would no longer match itself.
    addOrdered(kCard, 10000.0 / 3);
    ASSERT_TRUE(receive(kCard, QStringLiteral("20")).ok());
    const QString first = sell(kCard, QStringLiteral("1")).value.toString();
    const QString second = sell(kCard, QStringLiteral("2")).value.toString();
    // Each note is confirmed twice, with the other in between, so that later steps replace an
    // earlier delivery. The last quantities count: 20 - 0.3 - 2 = 17.7.
    const std::pair<QString, const char *> steps[] = {{first, "0.7"}, {second, "1.9"}, {first, "0.3"}, {second, "2"}};
    for (const auto &[note, delivered] : steps) {
        const sales::ConfirmResult r = confirm(note, QString::fromLatin1(delivered));
        ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
    }
    EXPECT_DOUBLE_EQ(card(kCard, "当前库存").toDouble(), 17.7);
    // The second note ends with 2 delivered at 10000/3. The tolerance leaves room for rounding in
    // the last digits.
    EXPECT_NEAR(conn().scalar(QStringLiteral("select 成本金额 from c_xs where 销售调拨单号=?"), {second}).toDouble(),
                20000.0 / 3, 1e-9);
}

// 64 + n while it is a printable character (-A … -~), then a refusal that
// writes nothing; processing shares the family.
TEST_F(StockTest, ADerivedFamilyEndsAtTildeWithARefusal)
{
    addOrdered(kCard);
    ASSERT_TRUE(receive(kCard, QStringLiteral("1000")).ok());
    QStringList numbers;
    // n = 62 gives character 126, the tilde; the remaining eight rounds must all be refused.
    for (int n = 1; n <= 70; ++n) {
        SCOPED_TRACE(n);
        // Saving a transfer takes no derived number, so it still succeeds after the family is
        // full; confirming it is what fails.
        const db::Outcome saved = transfer(kCard, QStringLiteral("1"));
        ASSERT_TRUE(saved.ok());
        const db::Outcome o = confirmTransfer(saved.value.toString());
        if (n <= 62) {
            ASSERT_TRUE(o.ok()) << o.text.toStdString() << o.dbWords.toStdString();
            EXPECT_EQ(o.value.toString(), kCard.left(15) + QChar(char16_t(64 + n)));
            numbers << o.value.toString();
            continue;
        }
        EXPECT_EQ(o.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(o.text, u8(inventory::kDerivedNumbersUsedUp).arg(kCard));
        // The refused transfer stays unconfirmed, with no new card number entered.
        EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from qm_ykd where ykdh=? and newjhh is null"),
                                {saved.value})
                      .toInt(),
                  1);
    }
    const QString order = process(kCard, QStringLiteral("1")).value.toString();
    EXPECT_EQ(accept(order).text, u8(inventory::kDerivedNumbersUsedUp).arg(kCard));
    // The original card and 62 derived ones.
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 63);
    numbers.removeDuplicates();
    EXPECT_EQ(numbers.size(), 62);
    EXPECT_DOUBLE_EQ(card(kCard, "移库数").toDouble(), 62);
    // Saving already draws the stock: 70 transfers and one processing order make 71, though only
    // 62 transfers were confirmed.
    EXPECT_DOUBLE_EQ(card(kCard, "当前库存").toDouble(), 1000 - 71);
}

// The order window, the receipt window and the month list share one check.
TEST_F(StockTest, CardsOtherDocumentsHoldAreNotDeleted)
{
    addOrdered(kCard);
    ASSERT_TRUE(receive(kCard, QStringLiteral("20")).ok());
    // Each chain ends in the number of the derived card: the saved order's number feeds the
    // confirmation, whose value is the new card.
    const QString transferred = confirmTransfer(transfer(kCard, QStringLiteral("1")).value.toString()).value.toString();
    const QString processed = accept(process(kCard, QStringLiteral("1")).value.toString()).value.toString();
    // These two have an order saved but not confirmed or accepted, which must block deletion as
    // well.
    const QString pendingTransfer = QStringLiteral("K0001000000002-0"), pendingProcessing = QStringLiteral("K0001000000003-0");
    for (const QString &c : {pendingTransfer, pendingProcessing})
        addOrdered(c);
    ASSERT_TRUE(transfer(pendingTransfer, QStringLiteral("1")).ok());
    ASSERT_TRUE(process(pendingProcessing, QStringLiteral("1")).ok());
    const QString weighed = QStringLiteral("K0001000000004-0");
    addOrdered(weighed);
    conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values (?, 'a', 1.5)"), {weighed});

    // The first card has both a transfer and a processing order; the transfer is the one named.
    const struct {
        QString number;
        const char *refusal;
    } cases[] = {
        {kCard, purchasing::kDeleteTransferred},
        {transferred, purchasing::kDeleteTransferDerived},
        {processed, purchasing::kDeleteProcessingDerived},
        {pendingTransfer, purchasing::kDeleteTransferred},
        {pendingProcessing, purchasing::kDeleteProcessed},
    };
    // The log event must make no difference to the refusal.
    for (const char *event : {purchasing::kLogDelete, purchasing::kLogReceiptDelete}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.number.toStdString() + event);
            const db::Outcome o = purchasing::delete_order(conn(), c.number, event);
            EXPECT_EQ(o.kind, db::Outcome::Kind::Refused);
            EXPECT_EQ(o.text, u8(c.refusal).arg(c.number));
            EXPECT_EQ(count(QStringLiteral("select * from c_jh where 进货号=?"), {c.number}), 1);
        }
    }
    // Piece weights hold no card: it goes and they stay.
    ASSERT_TRUE(purchasing::delete_order(conn(), weighed).ok());
    EXPECT_EQ(count(QStringLiteral("select * from c_jh where 进货号=?"), {weighed}), 0);
    EXPECT_EQ(count(QStringLiteral("select * from jzb where 入库单号=?"), {weighed}), 1);
}

// A fifth decimal is rounded where it is typed, so what goes out comes back.
TEST_F(StockTest, AFifthDecimalNeverDriftsTheCard)
{
    addOrdered(kCard);
    ASSERT_TRUE(receive(kCard, QStringLiteral("10")).ok());
    // Eleven rounds let a small error add up. The first voids its line and the others delete it,
    // and odd rounds confirm before that, so both states of a line are undone.
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const QString note = sell(kCard, QStringLiteral("0.00005")).value.toString();
        EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select 调拨数量 from c_xs where 销售调拨单号=?"), {note}).toDouble(),
                         0.0001);
        if (i % 2) {
            ASSERT_TRUE(confirm(note, QStringLiteral("0.00015")).ok());
        }
        ASSERT_TRUE(undo(note, i == 0 ? sales::LineUndo::Void : sales::LineUndo::Delete).ok());
        // Compared exactly, not with EXPECT_DOUBLE_EQ, whose tolerance of a few last places could
        // hide a drift.
        EXPECT_EQ(card(kCard, "当前库存").toDouble(), 10.0);
        EXPECT_EQ(card(kCard, "已销数量").toDouble(), 0.0);
    }
    const QString order = transfer(kCard, QStringLiteral("0.00005")).value.toString();
    ASSERT_TRUE(inventory::delete_transfer(conn(), order).ok());
    EXPECT_EQ(card(kCard, "当前库存").toDouble(), 10.0);
}

TEST_F(StockTest, TransferPiecesGoThroughTheRangeCheck)
{
    addOrdered(kCard);
    ASSERT_TRUE(receive(kCard, QStringLiteral("10")).ok());
    const QString order = transfer(kCard, QStringLiteral("1")).value.toString();
    // 400 nines are beyond the range of a double; the fourteen nines fit one and must be refused
    // all the same.
    for (const QString &pieces : {QString(400, QLatin1Char('9')), QStringLiteral("99999999999999")}) {
        const db::Outcome o = confirmTransfer(order, pieces);
        EXPECT_EQ(o.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(o.text, u8("件数数值过大，没有保存！"));
    }
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 1);
    // The same order can still be confirmed, so the refusals left it pending.
    const db::Outcome o = confirmTransfer(order, QStringLiteral("3"));
    ASSERT_TRUE(o.ok());
    EXPECT_DOUBLE_EQ(card(o.value.toString(), "件数").toDouble(), 3);
}

} // namespace
