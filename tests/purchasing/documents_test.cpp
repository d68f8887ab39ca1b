/*
 * Exercises the purchasing document functions directly on a test database, without opening a
 * window. The tests put cards, sales, pieces or customers in through the lottest helpers or plain
 * SQL on conn(), call a function, then compare its result or read the card table c_jh back. The
 * functions that write return an outcome, so a number without a card is expected as NotFound. The
 * contract sums need no rows: they take the texts of the sheet's cells and give back finished
 * display texts.
 */
#include "account_set_fixture.h"
#include "lot_rows.h"

#include "common/atoc.h"
#include "db/connection.h"
#include "platform/gui/flexgrid.h"
#include "purchasing/contractsheet.h"
#include "purchasing/documentprint.h"
#include "purchasing/stockcardview.h"

#include <gtest/gtest.h>

using namespace purchasing;
using lottest::u8;

namespace {

class DocumentsTest : public testsupport::AccountSetTest {
protected:
    // Three cards, one for each state the print lists tell apart: ordered, received, and received
    // and printed. The first keeps the helper's default number, K0001000000001-0.
    void addLots()
    {
        lottest::Lot order;  // never received
        lottest::addLot(conn(), order);
        lottest::Lot received;
        received.number = QStringLiteral("K0001000000002-0");
        received.received = 8.0;
        lottest::addLot(conn(), received);
        lottest::Lot printed;
        printed.number = QStringLiteral("K0001000000003-0");
        printed.received = 8.0;
        printed.printed = 1;
        lottest::addLot(conn(), printed);
    }
};

TEST_F(DocumentsTest, PrintListsAndTheirKeys)
{
    addLots();
    // The order list asks only that a card is unprinted, so the one still to be received is in it;
    // the receipt list also wants a received quantity, which leaves card 2 alone.
    EXPECT_EQ(unprinted_numbers(conn(), PrintDocument::Order),
              (QStringList{QStringLiteral("K0001000000001-0"), QStringLiteral("K0001000000002-0")}));
    EXPECT_EQ(unprinted_numbers(conn(), PrintDocument::Receipt), QStringList{QStringLiteral("K0001000000002-0")});
    EXPECT_EQ(print_document_key(PrintDocument::Order), QStringLiteral("cgDH"));
    EXPECT_EQ(print_document_key(PrintDocument::Receipt), QStringLiteral("RKDH"));
}

TEST_F(DocumentsTest, VirtualPrintMarksOnlyAnExistingCard)
{
    addLots();
    // The blanks around the number must not keep the card from being found.
    EXPECT_TRUE(mark_printed(conn(), QStringLiteral(" K0001000000002-0 ")).ok());
    EXPECT_EQ(mark_printed(conn(), QStringLiteral("K0001999999999-0")).kind, db::Outcome::Kind::NotFound);
    // Both lists read the same 打印 flag, so one marking takes card 2 out of both.
    EXPECT_TRUE(unprinted_numbers(conn(), PrintDocument::Receipt).isEmpty());
    EXPECT_EQ(unprinted_numbers(conn(), PrintDocument::Order), QStringList{QStringLiteral("K0001000000001-0")});
    // Card 2, marked just now, and card 3, which addLots put in as printed.
    EXPECT_EQ(count(QStringLiteral("select * from c_jh where 打印=1")), 2);
}

TEST_F(DocumentsTest, PieceWeightTextFromAllPiecesInOrder)
{
    addLots();
    // Piece b carries a 调拨单号 and must still count; the piece of card 1 must not slip into the text
    // of card 2.
    conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重, 调拨单号) values "
                                  "('K0001000000002-0', 'a', 2.5, null), ('K0001000000002-0', 'b', 2.48, 'X1'), "
                                  "('K0001000000002-0', 'c', 2.51, null), ('K0001000000001-0', 'a', 9, null)"));
    // Card 3 has no pieces, so storing its weights has to wipe this old text. The other number
    // matches no card.
    conn().execute(QStringLiteral("update c_jh set 件重='/old' where 进货号 in ('K0001000000003-0', 'K0001999999999-0')"));
    EXPECT_TRUE(store_piece_weights(conn(), QStringLiteral("K0001000000002-0")).ok());
    EXPECT_TRUE(store_piece_weights(conn(), QStringLiteral("K0001000000003-0")).ok());
    EXPECT_EQ(store_piece_weights(conn(), QStringLiteral("K0001999999999-0")).kind, db::Outcome::Kind::NotFound);
    const auto weights = [&](const char *n) {
        return conn().scalar(QStringLiteral("select 件重 from c_jh where 进货号=?"), {u8(n)}).toString();
    };
    // A slash goes before each weight, the first one too.
    EXPECT_EQ(weights("K0001000000002-0"), QStringLiteral("/2.5/2.48/2.51"));
    EXPECT_EQ(weights("K0001000000003-0"), QString());
    // Card 1 has a piece, but its weights were not stored: storing touches the named card alone.
    EXPECT_EQ(weights("K0001000000001-0"), QString());
}

TEST_F(DocumentsTest, StockCardNoteWithItsSalesAndTotals)
{
    lottest::Lot lot;
    lot.received = 19.5;
    lottest::addLot(conn(), lot);
    conn().execute(QStringLiteral("update c_jh set 入库金额=195 where 进货号=?"), {lot.number});
    lottest::addSale(conn(), lot.number, 1, 5.0);
    lottest::addSale(conn(), lot.number, 2, 4.0, 3.5, 10.0);

    const StockCardNote note = stock_card_note(conn(), lot.number);
    ASSERT_TRUE(note.found);
    EXPECT_EQ(note.supplier, u8("华东钢厂"));
    EXPECT_EQ(note.contract, u8("HT-1"));
    EXPECT_EQ(note.certificate, u8("ZB-7"));
    EXPECT_EQ(note.kind, u8("买断"));
    EXPECT_EQ(note.place, u8("A-01"));
    EXPECT_EQ(note.receiptDate, u8("2024-03-10"));
    EXPECT_EQ(note.buyer, u8("李四"));
    EXPECT_EQ(note.keeper, u8("王五"));
    ASSERT_EQ(note.lines.rows.size(), 1);
    QStringList line;
    // Compared as the grid would show them, so a numeric 10 reads "10" without decimals.
    for (const QVariant &v : note.lines.rows.at(0))
        line << platform::FlexGrid::displayText(v);
    EXPECT_EQ(line, (QStringList{u8("螺纹钢"), u8("Φ20"), u8("20"), u8("19.5"), u8("10"), u8("195")}));
    ASSERT_EQ(note.sales.rows.size(), 2);
    EXPECT_EQ(note.sales.columns,
              (QStringList{u8("报表日期"), u8("销售调单"), u8("购货单位"), u8("调拨数量"), u8("实发数量"), u8("成本金额")}));

    const StockCardNote missing = stock_card_note(conn(), QStringLiteral("K0001999999999-0"));
    EXPECT_FALSE(missing.found);
    EXPECT_TRUE(missing.lines.empty());
}

TEST_F(DocumentsTest, ContractTotalsInCapitals)
{
    // Halves of a 分 go to the even digit: 12.345 ends in 肆分 and 12.355 in 陆分, while the figures
    // keep three decimals. Text that is no number counts as 0, and a zero sum leaves just 整 after
    // the sign.
    const struct {
        QStringList quantities;
        QStringList amounts;
        const char *caption;
        const char *quantity;
        const char *amount;
    } cases[] = {
        {{}, {}, "合计 : ￥ 整", "￥ 0.000", "￥ 0.000"},
        {{u8("2"), u8("3.5")}, {u8("1000"), u8("5.3")}, "合计 : ￥ 壹仟零伍元叁角整", "￥ 5.500", "￥ 1,005.300"},
        {{u8("1")}, {u8("12.345")}, "合计 : ￥ 壹拾贰元叁角肆分", "￥ 1.000", "￥ 12.345"},
        {{u8("1")}, {u8("12.355")}, "合计 : ￥ 壹拾贰元叁角陆分", "￥ 1.000", "￥ 12.355"},
        {{u8("abc")}, {u8("元")}, "合计 : ￥ 整", "￥ 0.000", "￥ 0.000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        const ContractTotals t = contract_totals(c.quantities, c.amounts);
        EXPECT_EQ(t.caption, u8(c.caption));
        EXPECT_EQ(t.quantity, u8(c.quantity));
        EXPECT_EQ(t.amount, u8(c.amount));
    }
    EXPECT_TRUE((*prompt)->shown.isEmpty());

    // The refusal comes back as a value beside a bare caption; no message box is raised.
    const ContractTotals tooLarge = contract_totals({}, {QStringLiteral("10000000000000")});
    EXPECT_EQ(tooLarge.caption, u8("合计 : ￥ "));
    EXPECT_EQ(tooLarge.refusal, u8("本函数不能转换万亿以上的数据！"));
    EXPECT_TRUE((*prompt)->shown.isEmpty());

    // Beyond the fixed-point range the sheet still totals, without capitals.
    const ContractTotals huge = contract_totals({}, {QStringLiteral("1000000000000000000")});
    EXPECT_EQ(huge.caption, u8("合计 : ￥ "));
    EXPECT_EQ(huge.amount, u8("￥ 1,000,000,000,000,000,000.000"));

    // The raw totals are neither padded nor grouped, and a blank cell adds nothing.
    const ContractTotals raw = contract_raw_totals({u8("1.5"), u8("")}, {u8("100.25")});
    EXPECT_EQ(raw.quantity, u8("￥ 1.5"));
    EXPECT_EQ(raw.amount, u8("￥ 100.25"));
    // A number is read up to the first character that does not fit, so 3.5元 times 2 gives 7.
    EXPECT_EQ(contract_line_amount(u8("3.5元"), u8("2")), u8("7"));
    EXPECT_EQ(contract_line_amount(u8("3.5"), u8("")), u8("0"));
}

TEST_F(DocumentsTest, ContractCounterpartiesBySearchCodeAndKind)
{
    conn().execute(QStringLiteral("insert into t_yhda (用户编码, 用户名称, 用户检索码, 性质) values "
                                  "('1', ' 华东钢厂 ', 'hdgc', '上'), ('2', '华北钢厂', 'hbgc', '上'), "
                                  "('3', '本公司', 'bgs', '内'), ('4', '无码', null, '上')"));
    EXPECT_EQ(contract_counterparties(conn(), QStringLiteral("hd"), u8("上")), QStringList{u8("华东钢厂")});
    // An empty search still passes over the customer whose 用户检索码 is null: two of the three 上 rows
    // come back.
    EXPECT_EQ(contract_counterparties(conn(), QString(), u8("上")).size(), 2);
    EXPECT_EQ(contract_counterparties(conn(), QString(), u8("内")), QStringList{u8("本公司")});
    // The quote is searched for as a plain character and must not end the SQL text.
    EXPECT_TRUE(contract_counterparties(conn(), QStringLiteral("'"), u8("上")).isEmpty());
}

} // namespace
