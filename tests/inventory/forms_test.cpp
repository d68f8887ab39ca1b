// The inventory windows: their openers, rights, messages and lists (golden
// files), on the small account set of the engine tests.
#include "inventory_fixture.h"

#include "golden.h"

#include "inventory/closing.h"
#include "inventory/forms/c_kc.h"
#include "inventory/forms/kc_zgs.h"
#include "inventory/forms/register.h"
#include "inventory/forms/rep_kcje.h"
#include "inventory/forms/x_kkxh.h"
#include "inventory/forms/zj_tzd.h"
#include "inventory/forms/zj_yk.h"

#include "db/transaction.h"
#include "output/forms/reportgrid.h"
#include "output/output_test_support.h"
#include "platform/gui/growingframes.h"
#include "shell/appstate.h"
#include "shell/forms/b_dh.h"
#include "shell/forms/b_explorer1.h"
#include "shell/forms/commandtable.h"
#include "kit/formregistry.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace inventory;
using namespace invtest;

namespace {

// Every right ends in a slash, the last one too; the tests grant shorter strings of the same form.
const char kAllRights[] = "1014A/1014B/1014C/1014D/1014E/1014F/1014G/1014H/1016H/";

// Cards 1 to 4 are open and received, 5 is open but not received, 6 is closed. Which of them a
// window shows, and in what order, is what the row numbers in the tests rest on.
class InventoryFormsTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        grant(kAllRights);
        addCard({"K0001000000001-0", 10.0, 2500.0, u8("螺纹钢"), QStringLiteral("1.01.001.0001"), u8("20mm")});
        addCard({"K0001000000002-0", 2.5, 3000.0, u8("螺纹钢"), QStringLiteral("1.01.001.0001"), u8("22mm")});
        addCard({"K0001000000003-0", 0.0, 2000.0, u8("线材"), QStringLiteral("1.01.002.0001"), u8("8mm")});
        addCard({"K0001000000004-0", -0.25, 2000.0, u8("线材"), QStringLiteral("1.01.002.0001"), u8("6.5mm")});
        addCard({"K0001000000005-0", 1.0, 2000.0, u8("线材"), QStringLiteral("1.01.002.0001"), u8("8mm"), u8("总公司"),
                 QVariant()});
        addCard({"K0001000000006-0", 0.4, 2000.0, u8("盘螺"), QStringLiteral("1.01.003.0001"), u8("10mm"),
                 u8("总公司"), QStringLiteral("2024-02-01"), 1, QStringLiteral("2024-05-06"), -0.4});
        // Two unsold pieces on card 1; the other cards have none, so a refresh of the weights
        // clears those it covers.
        addPiece(QStringLiteral("K0001000000001-0"), 2.5);
        addPiece(QStringLiteral("K0001000000001-0"), 2.25);
        addProduct(QStringLiteral("1.01.001.0001"), u8("螺纹钢"), 1, 0.0, 100.0, 20.0);
        addProduct(QStringLiteral("1.01.002.0001"), u8("线材"), 1, 0.75);
        addProduct(QStringLiteral("1.01.003.0001"), u8("盘螺"), 1, 5.0, 10.0, 1.0);
        // A second branch, so that the closing window has something to choose from besides 总公司.
        conn().execute(QStringLiteral("insert into t_jgsz (机构编码, 机构名称) values ('0002', ?)"), {u8("上海分公司")});
        // The stock query takes a product code from here when it opens. One left over from another
        // test would change what it lists.
        shell::app().currentDocKey.clear();
    }
    void TearDown() override
    {
        // Windows are closed first, then the registrations go, and the base fixture is taken down
        // last, so that no registered window is still open by then.
        shell::FormRegistry::instance().closeAll();
        shell::FormRegistry::instance().clear();
        InventoryTest::TearDown();
    }
    ScriptedPrompt &shown() { return prompt->get(); }
    // More open cards than a page of the stock lists (500).
    void addPageOfCards()
    {
        // One transaction around the 520 inserts, so they are committed together.
        db::Transaction tx(conn());
        // Gives K10000-0 to K10519-0: %1 is the place for the counter, padded with zeros to four
        // digits. With cards 1 to 4 the stock query then has 524 cards to list.
        for (int i = 0; i < 520; ++i)
            addCard({QStringLiteral("K1%1-0").arg(i, 4, 10, QLatin1Char('0')), 1.0, 100.0, u8("角钢"),
                     QStringLiteral("1.01.009.0001"), QStringLiteral("5mm")});
        tx.commit();
    }
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // gives one back. The name therefore has to exist, as callers use the result directly.
    template <typename T = QLineEdit>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(u8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static output::ReportGrid &grid(QWidget &w, const char *name = "M") { return *child<output::ReportGrid>(w, name); }
    static void tool(QWidget &w, const char *text) { child<QAction>(w, text)->trigger(); }
    static void enter(QLineEdit *box) { QTest::keyClick(box, Qt::Key_Return); }
    static const char *refusal() { return "你没有权限做此操作！"; }
};

// Menu item, function tree and window map are three ways to the same windows, and each must lead
// to the form registered under that name.
TEST_F(InventoryFormsTest, TheMenusTheMapAndTheTreeOpenTheInventoryWindows)
{
    register_inventory_forms();
    shell::FormRegistry &forms = shell::FormRegistry::instance();
    const struct {
        const char *form;
        shell::OpenMode mode;
        const char *menuItem;
        const char *right;
    } cases[] = {
        {"x_kkxh", shell::OpenMode::Modal, "xkkxh", "2301"},     {"zj_yk", shell::OpenMode::Modeless, "xpdyk", "2302"},
        {"c_kc", shell::OpenMode::Modeless, "xkcbb", "2303"},    {"kc_zgs", shell::OpenMode::Modeless, "xkcmxbb", "2304"},
        {"zj_tzd", shell::OpenMode::Modeless, "ytzd", "2310"},   {"rep_kcje", shell::OpenMode::Modal, "ykcje", "2501"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(forms.defaultMode(u8(c.form)), c.mode);
        const shell::MenuItem *item = shell::find_menu_item(u8(c.menuItem));
        ASSERT_NE(item, nullptr);
        // The item is enabled by its own right and stays disabled with a different one, although
        // the form is registered both times.
        EXPECT_TRUE(shell::menu_item_enabled(*item, u8(c.right) + u8("/"), forms));
        EXPECT_FALSE(shell::menu_item_enabled(*item, u8("2001/"), forms));
        // The function tree is looked up by the number of the right, the same one that enables the
        // menu item.
        const shell::FunctionTarget *node = shell::b_dh::targetOf(u8(c.right));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(u8(node->form), u8(c.form));
    }

    // The modeless pictures of the map (the modal closing window waits for its user).
    grant("2302/2303/2304/1014G/");
    shell::b_explorer1 map;
    int opened = 0;
    for (const shell::MapNode &node : shell::b_explorer1::nodes()) {
        const QString form = u8(node.form);
        if (form != QLatin1String("zj_yk") && form != QLatin1String("c_kc") && form != QLatin1String("kc_zgs"))
            continue;
        // Several pictures open the same window, so the earlier one is closed first. Otherwise
        // openInstance could find the window of the click before.
        forms.closeAll();
        map.nodeClick(u8(node.image));
        EXPECT_NE(forms.openInstance(form), nullptr) << node.image;
        ++opened;
    }
    // Five pictures lead to three windows. The count also keeps the loop from passing when it
    // matches no picture at all.
    EXPECT_EQ(opened, 5);
}

// Opening, Enter and refresh each ask for a right of their own: 1014G, 1014E and 1014H. One right
// is granted at a time to show that none stands in for another.
TEST_F(InventoryFormsTest, StockQueryTestsItsRightsWhenItOpensAndOnEnter)
{
    grant("1014E/");
    {
        kc_zgs w;
        EXPECT_EQ(shown().lastMessage(), u8(refusal()));
        EXPECT_TRUE(grid(w).isEmptyGrid());
        // Cleared so that the check after Enter sees new messages only, not the refusal from
        // opening.
        shown().shown.clear();
        // Enter lists the cards without a totals row.
        child(w, "Text")->setText(QStringLiteral("1.01.001"));
        enter(child(w, "Text"));
        EXPECT_TRUE(shown().shown.isEmpty());
        // The heading and cards 1 and 2, the two whose code begins with 1.01.001; there is no
        // totals row.
        EXPECT_EQ(grid(w).rows(), 3);
        EXPECT_EQ(grid(w).textMatrix(2, 1), QStringLiteral("K0001000000002-0"));
    }
    grant("1014G/");
    kc_zgs w;
    EXPECT_TRUE(shown().shown.isEmpty() || shown().lastMessage() != u8(refusal()));
    // Cards 1 to 4. With the heading in row 0 they fill rows 1 to 4, which puts the totals in row
    // 5.
    EXPECT_EQ(grid(w).dataRowCount(), 4);
    EXPECT_EQ(grid(w).textMatrix(5, 1), u8("合计:"));
    shown().shown.clear();
    enter(child(w, "Text1"));
    EXPECT_EQ(shown().lastMessage(), u8(refusal()));
    // A refused search leaves the list as it was and does not empty it.
    EXPECT_EQ(grid(w).dataRowCount(), 4);
    // The refresh needs its own right only, and lists the cards afterwards.
    grant("1014H/");
    shown().shown.clear();
    w.toolbarClick(u8("处理"));
    EXPECT_TRUE(shown().shown.isEmpty());
    // The missing amount column shows that the refresh ends with the plain card list, although the
    // window opened with the value list.
    EXPECT_EQ(grid(w).columnOf(u8("库存金额")), -1);
    EXPECT_EQ(grid(w).dataRowCount(), 4);
}

// The window is compared with one golden file as opened and with another after the refresh,
// because the refresh switches from the list of values to the list of cards.
TEST_F(InventoryFormsTest, StockQueryListsAndRefreshesPieces)
{
    kc_zgs w;
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/kc_zgs_values.csv")));
    auto *pieces = child<QListWidget>(w, "List");
    const int first = 1;
    // Row 3, since 线材 comes before 螺纹钢: 6.5mm and 8mm fill rows 1 and 2. The ASSERT stops the test
    // if the order changes, as the rows used below would then be other cards.
    ASSERT_EQ(grid(w).textMatrix(3, 1), QStringLiteral("K0001000000001-0"));
    w.showPieces(3);
    EXPECT_FALSE(pieces->isHidden());
    EXPECT_EQ(pieces->count(), 2);
    // The list of pieces still shows two entries from the row before, so it has to be hidden and
    // not merely left alone.
    w.showPieces(first); // 线材 6.5mm has no pieces
    EXPECT_TRUE(pieces->isHidden());
    w.toolbarClick(u8("处理"));
    EXPECT_EQ(cardValue("K0001000000001-0", "件重").toString(), QStringLiteral("/2.5/2.25"));
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/kc_zgs_cards.csv")));
}

TEST_F(InventoryFormsTest, StockQueryRefreshesEveryListedCardNotOnlyThePagesRead)
{
    // More cards than a page: the refresh reads the rest of the list first.
    addPageOfCards();
    // Marks every card, so that one the refresh misses can be counted afterwards.
    conn().execute(QStringLiteral("update c_jh set 件重 = 'stale'"));
    // K10519-0 has the highest number of the added cards, so it stands far beyond the first page.
    addPiece(QStringLiteral("K10519-0"), 1.5);
    kc_zgs w;
    // Without unread rows the test would prove nothing, so it stops here if the list ever fits
    // into one page.
    ASSERT_GT(grid(w).listRowCount(), grid(w).dataRowCount());
    w.toolbarClick(u8("处理"));
    // Counts open and received cards alone. Cards 5 and 6 are not in the list and may keep the old
    // text.
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from c_jh where 标记 = 0 and 入库日期 is not null and 件重 = 'stale'")).toInt(),
              0);
    EXPECT_EQ(cardValue("K10519-0", "件重").toString(), QStringLiteral("/1.5"));
    EXPECT_EQ(cardValue("K0001000000001-0", "件重").toString(), QStringLiteral("/2.5/2.25"));
}

// Going on from the last row read would miss both cards, since they now stand before it. The
// refresh has to read the list anew from its start.
TEST_F(InventoryFormsTest, StockQueryRefreshesTheListAsItIsAtTheMomentOfTheRefresh)
{
    // Another desk renames an unread card to a name before the pages read,
    // and receives a card there: both belong to the list at the refresh.
    addPageOfCards();
    conn().execute(QStringLiteral("update c_jh set 件重 = 'stale'"));
    addPiece(QStringLiteral("K10519-0"), 1.5);
    kc_zgs w;
    ASSERT_GT(grid(w).listRowCount(), grid(w).dataRowCount());
    {
        // A second connection to the same database plays the other desk; it ends with the block,
        // before the refresh begins.
        db::Connection other;
        other.openAt(conn().place());
        // The name A sorts before the Chinese names, which moves the card from the unread end to
        // the top of the list.
        other.execute(QStringLiteral("update c_jh set 产品名称 = 'A' where 进货号 = 'K10519-0'"));
    }
    addCard({"K0000-0", 1.0, 100.0, QStringLiteral("A"), QStringLiteral("1.01.009.0001"), QStringLiteral("5mm")});
    // The new card came after the update that marked the others, so it is marked by itself. It has
    // no pieces, and the refresh must turn the mark into an empty text.
    conn().execute(QStringLiteral("update c_jh set 件重 = 'stale' where 进货号 = 'K0000-0'"));
    w.toolbarClick(u8("处理"));
    EXPECT_EQ(cardValue("K10519-0", "件重").toString(), QStringLiteral("/1.5"));
    EXPECT_EQ(cardValue("K0000-0", "件重").toString(), QString());
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from c_jh where 标记 = 0 and 入库日期 is not null and 件重 = 'stale'")).toInt(),
              0);
}

// An export must hold the whole list or not be written. The rest of the list is made unreadable,
// then readable again, and both outcomes are checked.
TEST_F(InventoryFormsTest, StockQueryExportStopsWhenTheRestOfTheListCannotBeRead)
{
    addPageOfCards();
    kc_zgs w;
    ASSERT_GT(grid(w).listRowCount(), grid(w).dataRowCount());
    const QString file = home->path() + QStringLiteral("/库存.xlsx");
    // With the table renamed, the next page cannot be read, while the rows already in the grid
    // remain.
    conn().execute(QStringLiteral("alter table c_jh rename to c_jh_gone"));
    shown().shown.clear();
    // The name is given without an ending; the file looked for below is 库存.xlsx, so the export
    // adds it.
    shown().expectFile(home->path() + QStringLiteral("/库存"));
    w.toolbarClick(u8("导出"));
    // Put back before the checks, so that the second export finds the table again whatever they
    // report.
    conn().execute(QStringLiteral("alter table c_jh_gone rename to c_jh"));
    // The save dialog, then the reason.
    ASSERT_EQ(shown().shown.size(), 2);
    EXPECT_EQ(shown().shown.first().kind, ScriptedPrompt::Shown::SaveFile);
    EXPECT_EQ(shown().shown.last().kind, ScriptedPrompt::Shown::Message);
    EXPECT_FALSE(shown().sawMessage(u8("数据已成功导出！")));
    EXPECT_FALSE(QFile::exists(file));
    // The failed read must not count as the end of the list, or the second export would write the
    // first page alone.
    EXPECT_TRUE(grid(w).canFetchMore());

    // Read again, the export writes every card under the totals of what it wrote.
    shown().expectFile(home->path() + QStringLiteral("/库存"));
    w.toolbarClick(u8("导出"));
    EXPECT_TRUE(shown().sawMessage(u8("数据已成功导出！")));
    ASSERT_TRUE(QFile::exists(file));
    // Row 1 holds the headings, so 520 added cards and the 4 of the fixture end in row 525, with
    // the totals in 526 and nothing below.
    const QMap<QString, QString> sheet = outputtest::read_sheet(file);
    EXPECT_FALSE(sheet.value(QStringLiteral("B525")).isEmpty()); // the 524th card
    EXPECT_EQ(sheet.value(QStringLiteral("B526")), u8("s:合计:"));
    EXPECT_FALSE(sheet.contains(QStringLiteral("B527")));
}

// A code left in currentDocKey makes the window open on that product instead of the general list.
TEST_F(InventoryFormsTest, StockQueryOfAProductHandedOver)
{
    shell::app().currentDocKey = QStringLiteral("1.01.002.0001");
    {
        kc_zgs w;
        // Received or not, with the totals row.
        EXPECT_EQ(grid(w).dataRowCount(), 3);
        EXPECT_EQ(grid(w).textMatrix(4, 1), u8("合计:"));
        // Cards 3, 4 and 5 together: 0 - 0.25 + 1 = 0.75. Card 5 is not received and would be
        // missing from the ordinary list.
        EXPECT_EQ(grid(w).textMatrix(4, grid(w).columnOf(QStringLiteral("当前库存"))), QStringLiteral("0.75"));
    }
    // The code is used up by the window, so the next one to open starts with its normal list.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
}

// Compares the report before and after the stock is generated, then tries opening a product from
// it and, last, generating without the right.
TEST_F(InventoryFormsTest, ProductStockReportGeneratesAndMarks)
{
    c_kc w;
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/c_kc_before.csv")));
    w.toolbarClick(u8("库存生成"));
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/c_kc_generated.csv")));
    // 螺纹钢 12.5 is below its lower limit 20; 盘螺 0 (its only card closed) below 1; 线材 0.75 without limits.
    const int stock = grid(w).columnOf(u8("库存数"));
    const QColor marked(0xFF, 0x80, 0x80);
    EXPECT_EQ(grid(w).item(1, stock)->background().color(), marked);
    EXPECT_EQ(grid(w).item(2, stock)->background().color(), marked);
    EXPECT_EQ(grid(w).item(3, stock)->background().color(), marked);

    // The stock query is opened through the registry, so it has to be registered before
    // openProduct can open it.
    register_inventory_forms();
    grid(w).setCurrentCell(4, 1); // the totals row
    w.openProduct();
    // The totals row is no product, so nothing may open from it.
    EXPECT_EQ(shell::FormRegistry::instance().openInstance(QStringLiteral("kc_zgs")), nullptr);
    grid(w).setCurrentCell(2, 1);
    w.openProduct();
    EXPECT_NE(shell::FormRegistry::instance().openInstance(QStringLiteral("kc_zgs")), nullptr);

    grant("");
    shown().shown.clear();
    w.toolbarClick(u8("库存生成"));
    EXPECT_EQ(shown().lastMessage(), u8(refusal()));
}

// With the right the figures are shown; without it the window still opens but its labels stay
// empty.
TEST_F(InventoryFormsTest, StockValueWindow)
{
    {
        rep_kcje w;
        // The frames grow over the rectangle the window opens in.
        auto *effect = w.findChild<platform::GrowingFrames *>(QStringLiteral("openingEffect"));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->size(), w.size());
        // 25,000 + 7,500 + 0 - 500 + 2,000 = 34,000 for the open cards, received or not. The
        // quantity is 10 + 2.5 + 0 - 0.25 + 1 = 13.25; the closed card 6 adds nothing.
        EXPECT_EQ(child<QLabel>(w, "Label1")->text(), u8("34,000.000 元"));
        EXPECT_EQ(child<QLabel>(w, "Label3")->text(), u8("总库存数量是： 13.2500 吨"));
    }
    grant("1014A/");
    rep_kcje w;
    EXPECT_EQ(shown().lastMessage(), u8(refusal()));
    EXPECT_TRUE(child<QLabel>(w, "Label1")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(w, "Label3")->text().isEmpty());
}

// Goes through the window as a user would: choose a branch, pick a card, close it, find it again
// by number and reopen it.
TEST_F(InventoryFormsTest, ClosingWindowClosesThePickedCardAndListsTheRest)
{
    x_kkxh w;
    auto *branch = child<QComboBox>(w, "Combo1");
    const int head = branch->findText(u8("总公司"));
    ASSERT_GE(head, 0);
    ASSERT_GE(branch->findText(u8("上海分公司")), 0);
    branch->setCurrentIndex(head);
    // QComboBox emits activated for a choice by the user but not for setCurrentIndex, so the test
    // has to emit it itself.
    Q_EMIT branch->activated(head);
    EXPECT_TRUE(testsupport::matches_golden(grid(w), QStringLiteral("inventory/golden/x_kkxh.csv")));
    // Two cards are at or below 0: card 3 in row 1 and card 4 in row 2. Picking a row fills the
    // number and the balance into the boxes.
    grid(w).setCurrentCell(2, 1);
    EXPECT_EQ(child(w, "Text")->text(), QStringLiteral("K0001000000004-0"));
    EXPECT_EQ(child(w, "Text1")->text(), QStringLiteral("-0.25"));

    // Rights are taken away while the window is open: the test is made at each click, not just on
    // opening, and the card must stay open.
    grant("");
    tool(w, "销号");
    EXPECT_EQ(shown().lastMessage(), u8(refusal()));
    EXPECT_EQ(cardValue("K0001000000004-0", "标记").toInt(), 0);

    grant(kAllRights);
    tool(w, "销号");
    EXPECT_TRUE(shown().sawMessage(u8("销卡ok!")));
    EXPECT_DOUBLE_EQ(cardValue("K0001000000004-0", "溢亏数量").toDouble(), 0.25);
    // The list is read again after the closing, which leaves card 3 alone in it.
    EXPECT_EQ(grid(w).dataRowCount(), 1);
    shown().shown.clear();
    // The closed card found by number cannot be closed again.
    child(w, "Text2")->setText(QStringLiteral("K0001000000004"));
    enter(child(w, "Text2"));
    // The row must be picked after the search, because the closing acts on the picked card.
    grid(w).setCurrentCell(1, 1);
    tool(w, "销号");
    EXPECT_TRUE(shown().sawMessage(u8("此库卡已经销号，不能再次销号！")));
    // The same pick serves for reopening, although the closing just before was refused.
    tool(w, "取消销卡");
    EXPECT_TRUE(shown().sawMessage(u8("取消销卡结束!")));
    EXPECT_EQ(cardValue("K0001000000004-0", "标记").toInt(), 0);

    shown().shown.clear();
    child(w, "Text2")->setText(QStringLiteral("X"));
    enter(child(w, "Text2"));
    EXPECT_EQ(shown().lastMessage(), u8("没有库卡可以销号"));
    // A search without a match empties the grid, so no card of the former list is left to be
    // picked.
    EXPECT_TRUE(grid(w).isEmptyGrid());
}

// Closes a card, finds it among the gains and losses, writes a note for it and finds that note, so
// each step needs the one before.
TEST_F(InventoryFormsTest, GainLossAndAdjustmentLists)
{
    // Together with card 6, closed on 6 May, this makes two closed cards for May.
    ASSERT_TRUE(close_card(conn(), QStringLiteral("K0001000000004-0"), u8("张三"), QDate(2024, 5, 20)).ok());
    zj_yk gains;
    child<QDateEdit>(gains, "DTPicker1")->setDate(QDate(2024, 5, 1));
    gains.toolbarClick(u8("查询"));
    EXPECT_TRUE(testsupport::matches_golden(grid(gains), QStringLiteral("inventory/golden/zj_yk.csv")));

    zj_tzd notes;
    // The last day of May is chosen, yet cards closed on the 6th and the 20th are expected: the
    // query goes by the month, not the day.
    child<QDateEdit>(notes, "DTPicker1")->setDate(QDate(2024, 5, 31));
    child<QDateEdit>(notes, "DTPicker2")->setDate(QDate(2024, 6, 3));
    EXPECT_EQ(child(notes, "Text(9)")->text(), u8("张三"));
    notes.toolbarClick(u8("查询"));
    EXPECT_TRUE(testsupport::matches_golden(grid(notes), QStringLiteral("inventory/golden/zj_tzd_cards.csv")));
    // A real click in the middle of the cell is sent to the viewport, because that is the widget
    // which receives the mouse in an item view.
    QTest::mouseClick(grid(notes).viewport(), Qt::LeftButton, {},
                      grid(notes).visualRect(grid(notes).model()->index(2, 1)).center());
    EXPECT_EQ(child(notes, "Text(4)")->text(), QStringLiteral("K0001000000004-0"));
    // The gain from the closing, -0.25 turned into 0.25, is offered as the quantity of the note.
    EXPECT_EQ(child(notes, "Text(6)")->text(), QStringLiteral("0.25"));
    EXPECT_EQ(child<QComboBox>(notes, "Combo1")->currentText(), u8("总公司"));
    notes.toolbarClick(u8("保存"));
    EXPECT_EQ(shown().lastMessage(), QStringLiteral("ok"));
    // The fields still hold the same card after the first save, so the rule of one note per card
    // applies.
    notes.toolbarClick(u8("保存"));
    EXPECT_EQ(shown().lastMessage(), u8("此库卡已有调整单，不能重复调整！"));
    // The note is looked for in June, the month of its own date, although the card was closed in
    // May.
    child<QDateEdit>(notes, "DTPicker1")->setDate(QDate(2024, 6, 30));
    notes.toolbarClick(u8("查询"));
    EXPECT_TRUE(testsupport::matches_golden(grid(notes, "M1"), QStringLiteral("inventory/golden/zj_tzd_notes.csv")));

    grant("");
    shown().shown.clear();
    gains.toolbarClick(u8("查询"));
    gains.toolbarClick(u8("导出"));
    // One refusal for the query and one for the export. A save dialog would be recorded as well,
    // so the count also shows that none was opened.
    EXPECT_EQ(shown().shown.size(), 2);
    EXPECT_EQ(shown().lastMessage(), u8(refusal()));
}

} // namespace
