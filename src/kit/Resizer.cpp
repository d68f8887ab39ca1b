/*
 * Divides a frame between two child widgets, one above the other or side by side, with a strip
 * between them that the mouse can drag. A label fills the frame beneath the controls, so the strip
 * is simply the part of it left uncovered, and its mouse events drive the drag. childEvent records
 * the controls in order of arrival, and layoutControls places them again after a resize, a show or
 * a change of most layout settings. Settings are kept in twips and widget geometry in pixels.
 * Minimums and visibility are indexed by found order; positions 1 and 2 reach them through
 * foundIndex.
 */
#include "kit/Resizer.h"

#include <QChildEvent>
#include <QLabel>
#include <QMouseEvent>

namespace shell {

namespace {

// Rounds to whole pixels, so a size sent through px and back through tw can differ slightly from
// the one asked for.
int px(int twips)
{
    return qRound(double(twips) / Resizer::kTwipsPerPixel);
}

int tw(int pixels)
{
    return pixels * Resizer::kTwipsPerPixel;
}

} // namespace

Resizer::Resizer(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Resizer"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblResizer"));
    m_label->setAutoFillBackground(false);
    m_label->lower();
    // The label receives the mouse events of the strip, and the filter passes them to eventFilter
    // here.
    m_label->installEventFilter(this);
    setAutoFillBackground(true);
    applyFrame();
}

void Resizer::childEvent(QChildEvent *event)
{
    QFrame::childEvent(event);
    QObject *child = event->child();
    if (!m_label) // the label itself, while it is being made
        return;
    // The child may still be under construction at this point, so only its pointer is stored and
    // nothing is asked of it beyond isWidgetType.
    if (event->added()) {
        // Kept in the order the host placed them: raise() reorders children().
        if (child->isWidgetType() && child != m_label) {
            auto *w = static_cast<QWidget *>(child);
            if (!m_controls.contains(w))
                m_controls.append(w);
        }
        // Keeps the label beneath the new control; above it, the label would take the control's
        // mouse events.
        m_label->lower();
    } else if (event->removed()) {
        // A child being destroyed may already have cleared its QPointer, so empty entries are
        // removed along with the matching one.
        m_controls.removeIf([child](const QPointer<QWidget> &w) { return !w || w.data() == child; });
    }
}

// Counts only living widgets that are still direct children, so the index moves up when an earlier
// control goes. Returns nullptr when there are too few.
QWidget *Resizer::found(int index) const
{
    int n = 0;
    for (const QPointer<QWidget> &w : m_controls)
        if (w && w->parentWidget() == this && n++ == index)
            return w;
    return nullptr;
}

QWidget *Resizer::controlAt(int position) const
{
    return found(foundIndex(position));
}

void Resizer::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutControls();
}

void Resizer::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Adding a control does not lay it out, so controls added since the last resize get their
    // places here.
    layoutControls();
}

void Resizer::layoutControls()
{
    m_label->setGeometry(0, 0, width(), height());
    QWidget *a = found(0);
    QWidget *b = found(1);
    if (!a || !b)
        return;

    const QPoint off = contentsRect().topLeft();
    // Measured inside the border; the offset is added back only in place(), so the arithmetic
    // below starts at 0.
    const int innerW = tw(contentsRect().width());
    const int innerH = tw(contentsRect().height());
    // A refused placement (negative size) is skipped; the pass goes on.
    auto place = [off](QWidget *w, int left, int top, int width, int height) {
        if (width < 0 || height < 0)
            return;
        w->setGeometry(off.x() + px(left), off.y() + px(top), px(width), px(height));
    };

    // With one control switched off, the other gets the whole area without a separator, and the
    // hidden one is parked beyond the right edge. The pass ends here, so the split is not
    // calculated.
    for (int hidden = 0; hidden < 2; ++hidden) {
        if (m_visible[hidden])
            continue;
        QWidget *gone = hidden == 0 ? a : b;
        QWidget *other = hidden == 0 ? b : a;
        gone->setVisible(false);
        gone->move(width(), gone->y());
        other->setVisible(true);
        place(other, 0, 0, innerW, innerH);
        return;
    }

    // Both controls are wanted but one is still hidden, for instance after it was switched on
    // again. Both are shown and start with half the space each: 3045 twips with a separator of 45
    // gives 1500 each.
    if (a->isHidden() || b->isHidden()) {
        a->setVisible(true);
        b->setVisible(true);
        for (QWidget *w : {a, b}) {
            if (m_orientation == 0)
                w->resize(w->width(), px((tw(height()) - m_separator) / 2));
            else if (m_orientation == 1)
                w->resize(px((tw(width()) - m_separator) / 2), w->height());
        }
    }

    QWidget *p1 = controlAt(1);
    QWidget *p2 = controlAt(2);
    const int min1 = m_min[foundIndex(1)];
    const int min2 = m_min[foundIndex(2)];
    // The working value is a 16-bit integer: a larger size is not taken over.
    auto working = [](int twips) { return twips > 32767 ? 0 : twips; };

    if (m_orientation == 0) {
        // The first control's current size decides the split and the second gets the rest, so
        // enlarging the frame enlarges only the second.
        int s = working(tw(p1->height()));
        m_label->setCursor(Qt::SizeVerCursor);
        // With an inner height of 3000, a separator of 45, min2 of 900 and s of 2500, only 455
        // would be left, so s becomes 2055 and the second control gets its 900. The first minimum
        // is tested first, and the second only when that one holds.
        if (s < min1)
            s = min1;
        else if (innerH - s - m_separator < min2)
            s = innerH - m_separator - min2;
        place(p1, 0, 0, innerW, s);
        // Read back from the widget, because rounding, the widget's own size limits or a refused
        // placement can leave a height other than s. The second control must start after the real
        // edge.
        const int h = tw(p1->height());
        place(p2, 0, h + m_separator, innerW, innerH - h - m_separator);
    } else if (m_orientation == 1) {
        // The same calculation along the width. An orientation other than 0 or 1 enters neither
        // branch.
        int w = working(tw(p1->width()));
        m_label->setCursor(Qt::SizeHorCursor);
        if (w < min1)
            w = min1;
        else if (innerW - w - m_separator < min2)
            w = innerW - m_separator - min2;
        place(p1, 0, 0, w, innerH);
        const int w2 = tw(p1->width());
        place(p2, w2 + m_separator, 0, innerW - w2 - m_separator, innerH);
    }
}

bool Resizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_label)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The label starts at the frame's corner and does not move during a drag, so positions
            // of successive events can be compared directly.
            m_originY = float(tw(qRound(mouse->position().y())));
            m_originX = float(tw(qRound(mouse->position().x())));
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Ignores a move that arrives while an earlier one is still being handled, since drag()
        // resizes widgets and is not meant to be nested.
        if (!m_busy) {
            m_busy = true;
            // Requires the left button alone; holding a second button pauses the drag.
            if (mouse->buttons() == Qt::LeftButton)
                drag(tw(qRound(m_orientation == 0 ? mouse->position().y() : mouse->position().x())));
            m_busy = false;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Moves the boundary by the distance between the stored origin and the pointer. A minimum is
// enforced by shifting the local origin o, so both controls are still changed by the same amount.
void Resizer::drag(int mouse)
{
    QWidget *p1 = controlAt(1);
    QWidget *p2 = controlAt(2);
    if (!p1 || !p2)
        return;
    const int min1 = m_min[foundIndex(1)];
    const int min2 = m_min[foundIndex(2)];
    const QPoint off = contentsRect().topLeft();
    if (m_orientation == 0) {
        int o = int(m_originY);
        const int h1 = tw(p1->height());
        const int h2 = tw(p2->height());
        // With h1 and o at 1500, the pointer at 300 and min1 at 900, the height would be 300. o
        // becomes 900, which gives 1500 - 900 + 300 = 900.
        if (h1 - o + mouse < min1)
            o = h1 + mouse - min1;
        // Tested after the first minimum with the adjusted o, so the second minimum wins when both
        // cannot be met.
        if (h2 + o - mouse < min2)
            o = mouse + min2 - h2;
        if (h1 - o + mouse >= 0)
            p1->resize(p1->width(), px(h1 - o + mouse));
        // The top moves by as much as the height shrinks, so the lower edge stays in place.
        if (h2 + o - mouse >= 0)
            p2->setGeometry(p2->x(), off.y() + px(tw(p2->y() - off.y()) - o + mouse), p2->width(),
                            px(h2 + o - mouse));
        // The next move is measured from this pointer position, not from the clamped o.
        m_originY = float(mouse);
    } else {
        int o = int(m_originX);
        const int w1 = tw(p1->width());
        const int w2 = tw(p2->width());
        if (w1 - o + mouse < min1)
            o = w1 + mouse - min1;
        if (w2 + o - mouse < min2)
            o = mouse + min2 - w2;
        if (w1 - o + mouse >= 0)
            p1->resize(px(w1 - o + mouse), p1->height());
        if (w2 + o - mouse >= 0)
            p2->setGeometry(off.x() + px(tw(p2->x() - off.x()) - o + mouse), p2->y(), px(w2 + o - mouse),
                            p2->height());
        m_originX = float(mouse);
    }
}

void Resizer::setSeparatorSize(int twips)
{
    // A smaller value is ignored and the old separator stays; report() is called either way.
    if (twips >= 15) {
        m_separator = twips;
        layoutControls();
    }
    report("SeparatorSize");
}

void Resizer::setOrientation(int orientation)
{
    m_orientation = orientation;
    report("Orientation");
    layoutControls();
}

void Resizer::setBorderStyle(qint16 style)
{
    m_borderStyle = style;
    applyFrame();
    report("BorderStyle");
}

void Resizer::setInvertControls(bool invert)
{
    m_invert = invert;
    report("InvertControls");
    layoutControls();
}

QColor Resizer::BackColor() const
{
    // An invalid colour means none was set. The fallback reads the Button role while applyFrame
    // writes the Window role, so repeated calls do not feed on their own result.
    return m_backColor.isValid() ? m_backColor : palette().color(QPalette::Button);
}

void Resizer::setBackColor(const QColor &color)
{
    m_backColor = color;
    applyFrame();
    report("BackColor");
}

void Resizer::setAppearance(qint16 appearance)
{
    m_appearance = appearance;
    applyFrame();
    report("Appearance");
}

void Resizer::setSurfaceEnabled(bool enabled)
{
    setEnabled(enabled);
    // The flag is written to each recorded control too, so one that the host had disabled by
    // itself is enabled again with the surface.
    for (const QPointer<QWidget> &w : m_controls)
        if (w)
            w->setEnabled(enabled);
    report("Enabled");
}

void Resizer::applyFrame()
{
    if (m_borderStyle == 0) {
        setFrameStyle(QFrame::NoFrame);
    } else if (m_appearance == 0) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }
    QPalette pal = palette();
    // The Window role is the one that autoFillBackground paints with.
    pal.setColor(QPalette::Window, BackColor());
    setPalette(pal);
}

QString Resizer::controlName(int position) const
{
    QWidget *w = controlAt(position);
    return w ? w->objectName() : QString();
}

void Resizer::setControlName(int position, const QString &name)
{
    if (QWidget *w = controlAt(position))
        w->setObjectName(name);
    report(position == 1 ? "ControlName1" : "ControlName2");
}

void Resizer::setMinControlSize(int position, int twips)
{
    // A value below 90 is ignored. An accepted one is applied at the next layout or drag, not
    // here.
    if (twips >= 90)
        m_min[foundIndex(position)] = twips;
    report(position == 1 ? "MinControlSize1" : "MinControlSize2");
}

void Resizer::setControlVisible(int position, bool visible)
{
    const int own = foundIndex(position);
    const int other = 1 - own;
    m_visible[own] = visible;
    // The two are never hidden together.
    if (!visible && !m_visible[other]) {
        m_visible[other] = true;
        report(position == 1 ? "Control2Visible" : "Control1Visible");
    }
    layoutControls();
    report(position == 1 ? "Control1Visible" : "Control2Visible");
}

int Resizer::controlSize(int position) const
{
    QWidget *w = controlAt(position);
    if (!w)
        return 0;
    return tw(m_orientation == 0 ? w->height() : w->width());
}

// Limits n so that at least m remains on either side: with an outer size of 6000 and m of 90, 7000
// becomes 5910 and the other control gets 90. The separator and border are not counted here; the
// layout below takes them out of the second control.
void Resizer::setControlSize(int position, int n)
{
    QWidget *own = controlAt(position);
    // 3 - position turns 1 into 2 and 2 into 1.
    QWidget *other = controlAt(3 - position);
    if (own) {
        const bool heights = m_orientation == 0;
        const int outer = tw(heights ? height() : width());
        const int m = m_min[position - 1]; // of the found control with that number
        const int v = n < m ? m : (n > outer - m ? outer - m : n);
        auto setAlong = [heights](QWidget *w, int twips) {
            if (twips < 0)
                return;
            if (heights)
                w->resize(w->width(), px(twips));
            else
                w->resize(px(twips), w->height());
        };
        setAlong(own, v);
        if (other)
            setAlong(other, outer - v);
    }
    layoutControls();
    report(position == 1 ? "Control1Size" : "Control2Size");
}

// Stores only values that differ from the defaults. Each default here must equal the fallback for
// the same key in loadSettings, or an omitted value would come back changed.
QVariantMap Resizer::saveSettings() const
{
    QVariantMap s;
    auto put = [&s](const char *name, const QVariant &value, bool isDefault) {
        if (!isDefault)
            s.insert(QString::fromLatin1(name), value);
    };
    put("SeparatorSize", m_separator, m_separator == 45);
    put("Orientation", m_orientation, m_orientation == 1);
    put("BorderStyle", m_borderStyle, m_borderStyle == 1);
    put("InvertControls", m_invert, !m_invert);
    put("BackColor", m_backColor, !m_backColor.isValid());
    put("Appearance", m_appearance, m_appearance == 1);
    put("Enabled", isEnabled(), isEnabled());
    put("ControlName1", m_savedName[0], m_savedName[0].isEmpty());
    put("ControlName2", m_savedName[1], m_savedName[1].isEmpty());
    // The first and second found control's values, whatever the inversion.
    put("MinControlSize1", m_min[0], m_min[0] == 90);
    put("MinControlSize2", m_min[1], m_min[1] == 90);
    put("Control1Visible", m_visible[0], m_visible[0]);
    put("Control2Visible", m_visible[1], m_visible[1]);
    put("Control1Size", m_savedSize[0], m_savedSize[0] == 0);
    put("Control2Size", m_savedSize[1], m_savedSize[1] == 0);
    return s;
}

// Sets the members directly instead of through the setters, so nothing is reported and the layout
// runs once, after all the values are in. A missing BackColor gives an invalid colour, which
// BackColor() treats as not set.
void Resizer::loadSettings(const QVariantMap &s)
{
    m_separator = s.value(QStringLiteral("SeparatorSize"), 45).toInt();
    m_orientation = s.value(QStringLiteral("Orientation"), 1).toInt();
    m_borderStyle = qint16(s.value(QStringLiteral("BorderStyle"), 1).toInt());
    m_invert = s.value(QStringLiteral("InvertControls"), false).toBool();
    m_backColor = s.value(QStringLiteral("BackColor")).value<QColor>();
    m_appearance = qint16(s.value(QStringLiteral("Appearance"), 1).toInt());
    setEnabled(s.value(QStringLiteral("Enabled"), true).toBool());
    m_savedName[0] = s.value(QStringLiteral("ControlName1")).toString();
    m_savedName[1] = s.value(QStringLiteral("ControlName2")).toString();
    m_min[0] = s.value(QStringLiteral("MinControlSize1"), 90).toInt();
    m_min[1] = s.value(QStringLiteral("MinControlSize2"), 90).toInt();
    m_visible[0] = s.value(QStringLiteral("Control1Visible"), true).toBool();
    m_visible[1] = s.value(QStringLiteral("Control2Visible"), true).toBool();
    m_savedSize[0] = s.value(QStringLiteral("Control1Size"), 0).toInt();
    m_savedSize[1] = s.value(QStringLiteral("Control2Size"), 0).toInt();
    applyFrame();
    layoutControls();
}

} // namespace shell
