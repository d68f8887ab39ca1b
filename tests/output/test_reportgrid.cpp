// The list and report base: declared columns, the totals row in Money, the
// empty and failed query, export and print through the scripted prompt,
// drill-down and the date-column choice.
#include "support/print/printing.h"
#include "output/forms/reportgrid.h"
#include "output/forms/reportwindow.h"
#include "output_test_support.h"
#include "grid_bands.h"

#include "common/money.h"
#include "db/connection.h"
#include "db/error.h"
#include "printing/printer.h"
#include "shell/appstate.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTimer>

using output::ReportColumn;
using output::ReportGrid;
using output::ReportSpec;

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

TEST(ColumnTotal, SumsEachCellAsAFourDecimalAmount)
{
    struct Case {
        const char *what;
        QVector<QVariant> cells;
        const char *format;
        const char *total;
    } const cases[] = {
        {"text: the number it begins with", {u8("12.5元"), u8("2.25吨")}, "", "14.75"},
        {"text with grouping stops at the comma", {u8("1,000.5")}, "", "1"},
        {"a bound number shown grouped counts whole", {1000.5, 0.25}, "", "1000.75"},
        {"empty and non-numeric text count 0", {u8(""), u8("x"), QVariant()}, "", "0"},
        {"ties go to the even digit", {u8("0.00015"), u8("0.00025")}, "", "0.0004"},
        {"a lone negative tie rounds to 0", {u8("-0.00005")}, "", "0"},
        {"each cell is rounded before the sum", {u8("0.33335"), u8("0.33335")}, "", "0.6668"},
        {"no binary drift", {0.1, 0.2, qlonglong(3)}, "", "3.3"},
        {"integers and text mixed", {qlonglong(3), u8("4"), -1.5}, "", "5.5"},
        {"format of the window", {1234.5, 0.125}, "##,##0.00", "1,234.63"},
        {"nothing", {}, "", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(output::column_total(c.cells, u8(c.format)), u8(c.total));
    }
    // Beyond the money range the total is approximate, and the window goes on.
    EXPECT_TRUE(output::column_total({1e300, 1.0}).startsWith(QStringLiteral("1000000000")));
}

class ReportGridTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        conn().execute(QStringLiteral("create table r (id integer primary key, 名称 text, 规格 text, 数量 real, 金额 real, 日期 text, 到货 text)"));
        const struct {
            const char *name, *spec;
            double quantity, amount;
            const char *date, *arrival;
        } rows[] = {{"甲", "Φ20", 1234.5, 10.25, "2024-03-01", "2024-04-01"},
                    {"乙", " Φ6 ", 0.125, 0.00005, "2024-03-15", "2024-03-16"}};
        for (const auto &r : rows)
            conn().execute(QStringLiteral("insert into r (名称, 规格, 数量, 金额, 日期, 到货) values (?, ?, ?, ?, ?, ?)"),
                           {u8(r.name), u8(r.spec), r.quantity, r.amount, u8(r.date), u8(r.arrival)});
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }

    static db::QueryRows all(db::Connection &c)
    {
        return db::query_rows(c, QStringLiteral("select 名称, 规格, 数量, 金额 from r order by id"));
    }
    static db::QueryRows none(db::Connection &c)
    {
        return db::query_rows(c, QStringLiteral("select 名称, 规格, 数量, 金额 from r where id < 0"));
    }

    static ReportSpec spec()
    {
        ReportSpec s;
        s.title = QStringLiteral("测试报表");
        s.query = all;
        s.columns = {{u8("名称"), u8("品名"), 1500},
                     {u8("规格")},
                     {u8("数量"), {}, 0, u8("##,##0.000"), true},
                     {u8("金额"), {}, 900, {}, true}};
        s.fixedTwips = 2;
        s.dataTwips = 1100;
        s.totals = output::ReportTotals{u8("合计金额:"), 2};
        return s;
    }
    // Eight rows, read three at a time.
    ReportSpec pagedSpec()
    {
        for (int i = 3; i <= 8; ++i)
            conn().execute(QStringLiteral("insert into r (名称, 规格, 数量, 金额) values (?, '', ?, ?)"),
                           {u8("丙%1").arg(i), double(i), i * 0.5});
        ReportSpec s = spec();
        s.query = {};
        s.title = QStringLiteral("分页");
        s.pages = output::list_pages({.select = QStringLiteral("select 名称, 规格, 数量, 金额 from r"),
                                      .order = db::ascending({QStringLiteral("id")}),
                                      .summed = {u8("数量"), u8("金额")}},
                                     3);
        return s;
    }
};

TEST_F(ReportGridTest, ShowsDeclaredColumnsAndTheTotalsRow)
{
    ReportGrid grid(nullptr, spec());
    ASSERT_TRUE(grid.refresh());
    EXPECT_EQ(grid.objectName(), QStringLiteral("M"));
    EXPECT_EQ(grid.dataRowCount(), 2);
    ASSERT_EQ(grid.rows(), 4);
    EXPECT_EQ(grid.textMatrix(0, 1), u8("品名"));
    EXPECT_EQ(grid.textMatrix(0, 3), u8("数量"));
    EXPECT_EQ(grid.textMatrix(1, 3), u8("1,234.500"));
    EXPECT_EQ(grid.valueMatrix(1, 3), QVariant(1234.5)); // the export and the totals read the number
    EXPECT_EQ(grid.textMatrix(2, 2), u8(" Φ6 "));
    const int widths[] = {2, 1500, 1100, 1100, 900};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid.colWidthTwips(c), widths[c]) << c;
    // The label where the window puts it; the sums under their columns.
    EXPECT_EQ(grid.textMatrix(3, 1), QString());
    EXPECT_EQ(grid.textMatrix(3, 2), u8("合计金额:"));
    EXPECT_EQ(grid.textMatrix(3, 3), u8("1234.625"));
    EXPECT_EQ(grid.textMatrix(3, 4), u8("10.25")); // 0.00005 is a tie: to the even 0.0000

    // A grid narrower than the declared minimum gets no totals row.
    grid.spec().totals->minColumns = 6;
    ASSERT_TRUE(grid.refresh());
    EXPECT_EQ(grid.rows(), 3);
}

// A column the report gives no width shows its heading and the values of
// the first page whole; a given width stays as given, however narrow.
TEST_F(ReportGridTest, ColumnsWithoutAGivenWidthShowTheirValuesWhole)
{
    const QString card = QStringLiteral("JH0001000000001-0");
    const QString heading = QStringLiteral("销售调拨单号及分录id");
    conn().execute(QStringLiteral("update r set 规格 = ?, 名称 = ? where id = 1"), {card, card});
    ReportSpec s;
    s.query = [](db::Connection &c) {
        return db::query_rows(c, QStringLiteral("select 名称, 规格, 日期 as \"销售调拨单号及分录id\" from r order by id"));
    };
    s.columns = {{u8("名称"), {}, 600}};
    s.fixedTwips = 2;
    ReportGrid grid(nullptr, s);
    ASSERT_TRUE(grid.refresh());
    const QFontMetrics fm(grid.font());
    const struct {
        int column;
        QString widest;
        bool given;
    } cases[] = {{1, card, true}, {2, card, false}, {3, heading, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        if (c.given)
            EXPECT_EQ(grid.colWidthTwips(c.column), 600);
        else
            EXPECT_GT(grid.columnWidth(c.column), fm.horizontalAdvance(c.widest));
    }
    // The print takes the widths shown.
    EXPECT_EQ(grid.colWidthTwips(2), grid.columnWidth(2) * 15);
}

// A list whose texts would be cut widens its columns to the rows a user sees
// first and those around them, a hundred rows, not to every row it holds.
TEST_F(ReportGridTest, WidenedColumnsFitTheRowsAroundTheScreenNotTheWholeList)
{
    const QString near = u8("冷轧 板材 一级 甲类");
    const QString far = u8("冷轧 板材 一级 甲类 加宽 再加宽 还要更宽的规格文字");
    ReportSpec s;
    s.query = [&](db::Connection &) {
        db::QueryRows rows{{u8("名称"), u8("规格")}, {}};
        for (int i = 1; i <= 400; ++i)
            rows.rows << QVariantList{u8("乙"), i == 60 ? near : i == 300 ? far : u8("Φ6")};
        return rows;
    };
    s.columns = {{u8("名称"), {}, 600}, {u8("规格"), {}, 300}};
    s.fixedTwips = 2;
    s.widenToFit = true;
    ReportGrid grid(nullptr, s);
    ASSERT_TRUE(grid.refresh());
    const QFontMetrics fm(grid.font());
    EXPECT_GT(grid.columnWidth(2), fm.horizontalAdvance(near));
    EXPECT_LT(grid.columnWidth(2), fm.horizontalAdvance(far));
    EXPECT_EQ(grid.colWidthTwips(1), 600);
}

TEST_F(ReportGridTest, EmptyAndFailedQueries)
{
    ReportSpec s = spec();
    s.emptyMessage = u8("没有符合条件的记录！");
    s.errors = {u8("系统提示！"), platform::Icon::Information};
    ReportGrid grid(nullptr, s);
    ASSERT_TRUE(grid.refresh());

    // A failure is told in the declared box; the grid keeps what it showed.
    EXPECT_FALSE(grid.refresh([](db::Connection &) -> db::QueryRows { throw db::Error(u8("查询失败")); }));
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().lastMessage(), u8("查询失败"));
    EXPECT_EQ(shown().shown.last().title, u8("系统提示！"));
    EXPECT_EQ(grid.rows(), 4);

    struct Case {
        output::WhenEmpty when;
        int rows, cols;
        const char *heading;
    } const cases[] = {
        {output::WhenEmpty::Keep, 4, 5, "品名"},
        {output::WhenEmpty::EmptyGrid, 2, 2, ""},
        {output::WhenEmpty::Headings, 2, 5, "品名"},
    };
    for (const Case &c : cases) {
        shown().shown.clear();
        grid.spec().whenEmpty = c.when;
        EXPECT_FALSE(grid.refresh(none));
        EXPECT_EQ(grid.rows(), c.rows);
        EXPECT_EQ(grid.cols(), c.cols);
        EXPECT_EQ(grid.textMatrix(0, 1), u8(c.heading));
        EXPECT_EQ(shown().lastMessage(), u8("没有符合条件的记录！"));
    }
    EXPECT_EQ(grid.colWidthTwips(1), 1500);
    EXPECT_FALSE(grid.isEmptyGrid());
    grid.spec().whenEmpty = output::WhenEmpty::EmptyGrid;
    grid.refresh(none);
    EXPECT_TRUE(grid.isEmptyGrid());
}

TEST_F(ReportGridTest, ExportsThroughTheExportSequence)
{
    ReportSpec s = spec();
    s.rights.exportData = QStringLiteral("1099E");
    s.forgetExportName = true;
    ReportGrid grid(nullptr, s);
    grid.spec().whenEmpty = output::WhenEmpty::EmptyGrid;
    grid.refresh(none);
    const QString file = home->path() + QStringLiteral("/报表");

    EXPECT_FALSE(grid.exportGrid());
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), QStringLiteral("1099E/"));
    EXPECT_FALSE(grid.exportGrid());
    EXPECT_EQ(shown().lastMessage(), u8("没有数据！"));

    ASSERT_TRUE(grid.refresh());
    shown().shown.clear();
    shown().expectFile({}); // cancelled: nothing said, nothing written
    EXPECT_FALSE(grid.exportGrid());
    EXPECT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().shown.last().kind, ScriptedPrompt::Shown::SaveFile);

    shown().expectFile(file);
    EXPECT_TRUE(grid.exportGrid());
    EXPECT_EQ(shown().lastMessage(), u8("数据已成功导出！"));
    const QMap<QString, QString> sheet = outputtest::read_sheet(file + QStringLiteral(".xlsx"));
    EXPECT_EQ(sheet.value(QStringLiteral("B1")), u8("s:品名"));
    EXPECT_EQ(sheet.value(QStringLiteral("D2")), u8("n:1234.5")); // shown as 1,234.500
    EXPECT_EQ(sheet.value(QStringLiteral("C4")), u8("s:合计金额:"));
    // The totals are numbers a sheet can sum, whatever their shown format.
    EXPECT_EQ(sheet.value(QStringLiteral("D4")), u8("n:1234.625"));
    EXPECT_EQ(sheet.value(QStringLiteral("E4")), u8("n:10.25"));
    // The name is forgotten: the next dialog offers none.
    shown().expectFile({});
    grid.exportGrid();
    EXPECT_EQ(shown().shown.last().value, QString());
}

TEST_F(ReportGridTest, PrintsThroughPrintGrid)
{
    if (!testsupport::prints_to_stand_in())
        GTEST_SKIP() << "a printer is installed; this test reads the PDF stand-in";
    ReportSpec s = spec();
    s.rights.print = QStringLiteral("1099P");
    ReportGrid grid(nullptr, s);
    ASSERT_TRUE(grid.refresh());
    const QString pdf = home->path() + QStringLiteral("/tmp/测试报表.pdf");

    EXPECT_FALSE(grid.printGrid());
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    EXPECT_FALSE(QFile::exists(pdf));

    signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), QStringLiteral("1099P/"));
    ASSERT_TRUE(grid.printGrid());
    const QStringList pages = outputtest::pdf_page_texts(pdf);
    ASSERT_EQ(pages.size(), 1);
    for (const char *text : {"测试报表", "制表人：张三", "品名", "合计金额:", "1234.625", "1,234.500"})
        EXPECT_TRUE(pages.first().contains(QString(u8(text)).remove(QLatin1Char(' ')))) << text;

    // A table wider than the paper asks for the custom paper first; No prints nothing.
    QFile::remove(pdf);
    grid.setColWidthTwips(1, 19000);
    shown().expectAnswer(platform::Answer::No);
    EXPECT_FALSE(grid.printGrid());
    EXPECT_TRUE(shown().lastMessage().startsWith(u8("请将打印机中纸张设置为自定义：")));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportGridTest, PagedListReadsAPageThenTheRestAsScrolledExportedOrPrinted)
{
    ReportSpec s = pagedSpec();
    s.pages->totals = [](db::Connection &c) {
        return db::query_rows(c, QStringLiteral("select count(*) as n, sum(数量) as 数量, sum(金额) as 金额 from r"));
    };
    ReportGrid grid(nullptr, s);
    grid.resize(600, 90);
    grid.show();
    ASSERT_TRUE(grid.refresh());

    // The first page, and the totals of the whole list under it.
    const auto expectTotals = [&](int row) {
        EXPECT_EQ(grid.textMatrix(row, 2), u8("合计金额:"));
        EXPECT_EQ(grid.textMatrix(row, 3), u8("1267.625")) << row;
        EXPECT_EQ(grid.textMatrix(row, 4), u8("26.75")) << row;
    };
    EXPECT_EQ(grid.listRowCount(), 8);
    EXPECT_EQ(grid.dataRowCount(), 3);
    EXPECT_EQ(grid.rows(), 5);
    EXPECT_EQ(grid.textMatrix(3, 1), u8("丙3"));
    expectTotals(4);

    // Scrolled to the end: the next page, its numbers formatted as declared.
    QApplication::processEvents();
    grid.scrollToBottom();
    QApplication::processEvents();
    ASSERT_GE(grid.dataRowCount(), 6);
    EXPECT_EQ(grid.textMatrix(4, 1), u8("丙4"));
    EXPECT_EQ(grid.textMatrix(4, 3), u8("4.000"));
    EXPECT_EQ(grid.valueMatrix(6, 3), QVariant(6.0));
    expectTotals(grid.dataRowCount() + 1);

    // An export writes every row; the grid keeps what it showed.
    const int held = grid.dataRowCount();
    shown().expectFile(home->path() + QStringLiteral("/分页"));
    ASSERT_TRUE(grid.exportGrid());
    EXPECT_EQ(grid.dataRowCount(), held);
    EXPECT_EQ(grid.canFetchMore(), held < 8);
    EXPECT_EQ(grid.rows(), held + 2);
    const QMap<QString, QString> sheet = outputtest::read_sheet(home->path() + QStringLiteral("/分页.xlsx"));
    EXPECT_EQ(sheet.value(QStringLiteral("B9")), u8("s:丙8"));
    EXPECT_EQ(sheet.value(QStringLiteral("D9")), u8("n:8"));
    EXPECT_EQ(sheet.value(QStringLiteral("C10")), u8("s:合计金额:"));
    // The totals row keeps its figures as numbers a sheet can sum.
    EXPECT_EQ(sheet.value(QStringLiteral("E10")), u8("n:26.75"));

    // So does a print, from a fresh first page; the grid keeps what it showed.
    if (!testsupport::prints_to_stand_in())
        return;
    ASSERT_TRUE(grid.refresh());
    EXPECT_EQ(grid.dataRowCount(), 3);
    ASSERT_TRUE(grid.printGrid());
    EXPECT_EQ(grid.dataRowCount(), 3);
    EXPECT_TRUE(grid.canFetchMore());
    const QStringList pages = outputtest::pdf_page_texts(home->path() + QStringLiteral("/tmp/分页.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.first().contains(u8("丙8")));
    EXPECT_TRUE(pages.first().contains(u8("1267.625")));
    // Every row once, in the list's order: the rows held, the rest, then the totals.
    qsizetype at = -1;
    for (const char *mark : {"甲", "乙", "丙3", "丙4", "丙5", "丙6", "丙7", "丙8", "1267.625"}) {
        const qsizetype found = pages.first().indexOf(u8(mark), at + 1);
        EXPECT_GT(found, at) << mark;
        EXPECT_EQ(pages.first().indexOf(u8(mark), found + 1), -1) << mark << " printed twice";
        at = std::max(at, found);
    }
}

TEST_F(ReportGridTest, PagedExportStopsWhenTheRestCannotBeReadAndWritesTotalsOfItsRows)
{
    ReportGrid grid(nullptr, pagedSpec());
    ASSERT_TRUE(grid.refresh());
    const QString file = home->path() + QStringLiteral("/分页.xlsx");
    const QString pdf = home->path() + QStringLiteral("/tmp/分页.pdf");

    // The rest cannot be read: the failure is told, nothing is written or claimed.
    conn().execute(QStringLiteral("alter table r rename to r_gone"));
    shown().shown.clear();
    shown().expectFile(home->path() + QStringLiteral("/分页"));
    EXPECT_FALSE(grid.exportGrid());
    EXPECT_FALSE(grid.printGrid());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(QDir(home->path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    // The save dialog, then the reason of each.
    ASSERT_EQ(shown().shown.size(), 3);
    EXPECT_EQ(shown().shown.at(0).kind, ScriptedPrompt::Shown::SaveFile);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(shown().shown.at(i).kind, ScriptedPrompt::Shown::Message);
    EXPECT_FALSE(shown().sawMessage(u8("数据已成功导出！")));
    EXPECT_EQ(grid.dataRowCount(), 3);
    EXPECT_TRUE(grid.canFetchMore());
    conn().execute(QStringLiteral("alter table r_gone rename to r"));

    // Changed meanwhile (a row read deleted, one unread changed, one added):
    // the totals row sums the rows written above it.
    conn().execute(QStringLiteral("delete from r where 名称 = ?"), {u8("乙")});
    conn().execute(QStringLiteral("update r set 数量 = 100, 金额 = 7.5 where 名称 = ?"), {u8("丙8")});
    conn().execute(QStringLiteral("insert into r (名称, 规格, 数量, 金额) values (?, '', 9, 0.25)"), {u8("丙9")});
    shown().expectFile(home->path() + QStringLiteral("/分页"));
    ASSERT_TRUE(grid.exportGrid());
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    const QMap<QString, QString> sheet = outputtest::read_sheet(file);
    // Heading, 9 rows (乙 as it was read), the totals row.
    EXPECT_EQ(sheet.value(QStringLiteral("B3")), u8("s:乙"));
    EXPECT_EQ(sheet.value(QStringLiteral("B10")), u8("s:丙9"));
    EXPECT_EQ(sheet.value(QStringLiteral("C11")), u8("s:合计金额:"));
    double quantity = 0, amount = 0;
    for (int r = 2; r <= 10; ++r) {
        quantity += sheet.value(QStringLiteral("D%1").arg(r)).mid(2).toDouble();
        amount += sheet.value(QStringLiteral("E%1").arg(r)).mid(2).toDouble();
    }
    EXPECT_DOUBLE_EQ(sheet.value(QStringLiteral("D11")).mid(2).toDouble(), quantity);
    // Each amount counts at four decimals, as every totals row counts it (乙's 0.00005 is 0).
    EXPECT_NEAR(sheet.value(QStringLiteral("E11")).mid(2).toDouble(), amount, 0.0001);
    EXPECT_DOUBLE_EQ(quantity, 1234.5 + 0.125 + 3 + 4 + 5 + 6 + 7 + 100 + 9);
}

// Whichever way the grid comes to the rows (the rest read in one snapshot
// after the rows held, of a list that can be generated again or not, or a
// grid that holds every row already), the workbook holds the
// list exactly: every row once, in order, then the totals of those rows. The
// list is long enough to cross the slices its rest is read and handed on in.
TEST_F(ReportGridTest, AnExportWritesEveryRowOnceInOrderOnEveryPath)
{
    constexpr int kRows = 12345;
    conn().execute(QStringLiteral("with recursive n(i) as (select 3 union all select i + 1 from n where i < ?) "
                                  "insert into r (名称, 规格, 数量, 金额) select 'L' || i, '', i, i * 0.25 from n"),
                   {kRows});
    const db::QueryRows list =
        db::query_rows(conn(), QStringLiteral("select 名称, 数量, 金额 from r order by id"));
    ASSERT_EQ(list.rows.size(), kRows);
    common::Money quantity, amount;
    for (const QVariantList &row : list.rows) {
        quantity += common::Money::fromDouble(row.at(1).toDouble(), common::Rounding::HalfEven);
        amount += common::Money::fromDouble(row.at(2).toDouble(), common::Rounding::HalfEven);
    }
    const struct {
        const char *what;
        bool generated; // the list names a table generated again
        bool wholeFirst; // the grid holds every row before 导出
    } paths[] = {{"rest streamed", false, false},
                 {"rest of a list generated again streamed", true, false},
                 {"grid already whole", false, true}};
    int n = 0;
    for (const auto &path : paths) {
        SCOPED_TRACE(path.what);
        ReportSpec s = spec();
        s.query = {};
        s.pages = output::list_pages({.select = QStringLiteral("select 名称, 规格, 数量, 金额 from r"),
                                      .order = db::ascending({QStringLiteral("id")}),
                                      .summed = {u8("数量"), u8("金额")},
                                      .rebuilt = path.generated ? QStringList{QStringLiteral("r")} : QStringList{}},
                                     500);
        ReportGrid grid(nullptr, s);
        grid.resize(600, 200);
        grid.show();
        ASSERT_TRUE(grid.refresh());
        if (path.wholeFirst) {
            ASSERT_TRUE(grid.fetchAll());
            grid.scrollToBottom();
            QApplication::processEvents();
        }
        EXPECT_EQ(grid.dataRowCount(), path.wholeFirst ? kRows : 500);
        const QString name = home->path() + QStringLiteral("/全部%1").arg(++n);
        shown().expectFile(name);
        ASSERT_TRUE(grid.exportGrid());
        EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
        // The rest went to the workbook, not into the grid.
        EXPECT_EQ(grid.dataRowCount(), path.wholeFirst ? kRows : 500);
        const QMap<QString, QString> sheet = outputtest::read_sheet(name + QStringLiteral(".xlsx"));
        EXPECT_EQ(sheet.value(QStringLiteral("B1")), u8("s:品名"));
        int names = 0;
        for (auto it = sheet.cbegin(); it != sheet.cend(); ++it)
            names += it.key().startsWith(QLatin1Char('B')) ? 1 : 0;
        EXPECT_EQ(names, kRows + 1); // the heading and every row; the totals row has no name
        for (int r = 0; r < kRows; ++r) {
            const QString row = QString::number(r + 2);
            ASSERT_EQ(sheet.value(QStringLiteral("B") + row), QStringLiteral("s:") + list.rows.at(r).at(0).toString()) << r;
            ASSERT_EQ(sheet.value(QStringLiteral("D") + row).mid(2).toDouble(), list.rows.at(r).at(1).toDouble()) << r;
        }
        const QString totals = QString::number(kRows + 2);
        EXPECT_EQ(sheet.value(QStringLiteral("C") + totals), u8("s:合计金额:"));
        EXPECT_EQ(sheet.value(QStringLiteral("D") + totals).mid(2).toDouble(), quantity.toDouble());
        EXPECT_EQ(sheet.value(QStringLiteral("E") + totals).mid(2).toDouble(), amount.toDouble());
        EXPECT_FALSE(sheet.contains(QStringLiteral("C") + QString::number(kRows + 3)));
    }
}

TEST_F(ReportGridTest, DrillDownOpensTheFormWithTheRowsKey)
{
    QStringList opened;
    shell::FormRegistry::instance().add(
        QStringLiteral("detail"),
        [&](QWidget *) -> QWidget * {
            opened << shell::app().currentDocKey;
            auto *d = new QDialog;
            QTimer::singleShot(0, d, &QDialog::accept);
            return d;
        },
        shell::OpenMode::Modal);
    ReportSpec s = spec();
    s.drillDown = {QStringLiteral("detail"), 2, QStringLiteral("T"), shell::OpenMode::Modal, u8("打开吗？"), u8("系统提示！")};
    ReportGrid grid(nullptr, s);
    ASSERT_TRUE(grid.refresh());
    EXPECT_EQ(grid.currentRow(), 1); // the query leaves the current cell on its first row

    grid.setCurrentIndex({});
    EXPECT_FALSE(grid.drillDown()); // no current row
    grid.setCurrentCell(2, 1);
    shown().expectAnswer(platform::Answer::No);
    EXPECT_FALSE(grid.drillDown());
    EXPECT_EQ(shown().lastMessage(), u8("打开吗？乙"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(grid.drillDown());
    EXPECT_EQ(opened, QStringList{u8("TΦ6")});
    EXPECT_EQ(shell::app().currentDocKey, u8("TΦ6"));

    grid.spec().whenEmpty = output::WhenEmpty::EmptyGrid;
    grid.refresh(none);
    grid.setCurrentCell(1, 1);
    EXPECT_FALSE(grid.drillDown());
    EXPECT_EQ(opened.size(), 1);
}

// A report window with the date-column choice, as a report of the later
// subsystems declares it.
class DatedReport : public output::ReportWindow {
public:
    DatedReport() : output::ReportWindow(nullptr, QStringLiteral("dated"), QStringLiteral("到货报表"), {})
    {
        addDateChoice({{u8("日期"), u8("日期")}, {u8("到货日期"), u8("到货")}});
        addToolbar({{u8("查询"), QStyle::SP_FileDialogContentsView}, {u8("导出"), QStyle::SP_DialogSaveButton}},
                   [this](const QString &text) {
                       if (text == u8("查询"))
                           grid()->refresh();
                       else
                           grid()->exportGrid();
                   });
        grid()->spec().query = [this](db::Connection &c) {
            const DateChoice d = dateChoice();
            return dated_rows(c, d.column, d.from, d.to);
        };
    }

    // The engine side: the column is one of its own, never a typed text.
    static db::QueryRows dated_rows(db::Connection &c, const QString &column, const QDate &from, const QDate &to)
    {
        if (column != u8("日期") && column != u8("到货"))
            throw db::Error(u8("没有这个日期列"));
        return db::query_rows(c,
                              QStringLiteral("select 名称 from r where ") + column + QStringLiteral(" >= ? and ") + column
                                  + QStringLiteral(" < ? order by id"),
                              {from.toString(Qt::ISODate), to.addDays(1).toString(Qt::ISODate)});
    }
};

TEST_F(ReportGridTest, DateColumnChoiceFiltersTheChosenColumn)
{
    DatedReport w;
    EXPECT_EQ(w.windowTitle(), u8("到货报表"));
    w.findChild<QDateEdit *>(QStringLiteral("DateFrom"))->setDate(QDate(2024, 3, 10));
    w.findChild<QDateEdit *>(QStringLiteral("DateTo"))->setDate(QDate(2024, 4, 1));
    const struct {
        int column;
        QStringList names;
    } cases[] = {{0, {u8("乙")}}, {1, {u8("甲"), u8("乙")}}};
    for (const auto &c : cases) {
        w.findChild<QComboBox *>(QStringLiteral("DateColumn"))->setCurrentIndex(c.column);
        w.findChild<QAction *>(u8("查询"))->trigger();
        QStringList names;
        for (int r = 1; r < w.grid()->rows(); ++r)
            names << w.grid()->textMatrix(r, 1);
        EXPECT_EQ(names, c.names) << c.column;
    }
}

} // namespace

namespace {

// A list window of a thousand rows: its headings and its fixed column stay
// in view scrolled to the end and to the right, read in pages or whole.
TEST_F(ReportGridTest, HeadingsAndFixedColumnStayInViewOfALongListWindow)
{
    conn().execute(QStringLiteral("delete from r"));
    for (int i = 1; i <= 1000; ++i)
        conn().execute(QStringLiteral("insert into r (id, 名称, 规格, 数量, 金额, 日期, 到货) values (?, ?, ?, ?, ?, ?, ?)"),
                       {i, u8("钢板%1").arg(i), QStringLiteral("%1*1500").arg(i), double(i), i * 0.25,
                        QStringLiteral("2024-03-01"), QStringLiteral("2024-04-01")});
    const QString select = QStringLiteral("select 名称, 规格, 数量, 金额, 日期, 到货, id as 序号, 名称 as 名称二 from r");
    const struct {
        const char *what;
        bool paged;
    } cases[] = {{"paged", true}, {"read whole", false}};
    for (const auto &c : cases) {
        ReportSpec s = spec();
        s.fixedTwips = 450;
        s.dataTwips = 1500;
        if (c.paged) {
            s.query = {};
            s.pages = output::list_pages({.select = select, .order = db::ascending({QStringLiteral("id")}),
                                          .summed = {u8("数量"), u8("金额")}},
                                         100);
        } else {
            s.query = [select](db::Connection &conn) {
                return db::query_rows(conn, select + QStringLiteral(" order by id"));
            };
        }
        output::ReportWindow w(nullptr, QStringLiteral("long"), u8("长列表"), s);
        w.resize(640, 420);
        w.show();
        ASSERT_TRUE(w.grid()->refresh()) << c.what;
        for (int r = 1; r <= w.grid()->dataRowCount(); ++r)
            w.grid()->setTextMatrix(r, 0, QString::number(r));
        SCOPED_TRACE(c.what);
        testsupport::expect_bands_stay(*w.grid());
    }
}

} // namespace
