/*
 * Paints the icon from plain shapes on a transparent square divided into 16 units, so one
 * description serves small and large sizes: at 32 pixels a unit is 2 pixels and a flange is 20
 * wide and 5 high.
 */
#include "platform/programicon.h"

#include <QColor>
#include <QPainter>

namespace platform {

QImage program_icon_image(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(31, 78, 121));
    p.drawRoundedRect(QRectF(0, 0, size, size), 3 * u, 3 * u);
    // A steel beam's section: two flanges and the web between them.
    p.setBrush(QColor(226, 232, 240));
    p.drawRect(QRectF(3 * u, 3 * u, 10 * u, 2.5 * u));
    p.drawRect(QRectF(3 * u, 10.5 * u, 10 * u, 2.5 * u));
    // Runs from 5 to 11 units and so overlaps each flange by half a unit, which leaves no
    // antialiased seam between them.
    p.drawRect(QRectF(6.75 * u, 5 * u, 2.5 * u, 6 * u));
    p.end();
    return image;
}

} // namespace platform
