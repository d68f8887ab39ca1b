/*
 * Exercises the life of a sales note against a test database: saving, printing, confirming
 * delivery, modifying, voiding and deleting, with checks on stock cards, note lines and audit
 * records. The fixture's set-up saves one note of two lines, and the tests then act on it through
 * the sales functions and read the tables back with small helpers. Where a call must be refused,
 * the tables are mostly captured before and compared afterwards, so a partial write shows up as a
 * difference. Many expected figures depend on what earlier steps in the same test did to the
 * cards, so steps cannot be reordered freely.
 */
#include "account_set_fixture.h"
#include "long_numbers.h"
#include "sales_rows.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "sales/confirmation.h"
#include "sales/maintenance.h"
#include "sales/noteprint.h"
#include "sales/pricelimits.h"
#include "sales/salesnote.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace sales;
using lottest::u8;

namespace {

// The number that the note saved in SetUp receives. Its line keys are this number plus "-1" and
// "-2", so a test that needs further notes has to save them after SetUp has taken this one.
constexpr const char *kNote = "X0001000000000";

// A saved note of two lines: 10 t of K1 at 4000, 2 t of K2 at 3900. K1 holds
// ten pieces and costs 3000.
class SalesLifecycleTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        // The base class may skip the test, which does not end this function by itself; hence the
        // check below, before the connection is used.
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        salestest::addPricedCards(conn(), {"K1", "K2"});
        // This must run before the save. The transfer mark 传送标记 is set to 1 so that a later 0
        // proves that an operation cleared it, and the sold quantity starts at 0 so that the
        // totals follow from the note alone.
        conn().execute(QStringLiteral("update c_jh set 已销数量=0, 当前件数=10, 传送标记=1, 估计进价=3000"));
        ASSERT_TRUE(save_sales_note(conn(), salestest::noteOf({{"K1", "10", "4000"}, {"K2", "2", "3900"}})).ok());
        // Clears the audit records made so far, so the counts in the tests cover their own
        // operations.
        conn().execute(QStringLiteral("delete from rz"));
    }

    static Delivery delivery(const char *delivered, const char *pieces, int line = 1)
    {
        return {u8("10"), u8(delivered), u8(pieces), u8(kNote), QString::number(line), u8("120"), u8("15")};
    }
    // Takes the line number as text, because the cases include numbers that no int can hold and
    // one that is not whole.
    static Delivery withLine(const char *line)
    {
        Delivery d = delivery("9.5", "1");
        d.lineNo = u8(line);
        return d;
    }
    // The column name is joined into the SQL because a bound parameter can stand for a value but
    // not for an identifier. The card number is bound.
    QVariant card(const char *number, const char *column)
    {
        return conn().scalar(QStringLiteral("select ") + u8(column) + QStringLiteral(" from c_jh where 进货号=?"),
                             {QString::fromLatin1(number)});
    }
    // Finds the line by its full key, such as X0001000000000-2 for lineNo 2. A null result is also
    // how a test recognises that a line has been deleted.
    QVariant line(int lineNo, const char *column)
    {
        return conn().scalar(QStringLiteral("select ") + u8(column) + QStringLiteral(" from c_xs where 销售调单=?"),
                             {QString(u8(kNote) + QStringLiteral("-%1").arg(lineNo))});
    }
    // Saves a new one-line note on K1 with one cell replaced by the typed text. A successful call
    // adds a note to the database, so the newest note is the one to read back.
    db::Outcome noteWith(LineColumn column, const QString &typed)
    {
        SalesNote n = salestest::noteOf({{"K1", "1", "4000"}});
        n.lines[0].cell[column] = typed;
        return save_sales_note(conn(), n);
    }
    db::Outcome confirm(const QString &delivered, const QString &freight)
    {
        return confirm_line(conn(), {u8("10"), delivered, u8("1"), u8(kNote), u8("1"), freight, u8("0")},
                            QDate(2024, 5, 8));
    }
    db::Outcome modifyPrice(const QString &typed)
    {
        LoadedNote loaded = load_note(conn(), u8(kNote));
        loaded.note.lines[1].cell[PriceCol] = typed;
        return modify_note(conn(), u8(kNote), loaded.note);
    }
    // Cards, lines and audit records as they stand, to show that nothing moved.
    QVariantList state()
    {
        // Flattens the rows into one list of values. The ordering matters: without it, the same
        // rows could come back in another sequence and look like a change. With select *, a change
        // in any column of a card or line is seen.
        QVariantList out;
        for (const char *sql : {"select * from c_jh order by 进货号", "select * from c_xs order by 销售调单",
                                "select 功能, 号码 from rz order by 功能"}) {
            db::Recordset rs;
            rs.open(u8(sql), conn());
            for (; !rs.eof(); rs.moveNext())
                for (int i = 0; i < rs.fieldCount(); ++i)
                    out << rs.value(i);
            rs.close();
        }
        return out;
    }
    // Keeps the order of the rows, which the paging test relies on.
    static QStringList keys(const db::QueryRows &rows)
    {
        QStringList out;
        const qsizetype at = rows.columns.indexOf(QStringLiteral("销售调单"));
        for (const QVariantList &r : rows.rows)
            out << r.value(at).toString();
        return out;
    }
};

TEST_F(SalesLifecycleTest, ConfirmingAgainCorrectsTheCardByTheDifference)
{
    // The cards start at 20, and saving the note has already taken 10 from K1. Confirmation must
    // therefore correct that booking, not take the delivered quantity a second time.
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 10);
    // The rows build on one another. Delivering 9.5 against the booked 10 returns 0.5, so 10
    // becomes 10.5; going on to 9.8 takes another 0.3 and leaves 10.2. Amount is delivered
    // quantity times 4000 and cost is quantity times 3000, so 9.8 gives 39200 and 29400.
    const struct {
        const char *delivered, *pieces;
        double balance, sold, piecesLeft, amount, cost;
    } steps[] = {
        {"9.5", "3", 10.5, 9.5, 7, 38000, 28500},
        {"9.8", "4", 10.2, 9.8, 6, 39200, 29400}, // the 3 pieces come back before 4 are taken
        {"0", "0", 20, 0, 10, 0, 0},              // nothing delivered is a quantity
        {"10", "2", 10, 10, 8, 40000, 30000},     // taken from 0, not from the note quantity
    };
    const QDate day(2024, 5, 8);
    for (const auto &s : steps) {
        SCOPED_TRACE(s.delivered);
        const ConfirmResult r = confirm_line(conn(), delivery(s.delivered, s.pieces), day);
        ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
        EXPECT_EQ(r.text, u8("出库审核完成！"));
        EXPECT_EQ(r.cost.lines, 1);
        EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), s.balance);
        EXPECT_DOUBLE_EQ(card("K1", "已销数量").toDouble(), s.sold);
        EXPECT_DOUBLE_EQ(card("K1", "当前件数").toDouble(), s.piecesLeft);
        EXPECT_EQ(card("K1", "传送标记").toInt(), 0); // as the save left it
        EXPECT_DOUBLE_EQ(line(1, "实发数量").toDouble(), QString::fromLatin1(s.delivered).toDouble());
        EXPECT_DOUBLE_EQ(line(1, "总金额").toDouble(), s.amount);
        EXPECT_DOUBLE_EQ(line(1, "成本价").toDouble(), 3000);
        EXPECT_DOUBLE_EQ(line(1, "成本金额").toDouble(), s.cost);
        EXPECT_DOUBLE_EQ(line(1, "运费").toDouble(), 120);
        EXPECT_EQ(line(1, "报表日期").toString(), u8("2024-05-08"));
    }
    // K2 is untouched; one audit record per confirmation, note and line joined.
    EXPECT_DOUBLE_EQ(card("K2", "当前库存").toDouble(), 18);
    // Four steps give four records, including the one that delivers 0. The record joins note and
    // line without the dash used in the line key.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='销售单审核' and 号码=? and 标记=0"),
                    {u8("张三/X00010000000001")}),
              4);
}

TEST_F(SalesLifecycleTest, ConfirmationRefusesWhatItCannotConfirmAndWritesNothing)
{
    conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量, 作废标记) "
                                  "values (?, 3, ?, 'K1', 1, 1)"),
                   {u8(kNote), u8("X0001000000000-3")});
    conn().execute(QStringLiteral("insert into c_xs (销售调拨单号, 分录id, 销售调单, 进货单号, 调拨数量, 销售结算) "
                                  "values (?, 4, ?, 'K1', 1, 'S1')"),
                   {u8(kNote), u8("X0001000000000-4")});
    conn().execute(QStringLiteral("delete from c_jh where 进货号='K2'"));
    // Taken after the direct changes above, so that the comparison at the end covers the
    // confirmations alone.
    const QVariantList before = state();
    const struct {
        Delivery d;
        db::Outcome::Kind kind;
        const char *text;
    } cases[] = {
        {delivery("9.5", "1", 3), db::Outcome::Kind::Refused, "X0001000000000-3 已作废，不能审核！"},
        {delivery("9.5", "1", 4), db::Outcome::Kind::Refused, "X0001000000000-4 已结算，不能审核！"},
        {delivery("9.5", "1", 7), db::Outcome::Kind::NotFound, "销售调拨单号 X0001000000000 没有第7行，没有审核！"},
        {delivery("9.5", "1", 2), db::Outcome::Kind::NotFound, "找管理员,库卡重复!"}, // K2 is gone
        {delivery("", "1"), db::Outcome::Kind::Refused, ""},
        {{u8(""), u8("9"), {}, u8(kNote), u8("1"), {}, {}}, db::Outcome::Kind::Refused, ""},
        {delivery("200000000000", "1"), db::Outcome::Kind::Refused, "实发数量数值过大，没有保存！"},
        // Beyond the integer column, or no whole number: no such line on either database.
        {withLine("2147483648"), db::Outcome::Kind::NotFound, "销售调拨单号 X0001000000000 没有第2147483648行，没有审核！"},
        {withLine("-2147483649"), db::Outcome::Kind::NotFound, "销售调拨单号 X0001000000000 没有第-2147483649行，没有审核！"},
        {withLine("99999999999999999999"), db::Outcome::Kind::NotFound,
         "销售调拨单号 X0001000000000 没有第99999999999999999999行，没有审核！"},
        {withLine("1.5"), db::Outcome::Kind::NotFound, "销售调拨单号 X0001000000000 没有第1.5行，没有审核！"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ConfirmResult r = confirm_line(conn(), c.d, QDate(2024, 5, 8));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, u8(c.text));
    }
    EXPECT_EQ(state(), before);
}

TEST_F(SalesLifecycleTest, DeleteAndVoidGiveBackExactlyOnce)
{
    ASSERT_TRUE(confirm_line(conn(), delivery("9.5", "3"), QDate(2024, 5, 8)).ok());
    // Raises the mark again so that the 0 expected after voiding must come from the voiding
    // itself.
    conn().execute(QStringLiteral("update c_jh set 传送标记=1"));
    // Ties a row of jzb to the note. Its 调拨单号 must still hold the note number after the void and
    // the delete below.
    conn().execute(QStringLiteral("insert into jzb (ID, 入库单号, 件重, 调拨单号) values (1, 'K1', 2.5, ?)"), {u8(kNote)});

    // Voiding the confirmed line gives back the delivered 9.5, asks nothing, keeps the line.
    db::Outcome r = undo_line(conn(), u8(" X0001000000000-1 "), LineUndo::Void);
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    EXPECT_EQ(r.text, u8("作废完成！"));
    // The confirmation left 10.5 on the card, and 10.5 + 9.5 = 20. Giving back the note quantity
    // of 10 would have produced 20.5.
    EXPECT_DOUBLE_EQ(card("K1", "当前库存").toDouble(), 20);
    EXPECT_DOUBLE_EQ(card("K1", "已销数量").toDouble(), 0);
    EXPECT_DOUBLE_EQ(card("K1", "当前件数").toDouble(), 7); // pieces are not given back
    EXPECT_EQ(card("K1", "传送标记").toInt(), 0);
    EXPECT_EQ(line(1, "作废标记").toInt(), 1);
    EXPECT_EQ(keys(maintenance_lines(conn())), QStringList{u8("X0001000000000-2")});

    // A second void or a delete of the voided line gives nothing back.
    const QVariantList voided = state();
    // Both ways of undoing are tried because either one, if it ignored the void mark, would add
    // 9.5 to the stock again.
    for (LineUndo again : {LineUndo::Void, LineUndo::Delete}) {
        r = undo_line(conn(), u8("X0001000000000-1"), again);
        EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
        EXPECT_EQ(r.text, u8("销售单 X0001000000000-1 已作废！"));
    }
    EXPECT_EQ(state(), voided);

    // Deleting the unconfirmed line gives back its note quantity and removes it; its piece stays tied.
    r = undo_line(conn(), u8("X0001000000000-2"), LineUndo::Delete);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text, u8("删除完成！货物已在库，可以继续销售！"));
    EXPECT_DOUBLE_EQ(card("K2", "当前库存").toDouble(), 20);
    EXPECT_DOUBLE_EQ(card("K2", "已销数量").toDouble(), 0);
    EXPECT_TRUE(line(2, "销售调单").isNull());
    EXPECT_EQ(conn().scalar(QStringLiteral("select 调拨单号 from jzb where ID=1")).toString(), u8(kNote));
    r = undo_line(conn(), u8("X0001000000000-2"), LineUndo::Delete);
    // A deleted line is NotFound because its row is gone, while a voided one is Refused because
    // its row remains. Either way the stock must not rise again, here to 22.
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_DOUBLE_EQ(card("K2", "当前库存").toDouble(), 20);
    EXPECT_TRUE(undo_line(conn(), QString(), LineUndo::Delete).text.isEmpty());
    // Voiding and deleting write no audit record; the one from the confirmation is excluded by the
    // filter.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能<>'销售单审核'")), 0);
}

TEST_F(SalesLifecycleTest, SettledPrintedOrCardlessLinesAreKept)
{
    const struct {
        const char *setup;
        const char *text;
    } cases[] = {
        {"update c_xs set 销售结算='S1' where 分录id=1", "销售单 X0001000000000-1 已结算，不能删除或作废！"},
        {"update c_xs set 打印=1 where 分录id=1", "销售单 X0001000000000-1 已打印，不能删除或作废！"},
        {"update c_xs set 进货单号='K9' where 分录id=1", "找管理员,库卡重复!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        conn().execute(u8(c.setup));
        // Captured after the setup statement, so the setup itself does not count as a change.
        const QVariantList before = state();
        for (LineUndo undo : {LineUndo::Void, LineUndo::Delete}) {
            const db::Outcome r = undo_line(conn(), u8("X0001000000000-1"), undo);
            EXPECT_FALSE(r.ok());
            EXPECT_EQ(r.text, u8(c.text));
        }
        EXPECT_EQ(state(), before);
        // Resets all three columns whichever case ran; otherwise the settled mark of the first
        // case would still be there when the second expects the printed text.
        conn().execute(QStringLiteral("update c_xs set 销售结算=null, 打印=0, 进货单号='K1' where 分录id=1"));
    }
}

TEST_F(SalesLifecycleTest, APagedListReadsEveryLineOfTheMomentOnceWhilePrintingAndSavingGoOn)
{
    // Two more notes; read two lines at a time, as the print list pages.
    ASSERT_TRUE(save_sales_note(conn(), salestest::noteOf({{"K1", "1", "4000"}, {"K2", "1", "3900"}})).ok());
    ASSERT_TRUE(save_sales_note(conn(), salestest::noteOf({{"K1", "1", "4000"}})).ok());
    const db::ListQuery list = unprinted_list();
    // The complete list before anything changes: 2 + 2 + 1 = 5 lines. The paged reading must
    // deliver exactly these, in this order, before anything newer.
    const QStringList moment = keys(db::list_rows(conn(), list));
    ASSERT_EQ(moment.size(), 5);
    db::ListPage page = db::list_page(conn(), list, {}, 2);
    QStringList read = keys(page.rows);
    ASSERT_EQ(read, moment.mid(0, 2));
    // The note read is printed (its lines leave the list), another is saved.
    ASSERT_TRUE(mark_note_printed(conn(), u8(kNote)).ok());
    ASSERT_TRUE(save_sales_note(conn(), salestest::noteOf({{"K2", "1", "3900"}})).ok());
    // Reads the whole remainder in one go with a limit of -1. It must come after the print and the
    // save, so that it sees the same data as the page-by-page loop it is compared with.
    const db::ListPage rest = db::list_page(conn(), list, page.last, -1);
    while (page.rows.rows.size() == 2) {
        page = db::list_page(conn(), list, page.last, 2);
        read << keys(page.rows);
    }
    EXPECT_EQ(keys(rest.rows), read.mid(2));
    EXPECT_EQ(read.mid(0, 5), moment);
    EXPECT_EQ(read.size(), 6); // the note saved meanwhile comes last
    // A set drops duplicates, so equal sizes mean that no line was read twice.
    EXPECT_EQ(QSet<QString>(read.cbegin(), read.cend()).size(), read.size());
}

TEST_F(SalesLifecycleTest, VirtualPrintMarksOnlyANoteWithLines)
{
    EXPECT_EQ(keys(unprinted_lines(conn())), (QStringList{u8("X0001000000000-1"), u8("X0001000000000-2")}));
    EXPECT_TRUE(confirmation_query(conn(), QString()).empty()); // nothing printed yet

    // A blank number is Refused as a missing choice, whereas a number without lines, tried next,
    // is NotFound. Spaces around a valid number are accepted further down.
    db::Outcome r = mark_note_printed(conn(), u8("  "));
    EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(r.text, u8("请选择单号！"));
    r = mark_note_printed(conn(), u8("X0001000000009"));
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(r.text, u8("没有单据"));

    r = mark_note_printed(conn(), u8(" X0001000000000 "));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text, u8("虚拟打印完成！以后不再出现。"));
    EXPECT_EQ(r.title, u8("系统提示"));
    // One call marks both lines, since printing applies to the note as a whole. They then leave
    // the unprinted list and the maintenance list alike.
    EXPECT_EQ(count(QStringLiteral("select * from c_xs where 打印=1")), 2);
    EXPECT_TRUE(unprinted_lines(conn()).empty());
    EXPECT_TRUE(maintenance_lines(conn()).empty());
    // Printed and unconfirmed: the confirmation's 查询 lists them; a note's number lists all its lines.
    EXPECT_EQ(keys(confirmation_query(conn(), QString())).size(), 2);
    ASSERT_TRUE(confirm_line(conn(), delivery("10", "0"), QDate(2024, 5, 8)).ok());
    EXPECT_EQ(keys(confirmation_query(conn(), QString())), QStringList{u8("X0001000000000-2")});
    EXPECT_EQ(keys(unconfirmed_lines(conn())), QStringList{u8("X0001000000000-2")});
    EXPECT_EQ(keys(confirmation_query(conn(), u8(" X0001000000000 "))).size(), 2);
}

TEST_F(SalesLifecycleTest, ModificationKeepsTheMarkAndQuantitiesAndRecosts)
{
    ASSERT_TRUE(confirm_line(conn(), delivery("9.5", "3"), QDate(2024, 5, 8)).ok());
    LoadedNote loaded = load_note(conn(), u8(" X0001000000000 "));
    ASSERT_EQ(loaded.note.lines.size(), 2);
    EXPECT_TRUE(loaded.note.header.noInvoice);
    EXPECT_EQ(loaded.note.header.customer, u8("宏达商贸"));
    EXPECT_EQ(loaded.note.header.noteDate, QDate(2024, 5, 6));
    EXPECT_EQ(loaded.note.lines[1].cell[LineKeyCol], u8("X0001000000000-2"));
    EXPECT_EQ(loaded.note.lines[1].cell[QuantityCol], u8("2"));
    EXPECT_EQ(loaded.limits, (QVector<double>{3900, 3900}));
    EXPECT_TRUE(load_note(conn(), u8("X9")).note.lines.isEmpty());

    // A reference, so the edits change the loaded note itself, and the later modifications in this
    // test start from these values.
    SalesNote &n = loaded.note;
    n.header.customer = u8("宏远物资");
    n.lines[0].cell[PriceCol] = u8("4100");
    n.lines[1].cell[PriceCol] = u8("4000");
    n.lines[1].cell[QuantityCol] = u8("5"); // quantities change only by confirmation
    n.lines[1].cell[RemarkCol] = u8(" 改价 ");
    const ModifyResult r = modify_note(conn(), u8(kNote), n);
    ASSERT_TRUE(r.ok()) << r.text.toStdString() << r.dbWords.toStdString();
    EXPECT_EQ(r.text, u8("修改完成！"));
    EXPECT_EQ(r.title, u8("系统提示！"));
    EXPECT_EQ(r.cost.lines, 2);
    for (int i : {1, 2}) {
        EXPECT_EQ(line(i, "型号").toString(), u8("不开票"));
        EXPECT_EQ(line(i, "购货单位").toString(), u8("宏远物资"));
    }
    // 4100 × 9.5 = 38950; the note quantity of 10 would give 41000.
    EXPECT_DOUBLE_EQ(line(1, "总金额").toDouble(), 4100 * 9.5); // the delivered quantity
    // 4000 × 2 = 8000; the typed quantity of 5 would give 20000 and must be ignored.
    EXPECT_DOUBLE_EQ(line(2, "总金额").toDouble(), 8000);       // the stored note quantity
    EXPECT_DOUBLE_EQ(line(2, "调拨数量").toDouble(), 2);
    EXPECT_EQ(line(2, "备注").toString(), u8("改价"));
    EXPECT_DOUBLE_EQ(line(2, "成本金额").toDouble(), 6000);
    EXPECT_DOUBLE_EQ(card("K2", "当前库存").toDouble(), 18);
    // One record for the whole note, not one for each line, and it carries the note number alone.
    EXPECT_EQ(count(QStringLiteral("select * from rz where 功能='销售单修改' and 号码=?"), {u8("张三/X0001000000000")}), 1);

    // Unticked, the mark goes; a settled or invoiced line, or a line of another note, stops the whole change.
    n.header.noInvoice = false;
    ASSERT_TRUE(modify_note(conn(), u8(kNote), n).ok());
    EXPECT_TRUE(line(1, "型号").isNull());
    const struct {
        const char *setup;
        db::Outcome::Kind kind;
        const char *text;
    } refusals[] = {
        {"update c_xs set 销售结算='S1' where 分录id=2", db::Outcome::Kind::Refused,
         "第2行 X0001000000000-2 已结算或已开票，不能修改！"},
        {"update c_xs set 发票金额=100 where 分录id=2", db::Outcome::Kind::Refused,
         "第2行 X0001000000000-2 已结算或已开票，不能修改！"},
        {"update c_xs set 销售调单='X0001000000008-2' where 分录id=2", db::Outcome::Kind::NotFound,
         "第2行 X0001000000000-2 不在销售单 X0001000000000 上，没有修改！"},
    };
    n.header.customer = u8("华东公司");
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.text);
        conn().execute(u8(c.setup));
        const QVariantList before = state();
        const ModifyResult refused = modify_note(conn(), u8(kNote), n);
        EXPECT_EQ(refused.kind, c.kind);
        EXPECT_EQ(refused.text, u8(c.text));
        EXPECT_EQ(state(), before);
        // Selects by 分录id because the last case changes the line key itself, so that key could not
        // be used to find the row.
        conn().execute(QStringLiteral("update c_xs set 销售结算=null, 发票金额=0, 销售调单=? where 分录id=2"),
                       {u8("X0001000000000-2")});
    }
}

TEST_F(SalesLifecycleTest, LongNumberTextsAreRefusedOrStoredAsTheirLeadingNumber)
{
    constexpr const char *lastLine = "select %1 from c_xs where 销售调拨单号 = (select max(销售调拨单号) from c_xs)";
    // Reads from the note with the highest number, which is the one noteWith saved last. That note
    // has a single line, so the query yields one value.
    const auto last = [&](const char *column) {
        return conn().scalar(QString::fromUtf8(lastLine).arg(u8(column))).toDouble();
    };
    // A harmless value for the other argument of confirm, so that a refusal can come only from the
    // text being tested.
    const QString one = u8("1");
    // Each entry gives a label, a function that submits the typed text, and one that reads back
    // the number stored for it.
    testsupport::expect_long_numbers_handled({
        {"modified price", [&](const QString &t) { return db::Outcome(modifyPrice(t)); },
         [&] { return line(2, "销售价格").toDouble(); }},
        {"note quantity", [&](const QString &t) { return noteWith(QuantityCol, t); }, [&] { return last("调拨数量"); }},
        {"note price", [&](const QString &t) { return noteWith(PriceCol, t); }, [&] { return last("销售价格"); }},
        {"note freight", [&](const QString &t) { return noteWith(FreightCol, t); }, [&] { return last("运费"); }},
        {"note crane fee", [&](const QString &t) { return noteWith(CraneCol, t); }, [&] { return last("吊费"); }},
        {"price limit", [&](const QString &t) { return set_limit(conn(), u8("K2"), t); },
         [&] { return card("K2", "销售限价").toDouble(); }},
        {"bulk limit", [&](const QString &t) { return change_limits(conn(), BulkChange::Set, {u8("K2")}, t); },
         [&] { return card("K2", "销售限价").toDouble(); }},
        // Confirmed after the notes above: the card's lines then include lines
        // alike in every column its costing reads.
        {"delivered", [&](const QString &t) { return confirm(t, one); },
         [&] { return line(1, "实发数量").toDouble(); }},
        {"confirmation freight", [&](const QString &t) { return confirm(one, t); },
         [&] { return line(1, "运费").toDouble(); }},
    });
}

TEST_F(SalesLifecycleTest, AConfirmedAmountBeyondTheRangeIsRefusedNotFailed)
{
    // A price and a delivered quantity each within range; their product is not.
    conn().execute(QStringLiteral("update c_xs set 销售价格=99999999999 where 分录id=1"));
    const db::Outcome r = confirm(u8("99999"), u8("0"));
    EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(r.text, u8("总金额数值过大，没有保存！"));
    // Null means the line is still unconfirmed. A 0 would not do here, because 0 is a valid
    // delivered quantity.
    EXPECT_TRUE(line(1, "实发数量").isNull());
}

} // namespace
