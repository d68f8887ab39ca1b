/*
 * Seeds cards in c_jh, runs the receipt functions on them, and reads back both the returned
 * Outcome and the rows left in c_jh and the audit table rz. A test adds a card with
 * lottest::addLot, confirms an entry() for it, then checks the stored columns through col() and
 * the audit trail through logRows(). The helpers share one default card number, so a test needs to
 * name a card only when it uses a second one. Refused and failed receipts are checked in the
 * tables too, because a correct message alone would not show that nothing was saved.
 */
#include "account_set_fixture.h"
#include "lot_rows.h"

#include "db/connection.h"
#include "purchasing/purchaseorder.h"
#include "purchasing/receipt.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>

using namespace purchasing;
using lottest::u8;

namespace {

class ReceiptTest : public testsupport::AccountSetTest {
protected:
    // The number, place, keeper and warehouse are padded with blanks on purpose: the tests expect
    // the card to be found and the texts stored without them.
    static ReceiptEntry entry(const QString &quantity, const QString &pieces = QStringLiteral("5"))
    {
        ReceiptEntry e;
        e.number = QStringLiteral(" K0001000000001-0 ");
        e.quantity = quantity;
        e.pieces = pieces;
        e.date = QDate(2024, 3, 12);
        e.place = u8(" B-02 ");
        e.keeper = u8(" 王五 ");
        e.warehouse = u8(" 一号库 ");
        return e;
    }
    // A column name cannot be a bound parameter, so it is spliced into the statement; pass literal
    // column names only. The card number is bound.
    QVariant col(const char *name, const QString &n = QStringLiteral("K0001000000001-0"))
    {
        return conn().scalar(QStringLiteral("select ") + u8(name) + QStringLiteral(" from c_jh where 进货号=?"), {n});
    }
    int logRows(const char *event, const QString &detail)
    {
        return count(QStringLiteral("select * from rz where 功能=? and 号码=? and 标记=0"), {u8(event), detail});
    }
};

TEST_F(ReceiptTest, ColumnsForQuantityTexts)
{
    // The quantity is stored with four decimals, but the amount comes from the unrounded figure:
    // 2.34567 at price 10 stores 2.3457 and 23.4567, not 23.457. Likewise 0.00004 stores quantity
    // 0 with amount 0.0004. A leading number is read and the rest dropped ("7.5吨" gives 7.5),
    // while text without one counts as 0 and is still accepted. Rows that omit the last value use
    // price 10.
    const struct {
        const char *quantity;
        const char *pieces;
        double received;
        double amount;
        double pieceCount;
        double price = 10;
    } cases[] = {
        {"2.34567", "5", 2.3457, 23.4567, 5},
        {"20", "", 20, 200, 0},
        {"  7.5吨", "3件", 7.5, 75, 3},
        {"abc", "x", 0, 0, 0},
        {"0.00004", "1", 0, 0.0004, 1},
        // the amount keeps every decimal of the product
        {"0.5", "1", 0.5, 1.570795, 1, 3.14159},
        {"2.34567", "1", 2.3457, 0.0000234567, 1, 0.00001},
        // pieces keep four decimals like the quantity, and the piece balance is the same value
        {"1", "2.33333", 1, 10, 2.3333},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quantity);
        // Each case reuses the same card number, so the card of the case before must go first;
        // otherwise its quantities would enter the next result. The audit rows stay and add up.
        conn().execute(QStringLiteral("delete from c_jh"));
        lottest::Lot lot;
        lot.price = c.price;
        lottest::addLot(conn(), lot);
        const db::Outcome r = confirm_receipt(conn(), entry(u8(c.quantity), u8(c.pieces)));
        ASSERT_TRUE(r.ok()) << r.dbWords.toStdString();
        EXPECT_EQ(r.text, u8("入库卡号 K0001000000001-0 已入库！"));
        EXPECT_EQ(r.value.toString(), u8("K0001000000001-0"));
        EXPECT_DOUBLE_EQ(col("入库数量").toDouble(), c.received);
        EXPECT_DOUBLE_EQ(col("当前库存").toDouble(), c.received);
        EXPECT_DOUBLE_EQ(col("入库金额").toDouble(), c.amount);
        EXPECT_DOUBLE_EQ(col("入库件数").toDouble(), c.pieceCount);
        EXPECT_DOUBLE_EQ(col("当前件数").toDouble(), c.pieceCount);
    }
    // These read the card of the last case; the entry's other fields are the same in each case.
    EXPECT_EQ(col("入库日期").toString(), u8("2024-03-12"));
    EXPECT_EQ(col("仓库").toString(), u8("一号库"));
    EXPECT_EQ(col("入库员").toString(), u8("王五"));
    EXPECT_EQ(col("库位编号").toString(), u8("B-02"));
    EXPECT_EQ(col("传送标记").toInt(), 0);
    // One audit row per confirmed receipt, eight in all, since rz is not emptied between cases.
    EXPECT_EQ(logRows("入库单实收", u8("入库卡号/K0001000000001-0")), int(std::size(cases)));
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(ReceiptTest, EmptyRequiredBoxesAndMissingCardWriteNothing)
{
    // One card serves all cases, because none of them may change it; the checks after the loop
    // therefore cover the whole table.
    lottest::addLot(conn(), {});
    // An empty card number gives NotFound, not the empty-field refusal. 400 nines lie beyond the
    // largest double, about 1.8e308. 99999999999 passes as a quantity, but times the default price
    // of 10 it gives 999999999990, which is over the limit for the amount.
    const struct {
        const char *what;
        ReceiptEntry e;
        db::Outcome::Kind kind;
        const char *message;
    } cases[] = {
        {"no quantity", entry(QString()), db::Outcome::Kind::Refused, "你有空字段，请录入后重做！"},
        {"no warehouse", [] { auto e = entry(QStringLiteral("1")); e.warehouse.clear(); return e; }(),
         db::Outcome::Kind::Refused, "你有空字段，请录入后重做！"},
        {"no keeper", [] { auto e = entry(QStringLiteral("1")); e.keeper.clear(); return e; }(),
         db::Outcome::Kind::Refused, "你有空字段，请录入后重做！"},
        {"missing card", [] { auto e = entry(QStringLiteral("1")); e.number = QStringLiteral("K0001999999999-0"); return e; }(),
         db::Outcome::Kind::NotFound, "没有此进货卡！"},
        {"no card picked", [] { auto e = entry(QStringLiteral("1")); e.number.clear(); return e; }(),
         db::Outcome::Kind::NotFound, "没有此进货卡！"},
        {"quantity of 400 nines", entry(QString(400, QLatin1Char('9'))), db::Outcome::Kind::Refused,
         "实收数量数值过大，没有保存！"},
        {"pieces of 400 nines", entry(QStringLiteral("1"), QString(400, QLatin1Char('9'))),
         db::Outcome::Kind::Refused, "实收件数数值过大，没有保存！"},
        {"amount beyond the bound", entry(QStringLiteral("99999999999")), db::Outcome::Kind::Refused,
         "入库金额数值过大，没有保存！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const db::Outcome r = confirm_receipt(conn(), c.e);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, u8(c.message));
        EXPECT_EQ(r.title, u8("系统提示！"));
    }
    EXPECT_TRUE(col("入库日期").isNull());
    // Refusals leave no audit row, unlike the failure in the next test, which records an error
    // event.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(ReceiptTest, CardWithoutPriceRollsBackAndRecordsTheError)
{
    lottest::Lot lot;
    // A null price leaves no amount to compute, so this receipt fails after the input checks have
    // passed.
    lot.price = QVariant();
    lottest::addLot(conn(), lot);
    const db::Outcome r = confirm_receipt(conn(), entry(QStringLiteral("3")));
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(r.text, u8("入库卡号 K0001000000001-0 没有保存，请重做！"));
    EXPECT_EQ(r.title, u8("提示！"));
    // The cause is kept for the window, not dropped.
    EXPECT_TRUE(r.dbWords.contains(u8("估计进价为空")));
    EXPECT_TRUE(col("入库数量").isNull());
    EXPECT_EQ(logRows("入库单实收", u8("入库卡号/K0001000000001-0")), 0);
    // The error row is there although the receipt was rolled back, so it must not be written
    // inside the transaction that is undone. Its detail starts with the signed-in user's name,
    // where the success row has 入库卡号.
    EXPECT_EQ(logRows("入库单实收错误", u8("张三/K0001000000001-0")), 1);
    EXPECT_FALSE(shell::app().rs(1).isOpen());
}

TEST_F(ReceiptTest, ReReceiptKeepsWhatWasDrawnOnTheCard)
{
    // What was drawn is the old receipt less the old balance: 20 - 12.5 = 7.5, and 10 - 6 = 4
    // pieces. The new balances are the new receipt less that: 19.5 - 7.5 = 12 and 9 - 4 = 5.
    lottest::Lot lot;
    lot.received = 20.0;
    lot.balance = 12.5;  // 7.5 sold
    lot.receivedPieces = 10.0;
    lot.piecesLeft = 6.0;
    lottest::addLot(conn(), lot);
    ASSERT_TRUE(confirm_receipt(conn(), entry(QStringLiteral("19.5"), QStringLiteral("9"))).ok());
    EXPECT_DOUBLE_EQ(col("入库数量").toDouble(), 19.5);
    EXPECT_DOUBLE_EQ(col("当前库存").toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(col("当前件数").toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(col("入库金额").toDouble(), 195.0);

    // The same receipt confirmed twice changes nothing the second time.
    ASSERT_TRUE(confirm_receipt(conn(), entry(QStringLiteral("19.5"), QStringLiteral("9"))).ok());
    // The drawn quantity is worked out again from the updated card, 19.5 - 12 = 7.5, so the
    // balance stays at 12.
    EXPECT_DOUBLE_EQ(col("当前库存").toDouble(), 12.0);
}

TEST_F(ReceiptTest, PendingListAndLookup)
{
    lottest::addLot(conn(), {});
    lottest::Lot received;
    received.number = QStringLiteral("K0001000000002-0");
    received.received = 5.0;
    lottest::addLot(conn(), received);
    // An empty receipt date counts as not received.
    conn().execute(QStringLiteral("insert into c_jh (进货号, 入库日期) values ('K0001000000003-0', '')"));

    const auto pending = receipt_list(conn(), QString());
    ASSERT_EQ(pending.rows.size(), 2);
    EXPECT_EQ(pending.rows[0][0].toString(), u8("K0001000000001-0"));
    EXPECT_EQ(pending.rows[1][0].toString(), u8("K0001000000003-0"));
    EXPECT_EQ(pending.columns.mid(0, 2), (QStringList{u8("进货号"), u8("供应商")}));
    EXPECT_EQ(pending.columns.at(8), u8("数量"));

    // The number is found behind a leading T, and the card is listed although it is already
    // received: a search by number is not limited to pending cards.
    const auto one = receipt_list(conn(), QStringLiteral("TK0001000000002-0"));
    ASSERT_EQ(one.rows.size(), 1);
    EXPECT_EQ(one.rows[0][0].toString(), u8("K0001000000002-0"));

    EXPECT_EQ(receipt_lookup(conn(), QStringLiteral("K0001000000002-0")).rows.size(), 1);
    EXPECT_EQ(receipt_lookup(conn(), QStringLiteral("K0001000000002-0")).columns.size(), 20);
    EXPECT_TRUE(receipt_lookup(conn(), QString()).empty());
    // Spliced into the statement, this text would make the condition true for every card; an empty
    // result shows it is compared as a plain number.
    EXPECT_TRUE(receipt_lookup(conn(), QStringLiteral("x' or '1'='1")).empty());
}

TEST_F(ReceiptTest, DeleteUnderItsOwnAuditEvent)
{
    lottest::addLot(conn(), {});
    conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values ('K0001000000001-0', 'a', 2.5)"));
    const db::Outcome r = delete_order(conn(), QStringLiteral("K0001000000001-0"), kLogReceiptDelete);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 0);
    // The jzb row naming the card outlives it: the delete removes the c_jh row only.
    EXPECT_EQ(count(QStringLiteral("select * from jzb")), 1);
    EXPECT_EQ(logRows("入库单删除", u8("张三/K0001000000001-0")), 1);
}

} // namespace
