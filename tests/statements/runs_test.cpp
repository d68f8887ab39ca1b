// A statement month generated again while a window shows it: the window's
// own 报表 leaves the statement it shows whole on screen; another desk's
// generation makes the next read start again from the top. Scrolling, export
// and print never hold rows of two runs.
#include "support/print/printing.h"
#include "statements_fixture.h"

#include "statements/forms/statementwindows.h"
#include "statements/views.h"

#include "output/output_test_support.h"
#include "widget_lookup.h"
#include "list_keys.h"
#include "output/forms/reportgrid.h"
#include "printing/printer.h"
#include "kit/formregistry.h"

#include <QApplication>
#include <QTest>
#include <QDateEdit>
#include <QDir>
#include <QRegularExpression>

using namespace statements;
using statementstest::u8;
using testsupport::child;

namespace {

class StatementRuns : public statementstest::StatementsTest {
protected:
    void SetUp() override
    {
        StatementsTest::SetUp();
        if (IsSkipped())
            return;
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1025Y 1025Z"));
        receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂一", QStringLiteral("2003-05-02"), 10.25);
        receipt(QStringLiteral("K2"), "01.02.003.0002", "线材", "二分公司", "北钢", QStringLiteral("2003-05-03"), 3);
        sale(QStringLiteral("X1"), QStringLiteral("K1"), "一分公司", QStringLiteral("2003-05-20"), 4);
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        StatementsTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    static output::ReportGrid &grid(QWidget &w) { return *child<output::ReportGrid>(w, "M"); }
    static void generateMay(StatementWindow &w)
    {
        child<QDateEdit>(w, "PVD1")->setDate(QDate(2003, 5, 1));
        child<QDateEdit>(w, "PVD4")->setDate(QDate(2003, 5, 31));
        w.generate();
    }
    // The month as stored now, and as the grid holds it: name, branch and closing stock per row.
    QStringList stored()
    {
        const db::QueryRows rows = statement_month(conn(), Table::Current, QDate(2003, 5, 1));
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out << r.value(rows.columns.indexOf(u8("物资名称"))).toString() + QLatin1Char('|')
                       + r.value(rows.columns.indexOf(u8("分公司"))).toString() + QLatin1Char('|')
                       + r.value(rows.columns.indexOf(u8("库存数"))).toString();
        return out;
    }
    static QStringList held(output::ReportGrid &g)
    {
        QStringList out;
        for (int r = 1; r <= g.dataRowCount(); ++r)
            out << g.textMatrix(r, g.columnOf(u8("物资名称"))) + QLatin1Char('|') + g.textMatrix(r, g.columnOf(u8("分公司")))
                       + QLatin1Char('|') + g.textMatrix(r, g.columnOf(u8("库存数")));
        return out;
    }
    // The month shown two rows at a time, its first page read.
    void showMay(qm_jxc_ &w)
    {
        child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2003, 5, 17));
        w.query();
        grid(w).spec().pages->rows = 2;
        ASSERT_TRUE(grid(w).refresh());
        ASSERT_TRUE(grid(w).canFetchMore());
    }
    // Another desk generates the month again, a material more in it.
    void generateElsewhere(const QString &card, const char *code)
    {
        receipt(card, code, "盘螺", "一分公司", "华东钢铁厂一", QStringLiteral("2003-05-04"), 5);
        db::Connection other;
        other.openAt(conn().place());
        ASSERT_TRUE(statements::generate(other, Table::Current, QDate(2003, 5, 1), QDate(2003, 5, 31)).ok());
    }
    // The sheet's data rows, column B, below the heading.
    static int sheet_rows(const QMap<QString, QString> &sheet)
    {
        int rows = 0;
        while (sheet.contains(QStringLiteral("B%1").arg(rows + 2)))
            ++rows;
        return rows;
    }
};

TEST_F(StatementRuns, ItsOwnGenerationLeavesTheStatementItShowsWhole)
{
    qm_jxc_ w;
    generateMay(w);
    showMay(w);
    const QStringList before = stored();
    receipt(QStringLiteral("K3"), "01.02.004.0001", "盘螺", "一分公司", "华东钢铁厂一", QStringLiteral("2003-05-04"), 5);
    shown().expectAnswer(platform::Answer::Yes);
    generateMay(w);
    EXPECT_EQ(shown().lastMessage(), u8("进销存生成ok!"));
    ASSERT_GT(stored().size(), before.size());

    output::ReportGrid &g = grid(w);
    EXPECT_FALSE(g.canFetchMore());
    EXPECT_EQ(held(g), before);
    g.scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(held(g), before);

    // The export writes that statement, once.
    shown().expectFile(home->path() + QStringLiteral("/进销存"));
    w.exportRows();
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    EXPECT_EQ(sheet_rows(outputtest::read_sheet(home->path() + QStringLiteral("/进销存.xlsx"))), before.size());
    // 查询 shows the month generated.
    w.query();
    ASSERT_TRUE(g.fetchAll());
    EXPECT_EQ(held(g), stored());
}

// One Ctrl+End on the month read a page at a time reads the rest behind the
// wait window and goes to its last row; a second one reads nothing more.
TEST_F(StatementRuns, CtrlEndReadsTheRestOfTheMonthOnce)
{
    qm_jxc_ w;
    generateMay(w);
    showMay(w);
    output::ReportGrid &g = grid(w);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    g.setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(g.canFetchMore());
    EXPECT_EQ(held(g), stored());
    EXPECT_EQ(g.currentRow(), g.rows() - 1);
    const int rows = g.rows();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.rows(), rows);
    EXPECT_EQ(held(g), stored());
}

// A month of 1,200 materials and more, read a page at a time in the window
// as it opens, generated again by another desk: the keys read it again from
// its top and then on to its very end.
TEST_F(StatementRuns, AMonthReadAgainGoesOnToItsEndByTheKeys)
{
    conn().execute(QStringLiteral("insert into c_jh (进货号, 进货方式, 产品编码, 产品名称, 规格, 分公司, 供应商, 入库日期, "
                                  "入库数量, 数量) "
                                  "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1200) "
                                  "select 'G' || cast(i as text), ?, '01.02.' || cast(1000 + i as text), ?, 'Φ20', ?, ?, "
                                  "'2003-05-05', 1, 1 from n"),
                   {u8("买断"), u8("盘螺"), u8("一分公司"), u8("北钢")});
    const struct {
        const char *what;
        bool ctrlEnd;
    } cases[] = {{"by PageDown", false}, {"by Ctrl+End", true}};
    int generation = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qm_jxc_ w;
        generateMay(w);
        child<QDateEdit>(w, "DTPicker1")->setDate(QDate(2003, 5, 17));
        w.resize(1366, 768);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.query();
        output::ReportGrid &g = grid(w);
        ASSERT_TRUE(g.canFetchMore());
        g.setFocus();
        const auto press = [&g](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(&g, Qt::Key(key), modifiers);
        };
        for (int i = 0; i < 100 && g.dataRowCount() < 600; ++i)
            press(Qt::Key_PageDown);
        ++generation;
        generateElsewhere(QStringLiteral("K9%1").arg(generation), generation == 1 ? "01.02.004.0001" : "01.02.004.0002");
        const QStringList whole = stored();
        ASSERT_GT(whole.size(), 1200);
        shown().shown.clear();
        testsupport::keys_to_the_end(g, c.ctrlEnd);
        EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
        EXPECT_EQ(g.dataRowCount(), whole.size());
        EXPECT_TRUE(held(g) == whole) << "the rows held are not the month's, in its order";
    }
}

TEST_F(StatementRuns, AnotherDesksGenerationIsReadFromTheTopNeverMixed)
{
    qm_jxc_ w;
    generateMay(w);
    showMay(w);
    output::ReportGrid &g = grid(w);

    // Scrolled after the month was generated again elsewhere: the new month from its first row.
    generateElsewhere(QStringLiteral("K3"), "01.02.004.0001");
    shown().shown.clear();
    EXPECT_TRUE(g.fetchMore());
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_EQ(held(g), stored().mid(0, 2));
    ASSERT_TRUE(g.fetchAll());
    EXPECT_EQ(held(g), stored());

    // Exported after another generation: the sheet holds the new month once.
    ASSERT_TRUE(g.refresh());
    generateElsewhere(QStringLiteral("K4"), "01.02.004.0002");
    shown().shown.clear();
    shown().expectFile(home->path() + QStringLiteral("/进销存"));
    w.exportRows();
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    EXPECT_EQ(held(g), stored().mid(0, 2));
    EXPECT_EQ(sheet_rows(outputtest::read_sheet(home->path() + QStringLiteral("/进销存.xlsx"))), stored().size());

    // Printed after another: the print holds the new month once, and the
    // grid its first page, as after the export.
    if (!testsupport::prints_to_stand_in())
        return;
    ASSERT_TRUE(g.refresh());
    generateElsewhere(QStringLiteral("K5"), "01.02.004.0003");
    shown().shown.clear();
    w.print();
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_EQ(held(g), stored().mid(0, 2));
    const QStringList pdfs = QDir(home->path() + QStringLiteral("/tmp")).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(pdfs.size(), 1);
    const QStringList pages = outputtest::pdf_page_texts(home->path() + QStringLiteral("/tmp/") + pdfs.first());
    EXPECT_EQ(pages.join(QString()).count(u8("盘螺")), stored().filter(QRegularExpression(u8("^盘螺\\|"))).size());
}

} // namespace
