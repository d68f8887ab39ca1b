#pragma once
// The window of a segmented-code tree: the tree, the child-code proposal and
// the append. The product and customer-class windows are this window with
// their own table, texts and right.
#include "masterdata/codetree.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace masterdata {

class CodeTreeDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString caption;
        QString finalCaption;    // caption of Check2
        QString note;            // Label1; empty: no label
        QString right;           // right of the save
    };

    CodeTreeDialog(CodeTable table, Texts texts, QWidget *parent = nullptr);

    // Rebuilds the tree from the table with the current program-wide widths.
    void rebuildTree();
    void proposeChild();
    void save();

private:
    void addNodes(QTreeWidgetItem *parent, const CodeTreeNode &node);

    const CodeTable m_table;
    const Texts m_texts;
    QTreeWidget *m_tv;
    QLineEdit *m_code, *m_name, *m_mnemonic;
    QCheckBox *m_final, *m_refreshAfterSave, *m_refreshNow;
};

} // namespace masterdata
