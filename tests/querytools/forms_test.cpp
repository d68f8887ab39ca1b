// The query tools' windows: opened from their menu items, their choosers,
// refusals that keep the grid, the filter dialog's hand-over, the editors.
#include "querytools_fixture.h"

#include "querytools/forms/b_tiaojie.h"
#include "querytools/forms/g_cx_pro.h"
#include "querytools/forms/g_tname_wh.h"
#include "querytools/forms/g_wh_pro.h"
#include "querytools/forms/invoicereport.h"
#include "querytools/forms/register.h"
#include "querytools/forms/zj_fp_cx.h"
#include "querytools/registry.h"

#include "golden.h"
#include "hostile_inputs.h"
#include "list_keys.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"
#include "widget_lookup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace querytools;
using namespace querytoolstest;
using testsupport::child;
using testsupport::click;
using testsupport::clickRow;

namespace {

class QueryToolsFormsTest : public QueryToolsTest {
protected:
    void SetUp() override
    {
        QueryToolsTest::SetUp();
        grant("1025Z 1024 1023");
        shell::FormRegistry::instance().add(querytools_forms());
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        QueryToolsTest::TearDown();
    }
    void grant(const char *rights) { signIn(u8("张三"), u8("007"), u8("0001"), u8("总公司"), u8(rights)); }
    ScriptedPrompt &shown() { return prompt->get(); }

    // A chooser left for another control, as Tab leaves it.
    static void leave(QWidget *chooser)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(chooser, &out);
    }
    static void choose(QWidget &w, const char *name, const QString &text)
    {
        auto *combo = child<QComboBox>(w, name);
        combo->setEditText(text);
        leave(combo);
    }
    static QStringList gridColumn(output::ReportGrid &g, const QString &name)
    {
        QStringList out;
        for (int r = 1; r <= g.dataRowCount(); ++r)
            out << g.textMatrix(r, g.columnOf(name));
        return out;
    }
    static bool visible(const shell::MenuItem *item)
    {
        for (; item; item = shell::find_menu_item(u8(item->parent))) {
            if (!item->shown)
                return false;
            for (const shell::TopMenu &top : shell::top_menus())
                if (qstrcmp(top.name, item->parent) == 0)
                    return top.shown;
        }
        return true;
    }
    // Opens a form through its menu item; a modal one is closed once it shows.
    QWidget *openFromMenu(const char *item, bool *wasModal = nullptr)
    {
        const shell::MenuItem *m = shell::find_menu_item(u8(item));
        EXPECT_NE(m, nullptr) << item;
        if (!m)
            return nullptr;
        if (m->mode == shell::OpenMode::Modal)
            QTimer::singleShot(0, [wasModal] {
                QWidget *w = QApplication::activeModalWidget();
                if (wasModal)
                    *wasModal = w != nullptr;
                if (w)
                    w->close();
            });
        return shell::FormRegistry::instance().open(QString::fromUtf8(m->form), m->mode);
    }
};

TEST_F(QueryToolsFormsTest, EveryToolOpensFromItsMenuItem)
{
    const struct {
        const char *item, *form, *caption;
        bool modal;
    } items[] = {{"yjcwh", "g_tname_wh", "表维护", true},   {"yzhwh", "g_wh_pro", "维护界面", true},
                 {"ycx", "g_cx_pro", "高级查询", false},    {"ycgfpbb", "g_cg_fp", "采购发票查询", false},
                 {"yxsfpbb", "g_cx_pro_v20", "销售发票查询", false}};
    for (const auto &i : items) {
        SCOPED_TRACE(i.item);
        bool wasModal = false;
        QWidget *w = openFromMenu(i.item, &wasModal);
        if (i.modal) {
            EXPECT_TRUE(wasModal);
        } else {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->objectName(), u8(i.form));
            EXPECT_EQ(w->windowTitle(), u8(i.caption));
        }
        // The items are hidden (or under a hidden menu): only the administrator's tools reach them.
        EXPECT_FALSE(visible(shell::find_menu_item(u8(i.item))));
    }
    EXPECT_TRUE(shell::FormRegistry::instance().has(u8("zj_fp_cx")));
    EXPECT_EQ(shown().shown.size(), 0);
}

TEST_F(QueryToolsFormsTest, TheAdhocQueryComposesRunsAndKeepsItsGridOnARefusal)
{
    g_cx_pro w;
    clickRow(w, 1, "M1");
    auto *columns = child<QComboBox>(w, "t1");
    EXPECT_EQ(columns->count(), registered_columns(conn(), 1).size());
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), u8("进货卡--报表"));

    choose(w, "t1", u8("入库日期"));
    choose(w, "t2", u8(">="));
    child(w, "t3")->setText(u8("2024-02-01"));
    leave(child(w, "t3"));
    EXPECT_EQ(child(w, "tiaojian")->text(), u8("  trim(入库日期)  >=  '2024-02-01'"));
    click(w, "Command1");
    auto &grid = *child<output::ReportGrid>(w, "M");
    QStringList lots = gridColumn(grid, u8("进货号"));
    lots.sort();
    EXPECT_EQ(lots, (QStringList{u8("K2"), u8("K3")}));
    EXPECT_EQ(grid.colWidthTwips(1), 1800);
    EXPECT_EQ(shown().shown.size(), 0);

    // A hostile condition: the refusal, and the rows stay.
    child(w, "tiaojian")->setText(u8("1=0 union select login,人员暗码 from t_rybm"));
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("请你重新输入条件再做!"));
    EXPECT_EQ(grid.dataRowCount(), 2);
    // Nothing found: the empty grid.
    child(w, "tiaojian")->setText(u8("供应商 = '无'"));
    click(w, "Command1");
    EXPECT_TRUE(grid.isEmptyGrid());

    grant("");
    shown().shown.clear();
    click(w, "Command1");
    click(w, "Command2");
    EXPECT_EQ(shown().shown.size(), 2);
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
}

TEST_F(QueryToolsFormsTest, TheFilterDialogHandsBackTheConditionAndTheTickedColumns)
{
    shell::app().filter.mode = QStringLiteral("1");
    b_tiaojie d;
    EXPECT_EQ(child<QComboBox>(d, "t1")->count(), registered_columns(conn(), 1).size());
    auto *header = child<QListWidget>(d, "L_header");
    EXPECT_FALSE(header->isVisibleTo(&d));
    click(d, "Command1");
    EXPECT_TRUE(header->isVisibleTo(&d));

    choose(d, "t1", u8("供应商"));
    choose(d, "t2", u8("like"));
    child(d, "T3")->setText(u8("宝%"));
    leave(child(d, "T3"));
    choose(d, "t4", u8("and"));
    choose(d, "t1", u8("入库日期"));
    EXPECT_EQ(child<QPlainTextEdit>(d, "tiaojian")->toPlainText(), u8("  供应商  like  '宝%'  and  入库日期"));
    child<QPlainTextEdit>(d, "tiaojian")->appendPlainText(u8(" >= '2024-02-01'"));
    for (const char *name : {"入库数量", "进货号"})
        header->findItems(u8(name), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    click(d, "Command2");
    EXPECT_EQ(shell::app().filter.mode, u8("供应商  like  '宝%'  and  入库日期\n >= '2024-02-01'"));
    // In list order, whatever order they were ticked in.
    EXPECT_EQ(shell::app().filter.columns, u8("进货号 , 入库数量"));

    const QueryOutcome out = invoice_report(conn(), ReportSource::Purchases, shell::app().filter.mode,
                                            shell::app().filter.columns);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(column(out.rows, u8("进货号")), QStringList{u8("K3")});
}

// Each invoice report run again from its dialog: the current cell stays on data.
TEST_F(QueryToolsFormsTest, AnInvoiceReportsQueryLeavesTheCurrentCellOnData)
{
    for (const char *item : {"ycgfpbb", "yxsfpbb"}) {
        SCOPED_TRACE(item);
        auto *w = qobject_cast<InvoiceReport *>(openFromMenu(item));
        ASSERT_NE(w, nullptr);
        w->window()->show();
        const auto query = [&] {
            QTimer::singleShot(0, [] {
                auto *d = qobject_cast<b_tiaojie *>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                click(*d, "Command2");
            });
            child<QAction>(*w, "rcx")->trigger();
        };
        testsupport::expect_query_keeps_to_data(*w->grid(), query);
    }
}

TEST_F(QueryToolsFormsTest, APurchaseReportRunsTheDialogsConditionAndKeepsItsGridOnARefusal)
{
    auto *w = qobject_cast<InvoiceReport *>(openFromMenu("ycgfpbb"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(child<QLabel>(*w, "Label1")->text(), u8("采购发票查询"));
    EXPECT_FALSE(child<QWidget>(*w, "Picture1")->isVisibleTo(w));
    const auto answerDialog = [](const QString &condition, const QStringList &ticked) {
        QTimer::singleShot(0, [=] {
            auto *d = qobject_cast<b_tiaojie *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            child<QPlainTextEdit>(*d, "tiaojian")->setPlainText(condition);
            auto *header = child<QListWidget>(*d, "L_header");
            for (const QString &name : ticked)
                header->findItems(name, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
            click(*d, "Command2");
        });
    };
    answerDialog(u8("供应商 is not null order by 入库数量 desc"), {u8("进货号"), u8("供应商"), u8("入库日期"), u8("入库数量")});
    child<QAction>(*w, "rcx")->trigger();
    EXPECT_TRUE(testsupport::matches_golden(*w->grid(), QStringLiteral("querytools/golden/g_cg_fp.csv")));
    EXPECT_EQ(shown().shown.size(), 0);

    answerDialog(u8("供应商 = '宝钢'; delete from c_jh"), {});
    child<QAction>(*w, "rcx")->trigger();
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().shown.first().text, u8("请重新组织条件！"));
    EXPECT_EQ(shown().shown.first().title, u8("system"));
    EXPECT_EQ(w->grid()->dataRowCount(), 3);
    EXPECT_EQ(count(u8("select * from c_jh")), 4);

    grant("");
    child<QAction>(*w, "rcx")->trigger();
    child<QAction>(*w, "rdc")->trigger();
    EXPECT_EQ(shown().lastMessage(), u8("你没有权限做此操作！"));
    EXPECT_EQ(shown().shown.size(), 3);
}

TEST_F(QueryToolsFormsTest, TheTableEditorSavesAndListsTheNewRow)
{
    g_tname_wh w;
    auto &grid = *child<output::ReportGrid>(w, "M");
    EXPECT_EQ(grid.dataRowCount(), 2);
    clickRow(w, 2);
    EXPECT_EQ(child(w, "Text(0)")->text(), u8("2"));
    EXPECT_EQ(child(w, "Text(2)")->text(), u8("v_xs"));
    child(w, "Text(0)")->setText(u8("5"));
    child(w, "Text(1)")->setText(u8("发票"));
    child(w, "Text(2)")->setText(u8("cw_fp_jh"));
    click(w, "Command1");
    EXPECT_EQ(shown().lastMessage(), u8("ok"));
    EXPECT_EQ(grid.dataRowCount(), 3);
    EXPECT_EQ(grid.textMatrix(3, 3), u8("cw_fp_jh"));
    // Saving the same number again writes and says nothing.
    shown().shown.clear();
    click(w, "Command1");
    EXPECT_EQ(shown().shown.size(), 0);
    EXPECT_EQ(count(u8("select * from g_ttn")), 3);
}

TEST_F(QueryToolsFormsTest, TheFieldEditorRegistersTheColumnsTheTableHas)
{
    g_wh_pro w;
    clickRow(w, 1);
    auto *columns = child<QListWidget>(w, "List1");
    auto *chosen = child<QListWidget>(w, "List2");
    ASSERT_GT(columns->count(), 50);
    EXPECT_EQ(columns->item(0)->text(), u8("进货号"));
    chosen->addItem(u8("x"));
    child<QCheckBox>(w, "Check1")->click();
    EXPECT_EQ(chosen->count(), 0);
    EXPECT_EQ(columns->item(columns->count() - 1)->checkState(), Qt::Checked);
    child<QCheckBox>(w, "Check1")->click();
    columns->item(1)->setCheckState(Qt::Checked);
    columns->item(0)->setCheckState(Qt::Checked);
    click(w, "Command1"); // >>
    EXPECT_EQ(chosen->count(), 2);
    columns->setCurrentRow(0);
    click(w, "Command4"); // > adds it once more
    click(w, "Command3");
    EXPECT_EQ(shown().lastMessage(), u8("ok"));
    EXPECT_EQ(shown().shown.last().title, u8("system"));
    EXPECT_EQ(chosen->count(), 0);
    EXPECT_EQ(registered_columns(conn(), 1), (QStringList{u8("进货号"), u8("原进货合同"), u8("进货号")}));

    // A registry row that names no table: told, and the list stays empty.
    conn().execute(u8("update g_ttn set c_tcode='c_jh where 1=1' where i_id=2"));
    g_wh_pro again;
    clickRow(again, 2);
    EXPECT_EQ(child<QListWidget>(again, "List1")->count(), 0);
    EXPECT_EQ(shown().lastMessage(), u8("表名“c_jh where 1=1”不是本帐套的表或视图！"));
}

TEST_F(QueryToolsFormsTest, TheInvoiceLookupsBoxesTakeHostileText)
{
    zj_fp_cx opened;
    auto &opening = *child<output::ReportGrid>(opened, "M");
    EXPECT_EQ(opening.dataRowCount(), 5); // the signed-in user's organisation

    const QStringList said = {};
    const testsupport::HostileBox boxes[] = {
        {"发票号 查询",
         [] { return std::make_unique<zj_fp_cx>(); },
         [](QWidget &w, const QString &typed) {
             testsupport::type_into(child(w, "Text(0)"), typed);
             child(w, "Text(1)")->clear();
             click(w, "Command");
             auto &g = *child<output::ReportGrid>(w, "M");
             QStringList found;
             for (int r = 1; r <= g.dataRowCount(); ++r)
                 found << g.textMatrix(r, g.columnOf(u8("发票号")));
             return found;
         },
         {{u8("'Q1")}, {u8("%5")}, {u8("_7")}, db::kSearchHasNul, nullptr}},
        {"用户名称 pick list",
         [] { return std::make_unique<zj_fp_cx>(); },
         [](QWidget &w, const QString &typed) {
             auto *box = child(w, "Text(1)");
             testsupport::type_into(box, typed);
             QTest::keyClick(box, Qt::Key_Return);
             return testsupport::shown_entries(child<QListWidget>(w, "List"));
         },
         {{u8("引号户")}, {u8("百分户")}, {u8("下划户")}, db::kSearchHasNul, nullptr}},
    };
    testsupport::expect_hostile_boxes(boxes, shown());
}

} // namespace
