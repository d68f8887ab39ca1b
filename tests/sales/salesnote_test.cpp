/*
 * Checks that saving a sales note is one unit of work, and tests the lookups and text rules of the
 * note window. A save numbers the note from a counter in xh, inserts its lines into c_xs, lowers
 * the stock of the cards in c_jh, ties the ticked pieces in jzb and writes an audit record to rz.
 * The failure tests take a snapshot of the business tables before the call and compare it
 * afterwards. The SalesTexts tests need no account set: they cover splitting picked entries,
 * totals, the price check and the override code.
 */
#include "account_set_fixture.h"
#include "long_numbers.h"
#include "sales_rows.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "platform/paths.h"
#include "sales/salesnote.h"
#include "shell/appstate.h"
#include "shell/passwords.h"

#include <QFile>
#include <gtest/gtest.h>

#include <limits>

using namespace sales;
using lottest::u8;

namespace {

class SalesNoteTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        salestest::addPricedCards(conn(), {"K1", "K2", "K3"});
        // Both columns start at 1 so that a save's effect is visible: the sold quantity must be
        // added to what is there, and the flag 传送标记 must go back to 0 on the cards the note draws
        // on.
        conn().execute(QStringLiteral("update c_jh set 已销数量=1, 传送标记=1"));
    }

    static NoteLine line(const char *card, const char *quantity, const char *price)
    {
        NoteLine l;
        l.cell[CardCol] = QString::fromLatin1(card);
        l.cell[NameCol] = u8("螺纹钢");
        l.cell[CodeCol] = u8("01.02.003.0004");
        // The blanks around the spec are deliberate; the stored line is expected to hold "Φ20"
        // without them.
        l.cell[SpecCol] = u8(" Φ20 ");
        l.cell[GradeCol] = u8("HRB400");
        l.cell[ColourCol] = u8("黑");
        l.cell[QuantityCol] = u8(quantity);
        l.cell[PriceCol] = u8(price);
        l.cell[OriginCol] = u8("鞍山");
        l.cell[WarehouseCol] = u8("一号库");
        l.cell[UnitCol] = u8("吨");
        return l;
    }
    static SalesNote note(QVector<NoteLine> lines)
    {
        SalesNote n;
        // Padded with blanks to show that the customer name is trimmed on saving.
        n.header.customer = u8(" 宏达商贸 ");
        n.header.customerCode = u8("0001000007");
        n.header.category = u8("合同");
        n.header.payment = u8("电汇");
        n.header.salesperson = u8("李四");
        n.header.noteDate = QDate(2024, 5, 6);
        n.header.validDate = QDate(2024, 5, 7);
        n.lines = std::move(lines);
        return n;
    }
    static SalesNote threeLines()
    {
        // K1 appears twice so that one card is lowered by two lines, and K2 asks for 30 out of a
        // stock of 20 to cover overselling.
        SalesNote n = note({line("K1", "5.5", "4000"), line("K2", "30", "3950.5"), line("K1", "2", "3900")});
        n.lines[0].cell[FreightCol] = u8("120");
        n.lines[0].cell[CraneCol] = u8("15.5");
        n.lines[0].cell[RemarkCol] = u8(" 加急 ");
        return n;
    }

    QVariant card(const char *number, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is joined into the statement; the
        // card number is bound.
        return conn().scalar(QStringLiteral("select ") + u8(column) + QStringLiteral(" from c_jh where 进货号=?"),
                             {QString::fromLatin1(number)});
    }
    // Null as long as no counter row exists for organisation 0001, which the failure test relies
    // on.
    QVariant counter() { return conn().scalar(QStringLiteral("select qc_xsdh from xh where 部门='0001'")); }
    void addPiece(int id, const char *card, QVariant taken = {})
    {
        // With the default argument 调拨单号 is null, which marks the piece as unsold.
        conn().execute(QStringLiteral("insert into jzb (ID, 入库单号, 件号, 件重, 调拨单号) values (?, ?, 'a', 2.5, ?)"),
                       {id, QString::fromLatin1(card), taken});
    }
    QVariant pieceNote(int id)
    {
        return conn().scalar(QStringLiteral("select 调拨单号 from jzb where ID=?"), {id});
    }
    // Cards, lines, pieces and counter as they stand, to show that nothing moved.
    QVariantList state()
    {
        // The tables are flattened into one list with a "|" after each, so that a value missing
        // from one table cannot be made up for by one from the next. The audit table rz is left
        // out on purpose, because a failed save may write a record there.
        QVariantList out;
        for (const char *sql : {"select 进货号, 当前库存, 已销数量, 传送标记 from c_jh order by 进货号",
                                "select ID, 调拨单号 from jzb order by ID", "select * from c_xs", "select * from xh"}) {
            db::Recordset rs;
            rs.open(u8(sql), conn());
            for (; !rs.eof(); rs.moveNext())
                for (int i = 0; i < rs.fieldCount(); ++i)
                    out << rs.value(i);
            out << QStringLiteral("|");
            rs.close();
        }
        return out;
    }
};

// Follows one note through every table it touches, then saves a second one to show that the number
// moves on.
TEST_F(SalesNoteTest, ThreeLineNoteStoresItsLinesCardMovementsAndAuditRecord)
{
    SalesNote n = threeLines();
    n.header.noInvoice = true;
    const db::Outcome r = save_sales_note(conn(), n);
    ASSERT_TRUE(r.ok()) << r.dbWords.toStdString() << r.text.toStdString();
    // The first note of an organisation without a counter row ends in nine zeros.
    EXPECT_EQ(r.value.toString(), u8("X0001000000000"));
    EXPECT_EQ(r.text, u8("出库单 X0001000000000 已保存!"));
    EXPECT_EQ(r.title, u8("系统提示"));
    // The counter holds the next number to give out: the first note took 000000000, so the row now
    // reads 000000001.
    EXPECT_EQ(counter().toString(), u8("000000001"));

    db::Recordset rs;
    rs.open(QStringLiteral("select * from c_xs order by 分录id"), conn());
    ASSERT_EQ(rs.recordCount(), 3);
    // The amount is quantity times price, for example 30 x 3950.5 = 118515. Empty freight and
    // crane cells are stored as 0, and the blanks around the first remark are trimmed.
    const struct {
        const char *card;
        double quantity, price, amount, freight, crane;
        const char *remark;
    } lines[] = {
        {"K1", 5.5, 4000, 22000, 120, 15.5, "加急"},
        {"K2", 30, 3950.5, 118515, 0, 0, ""},
        {"K1", 2, 3900, 7800, 0, 0, ""},
    };
    for (int i = 0; i < 3; ++i, rs.moveNext()) {
        SCOPED_TRACE(i);
        const auto &l = lines[i];
        const auto text = [&](const char *c) { return rs.text(u8(c)); };
        const auto number = [&](const char *c) { return rs.number(u8(c)); };
        EXPECT_EQ(text("销售调拨单号"), u8("X0001000000000"));
        EXPECT_EQ(rs.value(u8("分录id")).toInt(), i + 1);
        // A line's key is the note number, a dash and the line number counted from 1, so i = 0
        // gives X0001000000000-1.
        EXPECT_EQ(text("销售调单"), u8("X0001000000000-%1").arg(i + 1));
        EXPECT_EQ(text("销售部门"), u8("总公司"));
        EXPECT_EQ(text("购货单位"), u8("宏达商贸"));
        EXPECT_EQ(text("购货单位编码"), u8("0001000007"));
        EXPECT_EQ(text("销售类别"), u8("合同"));
        EXPECT_EQ(text("开单日期"), u8("2024-05-06"));
        EXPECT_EQ(text("有效日期"), u8("2024-05-07"));
        EXPECT_EQ(text("开单人员"), u8("张三"));
        EXPECT_EQ(text("业务员"), u8("李四"));
        EXPECT_EQ(text("付款方式"), u8("电汇"));
        EXPECT_EQ(text("进货单号"), u8(l.card));
        EXPECT_EQ(text("产品名称"), u8("螺纹钢"));
        EXPECT_EQ(text("规格"), u8("Φ20"));
        EXPECT_EQ(text("计重单位"), u8("吨"));
        EXPECT_DOUBLE_EQ(number("调拨数量"), l.quantity);
        EXPECT_DOUBLE_EQ(number("销售价格"), l.price);
        EXPECT_DOUBLE_EQ(number("总金额"), l.amount);
        EXPECT_DOUBLE_EQ(number("运费"), l.freight);
        EXPECT_DOUBLE_EQ(number("吊费"), l.crane);
        EXPECT_EQ(text("备注"), u8(l.remark));
        // This text comes from the header's noInvoice flag, set at the top of the test. The second
        // note leaves the flag alone and must store null here.
        EXPECT_EQ(text("型号"), u8("不开票"));
        // Entered: not printed, confirmed, costed or settled.
        EXPECT_EQ(rs.value(u8("打印")).toInt(), 0);
        // These columns must be null, not 0: a delivered quantity or cost of 0 would look like a
        // value somebody entered.
        for (const char *c : {"报表日期", "实发数量", "成本价", "成本金额", "销售结算"})
            EXPECT_TRUE(rs.value(u8(c)).isNull()) << c;
    }
    rs.close();

    // Two lines on K1 lower it twice; K2 is oversold below zero.
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 12.5);
    // The sold quantity began at 1, so K1 ends at 1 + 5.5 + 2 = 8.5, while its stock goes from 20
    // to 12.5.
    EXPECT_DOUBLE_EQ(card("K1", "已销数量").toDouble(), 8.5);
    EXPECT_DOUBLE_EQ(card("K2", "当前库存").toDouble(), -10);
    EXPECT_DOUBLE_EQ(card("K2", "已销数量").toDouble(), 31);
    EXPECT_EQ(card("K1", "传送标记").toInt(), 0);
    // K3 is not on the note, so its flag keeps the 1 from SetUp and its stock stays at 20.
    EXPECT_EQ(card("K3", "传送标记").toInt(), 1);
    EXPECT_DOUBLE_EQ(card("K3", "当前库存").toDouble(), 20);

    // The record's 号码 joins the operator's name and the note number with a slash.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='销售单录入' and 号码=? and 标记=0 and 工号='007'"),
                    {u8("张三/X0001000000000")}),
              1);
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_FALSE(shell::app().rs(1).isOpen());

    // The next note takes the next number; 型号 stays empty without "不开票".
    const db::Outcome second = save_sales_note(conn(), note({line("K3", "1", "3900")}));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value.toString(), u8("X0001000000001"));
    EXPECT_TRUE(conn().scalar(QStringLiteral("select 型号 from c_xs where 销售调单='X0001000000001-1'")).isNull());
}

TEST_F(SalesNoteTest, FailureAtTheThirdLineLeavesNothingBehind)
{
    addPiece(1, "K1");
    // The third line's key is taken already: its insert fails.
    conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单) values ('X0', 1, 'X0001000000000-3')"));
    // Taken after the obstructing row is inserted, so that row is part of the state the rollback
    // has to return to.
    const QVariantList before = state();

    SalesNote n = threeLines();
    n.pieceIds = {QStringLiteral("1")};
    const db::Outcome r = save_sales_note(conn(), n);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(r.text, u8("出库单没有能够保存，请重做！"));
    EXPECT_EQ(r.title, u8("提示！"));
    EXPECT_FALSE(r.dbWords.isEmpty());

    EXPECT_EQ(state(), before); // no line, card change, piece tie or counter step
    // Not even the counter row may remain, otherwise the next note would skip a number.
    EXPECT_TRUE(counter().isNull());
    // The error record is still there although the note was rolled back, so it cannot be part of
    // the transaction that was undone. 标记 is 1 here and 0 for a successful save.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='销售单录入错误' and 标记=1")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='销售单录入'")), 0);
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_FALSE(shell::app().rs(1).isOpen());

    // Once the obstacle is gone the same note saves under the number the failure gave back.
    conn().execute(QStringLiteral("delete from c_xs"));
    const db::Outcome again = save_sales_note(conn(), n);
    ASSERT_TRUE(again.ok());
    // The number is unchanged because the failed attempt used none up, and the piece that stayed
    // untied is now tied to this note.
    EXPECT_EQ(again.value.toString(), u8("X0001000000000"));
    EXPECT_EQ(pieceNote(1).toString(), u8("X0001000000000"));
}

TEST_F(SalesNoteTest, ACardThatIsNotThereRollsTheNoteBackAndNamesTheLine)
{
    addPiece(1, "K1");
    const QVariantList before = state();
    SalesNote n = note({line("K1", "1", "3900"), line("K7", "1", "3900"), line("K2", "1", "3900")});
    n.pieceIds = {QStringLiteral("1")};
    const db::Outcome r = save_sales_note(conn(), n);
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(r.text, u8("第2行的库卡 K7 不存在，出库单没有保存！"));
    EXPECT_EQ(state(), before);
    // For this failure the audit record's 号码 carries the whole message shown to the user.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='销售单录入错误' and 标记=1 and 号码=?"), {r.text}), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='销售单录入'")), 0);
}

TEST_F(SalesNoteTest, OnlyUntakenPiecesOfTheNotesCardsAreTied)
{
    addPiece(1, "K1");                   // the note's card, unsold: tied
    addPiece(2, "K2", u8(""));           // blank counts as unsold: tied
    addPiece(3, "K3");                   // a card the note does not draw on
    addPiece(4, "K1", u8("X0001000000077")); // taken by another note
    addPiece(5, "K1");                   // not ticked
    SalesNote n = note({line("K1", "1", "3900"), line("K2", "1", "3900")});
    // The last two entries match no piece, one being an unknown ID and the other not a number.
    // Like pieces 3 and 4 they are passed over, and the save still succeeds.
    n.pieceIds = {u8("1"), u8("2"), u8("3"), u8("4"), u8("99"), u8("abc")};
    ASSERT_TRUE(save_sales_note(conn(), n).ok());

    const struct {
        int id;
        QVariant note;
    } expected[] = {{1, u8("X0001000000000")}, {2, u8("X0001000000000")}, {3, QVariant()},
                    {4, u8("X0001000000077")}, {5, QVariant()}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.id);
        const QVariant v = pieceNote(e.id);
        // Null is compared separately because a null QVariant and an empty text both give "" from
        // toString().
        EXPECT_EQ(v.isNull(), e.note.isNull());
        EXPECT_EQ(v.toString(), e.note.toString());
    }
}

TEST_F(SalesNoteTest, DeliveryNoteColumnsNameTheTiedPieces)
{
    // The weights differ from piece to piece, so the joined text checked below shows both which
    // pieces were taken and in what order.
    conn().execute(QStringLiteral("insert into jzb (ID, 入库单号, 件号, 件重) values (1, 'K1', 'a', 2.5), "
                                  "(2, 'K2', 'a', 3), (5, 'K1', 'b', 2.48), (6, 'K3', 'a', 9), (7, 'K1', 'c', 1)"));
    SalesNote n = note({line("K1", "1", "3900"), line("K2", "1", "3900"), line("K1", "1", "3900"),
                        line("K3", "1", "3900")});
    // The IDs are given out of order on purpose; the stored text must follow the piece IDs 1, 2, 5
    // and read /2.5/3/2.48.
    n.pieceIds = {u8("5"), u8("2"), u8("1")}; // K3's and K1's third piece stay unsold
    ASSERT_TRUE(save_sales_note(conn(), n).ok());

    db::Recordset rs;
    rs.open(QStringLiteral("select * from c_xs order by 分录id"), conn());
    const struct {
        QVariant pieces;
    } lines[] = {{2}, {1}, {QVariant()}, {QVariant()}}; // a card's count on its first line only
    for (const auto &l : lines) {
        SCOPED_TRACE(rs.value(u8("分录id")).toInt());
        EXPECT_EQ(rs.text(u8("执行部门")), u8("/2.5/3/2.48")); // in piece order, on every line
        EXPECT_EQ(rs.value(u8("调拨件数")).isNull(), l.pieces.isNull());
        EXPECT_EQ(rs.value(u8("调拨件数")).toInt(), l.pieces.toInt());
        rs.moveNext();
    }
    rs.close();

    // A note without pieces prints none.
    const db::Outcome plain = save_sales_note(conn(), note({line("K2", "1", "3900")}));
    ASSERT_TRUE(plain.ok());
    for (const char *c : {"执行部门", "调拨件数"})
        EXPECT_TRUE(conn().scalar(QStringLiteral("select ") + u8(c) + QStringLiteral(" from c_xs where 销售调拨单号=?"),
                                  {plain.value}).isNull())
            << c;
}

TEST_F(SalesNoteTest, MissingHeaderFieldOrNoLineWritesNothing)
{
    const QVariantList before = state();
    // The lambdas capture nothing, so they convert to plain function pointers. Each case spoils a
    // fresh, otherwise valid note, so only the cleared part can cause the refusal.
    const struct {
        const char *name;
        void (*clear)(SalesNote &);
    } cases[] = {
        {"customer", [](SalesNote &n) { n.header.customer.clear(); }},
        {"payment", [](SalesNote &n) { n.header.payment.clear(); }},
        {"salesperson", [](SalesNote &n) { n.header.salesperson.clear(); }},
        {"category", [](SalesNote &n) { n.header.category.clear(); }},
        {"lines", [](SalesNote &n) { n.lines.clear(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SalesNote n = note({line("K1", "1", "3900")});
        c.clear(n);
        const db::Outcome r = save_sales_note(conn(), n);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        // The refusal carries no text, so a caller that wants to tell the user which field is
        // missing has to find out by itself.
        EXPECT_TRUE(r.text.isEmpty());
    }
    EXPECT_EQ(state(), before);
    // Unlike a save that fails in the database, an incomplete note leaves no error record either.
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(SalesNoteTest, NumbersNoBoxCanStoreAreRefusedNamingTheLine)
{
    const QVariantList before = state();
    const struct {
        const char *quantity, *price, *freight;
        const char *text;
    } cases[] = {
        {"200000000000", "1", "", "第2行销售数数值过大，没有保存！"},
        {"1", "-200000000000", "", "第2行价格数值过大，没有保存！"},
        {"1000000", "1000000", "", "第2行总金额数值过大，没有保存！"},
        {"1", "1", "200000000000", "第2行运费数值过大，没有保存！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SalesNote n = note({line("K1", "1", "3900"), line("K2", c.quantity, c.price)});
        n.lines[1].cell[FreightCol] = u8(c.freight);
        const db::Outcome r = save_sales_note(conn(), n);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8(c.text));
    }
    EXPECT_EQ(state(), before);
}

TEST_F(SalesNoteTest, ZeroOrEmptyQuantityIsSavedAsZero)
{
    // An empty cell and text without a number both count as 0, for quantity and price alike;
    // neither stops the save.
    ASSERT_TRUE(save_sales_note(conn(), note({line("K1", "", "3900"), line("K2", "x", "")})).ok());
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("select sum(调拨数量) from c_xs")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 20);
    // Even a line of quantity 0 resets the card's flag, although the stock does not move.
    EXPECT_EQ(card("K1", "传送标记").toInt(), 0);
}

// ---- lookups and the note on screen

TEST_F(SalesNoteTest, CardListOffersOpenPricedCardsOfThatProduct)
{
    const auto add = [&](const char *number, const char *spec, const char *grade, QVariant limit, int closed = 0,
                         const char *product = "螺纹钢") {
        lottest::Lot l;
        l.number = QString::fromLatin1(number);
        l.spec = u8(spec);
        l.limit = std::move(limit);
        l.closed = closed;
        l.balance = 4.0;
        lottest::addLot(conn(), l);
        // Grade and product name are set by a separate update after the card has been inserted,
        // because the list filters on the name and its order depends on the grade.
        conn().execute(QStringLiteral("update c_jh set 材质=?, 产品名称=? where 进货号=?"),
                       {u8(grade), u8(product), QString::fromLatin1(number)});
    };
    // Removes the cards from SetUp so that only A1 to A8 can turn up in the results.
    conn().execute(QStringLiteral("delete from c_jh"));
    add("A1", "Φ22", "Q235", 10.0);
    add("A2", "Φ20", "Q345", 10.0);
    add("A3", "Φ20", "HRB400", 10.0);
    add("A4", "Φ20", "HRB400", 0.0);      // no limit
    add("A5", "Φ20", "HRB400", QVariant()); // no limit
    add("A6", "Φ20", "HRB400", 10.0, 1);  // closed
    add("A7", "Φ20", "HRB400", 10.0, 0, "盘螺");
    add("A8", "Φ9_", "HRB400", 10.0);

    // The order is by spec and then by grade, not by card number: A3 and A2 share Φ20, HRB400
    // sorts before Q345, and A1 with Φ22 follows. Product and spec are trimmed, and the spec
    // matches as a prefix.
    const struct {
        const char *product, *spec;
        QStringList expected;
    } cases[] = {
        {" 螺纹钢 ", "", {u8("A3"), u8("A2"), u8("A1"), u8("A8")}},
        {"螺纹钢", " Φ2", {u8("A3"), u8("A2"), u8("A1")}},
        {"螺纹钢", "Φ20", {u8("A3"), u8("A2")}},
        {"螺纹钢", "Φ2_", {}},         // a typed _ is itself
        {"螺纹钢", "Φ9_", {u8("A8")}},
        {"螺纹", "", {}},              // the product name must match exactly
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        const db::QueryRows rows = card_list(conn(), u8(c.product), u8(c.spec));
        EXPECT_EQ(rows.columns, kCardListColumns);
        QStringList numbers;
        for (const QVariantList &r : rows.rows)
            numbers << r.value(0).toString();
        EXPECT_EQ(numbers, c.expected);
    }
}

TEST(SalesTexts, PickedEntriesSplitIntoNameAndCode)
{
    // The entry is split at its last dot, so a name may contain dots itself. Without a dot the
    // whole entry is the code and the name is empty.
    const struct {
        const char *entry, *name, *code;
    } cases[] = {
        {"宏达商贸.0001000007", "宏达商贸", "0001000007"},
        {" 宏达.商贸.0001000007 ", "宏达.商贸", "0001000007"},
        {"0001000007", "", "0001000007"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const CustomerPick p = customer_from_entry(u8(c.entry));
        EXPECT_EQ(p.name, u8(c.name));
        EXPECT_EQ(p.code, u8(c.code));
    }
}

TEST_F(SalesNoteTest, CustomerListFindsCustomersBySearchCode)
{
    // The third customer's search code also starts with "hd", but its 性质 is 上 instead of 外. It
    // must be missing from the results, so "hd" finds one customer and "h" finds two.
    const char *rows[][4] = {
        {"宏达商贸", "0001000007", "hdsm", "外"},
        {"宏远物资", "0001000008", "hywz", "外"},
        {"华东钢厂", "0001000001", "hdgc", "上"},
    };
    for (const auto &r : rows)
        conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, ?)"),
                       {u8(r[0]), u8(r[1]), u8(r[2]), u8(r[3])});
    EXPECT_EQ(customer_entries(conn(), u8("hd")), QStringList{u8("宏达商贸.0001000007")});
    EXPECT_EQ(customer_entries(conn(), u8("h")).size(), 2);
    EXPECT_TRUE(customer_entries(conn(), u8("zz")).isEmpty());
}

TEST_F(SalesNoteTest, SalespeopleLeaveOutSysAndRepeats)
{
    // Clears the names already in the table so that the result depends only on the four inserted
    // here.
    conn().execute(QStringLiteral("delete from t_rybm"));
    for (const char *name : {"李四", "sys", "王五", " 李四 "})
        conn().execute(QStringLiteral("insert into t_rybm (人员名称) values (?)"), {u8(name)});
    // " 李四 " is trimmed before repeats are dropped; otherwise it would show up as a second name.
    EXPECT_EQ(salesperson_names(conn()), (QStringList{u8("李四"), u8("王五")}));
}

TEST_F(SalesNoteTest, UnsoldPiecesAndTheirWeights)
{
    // Null and '' in 调拨单号 both mean unsold. Piece 6 is already on a note and piece 7 belongs to
    // another card, so neither is offered.
    conn().execute(QStringLiteral("insert into jzb (ID, 入库单号, 件号, 件重, 调拨单号) values "
                                  "(4, 'K1', 'a', 2.5, null), (5, 'K1', 'b', 2.48, ''), (6, 'K1', 'c', 2.6, 'X1'), "
                                  "(7, 'K2', 'a', 3, null)"));
    const QStringList items = unsold_pieces(conn(), u8(" K1 "));
    // Each entry is the piece ID, a ">" and the weight. piece_id and piece_weight take this text
    // apart again, so the format has to stay in step with them.
    EXPECT_EQ(items, (QStringList{u8("4>2.5"), u8("5>2.48")}));
    EXPECT_EQ(piece_id(items.at(1)), u8("5"));
    EXPECT_EQ(piece_weight(items.at(0)) + piece_weight(items.at(1)), common::Money::fromText(u"4.98"));
    // Text without a ">" has no weight part and counts as zero.
    EXPECT_EQ(piece_weight(u8("7")), common::Money());
}

TEST(SalesTexts, TotalsAndThePriceCheck)
{
    // Each pair is quantity and price. The quantities add up to 1.1 + 2.2 + 0 + 3 = 6.3, since
    // "3t" is read as 3 and an empty cell as 0. Lines with one empty cell add nothing to the
    // amount.
    const NoteTotals t = note_totals({{u8("1.1"), u8("0.1")}, {u8("2.2"), u8("3")}, {u8(""), u8("9")}, {u8("3t"), u8("")}});
    EXPECT_EQ(t.quantity, common::Money::fromText(u"6.3"));
    EXPECT_EQ(t.amount, common::Money::fromText(u"6.71")); // 0.11 + 6.6, exactly

    // A price equal to the limit is not below it, and "abc" counts as 0. A limit of 0 gets no
    // special treatment: 1 passes, but -1 is still below it.
    const struct {
        const char *price;
        double limit;
        bool below;
    } cases[] = {{"3899.99", 3900, true}, {"3900", 3900, false}, {" 4000", 3900, false},
                 {"abc", 3900, true},     {"1", 0, false},       {"-1", 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(price_below_limit(u8(c.price), c.limit), c.below);
    }
}

TEST(SalesTexts, OverrideCodeComesFromTheConfiguration)
{
    const testsupport::TempHome home;
    EXPECT_FALSE(override_code_matches(QString())); // an empty code matches nothing
    // Until the desk chooses one, the program's default code.
    EXPECT_TRUE(override_code_matches(u8("794")));
    // Choosing a code replaces the default, which must stop matching from then on. The comparison
    // is exact: a trailing blank or only the first digits do not match.
    ASSERT_TRUE(shell::set_access_code(QString::fromLatin1(shell::kPriceOverrideCode), u8("5150")));
    EXPECT_TRUE(override_code_matches(u8("5150")));
    EXPECT_FALSE(override_code_matches(u8("794")));
    EXPECT_FALSE(override_code_matches(u8("5150 ")));
    EXPECT_FALSE(override_code_matches(u8("515")));
    // A user's own configuration cannot choose the code, hashed or not.
    QFile conf(platform::config_dir() + QStringLiteral("/trevanta.conf"));
    ASSERT_TRUE(conf.open(QIODevice::Append));
    // Writes the hash of a different code under the price override key in the user's file. That
    // code must not match, and the one chosen through set_access_code must stay in force.
    conf.write(("[access]\nprice_override_code=\"" + shell::hash_password(u8("1")) + "\"\n").toUtf8());
    conf.close();
    EXPECT_FALSE(override_code_matches(u8("1")));
    EXPECT_TRUE(override_code_matches(u8("5150")));
}

TEST(SalesTexts, ThePriceCellAndTheTotalsTakeAnyTypedNumber)
{
    // A price too big for the cell is never reported as below the limit, not even a negative one.
    // "1e308" does count as below 3900, so it is not read as a huge power of ten. Every comparison
    // with NaN is false, so such a limit flags nothing.
    const struct {
        const char *price;
        double limit;
        bool below;
    } cases[] = {
        {"999999999999999", 3900, false}, // refused by the cell as too big, never below
        {"-999999999999999", 3900, false},
        {"1e308", 3900, true},
        {"1", std::numeric_limits<double>::infinity(), true},
        {"1", std::numeric_limits<double>::quiet_NaN(), false},
        {"1", 1e300, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(price_below_limit(u8(c.price), c.limit), c.below);
    }
    // Each number is tried once as quantity and once as price, with 1 in the other cell so that
    // the amount equals the number itself. tooBig must be set exactly when the number has no
    // value.
    for (const testsupport::LongNumber &n : testsupport::long_numbers()) {
        SCOPED_TRACE(n.what);
        for (const NoteTotals &t : {note_totals({{n.text, u8("1")}}), note_totals({{u8("1"), n.text}})})
            EXPECT_EQ(t.tooBig, !n.value.has_value());
    }
    // The product is 999989900001, so the total is flagged because of the amount, although both
    // cells hold fairly short numbers.
    EXPECT_TRUE(note_totals({{u8("9999999"), u8("99999")}}).tooBig); // the line's amount
}

} // namespace
