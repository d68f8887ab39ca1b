#include "kit/placement.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace shell::kit {

namespace {

// The frame a window manager puts round a window: the owner's where it has
// one (same manager, same decorations), else a title bar and a thin border.
QMargins frame_margins(const QWidget *owner)
{
    if (owner && owner->isWindow() && owner->isVisible()) {
        const QRect outer = owner->frameGeometry(), inner = owner->geometry();
        const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        if (known.top() > 0)
            return known;
    }
    constexpr int kBorder = 4;
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {kBorder, title + kBorder, kBorder, kBorder};
}

// The outer rectangle moved inside the area, its top-left corner (the title
// bar, the window's menu) first where it is larger.
QRect moved_inside(QRect outer, const QRect &area)
{
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    return outer;
}

} // namespace

void fit_to_screen(QWidget *window, const QWidget *owner)
{
    const QWidget *near = owner && owner->isVisible() ? owner->window() : nullptr;
    QScreen *screen = near ? near->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frame_margins(near);
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize room = area.size().shrunkBy(frame);
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    QRect outer(window->pos(), window->size().grownBy(frame));
    if (!window->testAttribute(Qt::WA_Moved))
        outer.moveCenter((near ? near->frameGeometry() : area).center());
    window->move(moved_inside(outer, area).topLeft());
}

void fit_inside(QWidget *frame, const QRect &area)
{
    if (frame->isMaximized() || area.isEmpty())
        return;
    frame->move(moved_inside(frame->geometry(), area).topLeft());
}

} // namespace shell::kit
