/*
 * Declares a splitter frame whose settings are Qt properties, so a host can read and write them by
 * name. Callers address the two controls by position, 1 or 2, and the numbered accessors either
 * forward that position to a shared private helper or turn it into an array index with foundIndex.
 * The minimum sizes and visible flags are stored by the order in which the widgets were placed, so
 * InvertControls changes which entry a position reads without moving any data. Changes are
 * announced to the host through one signal that carries the property's name.
 */
#pragma once
// A container that keeps the first two widgets placed in it side by side
// (Orientation 1) or one above the other (0) with a gap the user drags.
// Sizes and positions are in twips (15 per pixel), as the host forms give them.
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QVariantMap>

class QLabel;

namespace shell {

class Resizer : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int SeparatorSize READ SeparatorSize WRITE setSeparatorSize)
    Q_PROPERTY(int Orientation READ Orientation WRITE setOrientation)
    Q_PROPERTY(qint16 BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool InvertControls READ InvertControls WRITE setInvertControls)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(qint16 Appearance READ Appearance WRITE setAppearance)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setSurfaceEnabled)
    Q_PROPERTY(QString ControlName1 READ ControlName1 WRITE setControlName1)
    Q_PROPERTY(QString ControlName2 READ ControlName2 WRITE setControlName2)
    Q_PROPERTY(int MinControlSize1 READ MinControlSize1 WRITE setMinControlSize1)
    Q_PROPERTY(int MinControlSize2 READ MinControlSize2 WRITE setMinControlSize2)
    Q_PROPERTY(bool Control1Visible READ Control1Visible WRITE setControl1Visible)
    Q_PROPERTY(bool Control2Visible READ Control2Visible WRITE setControl2Visible)
    Q_PROPERTY(int Control1Size READ Control1Size WRITE setControl1Size)
    Q_PROPERTY(int Control2Size READ Control2Size WRITE setControl2Size)

public:
    static constexpr int kTwipsPerPixel = 15;

    explicit Resizer(QWidget *parent = nullptr);

    int SeparatorSize() const { return m_separator; }
    void setSeparatorSize(int twips);
    int Orientation() const { return m_orientation; }
    void setOrientation(int orientation);
    qint16 BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(qint16 style);
    bool InvertControls() const { return m_invert; }
    void setInvertControls(bool invert);
    QColor BackColor() const;
    void setBackColor(const QColor &color);
    qint16 Appearance() const { return m_appearance; }
    void setAppearance(qint16 appearance);
    // Reads QWidget's effective state: this is also false while a parent widget is disabled, even
    // if this frame was never disabled itself.
    bool Enabled() const { return isEnabled(); }
    void setSurfaceEnabled(bool enabled);

    QString ControlName1() const { return controlName(1); }
    void setControlName1(const QString &name) { setControlName(1, name); }
    QString ControlName2() const { return controlName(2); }
    void setControlName2(const QString &name) { setControlName(2, name); }
    // The limit belongs to the widget, not the position: with m_min = {90, 150} this returns 90,
    // and after inversion 150.
    int MinControlSize1() const { return m_min[foundIndex(1)]; }
    void setMinControlSize1(int twips) { setMinControlSize(1, twips); }
    int MinControlSize2() const { return m_min[foundIndex(2)]; }
    void setMinControlSize2(int twips) { setMinControlSize(2, twips); }
    // Returns the stored flag rather than QWidget::isVisible(), which would also be false while
    // the window itself is not shown.
    bool Control1Visible() const { return m_visible[foundIndex(1)]; }
    void setControl1Visible(bool visible) { setControlVisible(1, visible); }
    bool Control2Visible() const { return m_visible[foundIndex(2)]; }
    void setControl2Visible(bool visible) { setControlVisible(2, visible); }
    int Control1Size() const { return controlSize(1); }
    void setControl1Size(int twips) { setControlSize(1, twips); }
    int Control2Size() const { return controlSize(2); }
    void setControl2Size(int twips) { setControlSize(2, twips); }

    // The host's design-time settings: entries that differ from their defaults.
    QVariantMap saveSettings() const;
    void loadSettings(const QVariantMap &settings);

    // Places the two controls by the current sizes, flags and limits.
    void layoutControls();

Q_SIGNALS:
    // A property changed: the host saves its settings again.
    void propertyChanged(const QString &name);

protected:
    // Qt can send ChildAdded while the child's constructor is still running, so the child's own
    // class cannot be relied on at that moment.
    void childEvent(QChildEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Returning true here stops the watched object from receiving the event.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *found(int index) const;         // 0 or 1, in the order placed
    QWidget *controlAt(int position) const;  // 1 or 2
    // Normally positions 1 and 2 give indexes 0 and 1; inverted, 2 - 1 = 1 and 2 - 2 = 0. Nothing
    // checks the range, so any other position would index outside the two-element arrays.
    int foundIndex(int position) const { return m_invert ? 2 - position : position - 1; }
    QString controlName(int position) const;
    void setControlName(int position, const QString &name);
    void setMinControlSize(int position, int twips);
    void setControlVisible(int position, bool visible);
    int controlSize(int position) const;
    void setControlSize(int position, int twips);
    void applyFrame();
    // Directly connected slots run before this returns, so members should already hold their new
    // values when it is called.
    void report(const char *name) { Q_EMIT propertyChanged(QString::fromLatin1(name)); }
    void drag(int mouseTwips);

    QLabel *m_label = nullptr;
    // A QPointer turns null when its widget is destroyed but its entry stays in the list, so test
    // the pointer as well as the list's size.
    QList<QPointer<QWidget>> m_controls;
    // 45 twips is 3 pixels at 15 twips each.
    int m_separator = 45;
    int m_orientation = 1;
    qint16 m_borderStyle = 1;
    qint16 m_appearance = 1;
    bool m_invert = false;
    QColor m_backColor; // invalid: the system's button face
    // Twips, 6 pixels each by default; indexed through foundIndex, like m_visible.
    int m_min[2] = {90, 90};
    bool m_visible[2] = {true, true};
    QString m_savedName[2];
    int m_savedSize[2] = {0, 0};
    float m_originY = 0;
    float m_originX = 0;
    bool m_busy = false;
};

} // namespace shell
