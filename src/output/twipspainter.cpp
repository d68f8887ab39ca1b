/*
 * Draws on a QPainter in twips and keeps a print position in currentX and currentY. The printing
 * methods go through drawTextAt, which places text by the top of its line; printLine and
 * printFitted then call newLine, printOn moves to the right, and printAt leaves the position
 * alone. Measuring uses the painter's font, so setFont and setFontSize hand theirs over at once.
 */
#include "output/twipspainter.h"

#include <QFontMetricsF>
#include <QPaintDevice>

namespace output {

TwipsPainter::TwipsPainter(QPainter &painter, double pageWidthTwips, double pageHeightTwips)
    : m_painter(painter), m_pageWidth(pageWidthTwips), m_pageHeight(pageHeightTwips),
      m_dpiX(painter.device()->logicalDpiX()), m_dpiY(painter.device()->logicalDpiY())
{
    // Taken over from the painter so that setFontSize works before any setFont and keeps the
    // family.
    m_font = painter.font();
}

double TwipsPainter::px(double twips, bool vertical) const
{
    // There are 1440 twips to the inch: at 600 dpi, 720 twips are 300 pixels. The two directions
    // may differ in resolution, so heights must ask for the vertical one.
    return twips * (vertical ? m_dpiY : m_dpiX) / 1440.0;
}

void TwipsPainter::setFont(const QString &family, double points)
{
    m_font = QFont(family);
    setFontSize(points);
}

void TwipsPainter::setFontSize(double points)
{
    // QFont does not accept a size of zero or less, so anything under one point becomes one point.
    m_font.setPointSizeF(std::max(points, 1.0));
    m_painter.setFont(m_font);
}

double TwipsPainter::textWidth(const QString &text) const
{
    // Measured against the device, so that the widths follow the resolution of the page and not
    // that of the screen.
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    return fm.horizontalAdvance(text) * 1440.0 / m_dpiX;
}

double TwipsPainter::textHeight() const
{
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    return fm.height() * 1440.0 / m_dpiY;
}

platform::FittedLine TwipsPainter::fit(const QString &text, double widthTwips) const
{
    const QFont &font = m_painter.font();
    // A page drawn smaller onto its sheet (a grid print fitted to it) keeps
    // the floor on the sheet: on the page it is larger by as much.
    const double shrink = m_painter.worldTransform().m22();
    // At a scale of 0.5 the floor on the page doubles; a scale of 1 or more, or one not above
    // zero, leaves it unchanged.
    const double onSheet = shrink > 0 && shrink < 1 ? shrink : 1.0;
    // A font set in pixels has a pixelSize above zero, and then the floor in points is turned into
    // pixels: at 144 dpi it is doubled.
    const double smallest = platform::kSmallestTypePoints * (font.pixelSize() > 0 ? m_dpiY / 72.0 : 1.0) / onSheet;
    return platform::fit_line(text, font, px(widthTwips), m_painter.device(), smallest);
}

double TwipsPainter::fittedWidth(const QString &text, double widthTwips) const
{
    return fit(text, widthTwips).advance * 1440.0 / m_dpiX;
}

void TwipsPainter::drawTextAt(double x, double y, const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return;
    // The position is the top of the current font's text cell; QPainter
    // wants the baseline, which a smaller font shares.
    const QFont current = m_painter.font();
    // Taken before the font is switched; the ascent of a smaller font would lift its text off the
    // common baseline.
    const double ascent = ascentPx();
    const bool smaller = font != current;
    if (smaller)
        m_painter.setFont(font);
    m_painter.drawText(QPointF(px(x), px(y, true) + ascent), text);
    if (smaller)
        m_painter.setFont(current);
}

double TwipsPainter::ascentPx() const
{
    // A negative ascent marks that nothing was measured yet. Comparing the fonts also catches a
    // font set directly through painter().
    if (m_ascent < 0 || m_painter.font() != m_ascentFont) {
        m_ascentFont = m_painter.font();
        m_ascent = QFontMetricsF(m_ascentFont, m_painter.device()).ascent();
    }
    return m_ascent;
}

void TwipsPainter::printAt(double x, double y, const QString &text)
{
    drawTextAt(x, y, text, m_painter.font());
}

void TwipsPainter::printFitted(const QString &text, double widthTwips)
{
    const platform::FittedLine line = fit(text, widthTwips);
    drawTextAt(currentX, currentY, line.text, line.font);
    // drawTextAt has put the current font back, so the step down is a full line of it even after a
    // text set smaller.
    newLine();
}

void TwipsPainter::printLine(const QString &text)
{
    drawTextAt(currentX, currentY, text, m_painter.font());
    newLine();
}

void TwipsPainter::printOn(const QString &text)
{
    drawTextAt(currentX, currentY, text, m_painter.font());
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
    // Normalizing lets the two corners come in either order.
    m_painter.drawRect(QRectF(QPointF(px(x1), px(y1, true)), QPointF(px(x2), px(y2, true))).normalized());
}

} // namespace output
