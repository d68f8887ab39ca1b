#pragma once
// Product sales tree: the product code tree beside a product's priced stock
// cards and a card's sales lines, in three panes.
#include "reports/products.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace output {
class ReportGrid;
}

namespace reports {

class c_xm_hs : public QWidget {
    Q_OBJECT
public:
    explicit c_xm_hs(QWidget *parent = nullptr);
    // A click on a node: the stock cards of the node's text as product name.
    void nodeClick(QTreeWidgetItem *node);
    // A double click on the stock-card grid: the sales lines of the row's card.
    void cardDoubleClick(int row);

private:
    void buildTree();

    QTreeWidget *m_tree;
    output::ReportGrid *m_cards, *m_lines;
};

} // namespace reports
