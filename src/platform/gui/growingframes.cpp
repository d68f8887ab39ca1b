/*
 * Draws nested rectangles in a translucent window: a timer raises the count of frames, and each
 * paint redraws them from the first up to that count. The window starts itself on construction and
 * deletes itself at the end.
 */
#include "platform/gui/growingframes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// About a third of a second for the whole effect.
constexpr int kTickMs = 15;
// 1000 frames at 50 a tick take 20 ticks of 15 ms, or 300 ms.
constexpr int kFramesPerTick = 50;

} // namespace

// n must not be 0. For a 200 by 100 window, frame 250 of 1000 is 50 by 25, set in by 75 and 37.
QRect growing_frame(const QRect &window, int i, int n)
{
    const int w = int(std::lround(double(window.width()) * i / n));
    const int h = int(std::lround(double(window.height()) * i / n));
    return {window.left() + (window.width() - w) / 2, window.top() + (window.height() - h) / 2, w, h};
}

GrowingFrames::GrowingFrames(const QRect &screenRect, QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_target(screenRect)
{
    setObjectName(QStringLiteral("openingEffect"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(screenRect);
    connect(&m_timer, &QTimer::timeout, this, &GrowingFrames::step);
    m_timer.start(kTickMs);
    show();
}

void GrowingFrames::step()
{
    m_drawn = std::min(kFrames, m_drawn + kFramesPerTick);
    update();
    if (m_drawn == kFrames) {
        m_timer.stop();
        // The last frames stay up for one more tick before the window goes.
        QTimer::singleShot(kTickMs, this, &QObject::deleteLater);
    }
}

void GrowingFrames::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect local(QPoint(0, 0), m_target.size());
    // A one-pixel outline reaches one pixel past the rectangle's width and height; without the cut
    // the last frame would lose its right and bottom edges.
    for (int i = 1; i <= m_drawn; ++i)
        p.drawRect(growing_frame(local, i, kFrames).adjusted(0, 0, -1, -1));
}

} // namespace platform
