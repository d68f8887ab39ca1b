/*
 * Fills and reads back the voucher grid, opens the accounting package and edits grid cells in
 * place. Row 0 holds the headings, row 1 is a spacer and voucher lines start at row 2.
 * show_voucher stores a line's role beside its texts, grid_lines reads both back and clear_lines
 * resets them. CellEditor filters the events of the grid and of its text box, and writes the text
 * back when the box closes.
 */
#include "vouchers/forms/voucherkit.h"

#include "vouchers/package.h"

#include "platform/gui/flexgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QKeyEvent>

namespace vouchers::kit {

namespace {

// Item data slot of the Stub column that holds a line's role; show_voucher, grid_lines and
// clear_lines must agree on it.
constexpr int kRoleData = Qt::UserRole + 7;
// Indexed by column, so the order must match the column enumeration.
const char *const kHeadings[] = {"", "摘要", "科目", "编码", "单价", "数量", "借方", "贷方"};

int twips_to_px(int t)
{
    return shell::kit::twips(0, 0, 0, t).height();
}

// A cell without an item gets an empty text first, so callers can style it or store data in it.
platform::FlexItem *item_at(platform::FlexGrid &grid, int r, int c)
{
    if (!grid.item(r, c))
        grid.setTextMatrix(r, c, QString());
    return grid.item(r, c);
}

} // namespace

void set_up_voucher_grid(platform::FlexGrid &grid, const QList<int> &widths, int spacerTwips, int rows)
{
    grid.setCols(ColumnCount);
    grid.setRows(rows);
    // A width of 0, or one missing from a short list, leaves the column as it is.
    for (int c = 0; c < ColumnCount && c < widths.size(); ++c)
        if (widths.at(c) > 0)
            grid.setColWidthTwips(c, widths.at(c));
    for (int c = 0; c < ColumnCount; ++c) {
        grid.setTextMatrix(0, c, shell::kit::u(kHeadings[c]));
        item_at(grid, 0, c)->setTextAlignment(Qt::AlignCenter);
    }
    grid.setRowHeight(0, twips_to_px(600));
    // A small twip value may convert to 0 pixels, so at least 1 is kept.
    grid.setRowHeight(1, std::max(1, twips_to_px(spacerTwips)));
}

void colour_amounts(platform::FlexGrid &grid)
{
    for (int r = 2; r < grid.rows(); ++r) {
        item_at(grid, r, Debit)->setBackground(QColor(255, 224, 192));
        item_at(grid, r, Credit)->setBackground(QColor(224, 224, 224));
    }
}

void show_voucher(platform::FlexGrid &grid, const BuiltVoucher &voucher)
{
    const int needed = int(voucher.lines.size()) + 2;
    // The tax and counter lines add two rows to the source rows, heading and spacer two more: 3
    // invoices give 7 rows, with lines in rows 2 to 6.
    if (voucher.sourceRows > 0)
        grid.setRows(voucher.sourceRows + 4);
    else if (grid.rows() < needed)
        grid.setRows(needed);
    for (int i = 0; i < voucher.lines.size(); ++i) {
        const VoucherLine &l = voucher.lines.at(i);
        for (int c = Summary; c < ColumnCount; ++c)
            grid.setTextMatrix(i + 2, c, l.cells[c]);
        item_at(grid, i + 2, Stub)->setData(kRoleData, int(l.role));
    }
    // Comes after the resizing, so that added rows are coloured too.
    colour_amounts(grid);
}

QVector<VoucherLine> grid_lines(const platform::FlexGrid &grid)
{
    QVector<VoucherLine> lines;
    // Blank rows are returned as well; export_voucher drops them.
    for (int r = 2; r < grid.rows(); ++r) {
        VoucherLine l;
        for (int c = Summary; c < ColumnCount; ++c)
            l.cells[c] = grid.textMatrix(r, c);
        if (const platform::FlexItem *stub = grid.item(r, Stub))
            l.role = LineRole(stub->data(kRoleData).toInt());
        lines.append(l);
    }
    return lines;
}

void clear_lines(platform::FlexGrid &grid)
{
    for (int r = 2; r < grid.rows(); ++r) {
        for (int c = Summary; c < ColumnCount; ++c)
            grid.setTextMatrix(r, c, QString());
        item_at(grid, r, Stub)->setData(kRoleData, int(LineRole::Free));
    }
}

bool package_open()
{
    shell::AppState &state = shell::app();
    if (state.hasSecondConnection() && state.secondConnection().isOpen())
        return true;
    const QString setting = package_setting();
    if (setting.isEmpty())
        return false;
    return shell::kit::guarded([&] { open_package(state.secondConnection(), setting); })
           && state.secondConnection().isOpen();
}

QString pick_card(const char *picker)
{
    // Must be modal: the key is read as soon as this call returns.
    shell::FormRegistry::instance().open(QString::fromLatin1(picker), shell::OpenMode::Modal);
    return shell::app().currentDocKey;
}

CellEditor::CellEditor(platform::FlexGrid *grid, QLineEdit *box) : QObject(grid), m_grid(grid), m_box(box)
{
    m_box->setFrame(false);
    m_box->setFont(QFont(QStringLiteral("宋体"), 9));
    m_box->hide();
    m_grid->installEventFilter(this);
    m_box->installEventFilter(this);
}

bool CellEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keys without printable text, such as the arrows, fall through to the grid's own
        // handling.
        if (enter || (!key->text().isEmpty() && key->text().at(0).isPrint())) {
            open(enter ? QString() : key->text());
            return true;
        }
    } else if (watched == m_box && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The handling sees the typed text before the focus change stores it.
            Q_EMIT entered(m_row, m_col);
            // Moving the focus normally closes the box through the FocusOut branch; the visibility
            // test below closes it only if that did not happen.
            m_grid->setFocus();
            if (m_box->isVisible())
                close();
            return true;
        }
    } else if (watched == m_box && event->type() == QEvent::FocusOut && m_box->isVisible()) {
        close();
    }
    return QObject::eventFilter(watched, event);
}

void CellEditor::open(const QString &typed)
{
    // Without a current cell the index is -1, so the edit falls back to row or column 0.
    const int r = std::max(m_grid->currentRow(), 0), c = std::max(m_grid->currentColumn(), 0);
    const QRect cell = m_grid->visualRect(m_grid->model()->index(r, c));
    // visualRect gives viewport coordinates, so the box must be a child of the viewport to land on
    // the cell.
    m_box->setParent(m_grid->viewport());
    m_box->setGeometry(cell.adjusted(0, 0, -2 + twips_to_px(30), -2));
    m_row = qint16(r);
    m_col = qint16(c);
    m_box->setText(m_grid->textMatrix(r, c));
    m_box->show();
    m_box->raise();
    m_box->setFocus();
    // setText leaves the cursor at the end, so typing 3 on a cell holding 12 gives 123.
    if (!typed.isEmpty())
        m_box->insert(typed);
}

void CellEditor::close()
{
    // The current cell may have moved since the edit began, so the text goes to m_row and m_col
    // and the current cell is set again afterwards.
    const int r = m_grid->currentRow(), c = m_grid->currentColumn();
    m_grid->setTextMatrix(m_row, m_col, m_box->text());
    m_box->setCursorPosition(0);
    m_box->hide();
    m_grid->setCurrentCell(r, c);
}

} // namespace vouchers::kit
