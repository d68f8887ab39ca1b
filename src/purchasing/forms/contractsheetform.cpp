/*
 * Builds and runs the contract entry dialog; a derived class passes in its side's caption and
 * counterparty kinds. Goods lines sit in a grid with one floating editor: the event filter opens
 * it over the current cell, Enter stores the text and moves on by column, and loss of focus stores
 * it too. Party and product lookups share one popup list, and m_mode tells pick() where a clicked
 * entry belongs. m_editRow and m_editCol keep the editor's cell after it closes, because later
 * steps still use them. activate() and hj() fill the totals strip from the quantity and amount
 * columns.
 */
#include "purchasing/forms/contractsheetform.h"

#include "purchasing/picklists.h"

#include "common/dates.h"
#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/wraptext.h"

#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

namespace purchasing {

using namespace shell::kit;

namespace {
// These numbers must agree with headings[] in the constructor, where column c takes headings[c -
// 1]: AmountCol = 9 takes the ninth text, 总金额. Column 0 has no heading and carries the line label.
enum GridCol { NameCol = 1, CodeCol = 2, QuantityCol = 6, PriceCol = 8, AmountCol = 9 };
// Loops over the goods lines start here; with the 5 rows set by the constructor the lines are rows
// 2, 3 and 4.
constexpr int kFirstLine = 2;  // row 1 is a spacer
const QColor kLightBlue(0xC0, 0xC0, 0xFF);
} // namespace

// Creates the controls first and places the movable ones last, through resizeEvent(). Some object
// names matter to the code as well: resizeEvent() finds the signature captions by theirs.
ContractSheet::ContractSheet(const ContractSide &side, QWidget *parent) : QDialog(parent), m_side(side)
{
    setObjectName(QString::fromLatin1(side.formName));
    setWindowTitle(u(side.caption));
    resize(twips(0, 0, 11000, 8600).size());

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("P"));
    m_bar->setGeometry(twips(0, 0, 11000, 600));
    const char *hints[] = {"", "入库单入帐", "", "销售调拨单入帐", "", "进货核算卡入帐", "", "销售核算卡入帐", "保存合同"};
    for (int i = 0; i < 9; ++i) {
        QLabel *image = make_label(m_bar, QString(), twips(120 + i * 600, 60, 480, 480),
                                   QStringLiteral("Image%1").arg(i + 1));
        image->setToolTip(u(hints[i]));
        // The highlighted views of the pairs show only while the pointer is over them.
        image->setVisible(i % 2 == 0 || i == 8);
    }

    QLabel *heading = make_label(this, u(side.caption), twips(3840, 720, 3000, 480), QStringLiteral("Label1"));
    heading->setFont(QFont(QStringLiteral("宋体"), 18, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: red;"));

    // Places are in twips. A height above 300 gives a wrapping box kept in m_wrapped, any other a
    // line edit kept in m_text. So for each index exactly one of the two pointers is set, 0 to 8
    // in m_text and 9 and 10 in m_wrapped, and setBoxText() depends on that.
    struct Box {
        int index;
        const char *label;
        int labelX, x, y, w, h;
    } const boxes[] = {
        {0, "供方", 120, 1080, 1320, 1455, 300},           {1, "订货单位", 120, 1080, 1680, 1455, 300},
        {2, "签订地点", 120, 1080, 2400, 1455, 300},       {3, "销合同编号", 120, 1080, 2760, 1455, 300},
        {4, "质量标准", 2760, 3720, 1320, 3255, 300},      {5, "交提货地点、方式", 2760, 3720, 1680, 3255, 300},
        {6, "验收标准", 2760, 3720, 2040, 3255, 300},      {7, "结算方式", 2760, 3720, 2400, 3255, 300},
        {8, "违约责任", 2760, 3720, 2760, 3255, 300},      {9, "解决合同纠纷的方式", 7440, 8280, 1320, 2055, 735},
        {10, "其他约定事项", 7440, 8280, 2280, 2055, 855},
    };
    for (const Box &b : boxes) {
        // A tall box and the label beside it wrap within the box's height.
        const bool tall = b.h > 300;
        // The label takes the gap up to its box: for box 0 that is 1080 - 120 = 960 twips.
        QLabel *label = make_label(this, u(b.label), twips(b.labelX, b.y, b.x - b.labelX, b.h));
        label->setWordWrap(tall);
        label->setAlignment(Qt::AlignLeft | (tall ? Qt::AlignTop : Qt::AlignVCenter));
        const QString name = QStringLiteral("Text(%1)").arg(b.index);
        QWidget *box = nullptr;
        if (tall)
            box = m_wrapped[b.index] = make_wrap_text(this, name, twips(b.x, b.y, b.w, b.h));
        else
            box = m_text[b.index] = make_text(this, name, twips(b.x, b.y, b.w, b.h));
        name_by(label, box);
        box->setStyleSheet(QStringLiteral("color: blue;"));
        // Its default clause takes three lines of the box's width.
        if (tall)
            m_wrapped[b.index]->fitLines(3);
    }
    auto *dateLabel = make_label(this, QStringLiteral("签订日期"), twips(120, 2040, 960, 300));
    m_date = make_date(this, QStringLiteral("DTPicker1"), twips(1080, 2040, 1455, 300));
    name_by(dateLabel, m_date);

    m_grid = list_grid(this, QStringLiteral("M"));
    m_grid->setCols(10);
    m_grid->setRows(5);
    const char *headings[] = {"产品名称", "产品编码", "规格", "材质", "表面状态", "数量", "单位", "价格", "总金额"};
    const int widths[] = {50, 1200, 1500, 1500, 800, 800, 1200, 600, 1200, 1500};
    for (int c = 0; c < 10; ++c) {
        m_grid->setColWidthTwips(c, widths[c]);
        if (c > 0)
            m_grid->setTextMatrix(0, c, u(headings[c - 1]));
    }
    m_grid->setRowHeight(0, 600 / 15);
    // In whole pixels 50 / 15 is 3, so the spacer is a thin strip under the heading.
    m_grid->setRowHeight(1, 50 / 15);
    // Lets eventFilter() see the grid's keys before the grid does; without it neither typing nor
    // Enter would open the editor.
    m_grid->installEventFilter(this);

    m_totals = new QTableWidget(1, 4, this);
    m_totals->setObjectName(QStringLiteral("M1"));
    m_totals->horizontalHeader()->hide();
    m_totals->verticalHeader()->hide();
    m_totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_totals->setTabKeyNavigation(false);
    const int totalWidths[] = {50, 5800, 2300, 2300};
    for (int c = 0; c < 4; ++c) {
        m_totals->setColumnWidth(c, totalWidths[c] / 15);
        // A QTableWidget cell has no item until one is set, and activate() and hj() use item(0, c)
        // without a null test, so the items must be created here.
        auto *item = new QTableWidgetItem;
        if (c > 0)
            item->setBackground(kLightBlue);
        m_totals->setItem(0, c, item);
    }
    m_totals->setRowHeight(0, 300 / 15);
    m_totals->item(0, 1)->setText(QStringLiteral("合计"));

    const char *signatures[] = {"审核", "审核", "制单:"};
    for (int i = 0; i < 3; ++i) {
        // The names come out as Label(12), Label(13) and Label(14). No member keeps these
        // captions, so resizeEvent() looks them up by name; the y of 0 given here lasts until that
        // layout runs.
        auto *label = make_label(this, u(signatures[i]), twips(120 + i * 3600, 0, 720, 300),
                                 QStringLiteral("Label(%1)").arg(12 + i));
        m_signature[i] = make_text(this, QStringLiteral("pz(%1)").arg(i), twips(840 + i * 3600, 0, 2400, 300));
        name_by(label, m_signature[i]);
        m_signature[i]->setText(shell::app().login.userName.trimmed());
    }
    // The two 审核 boxes, told apart.
    m_signature[0]->setAccessibleName(u("审核（一）"));
    m_signature[1]->setAccessibleName(u("审核（二）"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setGeometry(twips(1080, 3240, 3015, 2730));
    m_list->hide();
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(item->text()); });

    m_editor = make_text(this, QStringLiteral("Text1"));
    m_editor->setStyleSheet(QStringLiteral("background-color: #C0C0FF;"));
    m_editor->hide();
    m_editor->installEventFilter(this);

    // Box 0 is the seller and box 1 the buyer; Enter in either searches with the text it holds.
    // The number is captured by value because the loop variable is gone by the time the key is
    // pressed.
    for (int box : {0, 1})
        connect(m_text[box], &QLineEdit::returnPressed, this, [this, box] { lookupParty(box); });
    // Down each column of the heading, then the lines, the totals and the signatures.
    set_tab_order({m_text[0], m_text[1], m_date, m_text[2], m_text[3], m_text[4], m_text[5], m_text[6], m_text[7],
                   m_text[8], m_wrapped[9], m_wrapped[10], m_grid, m_totals, m_signature[0], m_signature[1],
                   m_signature[2]});
    // The null event marks a direct call: the layout runs and the base handler is skipped. It has
    // to come last, since the layout uses the bar, the grid, the totals and the signature boxes.
    resizeEvent(nullptr);
}

// Takes the goods lines from top to bottom and keeps empty cells, so entry i belongs to row i + 2
// and two columns read this way stay in step.
QStringList ContractSheet::columnTexts(int column) const
{
    QStringList out;
    for (int r = kFirstLine; r < m_grid->rows(); ++r)
        out << m_grid->textMatrix(r, column);
    return out;
}

// A clause reads from its start, not from where the cursor ends up.
void ContractSheet::setBoxText(int box, const QString &text)
{
    if (m_wrapped[box]) {
        m_wrapped[box]->setText(text);
        return;
    }
    m_text[box]->setText(text);
    m_text[box]->setCursorPosition(0);
}

// activate() hangs on window activation, so the clauses, the date and the totals are set again
// each time the window becomes active, not just when it first opens.
bool ContractSheet::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        activate();
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;  // Enter works in the boxes; it never closes the sheet
    }
    return QDialog::event(e);
}

void ContractSheet::activate()
{
    // The seven clauses go to boxes 4 to 10; setBoxText() handles the change from one-line to
    // wrapping boxes at 9.
    for (int i = 0; i < 7; ++i)
        setBoxText(4 + i, u(kContractClauses[i]));
    m_date->setDate(common::today());
    // Quantity and amount are refreshed here; the caption cell keeps its text, which hj() and
    // clr() set.
    const ContractTotals raw = contract_raw_totals(columnTexts(QuantityCol), columnTexts(AmountCol));
    m_totals->item(0, 2)->setText(raw.quantity);
    m_totals->item(0, 3)->setText(raw.amount);
    // An open editor keeps the focus: moving it to the grid would raise FocusOut, and
    // closeEditor() would end the entry halfway. Otherwise the cursor goes to the first goods
    // line.
    if (!m_editor->isVisible()) {
        m_grid->setCurrentCell(kFirstLine, NameCol);
        m_grid->setFocus();
    }
}

// Pixels are turned back into twips so they can be mixed with the design's numbers. At a height of
// 573 pixels h is 8595: the grid gets 8595 - 3360 - 2000 = 3235 twips and ends at 6595, just where
// the totals strip begins. In a low window the grid still gets 400 twips.
void ContractSheet::resizeEvent(QResizeEvent *e)
{
    if (e)
        QDialog::resizeEvent(e);
    const int w = width() * 15;
    const int h = height() * 15;
    m_bar->setGeometry(twips(0, 0, w, 600));
    m_grid->setGeometry(twips(0, 3360, w - 100, std::max(h - 3360 - 2000, 400)));
    m_totals->setGeometry(twips(60, h - 2000, w - 120, 320));
    // Captions and boxes follow the bottom edge; their x stays as the constructor set it.
    for (int i = 0; i < 3; ++i) {
        if (auto *label = findChild<QLabel *>(QStringLiteral("Label(%1)").arg(12 + i)))
            label->move(label->x(), (h - 800) / 15);
        m_signature[i]->move(m_signature[i]->x(), (h - 900) / 15);
    }
}

void ContractSheet::lookupParty(int box)
{
    m_list->move(twips(1080, 3240, 0, 0).topLeft());
    m_list->show();
    m_list->raise();
    // Cleared before the query, so entries of an earlier lookup cannot be picked if this one fails
    // or finds nothing.
    m_list->clear();
    const QString kind = u(box == 0 ? m_side.sellerKind : m_side.buyerKind);
    guarded([&] { m_list->addItems(contract_counterparties(shell::app().mainConnection(), m_text[box]->text(), kind)); });
    // pick() reads this on the click to know which party box to fill.
    m_mode = box == 0 ? PickMode::Seller : PickMode::Buyer;
}

// The target depends on m_mode, not on the focus. A product goes to the row the editor was last
// opened on, since the current cell may have moved while the list was open.
void ContractSheet::pick(const QString &entry)
{
    m_list->hide();
    switch (m_mode) {
    case PickMode::Seller: m_text[0]->setText(entry.trimmed()); break;
    case PickMode::Buyer: m_text[1]->setText(entry.trimmed()); break;
    case PickMode::Product: {
        const ProductPick p = product_from_entry(entry, shell::app().productCodeLength);
        m_grid->setTextMatrix(m_editRow, NameCol, p.name);
        m_grid->setTextMatrix(m_editRow, CodeCol, p.code);
        // Name and code are now filled, so entry goes on in column 3, right after the code.
        m_grid->setCurrentCell(m_editRow, CodeCol + 1);
        m_grid->setFocus();
        break;
    }
    case PickMode::None: break;
    }
}

// Returning true consumes a key, so the grid does not act on it as well. FocusOut is passed on
// after the text is stored, because the editor still needs it for its own focus handling.
bool ContractSheet::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A character typed opens the editor; Tab, Esc and the moving keys do not.
        const bool typed = !key->text().isEmpty() && key->text().front().isPrint()
                           && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (watched == m_grid && (enter || typed)) {
            // Enter opens the cell's text as it stands; a typed character is handed over, as the
            // editor had no focus to receive it.
            openEditor(enter ? QString() : key->text());
            return true;
        }
        if (watched == m_editor && enter) {
            editorEnter();
            return true;
        }
    }
    if (watched == m_editor && e->type() == QEvent::FocusOut)
        closeEditor();
    return QDialog::eventFilter(watched, e);
}

void ContractSheet::openEditor(const QString &typed)
{
    // With no current cell Qt reports -1, which becomes 0 here. The position is remembered because
    // the grid's current cell can change before the text is stored.
    m_editRow = std::max(m_grid->currentRow(), 0);
    m_editCol = std::max(m_grid->currentColumn(), 0);
    const QRect cell = m_grid->visualRect(m_grid->model()->index(m_editRow, m_editCol));
    // visualRect() answers in viewport coordinates while the editor is a child of the dialog, so
    // the corner must be mapped first.
    const QPoint at = m_grid->viewport()->mapTo(this, cell.topLeft());
    m_editor->setGeometry(at.x(), at.y(), cell.width() + 2, cell.height());
    // The character goes after the existing text: a cell with 12 and a typed 3 opens as 123.
    m_editor->setText(m_grid->textMatrix(m_editRow, m_editCol) + typed);
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus();
}

void ContractSheet::closeEditor()
{
    // Both Enter and FocusOut lead here; once the editor is hidden a further call must not write
    // its text again.
    if (!m_editor->isVisible())
        return;
    m_grid->setTextMatrix(m_editRow, m_editCol, m_editor->text());
    m_editor->setCursorPosition(0);
    m_editor->hide();
}

// closeEditor() stores the text whatever the column, so the cases below add just what a column
// needs beyond that. The text is read first and the grid gets the focus back before the cursor
// moves.
void ContractSheet::editorEnter()
{
    const QString text = m_editor->text();
    closeEditor();
    m_grid->setFocus();
    const int row = m_editRow;
    switch (m_editCol) {
    case AmountCol:
        // Enter on the last row's amount adds a line: with 5 rows, row is 4, setRows(6) creates
        // row 5, and its column 0 shows 5. This must precede the move to row + 1, which needs that
        // row.
        if (row == m_grid->rows() - 1) {
            m_grid->setRows(row + 2);
            m_grid->setTextMatrix(row + 1, 0, QString::number(row + 1));
        }
        m_grid->setTextMatrix(row, AmountCol, text);
        hj();
        m_grid->setCurrentCell(row + 1, NameCol);
        return;
    case NameCol: {
        m_list->clear();
        QStringList found;
        // The result goes into a local list first, so the popup is opened only when there is
        // something to pick.
        guarded([&] { found = product_pick_list(shell::app().mainConnection(), text); });
        if (!found.isEmpty()) {
            m_list->addItems(found);
            m_list->show();
            m_list->raise();
        }
        m_mode = PickMode::Product;
        break;
    }
    case PriceCol:
        // The amount is worked out from the quantity already in this row, then the cursor moves to
        // the amount, where Enter accepts or replaces it.
        m_grid->setTextMatrix(row, AmountCol, contract_line_amount(text, m_grid->textMatrix(row, QuantityCol)));
        break;
    default: break;
    }
    if (m_editCol + 1 < m_grid->cols())
        m_grid->setCurrentCell(row, m_editCol + 1);
}

void ContractSheet::hj()
{
    for (int r = kFirstLine; r < m_grid->rows(); ++r) {
        // Each text is written back unchanged ahead of the colouring, which uses item() without a
        // null test and so needs these cells to have items.
        m_grid->setTextMatrix(r, QuantityCol, m_grid->textMatrix(r, QuantityCol));
        m_grid->setTextMatrix(r, AmountCol, m_grid->textMatrix(r, AmountCol));
        m_grid->item(r, QuantityCol)->setBackground(QColor(0xFF, 0xE0, 0xC0));
        m_grid->item(r, AmountCol)->setBackground(QColor(0xE0, 0xE0, 0xE0));
    }
    const ContractTotals t = contract_totals(columnTexts(QuantityCol), columnTexts(AmountCol));
    m_totals->item(0, 1)->setText(t.caption);
    m_totals->item(0, 2)->setText(t.quantity);
    m_totals->item(0, 3)->setText(t.amount);
    // Shown after the three cells are written, so the strip already holds the new result when the
    // message opens.
    if (!t.refusal.isEmpty())
        platform::msgbox(t.refusal);
}

// Empties columns 1 to 7 of the goods lines and the totals caption; the heading, the spacer row
// and the number of rows stay.
void ContractSheet::clr()
{
    for (int r = kFirstLine; r < m_grid->rows(); ++r)
        for (int c = 1; c <= 7; ++c)
            m_grid->setTextMatrix(r, c, QString());
    m_totals->item(0, 1)->setText(QString());
}

} // namespace purchasing
