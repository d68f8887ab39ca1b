/*
 * Lays a toolbar's actions out in rows that wrap at its width. Action events keep the order of the
 * actions and the widget of each in step, and flow() walks both, either to place the widgets or
 * only to measure the height they need. The size hints measure; a resize or a change of actions,
 * style or icon size places the widgets, then brings the height into line through the parent's
 * layout or by resizing the toolbar itself.
 */
#include "kit/wraptoolbar.h"

#include "kit/keys.h"

#include <QActionEvent>
#include <QFrame>
#include <QLayout>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>

namespace shell::kit {

namespace {
constexpr int kSpacing = 2;
}

WrapToolBar::WrapToolBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    // Fixed, so a layout gives the toolbar exactly the height sizeHint() reports for its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto follow = [this] {
        for (const QPointer<QWidget> &w : std::as_const(m_widgets))
            if (auto *b = qobject_cast<QToolButton *>(w.data())) {
                b->setToolButtonStyle(toolButtonStyle());
                b->setIconSize(iconSize());
            }
        relayout();
    };
    connect(this, &QToolBar::toolButtonStyleChanged, this, follow);
    connect(this, &QToolBar::iconSizeChanged, this, follow);
}

QToolButton *WrapToolBar::buttonFor(QAction *action) const
{
    // An unknown action finds a null pointer and a separator its frame; the cast turns both into
    // nullptr.
    return qobject_cast<QToolButton *>(m_widgets.value(action).data());
}

// The actions never reach QToolBar's own layout, which would hide what does
// not fit behind its extension button: each gets a widget placed by flow().
void WrapToolBar::actionEvent(QActionEvent *event)
{
    QAction *action = event->action();
    switch (event->type()) {
    case QEvent::ActionAdded: {
        QWidget *w = nullptr;
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action)) {
            // May be null; the action then keeps its place in the order and flow() passes over it.
            w = widgetAction->requestWidget(this);
        } else if (action->isSeparator()) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedWidth(6);
            w = line;
        } else {
            auto *b = new QToolButton(this);
            b->setAutoRaise(true);
            b->setToolButtonStyle(toolButtonStyle());
            b->setIconSize(iconSize());
            b->setDefaultAction(action);
            // Reached by Tab and pressed by Enter or Space, as a window's buttons are.
            b->setFocusPolicy(Qt::TabFocus);
            press_on_enter(b);
            // QToolBar connects this signal only for buttons it makes itself.
            connect(b, &QToolButton::triggered, this, &QToolBar::actionTriggered);
            w = b;
        }
        // With A, B, C in the order, an action added before B gets index 1; with no `before`, or
        // one not found, it goes to the end.
        const int at = event->before() ? m_order.indexOf(event->before()) : -1;
        m_order.insert(at < 0 ? m_order.size() : at, action);
        m_widgets.insert(action, w);
        // A child made under a parent already on screen stays hidden until it is shown.
        if (w)
            w->setVisible(action->isVisible());
        relayout();
        return;
    }
    case QEvent::ActionRemoved: {
        m_order.removeAll(action);
        QPointer<QWidget> w = m_widgets.take(action);
        // A QWidgetAction takes its widget back; a button or separator was made here and is
        // deleted here.
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(action))
            widgetAction->releaseWidget(w);
        else
            delete w.data();
        relayout();
        return;
    }
    case QEvent::ActionChanged:
        if (QWidget *w = m_widgets.value(action))
            if (w->isVisibleTo(this) != action->isVisible()) {
                w->setVisible(action->isVisible());
                relayout();
            }
        return;
    default:
        QToolBar::actionEvent(event);
    }
}

int WrapToolBar::flow(int width, bool place) const
{
    const QMargins m = contentsMargins();
    const int right = width - m.right();
    int x = m.left(), y = m.top(), rowHeight = 0;
    for (QAction *action : m_order) {
        QWidget *w = m_widgets.value(action);
        if (!w || !action->isVisible())
            continue;
        const QSize size = w->sizeHint().expandedTo(w->minimumSize());
        // The first widget of a row stays there even if it is too wide, or it would leave an empty
        // row above. Without margins at width 100, three widgets 40 wide start at 0, 42 and, since
        // 84 + 40 passes 100, at 0 in the next row.
        if (x > m.left() && x + size.width() > right) {
            x = m.left();
            y += rowHeight + kSpacing;
            rowHeight = 0;
        }
        if (place)
            w->setGeometry(x, y, size.width(), size.height());
        x += size.width() + kSpacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight + m.bottom();
}

namespace {

bool holds(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        // A toolbar may sit in a layout nested within the parent's.
        if (const QLayout *inner = item->layout(); inner && holds(inner, widget))
            return true;
    }
    return false;
}

} // namespace

bool WrapToolBar::inLayout() const
{
    const QWidget *parent = parentWidget();
    return parent && parent->layout() && holds(parent->layout(), this);
}

// The width of one row of every button.
int WrapToolBar::rowWidth() const
{
    const QMargins m = contentsMargins();
    int width = m.left() + m.right();
    for (QAction *action : m_order)
        if (QWidget *w = m_widgets.value(action); w && action->isVisible())
            width += w->sizeHint().width() + kSpacing;
    return width;
}

// Before anything has given the toolbar a width, its rows are taken as one.
int WrapToolBar::rowsHeight() const
{
    return flow(testAttribute(Qt::WA_Resized) ? width() : rowWidth(), false);
}

QSize WrapToolBar::sizeHint() const
{
    return {rowWidth(), rowsHeight()};
}

QSize WrapToolBar::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // Only the widest widget bounds the width, so the toolbar can shrink to one button a row.
    int widest = 0;
    for (QAction *action : m_order)
        if (QWidget *w = m_widgets.value(action); w && action->isVisible())
            widest = std::max(widest, w->sizeHint().width());
    return {widest + m.left() + m.right(), rowsHeight()};
}

int WrapToolBar::heightForWidth(int width) const
{
    return flow(width, false);
}

void WrapToolBar::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    flow(width(), true);
    const int rows = heightForWidth(width());
    // The resize() below comes back here with the same width and ends at this test.
    if (rows == height())
        return;
    // A window that places its toolbar by hand leaves the height to it; a
    // layout asks again for the height at the width it gave.
    if (inLayout())
        updateGeometry();
    else
        resize(width(), rows);
}

void WrapToolBar::relayout()
{
    updateGeometry();
    flow(width(), true);
    // Until a width has been given, width() is only a default and no height is taken from it.
    if (testAttribute(Qt::WA_Resized) && !inLayout() && heightForWidth(width()) != height())
        resize(width(), heightForWidth(width()));
}

QToolButton *tool_button(QToolBar *bar, QAction *action)
{
    // widgetForAction() searches QToolBar's own layout, which these actions never enter.
    if (auto *wrapping = qobject_cast<WrapToolBar *>(bar))
        return wrapping->buttonFor(action);
    return qobject_cast<QToolButton *>(bar->widgetForAction(action));
}

QList<QWidget *> tool_buttons(QToolBar *bar)
{
    QList<QWidget *> buttons;
    // Buttons of hidden actions are listed too; separators drop out.
    for (QAction *action : bar->actions())
        if (QToolButton *b = tool_button(bar, action))
            buttons << b;
    return buttons;
}

} // namespace shell::kit
