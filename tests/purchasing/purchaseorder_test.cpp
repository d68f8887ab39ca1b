/*
 * Takes a purchase order through entry, save, list, reload, modify and delete, against the account
 * set's database. filled() gives an entry that passes every check, and the tests change the boxes
 * they are about. save_order draws a number from the counter in xh, writes the card to c_jh and an
 * audit record to rz; modify_order and delete_order work on that card as long as no sales line in
 * c_xs refers to it. Refusals come back as an outcome and write nothing, while failures roll back
 * first and then leave an error record.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "purchasing/purchaseorder.h"
#include "shell/appstate.h"

#include <gtest/gtest.h>
#include <functional>

using namespace purchasing;
using shell::app;

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class PurchaseOrderTest : public testsupport::AccountSetTest {
protected:
    // Every required box filled, some optional ones too.
    static OrderEntry filled()
    {
        OrderEntry e = new_entry(QDate(2024, 3, 5));
        e.shipDate = QDate(2024, 3, 8);
        e.productionDate = QDate(2024, 1, 20);
        e.text[SupplierBox] = u8(" 华东钢厂 ");
        e.text[ProductNameBox] = u8("螺纹钢");
        e.text[ProductCodeBox] = u8("01.01.001.0001");
        e.text[CertificateBox] = u8("ZB-7");
        e.text[SpecBox] = u8("Φ20");
        // The model text is not written to the card: the test of the stored columns finds 型号 null
        // after saving this entry.
        e.text[ModelBox] = u8("-");
        e.text[GradeBox] = u8("HRB400");
        e.text[ContractBox] = u8("HT2024-1");
        e.text[ColourBox] = u8("黑");
        e.text[ClassBox] = u8("一级");
        e.text[QuantityBox] = u8("25.5");
        e.text[PiecesBox] = u8("12");
        e.text[PriceBox] = u8("3800");
        e.text[FreightBox] = u8("150");
        e.text[OriginBox] = u8("鞍山");
        e.text[ChargesBox] = u8("20");
        e.text[RemarkBox] = u8(" 加急 ");
        e.combo[BranchCombo] = u8("总公司");
        e.combo[KindCombo] = u8("买断");
        e.combo[UnitCombo] = u8("吨");
        e.combo[BuyerCombo] = u8("李四");
        return e;
    }

    // The column name is joined into the statement because names cannot be bound; callers pass
    // fixed names only.
    QVariant column(const QString &number, const QString &name)
    {
        return conn().scalar(QStringLiteral("select ") + name + QStringLiteral(" from c_jh where 进货号=?"), {number});
    }
    // The next number of organisation 0001, as text with leading zeros. The value is null until
    // the first save has made the row.
    QVariant counter() { return conn().scalar(QStringLiteral("select qc_cgdh from xh where 部门='0001'")); }
    // A mark of 0 counts completed actions, 1 counts recorded errors.
    int logRows(const char *event, int mark = 0)
    {
        return count(QStringLiteral("select * from rz where 功能=? and 标记=?"), {u8(event), mark});
    }
    // A failed save is reported but does not end the test, since gtest's ASSERT macros need a void
    // function. The caller then goes on with whatever number the outcome holds, so look at the
    // first failure reported.
    QString save(const OrderEntry &e = filled())
    {
        const db::Outcome r = save_order(conn(), e);
        EXPECT_TRUE(r.ok()) << r.text.toStdString();
        return r.value.toString();
    }
    void addSalesLine(const QString &lotNumber, int voided = 0)
    {
        // Static, so line ids go on rising over all tests of one run and two calls can't produce
        // the same id.
        static int line = 0;
        ++line;
        conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量, 作废标记) "
                                      "values ('X0001000000001', ?, ?, ?, 1, ?)"),
                       {line, QStringLiteral("X0001000000001-%1").arg(line), lotNumber, voided});
    }
    // The stored order columns, for "nothing changed" checks.
    QVariantList snapshot(const QString &number)
    {
        // The rows are compared by position, so select * takes in every column, also ones added
        // later.
        db::Recordset rs;
        rs.open(QStringLiteral("select * from c_jh where 进货号=?"), conn(), db::Recordset::Lock::ReadOnly, {number});
        QVariantList out;
        // A missing card gives an empty list. Two snapshots of a number that does not exist are
        // therefore equal, which the refusal cases rely on.
        if (rs.recordCount() == 1)
            for (int i = 0; i < rs.fieldCount(); ++i)
                out << rs.value(i);
        rs.close();
        return out;
    }
};

// ---- numbering and the audit record

TEST_F(PurchaseOrderTest, NumbersRunPerOrganisationFromNineZeros)
{
    // A number is K, the four digits of the organisation, a nine-digit counter and -0, 16
    // characters in all. The tests count on a fresh account set, where the first save gets counter
    // 0.
    EXPECT_EQ(save(), u8("K0001000000000-0"));
    EXPECT_EQ(save(), u8("K0001000000001-0"));
    // Another organisation starts a counter of its own at zero; that of 0001 stays at 2, the next
    // number to give out.
    signIn(u8("王五"), u8("012"), u8("2003"), u8("上海分公司"));
    EXPECT_EQ(save(), u8("K2003000000000-0"));
    EXPECT_EQ(counter().toString(), u8("000000002"));

    // The record names the signed-in user by number in 工号 and by name before the slash in 号码.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单录入' and 标记=0 and 工号='007' and 号码=?"),
                    {u8("张三/K0001000000001-0")}),
              1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单录入' and 工号='012' and 号码=?"),
                    {u8("王五/K2003000000000-0")}),
              1);
    EXPECT_FALSE(conn().inTransaction());
    // Shared recordset 1 has to be closed after a save, as other code opens the same object.
    EXPECT_FALSE(app().rs(1).isOpen());
}

TEST_F(PurchaseOrderTest, SavedMessageNamesTheNumber)
{
    const db::Outcome r = save_order(conn(), filled());
    EXPECT_EQ(r.text, u8("进货单 K0001000000000-0 已保存!"));
    EXPECT_EQ(r.title, u8("系统提示"));
}

// ---- stored columns

TEST_F(PurchaseOrderTest, NewOrderStoresTheBoxesTrimmedAndTheDefaults)
{
    const QString n = save();
    struct Expect {
        const char *column;
        // The type of the expected value decides how it is compared, see the loop below.
        QVariant value;
    } const expected[] = {
        {"原进货合同", u8("HT2024-1")}, {"进货方式", u8("买断")},     {"输入日期", u8("2024-03-05")},
        {"发货日期", u8("2024-03-08")},  {"供应商", u8("华东钢厂")},   {"分公司", u8("总公司")},
        {"质保书号", u8("ZB-7")},       {"产品名称", u8("螺纹钢")},   {"产品编码", u8("01.01.001.0001")},
        {"规格", u8("Φ20")},            {"材质", u8("HRB400")},       {"颜色", u8("黑")},
        {"等级", u8("一级")},           {"数量", 25.5},               {"件数", 12.0},
        {"估计进价", 3800.0},           {"入库金额", 96900.0},        {"单位", u8("吨")},
        {"估计运费", 150.0},            {"杂费", 20.0},               {"进货员", u8("李四")},
        {"产地", u8("鞍山")},           {"生产日期", u8("2024-01-20")}, {"备注", u8("加急")},
        {"传送标记", 2},                {"标记", 0},                  {"打印", 0},
        {"已销数量", 0.0},              {"移库数", 0.0},              {"开平数", 0.0},
        {"发票总金额", 0.0},
    };
    for (const Expect &x : expected) {
        SCOPED_TRACE(x.column);
        const QVariant v = column(n, u8(x.column));
        // Doubles are compared as numbers, so 12 and 12.0 count as equal whatever text the driver
        // returns. All other values, integers and dates included, are compared as text.
        if (x.value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), x.value.toDouble());
        else
            EXPECT_EQ(v.toString(), x.value.toString());
    }
    // Not received, not stored: null, so the receipt and price checks see "empty".
    for (const char *c : {"入库日期", "入库数量", "当前库存", "型号", "进货结算"})
        EXPECT_TRUE(column(n, u8(c)).isNull()) << c;
}

TEST_F(PurchaseOrderTest, QuantityAndPriceTexts)
{
    // The quantity is kept to four decimals, halves rounded away from zero: 1.23456 becomes 1.2346
    // and -3.33335 becomes -3.3334. The amount uses the quantity before rounding, so 1.23456 x 100
    // is 123.456 and not 123.46. Each text is read up to the first character that cannot belong to
    // the number: "1,000" gives 1, "8元/吨" gives 8 and "abc" gives 0.
    struct Case {
        const char *quantity, *price, *pieces, *freight, *charges;
        double storedQuantity, storedPrice, amount, storedPieces, storedFreight, storedCharges;
    } const cases[] = {
        // four-decimal quantity, amount from the quantity as typed
        {"1.23456", "100", "1", "", "", 1.2346, 100, 123.456, 1, 0, 0},
        {"12.5元", "8元/吨", "3件", "12.5元", "1.5", 12.5, 8, 100, 3, 12.5, 1.5},
        // blanks pass the required test and read as 0
        {" ", "abc", " ", "", "", 0, 0, 0, 0, 0, 0},
        {"  2.5", "1,000", "2", "x", "-", 2.5, 1, 2.5, 2, 0, 0},
        {"0.00005", "10", "1", "", "", 0.0001, 10, 0.0005, 1, 0, 0},
        {"-3.33335", "2", "1", "", "", -3.3334, 2, -6.6667, 1, 0, 0},
        {"1.1", "1.1", "1", "", "", 1.1, 1.1, 1.21, 1, 0, 0},
        {".5", "3", "1", "", "", 0.5, 3, 1.5, 1, 0, 0},
        // the amount keeps every decimal of the product
        {"0.5", "3.14159", "1", "", "", 0.5, 3.14159, 1.570795, 1, 0, 0},
        {"1.23456", "7.77", "1", "", "", 1.2346, 7.77, 9.5925312, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quantity);
        OrderEntry e = filled();
        e.text[QuantityBox] = u8(c.quantity);
        e.text[PriceBox] = u8(c.price);
        e.text[PiecesBox] = u8(c.pieces);
        e.text[FreightBox] = u8(c.freight);
        e.text[ChargesBox] = u8(c.charges);
        // Every case saves a further order, so the columns are read by the number just returned.
        const QString n = save(e);
        EXPECT_DOUBLE_EQ(column(n, u8("数量")).toDouble(), c.storedQuantity);
        EXPECT_DOUBLE_EQ(column(n, u8("估计进价")).toDouble(), c.storedPrice);
        // This comparison allows only a few units in the last place, so an amount rounded to cents
        // would fail here.
        EXPECT_DOUBLE_EQ(column(n, u8("入库金额")).toDouble(), c.amount);
        EXPECT_DOUBLE_EQ(column(n, u8("件数")).toDouble(), c.storedPieces);
        EXPECT_DOUBLE_EQ(column(n, u8("估计运费")).toDouble(), c.storedFreight);
        EXPECT_DOUBLE_EQ(column(n, u8("杂费")).toDouble(), c.storedCharges);
    }
}

TEST_F(PurchaseOrderTest, OptionalBoxesMayStayEmptyAndQuotesAreJustText)
{
    OrderEntry e = filled();
    // Box numbers that are not in the required set; with all of them cleared the save still has to
    // succeed.
    for (int box : {3, 4, 10, 16, 17, 18, 19, 20, 21})
        e.text[box].clear();
    // The combo boxes are no part of the required test either.
    for (QString &c : e.combo)
        c.clear();
    // Quotes, semicolon and dashes have to come back unchanged, which they do only if the text is
    // bound and not joined into the statement.
    e.text[SupplierBox] = u8("O'Brien \"钢\"; drop table c_jh;--");
    // Blanks get past the required test, which looks for empty text only, and are stored trimmed
    // to nothing.
    e.text[CertificateBox] = u8("   ");
    const QString n = save(e);
    EXPECT_EQ(column(n, u8("供应商")).toString(), u8("O'Brien \"钢\"; drop table c_jh;--"));
    // A null column also reads as an empty string, so this does not tell null from empty text.
    for (const char *c : {"质保书号", "分公司", "进货方式", "单位", "进货员", "产地", "备注"})
        EXPECT_EQ(column(n, u8(c)).toString(), QString()) << c;
    // Here too a null would read as 0.
    for (const char *c : {"估计运费", "杂费"})
        EXPECT_EQ(column(n, u8(c)).toDouble(), 0.0) << c;
}

// ---- required boxes

TEST_F(PurchaseOrderTest, EachRequiredBoxStopsTheSaveBeforeAnythingIsWritten)
{
    // Takes the boxes from the list the code itself exports, so a box added there is tested
    // without a change here.
    for (int box : kRequiredBoxes) {
        SCOPED_TRACE(box);
        OrderEntry e = filled();
        e.text[box].clear();
        // The same box must be named by the check alone and stop the save, with one message for
        // all of them.
        EXPECT_EQ(first_empty_box(e), box);
        const db::Outcome r = save_order(conn(), e);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8("有空字段，请重做！"));
        EXPECT_EQ(r.title, u8("提示！"));
    }
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 0);
    // The counter table stays empty as well: the check comes before a number is drawn, so a
    // refusal uses none up.
    EXPECT_EQ(count(QStringLiteral("select * from xh")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz")), 0);
}

TEST_F(PurchaseOrderTest, RequiredBoxesAreCheckedInTheirRuns)
{
    OrderEntry e = filled();
    e.text[ClassBox].clear();
    e.text[ContractBox].clear();
    // The first gap in the order of checking is reported, not the one cleared first: the contract
    // comes before the class, and the product code before both.
    EXPECT_EQ(first_empty_box(e), ContractBox);
    e.text[ProductCodeBox].clear();
    EXPECT_EQ(first_empty_box(e), ProductCodeBox);
}

// ---- numbers the columns cannot keep

TEST_F(PurchaseOrderTest, NumbersOutOfTheStorableRangeAreRefusedBeforeAnyWrite)
{
    // Far above the largest double, about 1.8e308, so a plain conversion would give infinity.
    const QString nines(400, QLatin1Char('9'));
    struct Case {
        // Each case changes one box of an otherwise good entry. The freight limit lies well below
        // what a double can hold, since 100000000000 is refused. The price 99999999999 passes by
        // itself, but times the quantity 25.5 it is too large for the amount.
        int box;
        QString typed;
        const char *message; // nullptr: saved, with the value below
        double stored;
    } const cases[] = {
        {QuantityBox, nines, "数量数值过大，没有保存！", 0},
        {QuantityBox, u8("-") + nines, "数量数值过大，没有保存！", 0},
        {PriceBox, nines, "价格数值过大，没有保存！", 0},
        {PiecesBox, nines, "件数数值过大，没有保存！", 0},
        {FreightBox, u8("100000000000"), "运费数值过大，没有保存！", 0},
        {ChargesBox, nines, "杂费数值过大，没有保存！", 0},
        // Each factor fits, their product does not.
        {PriceBox, u8("99999999999"), "入库金额数值过大，没有保存！", 0},
        // Typed text is read by its leading number: an exponent or a word ends it.
        {QuantityBox, u8("1e309"), nullptr, 1},
        {QuantityBox, u8("-1e309"), nullptr, -1},
        {QuantityBox, u8("NaN"), nullptr, 0},
        {QuantityBox, u8("12.5"), nullptr, 12.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.left(20).toStdString());
        // Cards saved by earlier cases would spoil the count of zero for a refused one.
        conn().execute(QStringLiteral("delete from c_jh"));
        OrderEntry e = filled();
        e.text[c.box] = c.typed;
        const db::Outcome r = save_order(conn(), e);
        if (c.message) {
            EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
            EXPECT_EQ(r.text, u8(c.message));
            EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 0);
        } else {
            ASSERT_TRUE(r.ok()) << r.text.toStdString();
            EXPECT_DOUBLE_EQ(column(r.value.toString(), u8("数量")).toDouble(), c.stored);
        }
    }
    // Being out of range is a refusal, not an error, so no error record is written.
    EXPECT_EQ(logRows("进货单录入错误！", 1), 0);
}

// ---- failure: rollback, number given back, error record after the rollback

TEST_F(PurchaseOrderTest, FailedSaveRollsBackGivesTheNumberBackAndRecordsTheError)
{
    struct Case {
        const char *name;
        // Run after one good save. refuse() makes the database reject the given event on a table
        // with the given words, and allow() lifts that again.
        std::function<void()> breakIt;
        // Brings the database back to a state in which the next save works. For the counter case
        // that means putting the number back by hand, as the break has overwritten it.
        std::function<void()> repair;
    } const cases[] = {
        {"insert refused", [&] { refuse(u8("before insert"), u8("c_jh"), u8("insert refused")); },
         [&] { allow(u8("c_jh")); }},
        {"audit record refused",
         [&] { refuse(u8("before insert"), u8("rz"), u8("log refused"), u8("new.功能='进货单录入'")); },
         [&] { allow(u8("rz")); }},
        // The counter fails with shared recordset 1 still open.
        {"counter not a number", [&] { conn().execute(u8("update xh set qc_cgdh='abc' where 部门='0001'")); },
         [&] { conn().execute(u8("update xh set qc_cgdh='000000001' where 部门='0001'")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        conn().execute(QStringLiteral("delete from c_jh"));
        conn().execute(QStringLiteral("delete from rz"));
        // Without its row the counter starts again, so every case begins at number 0.
        conn().execute(QStringLiteral("delete from xh"));
        // This good card must survive the failure, and it also creates the counter row that the
        // last case spoils.
        EXPECT_EQ(save(), u8("K0001000000000-0"));
        c.breakIt();
        // Read after the break, because one case changes the counter itself.
        const QVariant counterBefore = counter();

        const db::Outcome r = save_order(conn(), filled());
        EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
        // The user is shown dbWords, while the error record below keeps driverWords.
        EXPECT_EQ(r.text, u8("进货单没有能够保存，请重做！错误原因是") + r.dbWords);
        EXPECT_FALSE(r.dbWords.isEmpty());
        EXPECT_EQ(r.title, u8("提示！"));
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_FALSE(app().rs(1).isOpen());
        // The number drawn by the failed save is back in the counter.
        EXPECT_EQ(counter(), counterBefore);
        EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 1);
        // One record from the good save; that of the failed save is gone with its transaction.
        EXPECT_EQ(logRows("进货单录入"), 1);
        EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单录入错误！' and 标记=1 and 号码=?"), {r.driverWords}),
                  1);

        c.repair();
        // The next save gets number 1, so the failure leaves no gap in the numbering.
        EXPECT_EQ(save(), u8("K0001000000001-0"));
    }
}

// ---- modify

TEST_F(PurchaseOrderTest, ModifyRewritesTheOrderColumns)
{
    const QString n = save();
    // Cleared beforehand, so that the 2 expected below must come from the modification.
    conn().execute(QStringLiteral("update c_jh set 传送标记=0 where 进货号=?"), {n});
    OrderEntry e = filled();
    // Stored as 10.1235, but the amount is 10.12345 x 200 = 2024.69; taken from the rounded
    // quantity it would be 2024.70.
    e.text[QuantityBox] = u8("10.12345");
    e.text[PriceBox] = u8("200");
    e.text[SpecBox] = u8(" Φ22 ");
    e.combo[KindCombo] = u8("代销");
    e.entryDate = QDate(2024, 3, 1);

    // The blank before the number must not keep the card from being found.
    const db::Outcome r = modify_order(conn(), u8(" ") + n, e);
    ASSERT_TRUE(r.ok()) << r.dbWords.toStdString();
    EXPECT_EQ(r.text, u8("进货单 ") + n + u8(" 已修改!"));
    EXPECT_EQ(r.title, u8("系统提示"));
    EXPECT_DOUBLE_EQ(column(n, u8("数量")).toDouble(), 10.1235);
    EXPECT_DOUBLE_EQ(column(n, u8("入库金额")).toDouble(), 2024.69);
    EXPECT_EQ(column(n, u8("规格")).toString(), u8("Φ22"));
    EXPECT_EQ(column(n, u8("进货方式")).toString(), u8("代销"));
    EXPECT_EQ(column(n, u8("输入日期")).toString(), u8("2024-03-01"));
    EXPECT_EQ(column(n, u8("传送标记")).toInt(), 2);
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 1);
    // Modifying keeps the card's number and draws no new one: the counter still stands where the
    // one save left it.
    EXPECT_EQ(counter().toString(), u8("000000001"));
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单修改' and 标记=0 and 号码=?"), {QString(u8("张三/") + n)}),
              1);
}

TEST_F(PurchaseOrderTest, ModifyOfAReceivedCardKeepsItsReceipt)
{
    const QString n = save();
    // Turns the order into a received card with a quantity other than the ordered 25.5, so the two
    // possible amounts differ.
    conn().execute(QStringLiteral("update c_jh set 入库日期='2024-03-10', 入库数量=2.5, 当前库存=2.5, 传送标记=1 "
                                  "where 进货号=?"),
                   {n});
    OrderEntry e = filled();
    e.text[PriceBox] = u8("50");
    ASSERT_TRUE(modify_order(conn(), n, e).ok());
    // Once received, the amount is received quantity times price, 2.5 x 50 = 125; the quantity in
    // the entry does not count for it.
    EXPECT_DOUBLE_EQ(column(n, u8("入库金额")).toDouble(), 125.0);
    EXPECT_DOUBLE_EQ(column(n, u8("估计进价")).toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(column(n, u8("入库数量")).toDouble(), 2.5);
    EXPECT_EQ(column(n, u8("入库日期")).toString(), u8("2024-03-10"));
    // A modified card with a receipt gets 0 here, one without a receipt gets 2.
    EXPECT_EQ(column(n, u8("传送标记")).toInt(), 0);

    e.text[PriceBox] = u8("3.14159");
    ASSERT_TRUE(modify_order(conn(), n, e).ok());
    // 2.5 x 3.14159 with no decimal cut off.
    EXPECT_DOUBLE_EQ(column(n, u8("入库金额")).toDouble(), 7.853975);
}

TEST_F(PurchaseOrderTest, ModifyRefusalsChangeNothingAndWriteNoRecord)
{
    const QString sold = save();
    addSalesLine(sold);
    const QString voided = save();
    // A voided sales line blocks the change just as a live one does.
    addSalesLine(voided, 1);
    // A card no case aims at, compared each time to catch an update that hits too many rows.
    const QString free = save();
    OrderEntry blank = filled();
    blank.text[ColourBox].clear();

    struct Case {
        const char *name;
        QString number;
        OrderEntry entry;
        db::Outcome::Kind kind;
        const char *message;
    } const cases[] = {
        {"sales line", sold, filled(), db::Outcome::Kind::Refused, kModifyHasSales},
        {"voided sales line", voided, filled(), db::Outcome::Kind::Refused, kModifyHasSales},
        {"empty box before the sales test", sold, blank, db::Outcome::Kind::Refused, kEmptyField},
        {"no such card", u8("K0001999999999-0"), filled(), db::Outcome::Kind::NotFound, kModifyNoCard},
        {"no row clicked", QString(), filled(), db::Outcome::Kind::NotFound, kModifyNoCard},
        {"quote in the number", u8("K0001'--"), filled(), db::Outcome::Kind::NotFound, kModifyNoCard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = snapshot(c.number);
        const auto beforeFree = snapshot(free);
        OrderEntry e = c.entry;
        // Gives every entry a price the cards do not have, so an update that slipped through would
        // change the snapshot.
        e.text[PriceBox] = u8("1");
        const db::Outcome r = modify_order(conn(), c.number, e);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, u8(c.message));
        EXPECT_EQ(r.title, u8("提示！"));
        EXPECT_EQ(snapshot(c.number), before);
        EXPECT_EQ(snapshot(free), beforeFree);
        EXPECT_FALSE(conn().inTransaction());
    }
    // The pattern takes in the error records too, whose 功能 begins with the same words.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能 like '进货单修改%'")), 0);
}

TEST_F(PurchaseOrderTest, FailedModifyRollsBackAndRecordsTheError)
{
    const QString n = save();
    const auto before = snapshot(n);
    // Refused after the update, when the row has already been changed inside the transaction, so
    // only a rollback can bring the old values back.
    refuse(QStringLiteral("after update"), QStringLiteral("c_jh"), QStringLiteral("update refused"));
    OrderEntry e = filled();
    e.text[PriceBox] = u8("1");
    const db::Outcome r = modify_order(conn(), n, e);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    // The text is that of the refusal for existing sales; kind and driverWords tell the two
    // outcomes apart.
    EXPECT_EQ(r.text, u8(kModifyHasSales));
    EXPECT_TRUE(r.driverWords.contains(u8("update refused")));
    EXPECT_EQ(snapshot(n), before);
    EXPECT_FALSE(app().rs(1).isOpen());
    EXPECT_EQ(logRows("进货单修改"), 0);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单修改错误！' and 标记=1 and 号码=?"), {r.driverWords}),
              1);
}

// ---- delete

TEST_F(PurchaseOrderTest, DeleteRemovesTheCardAndLeavesItsPieces)
{
    const QString n = save();
    const QString other = save();
    // A receipt alone does not stop a delete, only sales lines do.
    conn().execute(QStringLiteral("update c_jh set 入库日期='2024-03-10', 入库数量=1 where 进货号=?"), {n});
    // This row refers to the card by 入库单号 and is expected to stay when the card goes.
    conn().execute(QStringLiteral("insert into jzb (入库单号, 件号, 件重) values (?, 'a', 1.2)"), {n});

    const db::Outcome r = delete_order(conn(), n + u8("  "));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.text, u8("删除完成"));
    EXPECT_EQ(r.title, u8("系统提示！"));
    EXPECT_EQ(count(QStringLiteral("select * from c_jh where 进货号=?"), {n}), 0);
    EXPECT_EQ(count(QStringLiteral("select * from c_jh where 进货号=?"), {other}), 1);
    EXPECT_EQ(count(QStringLiteral("select * from jzb where 入库单号=?"), {n}), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单删除' and 标记=0 and 号码=?"), {QString(u8("张三/") + n)}),
              1);
}

TEST_F(PurchaseOrderTest, DeleteRefusalsAndEmptyCell)
{
    const QString sold = save();
    // The line is voided, and the card still may not be deleted.
    addSalesLine(sold, 1);

    db::Outcome r = delete_order(conn(), sold);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(r.text, u8("库单") + sold + u8("已有销售！不能删除"));
    EXPECT_TRUE(r.title.isEmpty());

    // No card is chosen, which is refused without a text, so the caller has nothing to show.
    for (const QString &cell : {QString(), u8("   ")}) {
        r = delete_order(conn(), cell);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_TRUE(r.text.isEmpty());
    }
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单删除'")), 0);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_F(PurchaseOrderTest, FailedDeleteKeepsTheCardAndSaysSo)
{
    const QString n = save();
    refuse(QStringLiteral("before delete"), QStringLiteral("c_jh"), QStringLiteral("delete refused"));
    const db::Outcome r = delete_order(conn(), n);
    EXPECT_EQ(r.kind, db::Outcome::Kind::Failed);
    EXPECT_EQ(r.text, u8("进货单没有能够删除，请重做！错误原因是") + r.dbWords);
    EXPECT_EQ(count(QStringLiteral("select * from c_jh")), 1);
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单删除' and 标记=0")), 0);
    // A failed delete is recorded under the same 功能 as a completed one and differs by its mark,
    // whereas save and modify use a 功能 of their own for errors.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='进货单删除' and 标记=1 and 号码=?"), {r.driverWords}), 1);
    EXPECT_FALSE(conn().inTransaction());
}

// ---- the order list and the hand-over

TEST_F(PurchaseOrderTest, ListShowsUnprintedCardsOrHandedOverOne)
{
    const QString a = save();
    const QString b = save();
    const QString c = save();
    conn().execute(QStringLiteral("update c_jh set 打印=1 where 进货号=?"), {b});
    // A received card stays in the list, because only 打印 takes a card out of it.
    conn().execute(QStringLiteral("update c_jh set 入库日期='2024-03-10', 入库数量=1 where 进货号=?"), {c});

    struct Case {
        // A key with a leading capital T asks for one card by the 16 characters at its end,
        // printed or not. Any other key, a bare number included, gives the list of unprinted
        // cards.
        QString key;
        QStringList numbers;
    } const cases[] = {
        {QString(), {a, c}},
        {u8("T") + b, {b}},         // printed, still shown
        {u8("TT") + a, {a}},        // the last 16 characters
        {u8("t") + b, {a, c}},      // only a capital T hands over
        {b, {a, c}},
        {u8("TK0001999999999-0"), {}},
    };
    for (const Case &x : cases) {
        SCOPED_TRACE(x.key.toStdString());
        db::Recordset rs;
        open_order_list(rs, conn(), x.key);
        QStringList got;
        for (; !rs.eof(); rs.moveNext())
            got << rs.text(QStringLiteral("进货号"));
        EXPECT_EQ(got, x.numbers);
        EXPECT_EQ(rs.fieldCount(), kListColumns);
        rs.close();
    }
}

TEST_F(PurchaseOrderTest, ListColumnsInGridOrder)
{
    db::Recordset rs;
    open_order_list(rs, conn(), {});
    // The order is part of the contract: load_list_row gets bare cells and can tell them apart
    // only by position.
    EXPECT_EQ(rs.fieldNames(),
              u8("进货号 供应商 输入日期 分公司 进货方式 原进货合同 质保书号 产品名称 产品编码 规格 材质 颜色 等级 数量 "
                 "件数 估计进价 单位 杂费 估计运费 产地 进货员 生产日期 打印 备注")
                  .split(u' '));
    rs.close();
}

// A listed row loaded back and saved unchanged gives the same order columns
// (but 发货日期, which the list does not carry).
TEST_F(PurchaseOrderTest, RowLoadedFromTheListRoundTrips)
{
    const QString n = save();
    db::Recordset rs;
    open_order_list(rs, conn(), u8("T") + n);
    // The cells begin with the grid's row header, so the order number is at index 1.
    QStringList cells{u8("#")};
    for (int i = 0; i < rs.fieldCount(); ++i)
        cells << rs.value(i).toString() + u8(" ");
    rs.close();

    // A date far from the stored ones, so that it is plain which dates the row has replaced.
    OrderEntry e = new_entry(QDate(2030, 1, 1));
    // The list has no 型号 column; loading puts a dash there, which keeps the required box from
    // being empty.
    e.text[ModelBox].clear();
    EXPECT_EQ(load_list_row(e, cells), n);
    EXPECT_EQ(e.text[ModelBox], u8("-"));
    EXPECT_EQ(e.text[SupplierBox], u8("华东钢厂"));
    EXPECT_EQ(e.entryDate, QDate(2024, 3, 5));
    EXPECT_EQ(e.productionDate, QDate(2024, 1, 20));
    EXPECT_EQ(e.shipDate, QDate(2030, 1, 1));

    const auto before = snapshot(n);
    // The list brings no shipping date, so it is set back by hand; otherwise the modification
    // would store the one from 2030.
    e.shipDate = QDate(2024, 3, 8);
    ASSERT_TRUE(modify_order(conn(), n, e).ok());
    EXPECT_EQ(snapshot(n), before);
}

TEST_F(PurchaseOrderTest, RowWithoutDatesLeavesThePickers)
{
    OrderEntry e = new_entry(QDate(2030, 1, 1));
    // 25 empty cells, the row header and 24 columns, of which only the order number is then
    // filled.
    QStringList cells(25);
    cells[1] = u8("K0001000000000-0");
    EXPECT_EQ(load_list_row(e, cells), u8("K0001000000000-0"));
    EXPECT_EQ(e.entryDate, QDate(2030, 1, 1));
    EXPECT_EQ(e.productionDate, QDate(2030, 1, 1));
    // A row without any cells gives an empty number and must not be read beyond its end.
    EXPECT_EQ(load_list_row(e, {}), QString());
}

// ---- resets of the entry

TEST_F(PurchaseOrderTest, ClearAfterSaveKeepsChargesAndDates)
{
    OrderEntry e = filled();
    // These four boxes get a text to show that the clearing leaves them alone.
    for (int box : {3, 4, 16, 19})
        e.text[box] = u8("hidden");
    clear_after_save(e);
    for (int box = 0; box < 22; ++box) {
        const bool kept = box == ChargesBox || box == 3 || box == 4 || box == 16 || box == 19;
        EXPECT_EQ(e.text[box].isEmpty(), !kept) << box;
    }
    for (const QString &c : e.combo)
        EXPECT_TRUE(c.isEmpty());
    // The dates stay as well, so a series of orders can be entered without setting them again.
    EXPECT_EQ(e.entryDate, QDate(2024, 3, 5));
    EXPECT_EQ(e.shipDate, QDate(2024, 3, 8));
    // 型号, 质保书号 and 合同号 were emptied, so the next save needs them typed again.
    EXPECT_EQ(save_order(conn(), e).kind, db::Outcome::Kind::Refused);
}

TEST_F(PurchaseOrderTest, RefreshPutsDashesAndToday)
{
    OrderEntry e = filled();
    const QDate today(2025, 6, 30);
    refresh_entry(e, today);
    // Unlike the clearing after a save, this empties the charges too; only the three boxes with a
    // dash keep a text.
    for (int box = 0; box < 22; ++box) {
        const bool dash = box == ModelBox || box == CertificateBox || box == ContractBox;
        EXPECT_EQ(e.text[box], dash ? u8("-") : QString()) << box;
    }
    EXPECT_EQ(e.entryDate, today);
    EXPECT_EQ(e.shipDate, today);
    EXPECT_EQ(e.productionDate, today);

    const OrderEntry fresh = new_entry(today);
    EXPECT_EQ(fresh.text[ModelBox], u8("-"));
    // The dashes satisfy the required test for their boxes, so the first gap in a new entry is the
    // supplier.
    EXPECT_EQ(first_empty_box(fresh), SupplierBox);
}

} // namespace
