// The invoice windows: they open from the registry with their captions, the
// VAT view reads its keys and empties them, the pickers hand a card back,
// and the purchase window saves against a chosen line only.
#include "invoice_rows.h"

#include "invoices/forms/cardpicker.h"
#include "invoices/forms/hsk_jh_t.h"
#include "invoices/forms/hsk_xs_fp.h"
#include "invoices/forms/queries.h"
#include "invoices/forms/invoiceview.h"
#include "invoices/forms/register.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "invoices/texts.h"
#include "test_clock.h"

using namespace invoices;
using namespace invoicetest;

namespace {

// Drives the invoice windows against a real account set and reads the results back from widgets,
// the database and the prompts. Widgets are found by object name, so those names are part of what
// the tests fix. Input goes in through key and mouse events or by emitting the list and grid
// signals directly, and messages are taken from a scripted prompt. The windows and the code that
// opens them share the document keys in shell::app(), so a test sets or reads those keys around a
// window's life.
class InvoiceFormsTest : public InvoiceTest {
protected:
    // The form registry is one instance for the whole process, so entries added by one test would
    // still be there in the next. It is emptied before the base fixture does its own teardown.
    void TearDown() override
    {
        shell::FormRegistry::instance().clear();
        InvoiceTest::TearDown();
    }
    // The prompt records the messages raised by the windows in order, so shown().shown.last() is
    // the newest one.
    ScriptedPrompt &shown() { return prompt->get(); }
    // Looks a widget up by type and object name, with QLineEdit as the default type. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value; the message names the
    // widget that was not found.
    template <typename T = QLineEdit>
    static T *child(QWidget &w, const QString &name)
    {
        T *c = w.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
};

TEST_F(InvoiceFormsTest, EveryWindowOpensWithItsCaption)
{
    auto &registry = shell::FormRegistry::instance();
    registry.add(invoices_forms());
    // The loop walks the form table itself, so a window added there is checked here without a
    // change to the test.
    for (const shell::FormEntry &row : invoices_forms()) {
        if (row.mode == shell::OpenMode::Modal)
            continue; // a modal window would wait here
        SCOPED_TRACE(row.name);
        QWidget *w = registry.open(QString::fromLatin1(row.name), shell::OpenMode::Modeless);
        // ASSERT and not EXPECT, because the next line dereferences the window.
        ASSERT_TRUE(w);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(row.caption));
    }
}

TEST_F(InvoiceFormsTest, TheVatViewShowsTheInvoiceAndEmptiesTheKeysWhenClosed)
{
    settletest::addPartner(conn(), u8("总公司"), u8("内"), QStringLiteral("zgs"), {}, u8("工行"), QStringLiteral("123"));
    // The row refers to the sales card and to its first goods line from the fixture; the view
    // joins the row to that goods line, so a made-up line key would leave the grid without it.
    conn().execute(QStringLiteral("insert into qm_xsfp (xsfpsqh, fph, zje, xse, sl, jsh, rq, kpr, yh, bz, xsdh) values "
                                  "('FX1', 'N1', 234, 34, 2, 'XH0001000000001', '2024-04-03', ?, ?, '-', 'X0001000000001-1')"),
                   {u8("陈七"), u8("客户甲")});
    // The view takes no arguments: it finds the invoice number and our own organisation in the
    // application state, so both keys must be set before it is constructed.
    shell::app().currentDocKey = QStringLiteral("N1");
    shell::app().secondDocKey = u8("总公司");
    {
        qm_xsfp view;
        EXPECT_EQ(child(view, QStringLiteral("Text1(8)"))->text(), u8("   ¤ 贰佰叁拾肆元整    ( 小写）￥:234.00"));
        EXPECT_EQ(child(view, QStringLiteral("Text1(0)"))->text(), u8("客户甲"));
        EXPECT_EQ(child(view, QStringLiteral("Text1(7)"))->text(), u8("总公司"));
        EXPECT_EQ(child(view, QStringLiteral("Text1(4)"))->text(), u8("工行/123"));
        EXPECT_EQ(child(view, QStringLiteral("Text1(14)"))->text(), u8("陈七"));
        auto *grid = child<platform::FlexGrid>(view, QStringLiteral("M"));
        // The unit price is worked out from the row, as the total less tax over the quantity: (234
        // - 34) / 2 = 100, shown with five decimals.
        EXPECT_EQ(grid->textMatrix(1, 5), QStringLiteral("100.00000"));
        // One invoice row fills grid row 1, so the totals follow in row 2.
        EXPECT_EQ(grid->textMatrix(2, 1), u8("合计:"));
        view.close();
    }
    // Both keys must be gone, or the next window that reads them would open on this invoice. The
    // purchase view below relies on that as well.
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty());
    EXPECT_TRUE(shell::app().secondDocKey.isEmpty());
    qm_jhfp empty; // no key: the empty facsimile
    EXPECT_TRUE(child(empty, QStringLiteral("Text1(9)"))->text().isEmpty());
}

TEST_F(InvoiceFormsTest, ThePickerHandsBackTheHighlightedCardOnly)
{
    // A value is put in first, so that a confirm which left the key alone could be told from one
    // that emptied it.
    shell::app().currentDocKey = QStringLiteral("before");
    cw_hsk_xs picker;
    picker.confirm();
    EXPECT_TRUE(shell::app().currentDocKey.isEmpty()) << "确认 with no card empties the key";
    auto *orgs = child<QListWidget>(picker, QStringLiteral("List1"));
    const QList<QListWidgetItem *> head = orgs->findItems(u8("总公司"), Qt::MatchExactly);
    ASSERT_EQ(head.size(), 1);
    // Clicking an organisation fills the second list with its cards. The signal is emitted by
    // hand, so the picker need not be on screen.
    Q_EMIT orgs->itemClicked(head.first());
    auto *cards = child<QListWidget>(picker, QStringLiteral("List2"));
    ASSERT_EQ(cards->count(), 1);
    EXPECT_EQ(cards->item(0)->text(), u8("XH0001000000001->发票"));
    // Emitting itemClicked does not move the current row, so the highlight is set separately
    // before the click is announced.
    cards->setCurrentRow(0);
    Q_EMIT cards->itemClicked(cards->item(0));
    // The two rows are the two goods lines the fixture put on this card.
    EXPECT_EQ(child<output::ReportGrid>(picker, QStringLiteral("M"))->dataRowCount(), 2);
    picker.confirm();
    // Only the card number is handed back; the arrow and the invoice part of the list text are cut
    // off.
    EXPECT_EQ(shell::app().currentDocKey, u8("XH0001000000001"));
}

TEST_F(InvoiceFormsTest, PurchaseWindowSavesAgainstTheChosenLineAndRefreshesTheCard)
{
    signIn(u8("张三"), QStringLiteral("007"), QStringLiteral("0001"), u8("总公司"), QStringLiteral("1009E/"));
    // The third value is the short search code, which is typed into the supplier box below instead
    // of the full name.
    settletest::addPartner(conn(), u8("华东钢厂"), u8("上"), QStringLiteral("hdgc"));
    hsk_jh_t w;
    auto *cards = child<output::ReportGrid>(w, QStringLiteral("M1"));
    child(w, QStringLiteral("Text5"))->setText(QStringLiteral("hdgc"));
    w.findChild<QLineEdit *>(QStringLiteral("Text5"))->setFocus();
    // The first Return searches by the code and fills List2; the second, sent to the list, takes
    // the highlighted supplier and loads its cards.
    QTest::keyClick(child(w, QStringLiteral("Text5")), Qt::Key_Return);
    auto *list = child<QListWidget>(w, QStringLiteral("List2"));
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(cards->dataRowCount(), 1);
    // The current cell is set as well as the signal sent, since emitting cellClicked does not move
    // the grid's own cursor.
    cards->setCurrentCell(1, 1);
    Q_EMIT cards->cellClicked(1, 1);
    EXPECT_EQ(child(w, QStringLiteral("Text"))->text(), u8("J0001000000001"));
    // The card was made at 0, its lines hold 76000: the mismatch is told.
    ASSERT_FALSE(shown().shown.isEmpty());
    EXPECT_EQ(shown().shown.last().text, u8(kAmountMismatch));
    EXPECT_EQ(child(w, QStringLiteral("Text3"))->text(), QStringLiteral("76000"));

    // A price typed before a line is chosen is refused.
    child(w, QStringLiteral("Text1(1)"))->setText(QStringLiteral("5"));
    // The refusal happens while the text is being set: the box is emptied again at once and the
    // message is raised without any save.
    EXPECT_TRUE(child(w, QStringLiteral("Text1(1)"))->text().isEmpty());
    EXPECT_EQ(shown().shown.last().text, u8(kPickReceiptFirst));

    auto *lines = child<output::ReportGrid>(w, QStringLiteral("M"));
    // Data rows count from 1, so dataRowCount() + 1 is the row just below the last goods line.
    Q_EMIT lines->cellClicked(lines->dataRowCount() + 1, 1); // the totals row is no line
    EXPECT_TRUE(child(w, QStringLiteral("Text2"))->text().isEmpty());
    Q_EMIT lines->cellClicked(1, 1);
    EXPECT_EQ(child(w, QStringLiteral("Text2"))->text(), QStringLiteral("K1"));
    child(w, QStringLiteral("Text1(0)"))->setText(QStringLiteral("A"));
    child(w, QStringLiteral("Text1(1)"))->setText(QStringLiteral("10.01"));
    child(w, QStringLiteral("Text1(2)"))->setText(QStringLiteral("3.333"));
    // The net amount is rounded before tax is added: 10.01 × 3.333 = 33.36333 becomes 33.36, and
    // 33.36 × 1.17 = 39.0312 shows 39.03. Rounding only at the end would give 39.0351 and so
    // 39.04.
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("Label3(2)"))->text(), QStringLiteral("39.03"));
    child<QComboBox>(w, QStringLiteral("Combo1"))->setEditText(u8("陈七"));
    w.command(QStringLiteral("发票保存"));
    EXPECT_EQ(shown().shown.last().text, u8(kPurchaseSaved));
    // The stored total must be the figure shown in the window, and it must hang on the chosen line
    // K1.
    EXPECT_EQ(count(QStringLiteral("select * from qm_cgfp where rkh='K1' and zje=39.03")), 1);
    EXPECT_EQ(child<output::ReportGrid>(w, QStringLiteral("M2"))->dataRowCount(), 1);
    // What is left to invoice on the card after the save: 76000 - 39.03 = 75960.97.
    EXPECT_EQ(child(w, QStringLiteral("Text4"))->text(), QStringLiteral("75960.97"));
    // A save empties the entry boxes and the computed total, so a second save cannot repeat the
    // same figures by accident.
    EXPECT_TRUE(child(w, QStringLiteral("Text1(1)"))->text().isEmpty());
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("Label3(2)"))->text(), QStringLiteral(".00"));
}

TEST_F(InvoiceFormsTest, SalesWindowShowsTheCustomersRemarkWhileTheBoxIsHeld)
{
    // The blanks around the remark are deliberate: the window is expected to show it trimmed.
    conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质, 备注) values (?, ?, ?, ?, ?)"),
                   {u8("客户甲"), QStringLiteral("0001000009"), QStringLiteral("khj"), u8("外"), u8(" 月结客户 ")});
    hsk_xs_fp w;
    // The window has to be shown, because isVisible() is false for a child of a hidden window
    // whatever its own state.
    w.show();
    auto *box = child(w, QStringLiteral("Text1"));
    auto *remark = child<QPlainTextEdit>(w, QStringLiteral("Text3"));
    EXPECT_FALSE(remark->isVisible());
    box->setText(QStringLiteral("khj"));
    QTest::keyClick(box, Qt::Key_Return);
    auto *found = child<QListWidget>(w, QStringLiteral("List1"));
    ASSERT_TRUE(found->isVisible());
    QTest::keyClick(found, Qt::Key_Return);
    ASSERT_EQ(box->text(), u8("客户甲"));
    EXPECT_EQ(remark->toPlainText(), u8("月结客户"));

    // Press and release are sent apart so that the state in between can be looked at; a single
    // click would end with the remark hidden again.
    QTest::mousePress(box, Qt::LeftButton);
    EXPECT_TRUE(remark->isVisible());
    QTest::mouseRelease(box, Qt::LeftButton);
    EXPECT_FALSE(remark->isVisible());
    // A double click goes further and copies the customer's remark into Text2, the remark box of
    // the invoice being entered.
    QTest::mouseDClick(box, Qt::LeftButton);
    EXPECT_EQ(child<QPlainTextEdit>(w, QStringLiteral("Text2"))->toPlainText(), u8("月结客户"));
}

// One flow in which each stage feeds the next: the saved invoice is what the audit writes to the
// card, and its amount is what the query subtracts.
TEST_F(InvoiceFormsTest, SalesWindowListsPrintedCardsSavesAuditsAndTheQueryShowsTheDifference)
{
    signIn(u8("张三"), QStringLiteral("007"), QStringLiteral("0001"), u8("总公司"), QStringLiteral("1008F/1008H/"));
    // The amount gives the card something to invoice. The date is the test clock's today, as
    // yearQuery() is given no year and the card has to fall within the one it uses.
    conn().execute(QStringLiteral("update cw_hsk_xs set 销售金额=40000, 申请时间=?"),
                   {testsupport::test_today_iso()});
    hsk_xs_fp w;
    child<QCheckBox>(w, QStringLiteral("Check1"))->setChecked(true);
    auto *cards = child<QListWidget>(w, QStringLiteral("List"));
    ASSERT_EQ(cards->count(), 1);
    Q_EMIT cards->itemClicked(cards->item(0));
    EXPECT_EQ(child(w, QStringLiteral("Text(2)"))->text(), u8("XH0001000000001"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("Label3"))->text(), u8("客户甲"));
    EXPECT_EQ(child(w, QStringLiteral("Text4"))->text(), QStringLiteral("40000"));
    auto *lines = child<output::ReportGrid>(w, QStringLiteral("M3"));
    Q_EMIT lines->cellClicked(1, 1);
    child(w, QStringLiteral("Text(0)"))->setText(QStringLiteral("B1"));
    child(w, QStringLiteral("Text(3)"))->setText(QStringLiteral("1"));
    child(w, QStringLiteral("Text(6)"))->setText(QStringLiteral("0.625"));
    // 1 × 0.625 is rounded half up to 0.63 before tax, and 0.63 × 1.17 = 0.7371 gives 0.74. Taxing
    // the unrounded 0.625 would give 0.73125 and so 0.73.
    EXPECT_EQ(child(w, QStringLiteral("Text(1)"))->text(), QStringLiteral("0.74"));
    child<QPlainTextEdit>(w, QStringLiteral("Text2"))->setPlainText(QStringLiteral("-"));
    w.command(QStringLiteral("保存"));
    EXPECT_EQ(shown().shown.last().text, u8(kSalesSaved));
    EXPECT_EQ(child(w, QStringLiteral("Text4"))->text(), QStringLiteral("39999.26"));
    EXPECT_TRUE(child(w, QStringLiteral("Text(2)"))->text().isEmpty()) << "the next save needs a new click on the card";

    // The save cleared the card number, so the card must be clicked again before the audit has one
    // to work on.
    Q_EMIT cards->itemClicked(cards->item(0));
    w.command(QStringLiteral("财务审核"));
    EXPECT_EQ(shown().shown.last().text, u8(kAuditNumbers));
    // The audit collects the invoice numbers of the card, each with a comma in front, so a single
    // number still starts with one.
    EXPECT_EQ(value(QStringLiteral("select 发票号 from cw_hsk_xs")).toString(), QStringLiteral(",B1"));
    EXPECT_EQ(cards->count(), 0) << "the audited card leaves the list of all cards waiting";

    hsk_xs_fp_cx query;
    query.yearQuery();
    EXPECT_EQ(child(query, QStringLiteral("Text1(2)"))->text(), QStringLiteral("0")) << "no customer: nothing due, nothing invoiced";
    child(query, QStringLiteral("Text"))->setText(u8("客户甲"));
    query.yearQuery();
    // The due sum keeps its leading blank in the box, while the difference, 40000 - 0.74 =
    // 39999.26, has none.
    EXPECT_EQ(child(query, QStringLiteral("Text1(0)"))->text(), QStringLiteral(" 40000"));
    EXPECT_EQ(child(query, QStringLiteral("Text1(2)"))->text(), QStringLiteral("39999.26"));
}

} // namespace
