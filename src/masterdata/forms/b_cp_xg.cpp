/*
 * Shows products in a grid beside a category tree and lets the user correct cells in place. A
 * click on a tree node refills the grid with that category's products. Enter or a printable key on
 * a grid cell opens one shared line editor over it, and closing the editor writes its text back to
 * the cell. Edits stay in the grid until save() sends the listed rows to the database, keyed by
 * m_rowCodes rather than by grid text. The grid and m_rowCodes have to be filled together, since
 * they are matched by position.
 */
#include "masterdata/forms/b_cp_xg.h"

#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/Resizer.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace masterdata {

using namespace shell::kit;

namespace {

// The toolbar is 540 twips high, so this leaves a gap of 60 below it.
constexpr int kResizerTop = 600; // twips below the form's top
// Column 0 is fixed, so the first column of the query lands here.
constexpr int kCodeColumn = 1;

// Adds the nodes depth first; a node without children ends the recursion. Level 3 gets the file
// icon, other levels the folder icon. Each item belongs to its parent item.
void addNodes(QTreeWidgetItem *parent, const std::vector<CodeTreeNode> &nodes, QStyle *style)
{
    for (const CodeTreeNode &n : nodes) {
        auto *item = new QTreeWidgetItem(parent, {category_node_text(n)});
        item->setIcon(0, style->standardIcon(n.level == 3 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
        addNodes(item, n.children, style);
    }
}

} // namespace

b_cp_xg::b_cp_xg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("b_cp_xg"));
    setWindowTitle(QStringLiteral("产品修改"));
    // The widget is still hidden, so Qt holds the resize event back until it is shown; by then
    // m_resizer, which resizeEvent() uses, exists.
    resize(twips(0, 0, 12000, 8000).size());

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setGeometry(twips(0, 0, 12000, 540));
    // toolbarClick() tells the actions apart by these captions, so a change here has to be made
    // there too.
    for (const char *text : {"删除", "保存", "退出"}) {
        const QString t = u(text);
        connect(toolbar->addAction(t), &QAction::triggered, this, [this, t] { toolbarClick(t); });
    }

    m_resizer = new shell::Resizer(this);
    m_resizer->setObjectName(QStringLiteral("Resizer1"));
    m_resizer->setBorderStyle(0);
    m_resizer->move(twips(0, kResizerTop, 0, 0).topLeft());
    m_tree = new QTreeWidget(m_resizer);
    m_tree->setObjectName(QStringLiteral("tv"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { nodeClick(node); });
    m_grid = list_grid(m_resizer, QStringLiteral("M"));
    m_grid->installEventFilter(this);

    // The editor is a child of the form, not of the grid, which is why openEditor() has to map the
    // cell position.
    m_editor = make_text(this, QStringLiteral("Text4"));
    m_editor->setFrame(false);
    m_editor->setStyleSheet(QStringLiteral("background: white"));
    m_editor->hide();
    m_editor->installEventFilter(this);

    // Copied before the first fill because tree1() and nodeClick() both depend on it: the tree and
    // the prefixes read from it must use the same widths.
    m_widths = shell::app().productWidths;
    fillGrid();
    tree1();
}

void b_cp_xg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Integer division takes off 6 and 66 pixels: a form of 800 x 533 gives 794 x 467. The lower
    // bound of 0 keeps a tiny form from asking for a negative size.
    m_resizer->resize(std::max(width() - 100 / 15, 0), std::max(height() - 1000 / 15, 0));
}

void b_cp_xg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_resizer->setControl1Size(4000);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !sub->isMaximized())
        sub->showMaximized();
}

void b_cp_xg::fillGrid(const QString &prefix, bool all)
{
    // The editor writes back by row number, so it must close before the rows under it change.
    closeEditor();
    guarded([&] {
        db::Connection &conn = shell::app().mainConnection();
        // The query runs before the grid and m_rowCodes are touched, so if it throws, both keep
        // their old, matching content.
        const db::QueryRows rows = all ? product_list(conn) : product_list_in_category(conn, prefix);
        show_rows(*m_grid, rows);
        m_rowCodes.clear();
        // Grid row r belongs to entry r - 1, because row 0 holds the headings.
        for (const QVariantList &row : rows.rows)
            m_rowCodes.append(row.value(0).toString().trimmed());
        if (!rows.empty()) {
            m_grid->setColWidthTwips(2, 2000);
            x_view();
        }
    });
}

void b_cp_xg::x_view()
{
    m_grid->setColWidthTwips(0, 10);
    m_grid->setColWidthTwips(kCodeColumn, 2000);
    for (int c = 0; c < m_grid->cols(); ++c) {
        platform::FlexItem *h = m_grid->item(0, c);
        h->setBackground(QColor(0xC0, 0xC0, 0xC0));
        h->setTextAlignment(Qt::AlignCenter);
    }
    for (int r = 1; r < m_grid->rows(); ++r) {
        platform::FlexItem *code = m_grid->item(r, kCodeColumn);
        if (!code)
            continue;
        code->setBackground(QColor(0xE0, 0xE0, 0xE0));
        QFont f = code->font();
        f.setBold(true);
        code->setFont(f);
    }
}

// The root item is made before the query, so it is there even when reading the categories fails.
void b_cp_xg::tree1()
{
    m_tree->clear();
    auto *root = new QTreeWidgetItem(m_tree, {u(kProductTreeRootText)});
    root->setData(0, Qt::UserRole, u(kProductTreeRootKey));
    root->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
    guarded([&] { addNodes(root, product_category_tree(shell::app().mainConnection(), m_widths).children, style()); });
    root->setExpanded(true);
}

void b_cp_xg::nodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // The prefix is read back from the visible node text, so category_node_text() and
    // category_prefix() have to agree on its format.
    fillGrid(category_prefix(node->text(0), m_widths), false);
}

void b_cp_xg::openEditor(const QString &typed)
{
    const int row = m_grid->currentRow(), col = m_grid->currentColumn();
    // The code is the row's key, so it is not edited here; fixed cells neither.
    if (is_empty_grid(*m_grid) || row < 1 || col < 1 || col == kCodeColumn)
        return;
    const QRect cell = m_grid->visualRect(m_grid->model()->index(row, col));
    const QPoint at = m_grid->viewport()->mapTo(this, cell.topLeft());
    // The editor sits one pixel inside the cell on each side, so an 80 x 20 cell gets a 78 x 18
    // editor, and it is at least 1 x 1.
    m_editor->setGeometry(at.x() + 1, at.y() + 1, std::max(cell.width() - 2, 1), std::max(cell.height() - 2, 1));
    m_editRow = row;
    m_editCol = col;
    m_editor->setText(m_grid->textMatrix(row, col));
    // Typed text goes in front of what the cell holds: "5" typed on a cell with "120" gives
    // "5120".
    m_editor->setCursorPosition(0);
    if (!typed.isEmpty())
        m_editor->insert(typed);
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus();
}

void b_cp_xg::closeEditor()
{
    // A negative row means that no cell is being edited, which makes repeated calls harmless.
    if (m_editRow < 0)
        return;
    // The edited cell takes the text even when the current cell has moved meanwhile.
    m_grid->setTextMatrix(m_editRow, m_editCol, m_editor->text());
    // Reset before hide(): hiding a focused editor sends FocusOut, which calls this method again,
    // and that call must find nothing to do.
    m_editRow = m_editCol = -1;
    m_editor->setCursorPosition(0);
    m_editor->hide();
}

bool b_cp_xg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString text = key->text();
        // Keys without printable text, such as the arrows, go on to the grid. Enter opens the
        // editor without inserting anything, and a key that opens it is consumed here.
        if (enter || (!text.isEmpty() && text.at(0).isPrint())) {
            openEditor(enter ? QString() : text);
            return true;
        }
    }
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus already closes the editor through FocusOut; the call below then
                // returns at once.
                m_grid->setFocus();
                closeEditor();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            closeEditor();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void b_cp_xg::save()
{
    if (!shell::check_right(u(kRightProductListSave)))
        return;
    // Brings the text of a cell still being edited into the grid before the rows are read.
    closeEditor();
    QVector<ProductRowEdit> rows;
    if (!is_empty_grid(*m_grid)) {
        // Both limits apply, so a row without a recorded code is not sent. With three codes, rows
        // 1 to 3 are read.
        for (int r = 1; r < m_grid->rows() && r - 1 < m_rowCodes.size(); ++r)
            rows.append({m_rowCodes.at(r - 1), m_grid->textMatrix(r, 2), m_grid->textMatrix(r, 3),
                         m_grid->textMatrix(r, 4), m_grid->textMatrix(r, 5)});
    }
    show_outcome(save_product_rows(shell::app().mainConnection(), rows));
}

void b_cp_xg::remove()
{
    // Rows of the product table are removed in the product tree, not here.
    shell::check_right(u(kRightProductListDelete));
}

void b_cp_xg::toolbarClick(const QString &text)
{
    if (text == QStringLiteral("删除"))
        remove();
    else if (text == QStringLiteral("保存"))
        save();
    else if (text == QStringLiteral("退出"))
        close();
}

} // namespace masterdata
