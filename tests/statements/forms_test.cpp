/*
 * Drives the statement windows the way an operator does: sets the date pickers, presses an action,
 * then checks the last prompt, the grid and the stored rows. The tests start from the signed-in
 * user and the four May 2003 documents that SetUp lays down. A window shows a month only once it
 * has been generated, so tests that check a filled statement call generateMay before they query.
 */
#include "statements_fixture.h"

#include "statements/forms/frm_inidata.h"
#include "statements/forms/statementwindows.h"
#include "statements/texts.h"

#include "golden.h"
#include "widget_lookup.h"
#include "output/forms/reportgrid.h"
#include "kit/formregistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>

using namespace statements;
using statementstest::u8;
using testsupport::child;
using testsupport::matches_golden;

namespace {

class StatementForms : public statementstest::StatementsTest {
protected:
    void SetUp() override
    {
        StatementsTest::SetUp();
        grant("1025Y 1025Z 1028N 1016J");
        receipt(QStringLiteral("K1"), "01.02.003.0001", "螺纹钢", "一分公司", "华东钢铁厂一", QStringLiteral("2003-05-02"), 10.25);
        receipt(QStringLiteral("K2"), "01.02.003.0002", "线材", "二分公司", "北钢", QStringLiteral("2003-05-03"), 3);
        // The sale names card K1, so in May that card nets 10.25 - 4 = 6.25. The adjustment below
        // takes K2 to 3 - 0.125 = 2.875, but only in the table that counts adjustments.
        sale(QStringLiteral("X1"), QStringLiteral("K1"), "一分公司", QStringLiteral("2003-05-20"), 4);
        adjustment(QStringLiteral("K2"), "01.02.003.0002", "线材", "二分公司", QStringLiteral("2003-05-21"), -0.125);
    }
    void TearDown() override
    {
        // Registered forms are closed and forgotten before the base tears down, the reverse of
        // SetUp, because the registry is one shared instance that outlives a test.
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        StatementsTest::TearDown();
    }
    // Signs the same user in again with another list of rights. An empty string leaves none, which
    // the refusal test uses halfway through.
    void grant(const char *rights) { signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8(rights)); }
    ScriptedPrompt &shown() { return prompt->get(); }
    static output::ReportGrid &grid(QWidget &w, const char *name = "M") { return *child<output::ReportGrid>(w, name); }
    static void setDate(QWidget &w, const char *picker, const QDate &d) { child<QDateEdit>(w, picker)->setDate(d); }
    // PVD1 picks the month and PVD4 the date its rows carry. Both must fall in one month or
    // generate refuses.
    static void generateMay(StatementWindow &w)
    {
        setDate(w, "PVD1", QDate(2003, 5, 1));
        setDate(w, "PVD4", QDate(2003, 5, 31));
        w.generate();
    }
};

TEST_F(StatementForms, GeneratesAMonthAndShowsItInGenerationOrder)
{
    qm_jxc_ w;
    generateMay(w);
    EXPECT_EQ(shown().lastMessage(), u8("进销存生成ok!"));
    // The query date is the 17th while the rows carry the 31st, so the read has to go by month and
    // not by exact day.
    setDate(w, "DTPicker1", QDate(2003, 5, 17));
    w.query();
    EXPECT_TRUE(matches_golden(grid(w), QStringLiteral("statements/golden/qm_jxc_.csv")));
    // Asked again, No shows the stored month and writes nothing.
    const int rows = count(QStringLiteral("select * from qm_jxc"));
    // The answer is queued before the call, because the question comes up inside generate.
    shown().expectAnswer(platform::Answer::No);
    generateMay(w);
    EXPECT_EQ(shown().lastMessage(), u8("本月报表已汇总，需要重新汇总吗？"));
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc")), rows);
    EXPECT_EQ(grid(w).dataRowCount(), rows);
}

TEST_F(StatementForms, JanuaryAsksBothQuestionsBeforeWritingAnything)
{
    qm_jxc_ w;
    setDate(w, "PVD1", QDate(2003, 1, 1));
    setDate(w, "PVD4", QDate(2003, 1, 31));
    shown().expectAnswer(platform::Answer::No);
    w.generate();
    EXPECT_EQ(shown().lastMessage(), u8("现在是第二年的一月分码？，马上开始做进销存？"));
    // The January question was the last thing shown and the table is still empty, so answering No
    // stops the run ahead of its first write.
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc")), 0);
}

TEST_F(StatementForms, RefusalsComeBeforeAnythingElse)
{
    qm_jxc_ current;
    setDate(current, "PVD1", QDate(2003, 5, 1));
    // One day past the end of May, the nearest date that has to be refused.
    setDate(current, "PVD4", QDate(2003, 6, 1));
    current.generate();
    EXPECT_EQ(shown().lastMessage(), u8(kDateOutsideMonth));
    EXPECT_EQ(count(QStringLiteral("select * from qm_jxc")), 0);

    grant("");
    qm_jxc older;
    // Pointers to members of the base class let one loop prove that all three actions give the
    // same refusal.
    for (auto action : {&StatementWindow::generate, &StatementWindow::query, &StatementWindow::exportRows}) {
        (older.*action)();
        EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    }
    EXPECT_EQ(count(QStringLiteral("select * from jxcbb")), 0);
    rep_jxc_gh supplier;
    supplier.toolbarClick(u8("查询"));
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
}

TEST_F(StatementForms, ExportAndPrintBeforeAQueryAreRefused)
{
    qm_jxc_ w;
    w.exportRows();
    EXPECT_EQ(shown().lastMessage(), u8("请先执行查询！"));
    w.print();
    EXPECT_EQ(shown().lastMessage(), u8("请先查询！再打印。"));
}

TEST_F(StatementForms, SupplierStatementTotalsCountEveryQuantityOnce)
{
    qm_jxc older;
    generateMay(older);
    rep_jxc_gh_ w;
    setDate(w, "DTPicker1", QDate(2003, 5, 1));
    w.toolbarClick(u8("查询"));
    EXPECT_TRUE(matches_golden(grid(w, "M"), QStringLiteral("statements/golden/rep_jxc_gh_.csv")));
}

TEST_F(StatementForms, YearStartEntryListsPicksAndChangesEveryField)
{
    Frm_inidata w;
    // The index is the entrybox number. The null at 7 leaves that box, the date, as the window
    // filled it.
    const char *typed[] = {"01.02.003.0001", "螺纹钢", "Φ20", "Q235", "一级", "12.5", "本色", nullptr, "3", "1", "华东钢铁厂一"};
    for (int i = 0; i < 11; ++i)
        if (typed[i])
            child(w, QStringLiteral("entrybox(%1)").arg(i).toUtf8().constData())->setText(u8(typed[i]));
    w.save();
    EXPECT_EQ(shown().lastMessage(), u8("保存ok!"));
    output::ReportGrid &list = grid(w);
    ASSERT_EQ(list.dataRowCount(), 1);
    // Spoils the box first, so the 3 read back below can only come from the stored row that pick
    // loads.
    child(w, "entrybox(8)")->setText(QStringLiteral("99"));
    w.pick(1);
    EXPECT_EQ(child(w, "entrybox(8)")->text(), QStringLiteral("3"));
    EXPECT_EQ(child(w, "entrybox(10)")->text(), u8("华东钢铁"));
    child(w, "entrybox(9)")->setText(QStringLiteral("2"));
    // A successful change lets go of the picked row, which is why the same call just below finds
    // nothing to change.
    w.change();
    EXPECT_EQ(shown().lastMessage(), u8("修改保存!"));
    EXPECT_EQ(conn().scalar(QStringLiteral("select 累计销售数 from qm_jxc")).toDouble(), 2);
    // Without a picked row the change says so.
    w.change();
    EXPECT_EQ(shown().lastMessage(), u8(kChangeMissing));
}

TEST_F(StatementForms, OpeningBalancesListTheChosenKind)
{
    insert("t_yhda", {{"用户名称", u8("华东钢厂")}, {"用户检索码", u8("hd")}, {"性质", u8("上")}, {"期初余额", 100}});
    qm_ini_dy w;
    w.grid()->exportGrid();
    EXPECT_EQ(shown().lastMessage(), u8("没有数据！"));
    child<QRadioButton>(w, "Option4")->click();
    EXPECT_EQ(w.grid()->dataRowCount(), 1);
    // The only customer row belongs to the other kind, so the switch must also clear the row
    // listed a moment ago.
    child<QRadioButton>(w, "Option3")->click();
    EXPECT_TRUE(w.grid()->isEmptyGrid());
}

} // namespace
