/*
 * Shows a product tree next to two grids that fill step by step. The constructor lays out the
 * panes, connects the signals and loads the tree once. A click on a node passes its text to the
 * card grid as a product name, and a double click on a card passes its number to the grid of sales
 * lines. Each grid runs its query through refresh, so the selection travels only as the text
 * captured in the callback.
 */
#include "reports/forms/c_xm_hs.h"

#include "reports/forms/reportskit.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/Resizer.h"
#include "kit/formkit.h"
#include "kit/navicons.h"

#include <QTreeWidget>
#include <QVBoxLayout>

namespace reports {

namespace {

// The query stays empty because rows come from the callback given to refresh, not from the spec.
output::ReportSpec pane_spec(const char *name, QList<output::ReportColumn> columns)
{
    return {.name = QString::fromUtf8(name), .query = {}, .columns = std::move(columns), .fixedTwips = 10, .listStyle = true};
}

// Depth 1 is a node directly under the root; below the third level every node gets the dot.
shell::NavSign sign_of(int depth)
{
    switch (depth) {
    case 1: return shell::NavSign::Folder;
    case 2: return shell::NavSign::Chart;
    case 3: return shell::NavSign::Tag;
    default: return shell::NavSign::Dot;
    }
}

} // namespace

c_xm_hs::c_xm_hs(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("c_xm_hs"));
    setWindowTitle(QStringLiteral("产品销售"));
    without_minimise(this);
    setWindowState(Qt::WindowMaximized);
    auto *outer = new shell::Resizer(this);
    outer->setObjectName(QStringLiteral("Resizer1"));
    m_tree = new QTreeWidget(outer);
    m_tree->setObjectName(QStringLiteral("tv"));
    m_tree->setHeaderHidden(true);
    auto *inner = new shell::Resizer(outer);
    inner->setObjectName(QStringLiteral("Resizer2"));
    m_cards = new output::ReportGrid(inner, pane_spec("M", {column("进货号", 2000), column("质保书号", 1600)}));
    m_lines = new output::ReportGrid(inner, pane_spec("M1", {column("销售调拨单号", 2000)}));
    m_cards->clearGrid();
    m_lines->clearGrid();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(outer);
    // The width is given in twips and divided down to pixels.
    m_tree->setFixedWidth(4000 / shell::Resizer::kTwipsPerPixel);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { nodeClick(node); });
    connect(m_cards, &platform::FlexGrid::cellDoubleClicked, this, [this](int row) { cardDoubleClick(row); });
    buildTree();
}

void c_xm_hs::buildTree()
{
    m_tree->clear();
    const QColor colour = shell::nav_colour(3);
    auto *root = new QTreeWidgetItem(m_tree, {QStringLiteral("产品")});
    root->setIcon(0, shell::nav_icon(shell::NavSign::Home, colour));
    // If loading fails, the tree keeps its root node alone and the window still opens.
    QVector<ProductNode> top;
    if (!shell::kit::guarded([&] { top = product_tree(shell::app().mainConnection()); }))
        return;
    // A std::function, since the lambda calls itself by name to go down the children. Its
    // reference captures are fine because it is used only within this call.
    std::function<void(QTreeWidgetItem *, const ProductNode &)> add = [&](QTreeWidgetItem *parent, const ProductNode &n) {
        auto *item = new QTreeWidgetItem(parent, {n.text});
        item->setIcon(0, shell::nav_icon(sign_of(n.depth), colour));
        for (const ProductNode &child : n.children)
            add(item, child);
    };
    for (const ProductNode &n : top)
        add(root, n);
    root->setExpanded(true);
}

void c_xm_hs::nodeClick(QTreeWidgetItem *node)
{
    // The text alone identifies the product, at any level, so a click on the root searches for 产品
    // as a name.
    const QString name = node->text(0).trimmed();
    m_cards->refresh([name](db::Connection &c) { return product_cards(c, name); });
}

void c_xm_hs::cardDoubleClick(int row)
{
    // A negative row means no card was hit; the number is then empty and the query still runs with
    // it.
    const QString number = row >= 0 ? m_cards->textMatrix(row, 1).trimmed() : QString();
    m_lines->refresh([number](db::Connection &c) { return card_sales_lines(c, number); });
}

} // namespace reports
