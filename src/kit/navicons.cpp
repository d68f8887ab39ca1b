/*
 * Paints square icons at run time, a white sign on a rounded, shaded tile, and provides a label
 * that answers to clicks. nav_icon is the cached way in: on a miss it has nav_picture paint a
 * normal and a lighter tile. nav_picture scales its painter to the 32-unit grid and calls
 * draw_sign last, over the tile. The icons stay in one table shared by all callers, while a direct
 * call to nav_picture paints afresh each time.
 */
#include "kit/navicons.h"

#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace shell {

QColor nav_colour(int area)
{
    static const QColor colours[] = {
        QColor(0x2f, 0x6f, 0xb8), // purchasing
        QColor(0x2e, 0x8b, 0x57), // sales
        QColor(0xb0, 0x6a, 0x1c), // stock
        QColor(0x7b, 0x4b, 0xa8), // funds
        QColor(0x5a, 0x6b, 0x7d), // settlement, tree
    };
    // A number outside the table takes the nearest end: -1 gives the first colour, 9 the last.
    return colours[qBound(0, area, int(std::size(colours)) - 1)];
}

namespace {

// Every sign is drawn on a 32 x 32 grid in white.
void draw_sign(QPainter &p, NavSign sign)
{
    QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // No default: a value without a case draws nothing and leaves its tile bare.
    switch (sign) {
    case NavSign::Document:
        p.drawRoundedRect(QRectF(10, 7, 12, 18), 1.5, 1.5);
        p.drawLine(QPointF(13, 12), QPointF(19, 12));
        p.drawLine(QPointF(13, 16), QPointF(19, 16));
        p.drawLine(QPointF(13, 20), QPointF(17, 20));
        break;
    case NavSign::Inbox:
        p.drawLine(QPointF(16, 6), QPointF(16, 16));
        p.drawLine(QPointF(12, 12), QPointF(16, 16));
        p.drawLine(QPointF(20, 12), QPointF(16, 16));
        p.drawPolyline(QPolygonF({{7, 17}, {7, 25}, {25, 25}, {25, 17}}));
        break;
    case NavSign::Stock:
        p.drawRect(QRectF(8, 16, 8, 8));
        p.drawRect(QRectF(16, 16, 8, 8));
        p.drawRect(QRectF(12, 8, 8, 8));
        break;
    case NavSign::Coin:
        p.drawEllipse(QPointF(16, 16), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(16, 16));
        p.drawLine(QPointF(20, 11), QPointF(16, 16));
        p.drawLine(QPointF(16, 16), QPointF(16, 22));
        p.drawLine(QPointF(12.5, 17), QPointF(19.5, 17));
        break;
    case NavSign::Printer:
        p.drawRect(QRectF(11, 7, 10, 6));
        p.drawRoundedRect(QRectF(7, 13, 18, 9), 2, 2);
        p.drawRect(QRectF(11, 19, 10, 6));
        break;
    case NavSign::Chart:
        p.drawLine(QPointF(8, 24), QPointF(24, 24));
        // The pen still outlines the filled bars, so one 3 units wide comes out about 5.2.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 17, 3, 6));
        p.drawRect(QRectF(15, 12, 3, 11));
        p.drawRect(QRectF(20, 8, 3, 15));
        break;
    case NavSign::Search:
        p.drawEllipse(QPointF(14, 14), 6, 6);
        p.drawLine(QPointF(18.5, 18.5), QPointF(24, 24));
        break;
    case NavSign::Check:
        p.drawRoundedRect(QRectF(8, 8, 16, 16), 2, 2);
        p.drawPolyline(QPolygonF({{11.5, 16}, {15, 19.5}, {21, 12}}));
        break;
    case NavSign::Pencil:
        p.drawLine(QPointF(9, 23), QPointF(22, 10));
        p.drawLine(QPointF(9, 23), QPointF(8, 25));
        p.drawLine(QPointF(19, 8), QPointF(24, 13));
        p.drawLine(QPointF(14, 25), QPointF(24, 25));
        break;
    case NavSign::Tag: {
        QPainterPath tag;
        tag.moveTo(8, 8);
        tag.lineTo(16, 8);
        tag.lineTo(25, 17);
        tag.lineTo(17, 25);
        tag.lineTo(8, 16);
        tag.closeSubpath();
        p.drawPath(tag);
        // Filled only from here on; set before drawPath, the white brush would fill the whole tag
        // and hide the hole.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12.5, 12.5), 1.5, 1.5);
        break;
    }
    case NavSign::Card:
        p.drawRoundedRect(QRectF(6, 9, 20, 14), 2, 2);
        p.drawLine(QPointF(6, 13), QPointF(26, 13));
        p.drawLine(QPointF(10, 19), QPointF(15, 19));
        break;
    case NavSign::Bank:
        // A polyline does not close itself, so the roof repeats its first point.
        p.drawPolyline(QPolygonF({{7, 13}, {16, 7}, {25, 13}, {7, 13}}));
        p.drawLine(QPointF(10, 15), QPointF(10, 22));
        p.drawLine(QPointF(16, 15), QPointF(16, 22));
        p.drawLine(QPointF(22, 15), QPointF(22, 22));
        p.drawLine(QPointF(7, 25), QPointF(25, 25));
        break;
    case NavSign::Cross:
        p.drawRoundedRect(QRectF(8, 8, 16, 16), 2, 2);
        p.drawLine(QPointF(12, 12), QPointF(20, 20));
        p.drawLine(QPointF(20, 12), QPointF(12, 20));
        break;
    case NavSign::Folder:
        p.drawPolyline(QPolygonF({{7, 24}, {7, 9}, {13, 9}, {15, 12}, {25, 12}, {25, 24}, {7, 24}}));
        break;
    case NavSign::Home:
        p.drawPolyline(QPolygonF({{7, 16}, {16, 8}, {25, 16}}));
        p.drawPolyline(QPolygonF({{10, 14}, {10, 24}, {22, 24}, {22, 14}}));
        p.drawRect(QRectF(14.5, 18, 3, 6));
        break;
    case NavSign::Dot:
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 4, 4);
        break;
    }
}

} // namespace

// size is the side in logical pixels. For 16 the pixmap holds 32 x 32 real pixels and the painter
// scales by 0.5, so the 32-unit grid spans the picture exactly.
QPixmap nav_picture(NavSign sign, const QColor &colour, int size)
{
    const qreal ratio = 2.0; // crisp on high-density screens too
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined; without this the corners outside the rounded tile could
    // show rubbish.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, colour.lighter(125));
    tile.setColorAt(1, colour.darker(110));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    // draw_sign sets its own pen and brush, so the tile's NoPen and gradient do not carry over.
    draw_sign(p, sign);
    return pixmap;
}

QIcon nav_icon(NavSign sign, const QColor &colour, int size)
{
    // Trees show hundreds of nodes with a handful of pictures.
    static QHash<QString, QIcon> made;
    // Everything that alters the picture is in the key, alpha included; the slashes keep
    // neighbouring numbers from running together.
    const QString key = QStringLiteral("%1/%2/%3").arg(int(sign)).arg(colour.rgba()).arg(size);
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    QIcon icon;
    icon.addPixmap(nav_picture(sign, colour, size), QIcon::Normal);
    // Shown for a selected item, so the tile stands out from its unselected state.
    icon.addPixmap(nav_picture(sign, colour.lighter(130), size), QIcon::Selected);
    made.insert(key, icon);
    return icon;
}

PictureButton::PictureButton(const QString &name, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The click counts on release, and only inside the label: dragging off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    // Runs after the slots of clicked, so a directly connected slot that discards the button must
    // use deleteLater, not delete.
    QLabel::mouseReleaseEvent(event);
}

} // namespace shell
