/*
 * Builds a goods-receipt note on screen and fills it once, during construction. The constructor
 * places the labels, the numbered text boxes and the two grids, then calls load, which takes the
 * card number from the application's current document key and has stock_card_note read the card
 * with its sales lines. Whoever opens the window must set that key first, and a later change of
 * the key does not reach a window already built. The destructor empties the key again.
 */
#include "purchasing/forms/qm_rkd.h"

#include "purchasing/stockcardview.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace purchasing {

using namespace shell::kit;

namespace {

// Both grids end in "合计:" and the sums of their summed columns.
const output::ReportSpec kCardLines{
    .columns = {{QStringLiteral("产品名称"), QStringLiteral("货物及应收劳务名称"), 2000},
                {QStringLiteral("规格"), QStringLiteral("规格型号"), 1400},
                {QStringLiteral("数量"), QStringLiteral("应收"), 1400, {}, true},
                {QStringLiteral("入库数量"), QStringLiteral("实收"), 1400, {}, true},
                {QStringLiteral("估计进价"), QStringLiteral("单价"), 1400, {}, true},
                {QStringLiteral("入库金额"), QStringLiteral("总金额"), 1400, {}, true}},
    .fixedTwips = 2,
    .totals = output::ReportTotals{},
    .whenEmpty = output::WhenEmpty::Headings};

// Unlike kCardLines this sets no whenEmpty, so load shapes the grid itself when showRows returns
// false. 调拨数量 and 实发数量 have width 0 but carry the same flag as 成本金额.
const output::ReportSpec kSalesLines{
    .name = QStringLiteral("M1"),
    .columns = {{QStringLiteral("报表日期"), {}, 1400},
                {QStringLiteral("销售调单"), {}, 1800},
                {QStringLiteral("购货单位"), {}, 1800},
                {QStringLiteral("调拨数量"), {}, 0, {}, true},
                {QStringLiteral("实发数量"), {}, 0, {}, true},
                {QStringLiteral("成本金额"), {}, 2000, {}, true}},
    .fixedTwips = 2,
    .totals = output::ReportTotals{}};

} // namespace

qm_rkd::qm_rkd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_rkd"));
    setWindowTitle(QStringLiteral("进货入库单"));
    resize(twips(0, 0, 11100, 6300).size());

    make_label(this, QStringLiteral("物资入库验收单"), twips(3960, 240, 3600, 480), QStringLiteral("Label1(0)"))
        ->setFont(QFont(QStringLiteral("宋体"), 18, QFont::Bold));
    m_company = make_label(this, QStringLiteral("xx公司"), twips(3960, 760, 3600, 300), QStringLiteral("Label1(1)"));
    make_label(this, QStringLiteral("0000000001"), twips(120, 120, 1800, 300), QStringLiteral("Label1(2)"));
    make_label(this, QStringLiteral("NO"), twips(8160, 400, 480, 300));
    m_text[9] = make_text(this, QStringLiteral("Text1(9)"), twips(8640, 360, 2200, 330), true);
    m_text[9]->setFont(QFont(QStringLiteral("宋体"), 9, QFont::Bold));
    make_label(this, QStringLiteral("制单日期："), twips(8040, 835, 1200, 300));
    // The view does not set the date; it shows the day it was opened.
    m_date = make_date(this, QStringLiteral("DTPicker1"), twips(9240, 795, 1600, 330));

    // The index is the slot in m_text, and load addresses the boxes by that number, so a box may
    // move on screen but must keep its index. Slot 9 is made above; slots 10 and 11 get no box and
    // stay null from the initializer in the header.
    struct Box {
        int index;
        const char *label;
        int labelX, x, y, w;
    } const boxes[] = {
        {0, "供 货 单 位：", 600, 1920, 1250, 3975},  {1, "合 同 号 码：", 600, 1920, 1500, 3975},
        {2, "车 、 船 号：", 600, 1920, 1750, 3975},  {3, "进 货 方 式：", 600, 1920, 2000, 3975},
        {7, "计 量 方 法：", 6480, 7800, 1230, 2415}, {6, "保 管 要 求：", 6480, 7800, 1480, 2415},
        {5, "存 放 垛 位：", 6480, 7800, 1740, 2415}, {4, "入 库 日 期：", 6480, 7800, 1995, 2415},
        {8, "价税合计（大写）", 120, 1920, 4080, 8415}, {12, "采购人：", 480, 1200, 5520, 1800},
        {13, "复核：", 3240, 3960, 5520, 1800},      {14, "入库员：", 6120, 6840, 5520, 1800},
    };
    for (const Box &b : boxes) {
        // The label fills the gap up to its box: 供货单位 starts at 600 and its box at 1920, so the
        // label is 1320 twips wide.
        make_label(this, u(b.label), twips(b.labelX, b.y + 20, b.x - b.labelX, 240));
        m_text[b.index] = make_text(this, QStringLiteral("Text1(%1)").arg(b.index), twips(b.x, b.y, b.w, 250), true);
    }
    // Clear of 入库员's box, which ends at 8640.
    make_label(this, QStringLiteral("销货单位（章）"), twips(8760, 5520, 1800, 300));
    make_label(this, QStringLiteral("供\n\n货"), twips(240, 1250, 240, 1000));
    make_label(this, QStringLiteral("销\n\n货"), twips(240, 4320, 240, 1000));

    m_card = new output::ReportGrid(this, kCardLines);
    m_card->setGeometry(twips(120, 2400, 10695, 1695));
    m_sales = new output::ReportGrid(this, kSalesLines);
    m_sales->setGeometry(twips(480, 4320, 10335, 1095));

    // Must stay last, because load writes to the boxes and both grids without testing the
    // pointers.
    load();
}

qm_rkd::~qm_rkd()
{
    // The key is shared by the whole application, so it is emptied here rather than left for the
    // next window that reads it.
    shell::app().currentDocKey.clear();
}

void qm_rkd::load()
{
    // The card grid gets an empty set before the read, so a missing card or an exception still
    // leaves it in a defined state.
    m_card->showRows({});
    m_card->setCurrentCell(0, 0);
    const QString number = shell::app().currentDocKey.trimmed();
    // A failed load stops quietly: the view shows what it had filled so far.
    bool loaded = true;
    try {
        const StockCardNote note = stock_card_note(shell::app().mainConnection(), number);
        if (note.found) {
            // The position in this array is the m_text slot: receiptDate at 4 lands in 入库日期, place
            // at 5 in 存放垛位.
            const QString header[] = {note.supplier, note.contract, note.certificate, note.kind, note.receiptDate,
                                      note.place};
            for (int i = 0; i < 6; ++i)
                m_text[i]->setText(header[i]);
            m_text[12]->setText(note.buyer);
            m_text[14]->setText(note.keeper);
            m_card->showRows(note.lines);
        }
        // Outside the test for a found card, so the sales grid is set either way. When showRows
        // returns false it is cut down to two columns and one row.
        if (!m_sales->showRows(note.sales)) {
            m_sales->setCols(2);
            m_sales->setRows(1);
        }
    } catch (const std::exception &) {
        loaded = false;
    }
    // These two fixed texts appear even after a failed load. The number and the company name below
    // need a load without exception, but not a found card.
    m_text[7]->setText(QStringLiteral("理换、折斤、抄码、实点"));
    m_text[6]->setText(QStringLiteral("室内、室外"));
    if (!loaded)
        return;
    m_text[9]->setText(number);
    m_company->setText(shell::app().login.orgName.trimmed());
}

} // namespace purchasing
