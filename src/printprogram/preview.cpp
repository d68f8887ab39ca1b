/*
 * Shows a report's pages as white sheets in a scrolling pane, with two optional rulers along its
 * edges. refresh() asks the report for its sheets and keeps the result; the scroll ranges, the
 * sheet rectangles, the rulers and the painting all work from that stored copy. The report itself
 * is only pointed to and is asked again to draw each visible page, so it must stay alive, and a
 * change to its rows needs refresh() before the page breaks match. Sheet positions are pixels of
 * the unscrolled content, and each paint routine subtracts the scroll bar values itself.
 */
#include "printprogram/preview.h"

#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace docjet {

namespace {

constexpr int kGap = 16;         // pixels around and between the sheets
constexpr int kRulerHeight = 22; // the ruler above the sheets
constexpr int kRulerWidth = 30;  // the ruler beside them
// 384 / 25.4 is about 15.12 layout units to the millimetre; times pixelsPerUnit() this gives about
// 3.78 pixels at 96 dpi.
constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;

} // namespace

// A ruler in centimetres whose 0 lies on each sheet's edge: above the sheets
// it follows their left edge, beside them the top of every sheet in view.
class PreviewRuler : public QWidget {
public:
    // The ruler is a child of the pane and not of its viewport, so it lies in the viewport's
    // margin and stays put while the sheets scroll.
    PreviewRuler(PreviewPane *pane, Qt::Orientation orientation)
        : QWidget(pane), m_pane(pane), m_orientation(orientation)
    {
        setObjectName(orientation == Qt::Horizontal ? QStringLiteral("ruler_top") : QStringLiteral("ruler_left"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::ButtonText));
        QFont font = painter.font();
        font.setPixelSize(9);
        painter.setFont(font);
        const double mm = m_pane->pixelsPerUnit() * kUnitsPerMm;
        const bool across = m_orientation == Qt::Horizontal;
        const int scrolled = across ? m_pane->horizontalScrollBar()->value() : m_pane->verticalScrollBar()->value();
        const int length = across ? width() : height();
        const int depth = across ? height() : width();
        for (int i = 0; i < m_pane->pageCount(); ++i) {
            const QRectF sheet = m_pane->pageRect(i);
            const double start = (across ? sheet.left() : sheet.top()) - scrolled;
            const double extent = across ? sheet.width() : sheet.height();
            // A sheet wholly before or after the ruler's stretch draws no ticks.
            if (start > length || start + extent < 0)
                continue;
            // Steps count millimetres from the sheet's own edge and not from the ruler's, so each
            // sheet beside the vertical ruler starts again at 0.
            for (int step = 0; step * mm <= extent; ++step) {
                const double at = start + step * mm;
                if (at < 0 || at > length)
                    continue;
                // Every millimetre when there is room for it, longer at 5 mm, numbered at each centimetre.
                const int tick = step % 10 == 0 ? depth / 2 : step % 5 == 0 ? depth / 3 : mm >= 3 ? depth / 5 : 0;
                // Below 3 pixels to the millimetre, about 76 dpi, the single millimetres get
                // length 0 and are left out.
                if (tick == 0)
                    continue;
                if (across)
                    painter.drawLine(QPointF(at, depth - tick), QPointF(at, depth));
                else
                    painter.drawLine(QPointF(depth - tick, at), QPointF(depth, at));
                if (step % 10 == 0) {
                    const QString number = QString::number(step / 10);
                    if (across)
                        painter.drawText(QPointF(at + 2, depth / 2.0), number);
                    else
                        painter.drawText(QPointF(2, at + 10), number);
                }
            }
            if (across)
                break; // the sheets lie one under the other: one scale across
        }
        painter.drawLine(across ? QLine(0, depth - 1, length, depth - 1) : QLine(depth - 1, 0, depth - 1, length));
    }

private:
    PreviewPane *m_pane;
    Qt::Orientation m_orientation;
};

// setRulers() comes last because it uses both rulers, and the two pointers have no value before
// they are created here.
PreviewPane::PreviewPane(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("preview"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    m_top = new PreviewRuler(this, Qt::Horizontal);
    m_left = new PreviewRuler(this, Qt::Vertical);
    setRulers(false);
}

void PreviewPane::setReport(const Report *report, const QPageLayout &pageLayout)
{
    m_report = report;
    m_pageLayout = pageLayout;
    refresh();
}

// Without a report the sheets are empty and pageCount() is 0. The sheets must be replaced before
// updateGeometries(), which takes the scroll ranges from their size.
void PreviewPane::refresh()
{
    m_sheets = m_report ? m_report->layOut(m_pageLayout) : Report::Sheets();
    updateGeometries();
    viewport()->update();
    m_top->update();
    m_left->update();
}

void PreviewPane::setRulers(bool on)
{
    m_rulers = on;
    setViewportMargins(on ? kRulerWidth : 0, on ? kRulerHeight : 0, 0, 0);
    m_top->setVisible(on);
    m_left->setVisible(on);
    updateGeometries();
}

// At 96 dpi this is 0.25, so a sheet 3264 units wide takes 816 pixels.
double PreviewPane::pixelsPerUnit() const
{
    return logicalDpiX() / kUnitsPerInch;
}

// One gap stands above each sheet and one below the last: two sheets 1056 pixels high need 2 *
// (1056 + 16) + 16 = 2160.
QSizeF PreviewPane::contentSize() const
{
    const QSizeF paper = m_sheets.paper * pixelsPerUnit();
    const int pages = pageCount();
    return {paper.width() + 2 * kGap, pages * (paper.height() + kGap) + kGap};
}

// In a view 1000 pixels wide an 816-pixel sheet has content 848 wide, so left is 16 + 76 = 92,
// with 92 left over on the right. When the content is wider than the view only the gap remains.
QRectF PreviewPane::pageRect(int i) const
{
    const QSizeF paper = m_sheets.paper * pixelsPerUnit();
    // A sheet narrower than the view stands in its middle.
    const double left = kGap + std::max(0.0, (viewport()->width() - contentSize().width()) / 2);
    return {QPointF(left, kGap + i * (paper.height() + kGap)), paper};
}

void PreviewPane::updateGeometries()
{
    const QSizeF content = contentSize();
    const QSize view = viewport()->size();
    // Rounding the content size up keeps its last part of a pixel within reach; content smaller
    // than the view gives the range 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width())) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(20);
    const QRect r = contentsRect();
    // The rulers start at the same offsets as the viewport's margins, so position 0 on a ruler is
    // position 0 of the viewport and its ticks need only the scroll value subtracted.
    m_top->setGeometry(r.left() + kRulerWidth, r.top(), r.width() - kRulerWidth, kRulerHeight);
    m_left->setGeometry(r.left(), r.top() + kRulerHeight, kRulerWidth, r.height() - kRulerHeight);
}

void PreviewPane::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

// The distances are not needed: viewport and rulers are painted afresh from the scroll bars' new
// values. Leaving out the rulers would let their scales drift from the sheets.
void PreviewPane::scrollContentsBy(int, int)
{
    viewport()->update();
    m_top->update();
    m_left->update();
}

void PreviewPane::paintEvent(QPaintEvent *)
{
    if (!m_report)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRectF visible(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
    const double ppu = pixelsPerUnit();
    for (int i = 0; i < pageCount(); ++i) {
        const QRectF sheet = pageRect(i);
        if (!sheet.intersects(visible))
            continue;
        painter.fillRect(sheet.translated(3, 3), palette().color(QPalette::Shadow));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        // The order of the transforms matters. After the sheet's corner the painter is scaled to
        // layout units, because origin is given in them; the shrink comes last, so that it reduces
        // the page but not the margin.
        painter.translate(sheet.topLeft());
        painter.scale(ppu, ppu);
        painter.translate(m_sheets.origin);
        painter.scale(m_sheets.shrink, m_sheets.shrink);
        m_report->drawPage(painter, m_sheets.pages.at(i), i + 1, pageCount(), m_sheets.shrink);
        painter.restore();
    }
}

} // namespace docjet
