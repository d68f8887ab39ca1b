#pragma once
// The function tree: the functions of x_sysmenu the user's rights allow, in a
// tree beside the local page; a click on an entry opens its form.
#include "kit/formregistry.h"

#include <QWidget>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace shell {

class Resizer;

struct FunctionTarget {
    const char *code;
    const char *form;
    OpenMode mode;
};

class b_dh : public QWidget {
    Q_OBJECT
public:
    explicit b_dh(QWidget *parent = nullptr);

    // Builds the tree anew from x_sysmenu and the signed-in user's rights.
    void buildTree();
    // Opens the form of the node's code; other nodes do nothing.
    void nodeClick(QTreeWidgetItem *node);

    QTreeWidget *tree() const { return m_tree; }
    // The form and mode a code opens; nullptr for a code without a form.
    static const FunctionTarget *targetOf(const QString &code);

protected:
    bool event(QEvent *event) override;

private:
    Resizer *m_resizer = nullptr;
    QTreeWidget *m_tree = nullptr;
    QTextBrowser *m_page = nullptr;
    bool m_opened = false;
};

} // namespace shell
