#pragma once
// The product list: the category tree beside a grid of every product row;
// name, short code and stock limits are corrected in the grid and saved at once.
#include "masterdata/productlist.h"

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class FlexGrid;
}
namespace shell {
class Resizer;
}

namespace masterdata {

class b_cp_xg : public QWidget {
    Q_OBJECT
public:
    explicit b_cp_xg(QWidget *parent = nullptr);

    void fillGrid(const QString &prefix = {}, bool all = true);
    void tree1();
    void nodeClick(QTreeWidgetItem *node);
    void save();
    void remove();
    // Opens the cell editor on the grid's current cell, typing `typed` into it.
    void openEditor(const QString &typed);
    void closeEditor();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void x_view();
    void toolbarClick(const QString &text);

    CodeWidths m_widths{};
    shell::Resizer *m_resizer;
    QTreeWidget *m_tree;
    platform::FlexGrid *m_grid;
    QLineEdit *m_editor;
    QStringList m_rowCodes; // the code each data row was listed with
    int m_editRow = -1;
    int m_editCol = -1;
};

} // namespace masterdata
