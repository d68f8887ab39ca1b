#pragma once
// Drawing on a page in twips (1/1440 inch) with a current position that moves
// the way printed lines do: a printed line leaves the position at the start
// of the next line. Positions count from the printable area's top-left.
#include "platform/linefit.h"

#include <QFont>
#include <QPainter>
#include <QString>

class QPaintDevice;

namespace output {

class TwipsPainter {
public:
    // The painter must be active on the device; the page size is the whole
    // sheet in twips, as the page layout reports it.
    TwipsPainter(QPainter &painter, double pageWidthTwips, double pageHeightTwips);

    double pageWidth() const { return m_pageWidth; }
    double pageHeight() const { return m_pageHeight; }

    void setFont(const QString &family, double points);
    void setFontSize(double points);
    double fontSize() const { return m_font.pointSizeF(); }
    QString fontFamily() const { return m_font.family(); }

    double textWidth(const QString &text) const;
    double textHeight() const; // one line of the current font
    // One line in a box `widthTwips` wide: a text longer than the box is set
    // smaller, down to the smallest type, and what still does not fit ends
    // in "…" (nothing when not even that fits). The width it takes:
    double fittedWidth(const QString &text, double widthTwips) const;

    double currentX = 0;
    double currentY = 0;

    // Prints at the current position and moves to the start of the next line.
    void printLine(const QString &text);
    // Prints one line in a box, as fittedWidth sets it, on the current font's
    // line, and moves to the start of the next line.
    void printFitted(const QString &text, double widthTwips);
    // Prints at (x, y) in the current font, as it is, the position left
    // alone: a text already known to fit its box.
    void printAt(double x, double y, const QString &text);
    // Prints at the current position and leaves the position after the text.
    void printOn(const QString &text);
    void newLine();
    void drawLine(double x1, double y1, double x2, double y2);
    void drawBox(double x1, double y1, double x2, double y2);

    QPainter &painter() { return m_painter; }

private:
    double px(double twips, bool vertical = false) const;
    platform::FittedLine fit(const QString &text, double widthTwips) const;
    void drawTextAt(double x, double y, const QString &text, const QFont &font);
    double ascentPx() const;

    QPainter &m_painter;
    double m_pageWidth;
    double m_pageHeight;
    double m_dpiX;
    double m_dpiY;
    QFont m_font;
    // The ascent of m_ascentFont: measured once a font rather than once a text.
    mutable QFont m_ascentFont;
    mutable double m_ascent = -1;
};

} // namespace output
