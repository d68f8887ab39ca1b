/*
 * Opens the analysis windows on the small account set and works them by toolbar, buttons and
 * pickers, comparing grids with golden files and labels with exact texts. The forms are registered
 * afresh for each test; detail and chart windows are opened from their parent window and then
 * fetched from the registry by name. Input reaches a window from its own widgets, from the
 * signed-in user's rights and from the shared application state, which gives the chart its year.
 * Sign-in comes before a window is shown, because showing one can already check the right.
 */
#include "analysis_fixture.h"

#include "analysis/forms/assessment.h"
#include "analysis/forms/crm_j_cp.h"
#include "analysis/forms/linedetail.h"
#include "analysis/forms/ranking.h"
#include "analysis/forms/register.h"
#include "analysis/forms/rep_xsml.h"
#include "analysis/forms/yearstats.h"

#include "golden.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

using namespace analysis;
using analysistest::u8;

namespace {

class AnalysisFormsTest : public analysistest::AnalysisTest {
protected:
    void SetUp() override
    {
        AnalysisTest::SetUp();
        register_analysis_forms();
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        AnalysisTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    void grant(const char *rights) { signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8(rights)); }
    template <typename T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(u8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void pick(QWidget &w, const char *picker, QDate d) { child<QDateEdit>(w, picker)->setDate(d); }
    int refusals() const
    {
        // Text and title must both match, so other messages are not counted. The count covers the
        // whole test, not just the last click.
        int n = 0;
        for (const auto &s : prompt->get().shown)
            n += s.text == u8("你没有权限做此操作！") && s.title == u8("系统提示！");
        return n;
    }
};

TEST_F(AnalysisFormsTest, EveryWindowOpensFromItsMenuItem)
{
    const struct {
        const char *menuItem, *form, *right;
    } cases[] = {
        {"zkhythfx", "qm_xs_fx", "2508"},       {"zgysgyyfx", "qm_xs_fx_gys", "2515"},
        {"ybmxskh", "qm_kh_xs", "2801"},        {"bmrykh", "qm_kh_gr", "2802"},
        {"yndxstjbb", "qm_year_xstjfx", "2512"}, {"yndxstjbb2", "qm_year_xstj", "2511"},
        {"ymljs", "rep_xsml", "2502"},
    };
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        const shell::MenuItem *item = shell::find_menu_item(u8(c.menuItem));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(u8(item->form), u8(c.form));
        EXPECT_TRUE(shell::menu_item_enabled(*item, u8(c.right) + u8("/"), forms));
        // A rights list without the item's code must leave it disabled; otherwise the check above
        // would also pass for an item open to everyone.
        EXPECT_FALSE(shell::menu_item_enabled(*item, u8("2001/"), forms));
        EXPECT_TRUE(forms.has(u8(c.form)));
    }
    grant("1025Q/1025T/1026A/1026C/1025W/");
    for (const char *form : {"qm_xs_fx", "qm_xs_fx_gys", "qm_kh_xs", "qm_kh_gr", "qm_year_xstjfx", "qm_year_xstj", "qm_kh_zj"}) {
        QWidget *w = forms.open(u8(form), shell::OpenMode::Modeless);
        ASSERT_NE(w, nullptr) << form;
        EXPECT_EQ(w->windowTitle(), u8(forms.entry(u8(form))->caption));
    }
    // The rights granted above cover the seven windows opened, so none may raise a refusal.
    // qm_kh_zj is among them although the table has no menu item for it.
    EXPECT_EQ(refusals(), 0);
    for (const char *node : {"2508", "2515", "2801", "2802", "2512"})
        EXPECT_NE(shell::b_dh::targetOf(u8(node)), nullptr) << node;
}

TEST_F(AnalysisFormsTest, TheCustomerRankingGoldenAndItsDetail)
{
    grant("1025Q/1025R/1025S/");
    qm_xs_fx w;
    w.show();
    // The ranking takes the whole year of the picked day: the heading reads 2003, and the message
    // is about X3-1, a line of June.
    pick(w, "DTPicker1", QDate(2003, 5, 17));
    child<QCheckBox>(w, "Check1")->setChecked(false);
    w.toolbarClick(u8("处理"));
    EXPECT_TRUE(shown().sawMessage(u8("进货号重复!"))); // X3-1's missing card
    EXPECT_TRUE(testsupport::matches_golden(*w.grid(), QStringLiteral("analysis/golden/qm_xs_fx_2003.csv")));
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), u8("2003年度客户毛利润排行榜"));

    // The detail takes its customer from the current row and its year from the ranking. It opens
    // with an empty grid and fills only when 处理 is pressed there too.
    w.grid()->setCurrentCell(1, 1);
    w.openDetail();
    auto *detail = qobject_cast<qm_xs_fx_mx *>(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_xs_fx_mx")));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(child<QLabel>(*detail, "Label2")->text(), u8("东方客户"));
    EXPECT_EQ(child<QLabel>(*detail, "Label4")->text(), QStringLiteral("2003"));
    EXPECT_TRUE(detail->grid()->isEmptyGrid());
    child<QCheckBox>(*detail, "Check1")->setChecked(false);
    detail->toolbarClick(u8("处理"));
    EXPECT_TRUE(testsupport::matches_golden(*detail->grid(), QStringLiteral("analysis/golden/qm_xs_fx_mx_2003.csv")));
    detail->close();
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
}

TEST_F(AnalysisFormsTest, TheYearlyStatisticsGoldenAndTheChart)
{
    grant("1025W/");
    qm_year_xstjfx w;
    w.show();
    // Each press builds the month of the picked day and leaves the year's other months alone, so
    // three presses are needed to fill the grid for the golden file.
    for (const QDate d : {QDate(2003, 6, 20), QDate(2003, 5, 17), QDate(2003, 7, 2)}) {
        pick(w, "DTPicker1", d);
        w.toolbarClick(u8("处理"));
    }
    EXPECT_TRUE(testsupport::matches_golden(*w.grid(), QStringLiteral("analysis/golden/qm_year_xstjfx_2003.csv")));

    shell::app().login.orgName = u8("总公司");
    w.toolbarClick(u8("图表"));
    auto *chart = qobject_cast<crm_j_cp *>(shell::FormRegistry::instance().openInstance(QStringLiteral("crm_j_cp")));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(child<QLabel>(*chart, "Label1")->text(), u8("总公司2003毛利状况"));
    ASSERT_NE(chart->chart()->chart(), nullptr);
    EXPECT_EQ(chart->chart()->chart()->series().size(), 1);

    // The chart window takes its year from this shared value, not from a picker. No month was
    // built for 2001, so showing it gives the message and leaves the heading blank.
    shell::app().dateParam = QStringLiteral("2001-01-01");
    crm_j_cp empty;
    empty.show();
    EXPECT_EQ(shown().lastMessage(), u8("暂时没有数据!"));
    EXPECT_TRUE(child<QLabel>(empty, "Label1")->text().isEmpty());
}

TEST_F(AnalysisFormsTest, WithoutTheRightTheWindowsSayNoAndDoNothing)
{
    grant("2001/");
    qm_xs_fx ranking;
    ranking.show();
    ranking.toolbarClick(u8("处理"));
    qm_kh_gr people;
    people.show();
    people.toolbarClick(u8("处理"));
    people.queryAll();
    qm_year_xstjfx year;
    year.show();
    rep_xsml tool;
    child<QPushButton>(tool, "Command1")->click();
    child<QPushButton>(tool, "Command2")->click();
    // Eight refusals for eight guarded calls: three show(), two toolbar clicks, queryAll and the
    // two buttons. rep_xsml is not shown here, so it adds none for opening. A path that refused
    // twice or not at all would change the sum.
    EXPECT_EQ(refusals(), 8);
    EXPECT_EQ(count(QStringLiteral("select * from qm_xsfx")), 0);
    EXPECT_EQ(count(QStringLiteral("select * from qm_xskh_gr")), 0);
    EXPECT_DOUBLE_EQ(cost("X1-1"), 1);
    EXPECT_TRUE(child<QLabel>(tool, "Label1")->text().isEmpty());
}

TEST_F(AnalysisFormsTest, TheAssessmentHandsItsRangeToTheDetail)
{
    grant("1026A/1026B/");
    qm_kh_xs w;
    w.show();
    EXPECT_EQ(child<QComboBox>(w, "Combo1")->count(), 3); // 销售一部 once
    pick(w, "DTPicker1", QDate(2003, 5, 1));
    pick(w, "DTPicker2", QDate(2003, 5, 31));
    w.toolbarClick(u8("处理"));
    ASSERT_EQ(w.grid()->dataRowCount(), 1);
    w.grid()->setCurrentCell(1, 1);
    w.openDetail();
    auto *detail = qobject_cast<qm_kh_bm_mx *>(shell::FormRegistry::instance().openInstance(QStringLiteral("qm_kh_bm_mx")));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(child<QLabel>(*detail, "Label2")->text(), u8("销售一部          统计日期<2003-05-01－－－2003-05-31>"));
    detail->toolbarClick(u8("处理"));
    // The detail works on the range handed over and goes by confirmation date, which gives X1-1
    // and X4-1. By billing date the unconfirmed X1-2 would make it three.
    EXPECT_EQ(detail->grid()->dataRowCount(), 2); // confirmed 05-08 and 05-21
}

TEST_F(AnalysisFormsTest, TheCostRunSaysDoneOnlyAfterItsCommit)
{
    grant("1021/1022/");
    rep_xsml tool;
    pick(tool, "DTPicker1", QDate(2003, 6, 1));
    // The database now refuses updates of c_xs, so a success message shown before the work is
    // committed would be caught here.
    refuse(QStringLiteral("before update"), QStringLiteral("c_xs"), QStringLiteral("disk full"));
    child<QPushButton>(tool, "Command1")->click();
    EXPECT_FALSE(shown().sawMessage(u8("成本处理完成！！")));
    // The server's words go to the log; the box holds the program's.
    EXPECT_TRUE(shown().lastMessage().startsWith(u8("成本处理没有完成"))) << shown().lastMessage().toStdString();
    EXPECT_FALSE(shown().lastMessage().contains(QStringLiteral("disk full")));
    allow(QStringLiteral("c_xs"));
    child<QPushButton>(tool, "Command1")->click();
    EXPECT_EQ(shown().lastMessage(), u8("成本处理完成！！"));
    // June's X2-1: 5 delivered × 4000 for K3. The same window succeeds once the refusal is lifted,
    // so the failed run left nothing in its way.
    EXPECT_DOUBLE_EQ(cost("X2-1"), 20000);
    child<QPushButton>(tool, "Command2")->click();
    EXPECT_TRUE(child<QLabel>(tool, "Label1")->text().startsWith(u8("销售毛利： ")));
}

} // namespace
