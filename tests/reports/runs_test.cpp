// A monthly list built again by another desk's 处理 while a window shows
// it: the next read starts again from the top, and an export writes one run
// under one totals row of exactly its rows.
#include "reports_fixture.h"

#include "reports/forms/monthlist.h"
#include "reports/monthlists.h"

#include "output/output_test_support.h"
#include "output/forms/reportgrid.h"
#include "shell/forms/formregistry.h"

#include <QDateEdit>

using namespace reports;
using reportstest::u8;

namespace {

class MonthListRuns : public reportstest::ReportsTest {
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        if (IsSkipped())
            return;
        signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8("1005F 1005G"));
        addLines(1, 6);
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        ReportsTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    void addLines(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            sale("X0001000000009", i, "西方客户", "2003-03-15", "线材", "01.001.002.0001", i, 2900, "K0001000000002-0", {});
    }
    static output::ReportGrid &grid(QWidget &w) { return *w.findChild<output::ReportGrid *>(QStringLiteral("M")); }
    QStringList stored()
    {
        const db::QueryRows rows = month_list(conn(), Side::Sales, QDate(2003, 3, 1));
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out << r.value(rows.columns.indexOf(u8("摘要"))).toString() + QLatin1Char('|')
                       + r.value(rows.columns.indexOf(u8("数量"))).toString();
        return out;
    }
    static QStringList held(output::ReportGrid &g)
    {
        QStringList out;
        for (int r = 1; r <= g.dataRowCount(); ++r)
            out << g.textMatrix(r, g.columnOf(u8("摘要"))) + QLatin1Char('|') + g.textMatrix(r, g.columnOf(u8("数量")));
        return out;
    }
};

TEST_F(MonthListRuns, AnotherDesksBuildIsReadFromTheTopAndExportedOnce)
{
    qm_month_xs w;
    w.findChild<QDateEdit *>(QStringLiteral("DTPicker1"))->setDate(QDate(2003, 3, 1));
    w.toolbarClick(u8("处理"));
    output::ReportGrid &g = grid(w);
    g.spec().pages->rows = 2;
    ASSERT_TRUE(g.refresh());
    ASSERT_TRUE(g.canFetchMore());
    const int before = stored().size();

    // Built again elsewhere with two lines more: the new list from its first row.
    addLines(7, 8);
    {
        db::Connection other;
        other.openAt(conn().place());
        ASSERT_TRUE(rebuild_month_list(other, Side::Sales, QDate(2003, 3, 1)).ok());
    }
    ASSERT_EQ(stored().size(), before + 2);
    shown().shown.clear();
    EXPECT_TRUE(g.fetchMore());
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_EQ(held(g), stored().mid(0, 2));
    EXPECT_EQ(g.listRowCount(), before + 2);

    // Once more before the export: the sheet holds the newest list once, its totals its rows'.
    addLines(9, 9);
    {
        db::Connection other;
        other.openAt(conn().place());
        ASSERT_TRUE(rebuild_month_list(other, Side::Sales, QDate(2003, 3, 1)).ok());
    }
    shown().shown.clear();
    shown().expectFile(home->path() + QStringLiteral("/月销售"));
    w.toolbarClick(u8("导出"));
    EXPECT_TRUE(shown().sawMessage(u8(output::kListReadAgain)));
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    EXPECT_EQ(held(g), stored());
    const QMap<QString, QString> sheet = outputtest::read_sheet(home->path() + QStringLiteral("/月销售.xlsx"));
    int totalsRows = 0, dataRows = 0;
    double quantity = 0, total = 0;
    const int rows = int(stored().size()) + 2;
    for (int r = 2; r <= rows; ++r) {
        if (sheet.value(QStringLiteral("B%1").arg(r)) == u8("s:合计:")) {
            ++totalsRows;
            total = sheet.value(QStringLiteral("E%1").arg(r)).mid(2).toDouble();
        } else if (sheet.contains(QStringLiteral("D%1").arg(r))) {
            ++dataRows;
            quantity += sheet.value(QStringLiteral("E%1").arg(r)).mid(2).toDouble();
        }
    }
    EXPECT_EQ(totalsRows, 1);
    EXPECT_EQ(dataRows, stored().size());
    EXPECT_DOUBLE_EQ(total, quantity);
    EXPECT_DOUBLE_EQ(total, 4 + 2 + 1.5 + 45); // the customers' own lines and X0001000000009's nine
}

} // namespace
