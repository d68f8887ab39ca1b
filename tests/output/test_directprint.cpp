/*
 * Checks the direct prints of sales notes, receipt notes and the sales and purchase cards at two
 * levels. The layout functions are called on open recordsets and their items compared by column or
 * height, with no printer involved. The print functions are then run with scripted answers, and
 * the PDF they leave in the temporary folder is read back as text and checked for words off the
 * page. Tests that need this PDF skip themselves when a printer is installed. Printing also has
 * effects that are checked here: sales note lines get marked as printed, and recordsets are
 * closed.
 */
#include "support/print/printing.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "output/directlayout.h"
#include "output/forms/directprint.h"
#include "output_test_support.h"
#include "printing/printer.h"

#include <QFile>
#include <QRegularExpression>

using outputtest::OutputTest;
using output::CardLine;
using output::TabItem;
using output::TabItems;

namespace {

// The tables the direct prints read, with the columns they use; the card
// tables keep the order that puts known columns at the printed positions.
const char *const kSchema = R"sql(
CREATE TABLE c_xs (销售调拨单号 TEXT, 销售调单 TEXT, 开单日期 TEXT, 有效日期 TEXT, 销售类别 TEXT, 购货单位 TEXT,
  进货单号 TEXT, 产品名称 TEXT, 规格 TEXT, 材质 TEXT, 产地 TEXT, 调拨数量 REAL, 实发数量 REAL, 销售价格 REAL,
  总金额 REAL, 开单人员 TEXT, 打印 INTEGER DEFAULT 0, 销售结算 TEXT);
CREATE TABLE c_jh (进货号 TEXT, 供应商 TEXT, 原进货合同 TEXT, 产品名称 TEXT, 规格 TEXT, 材质 TEXT, 件数 INTEGER,
  数量 REAL, 打印 INTEGER DEFAULT 0);
CREATE TABLE cw_hsk_xs (销售核算卡号 TEXT, 用户名称 TEXT, 开票日期 TEXT, 机构 TEXT, 销售数量 REAL, 经办人 TEXT,
  销售金额 REAL, 附卡号 TEXT, 差额说明 TEXT, 附卡数量 REAL, 附卡金额 REAL, 审核人 TEXT, 作废标记 INTEGER,
  传送标记 INTEGER);
CREATE TABLE cw_hsk_jh (进货核算卡号 TEXT, 供应商 TEXT, 开票日期 TEXT, 机构 TEXT, 经办人 TEXT, 核算数量 REAL,
  核算金额 REAL, 附卡号 TEXT, 差额说明 TEXT, 附卡数量 REAL, 附卡金额 REAL, 审核人 TEXT, 作废标记 INTEGER);
CREATE TABLE cw_hsk_f (附卡号 TEXT, 性质 TEXT, 机构 TEXT, 用户 TEXT, 数量差额 REAL, 金额差额 REAL, 原因 TEXT,
  解决方式 TEXT);
CREATE TABLE t_yhda (用户名称 TEXT, 性质 TEXT, 税号 TEXT, 备注 TEXT, 联系电话 TEXT, 帐号 TEXT, 开户银行 TEXT);
CREATE TABLE jh_js (入库单号 TEXT, 发票号 TEXT, 结算数量 REAL, 发票价格 REAL, 进货结算 TEXT);
CREATE TABLE rkd (入库单号 TEXT, 产品名称 TEXT, 规格 TEXT, 材质 TEXT, 产地 TEXT);
)sql";

// Extracted PDF text has blanks and line breaks wherever the layout put them. With all white space
// removed, a plain contains() works, as long as the expected text has none either.
QString flat(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Adds a database with the printed tables to the temporary home and signed-in user of the base
// fixture.
class DirectPrintTest : public OutputTest {
protected:
    void SetUp() override
    {
        // The base must run first: it creates the home folder in which the database file is
        // placed.
        OutputTest::SetUp();
        conn.createFile(home->path() + QStringLiteral("/work/print.dat"));
        conn.executeScript(QString::fromUtf8(kSchema));
    }
    void TearDown() override
    {
        // The connection is closed before the base removes the home folder that holds its file.
        conn.close();
        OutputTest::TearDown();
    }
    // Takes 17 values in the order of the column list. 打印 is left out, so a new line starts at its
    // default of 0, not yet printed.
    void addNoteLine(const QVariantList &v)
    {
        conn.execute(QStringLiteral("insert into c_xs (销售调拨单号, 销售调单, 开单日期, 有效日期, 销售类别, 购货单位, "
                                    "进货单号, 产品名称, 规格, 材质, 产地, 调拨数量, 实发数量, 销售价格, 总金额, 开单人员, "
                                    "销售结算) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     v);
    }
    // A print job's PDF is named after the job, so printing the same job again in one test leaves
    // its result at the same path.
    QString pdfFile(const QString &job) const { return home->path() + QStringLiteral("/tmp/") + job + ".pdf"; }
    QString pdfText(const QString &job) const
    {
        return flat(outputtest::run_tool(QStringLiteral("pdftotext"), {pdfFile(job), QStringLiteral("-")}));
    }
    // Nothing printed lies beyond the sheet.
    void expectAllOnThePage(const QString &job) const
    {
        // Comparing the joined list with "" makes a failure show each offending word and its page.
        EXPECT_EQ(outputtest::words_off_the_page(pdfFile(job)).join(QLatin1Char('\n')).toStdString(), "") << job.toStdString();
    }
    db::Connection conn;
};

// An ordinary line whose amount agrees with its quantity and price: 1234.5 * 4100 = 5061450. The
// buyer carries a "-二部" part to show where names are cut.
const QVariantList kLine1{"X000100000001", "X000100000001-1", "2026-03-05", "2026-03-12", "销售", "钢铁商行-二部",
                          "P000100000007-0", "热轧板", "3.0*1500", "Q235", "鞍钢本部", 1234.5, 1234.5, 4100.0, 5061450.0,
                          "李四", "XK0001"};
// The second line of the same note has a zero quantity and no price or amount, to show how empty
// numbers print. Its different clerk tells which row a footer was taken from.
const QVariantList kLine2{"X000100000001", "X000100000001-2", "2026-03-05", "2026-03-12", "销售", "钢铁商行-二部",
                          "P000100000008-0", "冷轧卷", "1.0*1250", "SPCC", "宝钢", 0.0, QVariant(), QVariant(),
                          QVariant(), "王五", "XK0001"};

} // namespace

TEST(DirectLayout, LayoutAnswersAndCustomer)
{
    // Blanks around the answer are dropped and the rest must be a whole number in range; 0 means
    // no layout. Answer 3 exists for the sales note alone.
    const struct {
        const char *answer;
        int sales;
        int receipt;
    } answers[] = {{"1", 1, 1}, {" 2 ", 2, 2}, {"3", 3, 0}, {"4", 0, 0}, {"", 0, 0}, {"abc", 0, 0}, {"1.5", 0, 0}};
    for (const auto &a : answers) {
        EXPECT_EQ(output::sales_note_layout(QString::fromLatin1(a.answer)), a.sales) << a.answer;
        EXPECT_EQ(output::receipt_note_layout(QString::fromLatin1(a.answer)), a.receipt) << a.answer;
    }
    // For a sale the buyer is cut at the first hyphen, unless the name starts with it. For other
    // kinds the buyer stays whole, hyphen included, behind a fixed company name. The kind is
    // trimmed before it is compared.
    const struct {
        const char *kind;
        const char *buyer;
        const char *customer;
    } customers[] = {
        {"销售", "钢铁商行-二部-甲", "钢铁商行"}, {"销售", "-钢铁商行", "-钢铁商行"}, {"销售", "钢铁商行", "钢铁商行"},
        {"开平", "加工厂-甲", "xxxx物资贸易有限公司加工厂-甲"},  {" 移库 ", "二库", "xxxx物资贸易有限公司二库"},
    };
    for (const auto &c : customers)
        EXPECT_EQ(output::sales_note_customer(QString::fromUtf8(c.kind), QString::fromUtf8(c.buyer)),
                  QString::fromUtf8(c.customer))
            << c.buyer;
}

TEST(DirectLayout, WrappedPieces)
{
    const QString ten = QStringLiteral("0123456789");
    // Text of nothing but blanks gives no pieces at all, not one empty piece.
    EXPECT_TRUE(output::wrap_pieces(QStringLiteral("   "), 10).isEmpty());
    EXPECT_EQ(output::wrap_pieces(QStringLiteral("  ") + ten + QStringLiteral(" "), 10), QStringList{ten});
    EXPECT_EQ(output::wrap_pieces(ten + QStringLiteral("A"), 10), (QStringList{ten, QStringLiteral("A")}));
    // Pieces are cut by character count and not at words: with a width of 2 the inner blank stays
    // and starts the second piece.
    EXPECT_EQ(output::wrap_pieces(QStringLiteral("ab cd"), 2),
              (QStringList{QStringLiteral("ab"), QStringLiteral(" c"), QStringLiteral("d")}));
}

TEST_F(DirectPrintTest, SalesNoteItems)
{
    addNoteLine(kLine1);
    QVariantList odd = kLine2;
    // Without this date the day count in the heading cannot be worked out from the row.
    odd[3] = QVariant(); // no 有效日期
    addNoteLine(odd);
    db::Recordset rs;
    rs.open(QString::fromUtf8(output::kSalesNoteSql), conn, db::Recordset::Lock::ReadOnly, {"X000100000001"});

    // An item holds a column, its text and whether the line ends after it, so this one only ends a
    // line. Several in a row move the paper down.
    const TabItem end{0, {}, true};
    // The date is split into year, month and day without leading zeros. "#7" is the number of days
    // from 2026-03-05 to 2026-03-12.
    const TabItems heading{end, end, end,
                           {55, "2026"}, {64, "3"}, {69, "5"}, {80, "#7"}, {96, "X000100000001", true},
                           end, {27, "钢铁商行", true}, end, end, end};
    EXPECT_EQ(output::sales_note_heading(rs), heading);
    // The quantity has thousands separators and three decimals, while price and amount are plain
    // numbers behind the currency sign. The last item ends the line.
    EXPECT_EQ(output::sales_note_row(rs, 1),
              (TabItems{{6, "P000100000007-0"}, {27, "热轧板"}, {40, "3.0*1500"}, {58, "Q235"}, {68, "1,234.500"},
                        {86, "￥4100"}, {95, "￥5061450", true}}));
    // Layout 3 leaves the line open after the quantity.
    EXPECT_EQ(output::sales_note_row(rs, 3),
              (TabItems{{6, "P000100000007-0"}, {27, "热轧板"}, {40, "3.0*1500"}, {58, "Q235"}, {68, "1,234.500"}}));

    // Heading, row and footer all read the recordset's current row, so from here on they describe
    // the second line.
    rs.moveNext();
    // With no 有效日期 the heading shows "#6" in place of a counted number of days.
    EXPECT_EQ(output::sales_note_heading(rs).at(6), (TabItem{80, "#6"}));
    const TabItems row2 = output::sales_note_row(rs, 2);
    EXPECT_EQ(row2.at(4), (TabItem{68, "0.000"}));
    // A missing price leaves the currency sign alone, but a missing amount prints as 0.
    EXPECT_EQ(row2.at(5), (TabItem{86, "￥"}));
    EXPECT_EQ(row2.at(6), (TabItem{95, "￥0", true}));
    EXPECT_EQ(output::sales_note_footer(rs), (TabItems{end, end, end, {27, "王五", true}}));
}

TEST_F(DirectPrintTest, ReceiptNoteItems)
{
    // The receipt number is stored with blanks around it. The query is given the same blanks, and
    // the printed item must come out trimmed.
    conn.execute(QStringLiteral("insert into c_jh (进货号, 供应商, 原进货合同, 产品名称, 规格, 材质, 件数, 数量) "
                                "values (?,?,?,?,?,?,?,?)"),
                 {" P000100000007-0 ", "鞍钢", "HT-01", "热轧板", "3.0*1500", "Q235", 4, 25.125});
    db::Recordset rs;
    rs.open(QString::fromUtf8(output::kReceiptNoteSql), conn, db::Recordset::Lock::ReadOnly, {" P000100000007-0 "});
    const TabItem end{0, {}, true};
    // The date is passed in, so the expected year, month and day do not depend on when the test
    // runs.
    const QDate today(2026, 1, 9);
    TabItems expected{end, {99, "P000100000007-0", true}, end, {21, "鞍钢", true}, {21, "HT-01", true},
                      end, end, end, end, end, {8, "热轧板3.0*1500  Q235"}, {36, "4"}, {47, "25.125"},
                      end, end, end, end, end, end, {44, "张三"}, {69, "2026"}, {77, "1"}, {81, "9"},
                      end, end, end, end, end};
    EXPECT_EQ(output::receipt_note(rs, 1, QStringLiteral(" 张三 "), today), expected);
    // Layout 2 is layout 1 without the piece count and the quantity, at indexes 11 and 12. The
    // higher index goes first, because removing 11 would shift the quantity down to it.
    expected.removeAt(12);
    expected.removeAt(11);
    EXPECT_EQ(output::receipt_note(rs, 2, QStringLiteral("张三"), today), expected);
}

TEST_F(DirectPrintTest, ReceiptNotePrintsOnlyForItsTwoLayouts)
{
    // The checks below read the PDF written in place of a printout, which is there only when no
    // printer is installed.
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    conn.execute(QStringLiteral("insert into c_jh (进货号, 供应商, 产品名称, 数量) values (?,?,?,?)"),
                 {"P000100000007-0", "鞍钢", "热轧板", 25.125});
    const QString pdf = home->path() + QStringLiteral("/tmp/进货单.pdf");
    const struct {
        const char *answer;
        bool printed;
    } cases[] = {{"3", false}, {"", false}, {"2", true}, {"1", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // A PDF left by an earlier case would make the exists check below pass or fail for the
        // wrong reason.
        QFile::remove(pdf);
        db::Recordset rs;
        rs.open(QString::fromUtf8(output::kReceiptNoteSql), conn, db::Recordset::Lock::ReadOnly, {"P000100000007-0"});
        // The answer has to be queued before the call, since the print function asks its question
        // while it runs.
        shown().expectInput(QString::fromLatin1(c.answer));
        EXPECT_EQ(output::print_receipt_note(rs), c.printed);
        // When nothing is printed, the question is the last thing shown; after a printout another
        // message follows it.
        EXPECT_EQ(shown().shown.last().text == output::receipt_note_question(), !c.printed);
        EXPECT_EQ(QFile::exists(pdf), c.printed);
        if (c.printed) {
            const QString text = pdfText(QStringLiteral("进货单"));
            EXPECT_TRUE(text.contains(QStringLiteral("热轧板")));
            EXPECT_TRUE(text.contains(QStringLiteral("P000100000007-0"))) << text.toStdString();
            // The quantity appears in layout 1 only, which shows that the answer really selects
            // the layout.
            EXPECT_EQ(text.contains(QStringLiteral("25.125")), QLatin1String(c.answer) == QLatin1String("1"));
            expectAllOnThePage(QStringLiteral("进货单"));
        }
    }
}

TEST_F(DirectPrintTest, SalesNotePrintsAndMarksEveryLine)
{
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    addNoteLine(kLine1);
    addNoteLine(kLine2);
    db::Recordset rs;
    // This recordset is opened for writing, unlike those of the layout tests, because printing
    // sets 打印 through it.
    rs.open(QString::fromUtf8(output::kSalesNoteSql), conn, db::Recordset::Lock::Optimistic, {"X000100000001"});
    shown().expectInput(QStringLiteral("1"));
    ASSERT_TRUE(output::print_sales_note(rs));
    // Every line of the note is marked, not just the row the recordset stood on.
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from c_xs where 打印 = 1")).toInt(), 2);

    ASSERT_FALSE(shown().shown.isEmpty());
    EXPECT_EQ(shown().shown.first().kind, ScriptedPrompt::Shown::Input);
    EXPECT_EQ(shown().shown.first().text, output::sales_note_question());
    EXPECT_EQ(shown().shown.first().value, QStringLiteral("1"));
    EXPECT_EQ(shown().lastMessage(), QStringLiteral("你的销售调拨单已打印完成，请确认！"));
    EXPECT_EQ(shown().shown.last().title, QStringLiteral("提示！"));
    EXPECT_EQ(shown().shown.last().icon, platform::Icon::None);

    const QString text = pdfText(QStringLiteral("销售调拨单"));
    // The clerk is 王五, from the second line: the footer is taken from the last row printed.
    // "0.000" is that line's zero quantity.
    for (const char *expected : {"X000100000001", "钢铁商行", "热轧板", "冷轧卷", "1,234.500", "0.000", "王五"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The buyer's part after the hyphen must not reach the paper.
    EXPECT_FALSE(text.contains(QStringLiteral("二部")));
    expectAllOnThePage(QStringLiteral("销售调拨单"));
}

TEST_F(DirectPrintTest, SalesNoteAnswersThatPrintNothing)
{
    addNoteLine(kLine1);
    // A number without a layout, no answer at all and an empty answer all have to end the same
    // way.
    for (const std::optional<QString> &answer : {std::optional<QString>(QStringLiteral("4")),
                                                 std::optional<QString>(), std::optional<QString>(QString())}) {
        // The prompt keeps what it showed in earlier rounds, so it is emptied for the count below
        // to cover this round alone.
        shown().shown.clear();
        db::Recordset rs;
        rs.open(QString::fromUtf8(output::kSalesNoteSql), conn, db::Recordset::Lock::Optimistic, {"X000100000001"});
        shown().expectInput(answer);
        EXPECT_FALSE(output::print_sales_note(rs));
        EXPECT_EQ(shown().shown.size(), 1); // the question only
        EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from c_xs where 打印 = 1")).toInt(), 0);
    }
    EXPECT_FALSE(QFile::exists(home->path() + QStringLiteral("/tmp/销售调拨单.pdf")));
}

TEST_F(DirectPrintTest, SalesNoteFailureSaysWhyThenAsksToPrintAgain)
{
    db::Recordset rs;
    // No note has this number, so the recordset is empty and printing fails after a valid layout
    // was chosen.
    rs.open(QString::fromUtf8(output::kSalesNoteSql), conn, db::Recordset::Lock::Optimistic, {"none"});
    shown().expectInput(QStringLiteral("2"));
    EXPECT_FALSE(output::print_sales_note(rs));
    // The order is the question, the reason for the failure and then the request to print again.
    ASSERT_EQ(shown().shown.size(), 3);
    EXPECT_FALSE(shown().shown.at(1).text.isEmpty()); // the failure's own words
    EXPECT_EQ(shown().shown.at(1).title, QString());
    EXPECT_EQ(shown().shown.at(1).icon, platform::Icon::Information);
    EXPECT_EQ(shown().shown.at(2).text, QStringLiteral("再打印吧!"));
    EXPECT_EQ(shown().shown.at(2).title, QStringLiteral("提示！"));
    EXPECT_EQ(shown().shown.at(2).icon, platform::Icon::Information);
    EXPECT_FALSE(shown().sawMessage(QStringLiteral("你的销售调拨单已打印完成，请确认！")));
}

namespace {

// Adds one sales card, its attached card and three note lines that share the settlement number
// XK0001. Customer rows are left to each test, since their number changes the layout.
class CardTest : public DirectPrintTest {
protected:
    void SetUp() override
    {
        DirectPrintTest::SetUp();
        // There is no column list, so the values must follow the column order in kSchema; the same
        // holds for the other card tables.
        conn.execute(QStringLiteral("insert into cw_hsk_xs values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {"XK0001", "钢铁商行", "2026-03-20", "总公司-北区", 1234.5, "赵六", 5061450.0, "FK01", "短溢",
                      1.5, 300.0, "钱七", 0, 1});
        conn.execute(QStringLiteral("insert into cw_hsk_f values (?,?,?,?,?,?,?,?)"),
                     {"FK01", "销售", "总公司", "钢铁商行", 1.5, 300.0, "磅差", "补票"});
        addNoteLine(kLine1);
        addNoteLine(kLine2);
        // A copy of the first line under its own number, so that the text of a printout shows
        // whether the last line was reached.
        QVariantList third = kLine1;
        third[1] = "X000100000001-3";
        addNoteLine(third);
    }
    // The name is fixed, so calling this twice gives two customers with the same name that differ
    // in their tax number.
    void addPartner(const char *taxNo)
    {
        conn.execute(QStringLiteral("insert into t_yhda values (?,?,?,?,?,?,?)"),
                     {"钢铁商行", "外", QString::fromLatin1(taxNo), "北京路1号", "010-1234", "6222", "工行"});
    }
    // Opens the members that the layout and print functions take. The attached recordset stays
    // closed unless asked for, so callers must check it before closing it. The card is opened for
    // writing, the others are read only.
    void open(bool attachedToo)
    {
        card.open(QString::fromUtf8(output::kSalesCardSql), conn, db::Recordset::Lock::Optimistic, {"XK0001"});
        lines.open(QString::fromUtf8(output::kSalesCardLinesSql), conn, db::Recordset::Lock::ReadOnly, {"XK0001"});
        partner.open(QString::fromUtf8(output::kSalesCardPartnerSql), conn, db::Recordset::Lock::ReadOnly,
                     {"钢铁商行"});
        if (attachedToo)
            attached.open(QString::fromUtf8(output::kSalesCardAttachedSql), conn, db::Recordset::Lock::ReadOnly,
                          {"FK01"});
    }
    // Reduces the lines to their heights, so that one list shows both how many lines there are and
    // where they stand.
    static QVector<int> ys(const output::CardLines &lines)
    {
        QVector<int> out;
        for (const auto &l : lines)
            out << l.y;
        return out;
    }
    db::Recordset card, lines, attached, partner;
};

} // namespace

TEST_F(CardTest, SalesCardPositions)
{
    // Each customer row takes four lines, 300 apart, and moves the rest down by 1200: the last
    // line stands at 2900 with none, 4100 with one and 5300 with two. The three note lines follow
    // the column headings at steps of 200. An attached card replaces the closing line at 4100 with
    // a block running from 3900 to 7300.
    const struct {
        const char *name;
        int partners;
        bool attached;
        QVector<int> ys;
    } cases[] = {
        {"one partner", 1, false, {0, 700, 1000, 1300, 1600, 1900, 2100, 2300, 2500, 2700, 3000, 3300, 4100}},
        {"no partner", 0, false, {0, 700, 900, 1100, 1300, 1500, 1800, 2100, 2900}},
        {"two partners", 2, false,
         {0, 700, 1000, 1300, 1600, 1900, 2200, 2500, 2800, 3100, 3300, 3500, 3700, 3900, 4200, 4500, 5300}},
        {"attached card", 1, true,
         {0, 700, 1000, 1300, 1600, 1900, 2100, 2300, 2500, 2700, 3000, 3300, 3900, 4200, 4500, 4800, 5100, 5300, 5500,
          6300, 6500, 7300}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("delete from t_yhda"));
        for (int i = 0; i < c.partners; ++i)
            addPartner(i == 0 ? "110101" : "220202");
        open(c.attached);
        const output::CardLines out = output::sales_card_lines(card, lines, attached, partner, c.attached ? 1 : 0);
        EXPECT_EQ(ys(out), c.ys);
        // The next case opens the same recordsets again with other rows. The attached one was
        // opened only in the last case.
        for (auto *rs : {&card, &lines, &partner, &attached})
            if (rs->isOpen())
                rs->close();
    }
}

TEST_F(CardTest, SalesCardTexts)
{
    addPartner("110101");
    open(true);
    const output::CardLines out = output::sales_card_lines(card, lines, attached, partner, 1);
    // Makes a run of blanks, so the expected gaps can be read as numbers.
    auto sp = [](int n) { return QString(n, QLatin1Char(' ')); };
    EXPECT_EQ(out.at(0), (CardLine{CardLine::Heading, 0, sp(12) + "【销售核算卡】", 0}));
    // The right-hand part starts after padding the left one to 52 characters: the left text has
    // 16, which leaves 36 blanks.
    const QString l1 = "  销售核算卡号  XK0001";
    EXPECT_EQ(out.at(1).text, l1 + sp(52 - l1.size()) + "税号：110101");
    const QString l2 = "  用户名称  钢铁商行";
    // This line counts each character of the left part twice: 12 characters leave 62 - 24 = 38
    // blanks.
    EXPECT_EQ(out.at(2).text, l2 + sp(62 - 2 * l2.size()) + "地址、电话：北京路1号/010-1234");
    EXPECT_TRUE(out.at(3).text.startsWith("  机构  总公司-北区")); // cut at the "-" only on position 2
    const QString l6 = "  经办人  赵六";
    EXPECT_EQ(out.at(4).text, l6 + sp(54 - l6.size()) + "开户银行：工行");
    EXPECT_EQ(out.at(5).kind, CardLine::Rule);
    EXPECT_EQ(out.at(6).width, 80);
    // The gaps between columns are fixed numbers of blanks, not padding to a width, so a longer
    // value pushes the rest of the line to the right.
    EXPECT_EQ(out.at(7),
              (CardLine{CardLine::Text, 2300,
                        "X000100000001-1" + sp(3) + "2026-03-05" + sp(2) + "热轧板" + sp(8) + "3.0*1500" + sp(10) + "Q235"
                            + sp(8) + "鞍钢本部" + sp(2) + "1,234.500" + sp(1) + "4100",
                        0}));
    // The totals come from the card's own row. Adding up the three lines would give 2,469.000, as
    // 1234.5 occurs twice.
    EXPECT_EQ(out.at(11), (CardLine{CardLine::Wrapped, 3300, "合计数量：  1,234.500  合计金额：5,061,450.000", 88}));
    EXPECT_EQ(out.at(12).text, "  差额说明  短溢");
    EXPECT_EQ(out.at(15).text, "  审核人  钱七");
    EXPECT_EQ(out.at(18).text, "总公司  钢铁商行    1.5    300    磅差    补票");
    // The attached card's totals are printed as plain numbers, without the three decimals used for
    // the main totals.
    EXPECT_EQ(out.at(20), (CardLine{CardLine::Wrapped, 6500, "备注：" + sp(30) + "合计数量：  1.5  合计金额：300", 80}));
    EXPECT_EQ(out.last().text, "总经理：" + sp(22) + "部门经理：" + sp(22) + "经办人：");
}

TEST_F(CardTest, PrintingClosesTheLinesAndKeepsTheCard)
{
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    addPartner("110101");
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        // The attached recordset is open in both rounds, so only the flag decides whether it is
        // printed.
        open(true);
        output::print_sales_card(card, lines, attached, partner, flag);
        EXPECT_TRUE(card.isOpen());
        EXPECT_FALSE(lines.isOpen());
        EXPECT_FALSE(partner.isOpen());
        // Printing closes the attached recordset only when it used it; with flag 0 it stays open
        // and is the caller's to close.
        EXPECT_EQ(attached.isOpen(), flag != 1);
        // The card is still readable on its row after printing, which callers can rely on.
        EXPECT_EQ(card.text(QStringLiteral("销售核算卡号")), QStringLiteral("XK0001"));
        const QString text = pdfText(QStringLiteral("销售核算卡"));
        EXPECT_TRUE(text.contains(QStringLiteral("【销售核算卡】")));
        EXPECT_TRUE(text.contains(QStringLiteral("X000100000001-3")));
        // 磅差 occurs only in the attached card's row, so it tells whether that block was printed.
        EXPECT_EQ(text.contains(QStringLiteral("磅差")), flag == 1);
        expectAllOnThePage(QStringLiteral("销售核算卡"));
        // open() is called again in the next round, so whatever printing left open is closed here.
        card.close();
        if (attached.isOpen())
            attached.close();
    }
}

TEST_F(CardTest, TheHiddenButtonsFindTheDocumentByItsNumber)
{
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    // P1 has exactly one row, while P2 has two and so counts as not found, just like P9, which has
    // none.
    conn.execute(QStringLiteral("insert into c_jh (进货号, 产品名称) values ('P1', '热轧板'), ('P2', 'a'), ('P2', 'b')"));
    using output::DirectPrint;
    // A number that finds no single row asks nothing.
    EXPECT_EQ(output::print_receipt_note(conn, QStringLiteral("P2")), DirectPrint::NoDocument);
    EXPECT_EQ(output::print_receipt_note(conn, QStringLiteral("P9")), DirectPrint::NoDocument);
    EXPECT_EQ(output::print_sales_note(conn, QStringLiteral("X9")), DirectPrint::NoDocument);
    EXPECT_EQ(output::print_sales_card(conn, QStringLiteral("XK9"), {}), DirectPrint::NoDocument);
    EXPECT_TRUE(shown().shown.isEmpty());

    // Here the document is found but the answer names no layout, which is reported differently
    // from a missing document.
    shown().expectInput(QStringLiteral("4"));
    EXPECT_EQ(output::print_receipt_note(conn, QStringLiteral(" P1 ")), DirectPrint::NotPrinted);
    shown().expectInput(QStringLiteral("1"));
    EXPECT_EQ(output::print_receipt_note(conn, QStringLiteral(" P1 ")), DirectPrint::Printed);
    EXPECT_TRUE(pdfText(QStringLiteral("进货单")).contains(QStringLiteral("热轧板")));
    shown().expectInput(QStringLiteral("3"));
    EXPECT_EQ(output::print_sales_note(conn, QStringLiteral(" X000100000001 ")), DirectPrint::Printed);
    // Only the sales note marks c_xs, and all three lines of this number were printed.
    EXPECT_EQ(conn.scalar(QStringLiteral("select count(*) from c_xs where 打印 = 1")).toInt(), 3);

    // No customer row: said, and the card printed without its details; the
    // attached card's lines only with its number.
    for (const char *attached : {"", "FK01"}) {
        SCOPED_TRACE(attached);
        shown().shown.clear();
        EXPECT_EQ(output::print_sales_card(conn, QStringLiteral("XK0001"), QString::fromLatin1(attached)),
                  DirectPrint::Printed);
        ASSERT_FALSE(shown().shown.isEmpty());
        // No customer was added in this test, so the message comes first and the card is printed
        // all the same.
        EXPECT_EQ(shown().shown.first().text, QStringLiteral("无此用户或有重复用户！"));
        const QString text = pdfText(QStringLiteral("销售核算卡"));
        EXPECT_TRUE(text.contains(QStringLiteral("X000100000001-3")));
        EXPECT_FALSE(text.contains(QStringLiteral("税号")));
        // Tests the first character: it is zero for the empty number, for which the attached block
        // must be absent.
        EXPECT_EQ(text.contains(QStringLiteral("磅差")), *attached != 0);
    }
}

TEST_F(CardTest, PurchaseCard)
{
    // The attached card number and differences are filled in, yet the layout below is asked for
    // without the attached card.
    conn.execute(QStringLiteral("insert into cw_hsk_jh values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {"JK0001", "鞍钢", "2026-03-21", "总公司-北区", "赵六", 30.0, 120000.0, "FK02", "短溢", -0.5, -2000.0,
                  "钱七", 0});
    conn.execute(QStringLiteral("insert into jh_js values (?,?,?,?,?)"),
                 {"P000100000007-0", "INV-2026-000123456", 30.0, 4000.0, "JK0001"});
    // The settlement line has no product columns; name, size, material and origin come from the
    // rkd row with the same 入库单号.
    conn.execute(QStringLiteral("insert into rkd values (?,?,?,?,?)"),
                 {"P000100000007-0", "热轧板", "3.0*1500", "Q235", "鞍钢本部"});
    db::Recordset jhCard, jhLines, jhAttached;
    jhCard.open(QString::fromUtf8(output::kPurchaseCardSql), conn, db::Recordset::Lock::Optimistic, {"JK0001"});
    jhLines.open(QString::fromUtf8(output::kPurchaseCardLinesSql), conn, db::Recordset::Lock::ReadOnly, {"JK0001"});
    // jhAttached is never opened, which is allowed because the flag is 0.
    const output::CardLines out = output::purchase_card_lines(jhCard, jhLines, jhAttached, 0);
    auto sp = [](int n) { return QString(n, QLatin1Char(' ')); };
    EXPECT_EQ(ys(out), (QVector<int>{0, 600, 800, 1000, 1200, 1500, 1800, 2000, 2300, 2500, 3300}));
    EXPECT_EQ(out.at(0).text, sp(12) + "Sendrel物资贸易有限公司【进货核算卡】");
    EXPECT_EQ(out.at(1), (CardLine{CardLine::Wrapped, 600, "  进货核算卡号  JK0001", 70}));
    EXPECT_EQ(out.at(3).text, "  机构  总公司-北区"); // no cut on the purchase card
    // The invoice number is cut to its first 12 characters. The quantity follows the origin
    // without a gap, and the price has separators and three decimals, unlike the plain 4100 on the
    // sales card.
    EXPECT_EQ(out.at(7),
              (CardLine{CardLine::Wrapped, 2000,
                        "P000100000007-0" + sp(2) + "INV-2026-000" + sp(4) + "热轧板" + sp(6) + "3.0*1500" + sp(6)
                            + "Q235" + sp(6) + "鞍钢本部" + "30.000" + sp(6) + "4,000.000",
                        100}));
    // 30 * 4000 = 120000, shown with three decimals like the quantity.
    EXPECT_EQ(out.at(9).text, "合计数量：  30.000  合计金额：120,000.000");
}

// The direct prints set names in running lines rather than boxes: a long
// customer and bank print whole, the sheet's lines narrowing to the widest.
TEST_F(CardTest, LongNamesPrintWhole)
{
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed";
    const QString customer = QStringLiteral("上海宝钢国际经济贸易有限公司华东地区第三钢材加工配送总中心二部"); // 31
    const QString bank = QStringLiteral("中国农业发展银行天津市滨海新区分行第一营业部"); // 22
    // The card, its lines and the customer row must all carry the same name, because the customer
    // is looked up by the name on the card.
    conn.execute(QStringLiteral("update cw_hsk_xs set 用户名称 = ?"), {customer});
    conn.execute(QStringLiteral("update c_xs set 购货单位 = ?"), {customer});
    conn.execute(QStringLiteral("insert into t_yhda values (?,?,?,?,?,?,?)"),
                 {customer, "外", "110101", "北京路1号", "010-1234", "6222", bank});
    using output::DirectPrint;
    shown().expectInput(QStringLiteral("1"));
    EXPECT_EQ(output::print_sales_note(conn, QStringLiteral("X000100000001")), DirectPrint::Printed);
    // The name has no hyphen, so it is not cut. White space is removed from the text read back, so
    // this proves that no character is lost, and the page check that none runs off the sheet.
    EXPECT_TRUE(pdfText(QStringLiteral("销售调拨单")).contains(customer));
    expectAllOnThePage(QStringLiteral("销售调拨单"));

    EXPECT_EQ(output::print_sales_card(conn, QStringLiteral("XK0001"), {}), DirectPrint::Printed);
    const QString card = pdfText(QStringLiteral("销售核算卡"));
    EXPECT_TRUE(card.contains(customer)) << card.toStdString();
    // Label and bank are matched together, which shows that the bank's full name directly follows
    // its label on the right-hand side of the card.
    EXPECT_TRUE(card.contains(QStringLiteral("开户银行：") + bank)) << card.toStdString();
    expectAllOnThePage(QStringLiteral("销售核算卡"));
}
