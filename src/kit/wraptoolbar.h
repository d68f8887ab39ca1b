#pragma once
// The toolbar of the windows: its buttons run on in rows when the window is
// narrower than they are, instead of hiding behind an extension button. The
// actions stay the toolbar's own (actions(), findChild<QAction *>), so code
// and tests trigger them as on any QToolBar.
#include <QHash>
#include <QPointer>
#include <QToolBar>

class QToolButton;

namespace shell::kit {

class WrapToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit WrapToolBar(QWidget *parent = nullptr);

    // The button that shows the action; nullptr for a separator or an
    // action of another toolbar.
    QToolButton *buttonFor(QAction *action) const;

    // The height is that of the rows at the toolbar's present width. It is
    // not offered as a height for width: a layout asks that of QToolBar's own
    // layout, which knows none and gives the toolbar no height at all.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void actionEvent(QActionEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the shown widgets in rows within the width; the height used.
    int flow(int width, bool place) const;
    void relayout();
    // True when a layout of the parent places the toolbar; otherwise the
    // toolbar takes the height of its rows itself.
    bool inLayout() const;
    int rowWidth() const;
    int rowsHeight() const;

    QList<QAction *> m_order;
    QHash<QAction *, QPointer<QWidget>> m_widgets;
};

// The button of an action on any toolbar.
QToolButton *tool_button(QToolBar *bar, QAction *action);
// The toolbar's buttons in their order, for a window's Tab order.
QList<QWidget *> tool_buttons(QToolBar *bar);

} // namespace shell::kit
