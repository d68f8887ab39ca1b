#pragma once
// The navigation map: the business flow as pictures on four tabs. A click on
// a picture tests its menu right and opens its form through the registry.
// It lives inside the main window without a close box; only the menu item
// 导航图 hides and shows it.
#include "kit/formregistry.h"

#include <QWidget>

class QTabWidget;

namespace shell {

struct MapNode {
    const char *image;   // "Image1"
    int label;           // index of its caption Label1(n)
    const char *caption;
    const char *right;
    const char *form;
    OpenMode mode;
    int region;          // 1..4 the tabs' regions, 5 the hidden settlement region
    bool hidden;
};

class b_explorer1 : public QWidget {
    Q_OBJECT
public:
    explicit b_explorer1(QWidget *parent = nullptr);

    // The click of a node: right test, then its form.
    void nodeClick(const QString &image);

    QTabWidget *tabs() const { return m_tabs; }
    static const QList<MapNode> &nodes();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QTabWidget *m_tabs = nullptr;
};

} // namespace shell
