#include "output/twipspainter.h"

#include <QFontMetricsF>
#include <QPaintDevice>

namespace output {

TwipsPainter::TwipsPainter(QPainter &painter, double pageWidthTwips, double pageHeightTwips)
    : m_painter(painter), m_pageWidth(pageWidthTwips), m_pageHeight(pageHeightTwips),
      m_dpiX(painter.device()->logicalDpiX()), m_dpiY(painter.device()->logicalDpiY())
{
    m_font = painter.font();
}

double TwipsPainter::px(double twips, bool vertical) const
{
    return twips * (vertical ? m_dpiY : m_dpiX) / 1440.0;
}

void TwipsPainter::setFont(const QString &family, double points)
{
    m_font = QFont(family);
    setFontSize(points);
}

void TwipsPainter::setFontSize(double points)
{
    m_font.setPointSizeF(std::max(points, 1.0));
    m_painter.setFont(m_font);
}

double TwipsPainter::textWidth(const QString &text) const
{
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    return fm.horizontalAdvance(text) * 1440.0 / m_dpiX;
}

double TwipsPainter::textHeight() const
{
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    return fm.height() * 1440.0 / m_dpiY;
}

QString TwipsPainter::fitted(const QString &text, double widthTwips) const
{
    if (widthTwips <= 0)
        return {};
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    const double width = px(widthTwips);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const QString cut = fm.elidedText(text, Qt::ElideRight, width);
    return cut == QStringLiteral("…") && fm.horizontalAdvance(cut) > width ? QString() : cut;
}

void TwipsPainter::drawTextAt(double x, double y, const QString &text)
{
    if (text.isEmpty())
        return;
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    // The position is the top of the text cell; QPainter wants the baseline.
    m_painter.drawText(QPointF(px(x), px(y, true) + fm.ascent()), text);
}

void TwipsPainter::printLine(const QString &text)
{
    drawTextAt(currentX, currentY, text);
    newLine();
}

void TwipsPainter::printOn(const QString &text)
{
    drawTextAt(currentX, currentY, text);
    currentX += textWidth(text);
}

void TwipsPainter::newLine()
{
    currentX = 0;
    currentY += textHeight();
}

void TwipsPainter::drawLine(double x1, double y1, double x2, double y2)
{
    m_painter.drawLine(QPointF(px(x1), px(y1, true)), QPointF(px(x2), px(y2, true)));
}

void TwipsPainter::drawBox(double x1, double y1, double x2, double y2)
{
    m_painter.drawRect(QRectF(QPointF(px(x1), px(y1, true)), QPointF(px(x2), px(y2, true))).normalized());
}

} // namespace output
