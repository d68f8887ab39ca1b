#pragma once
// An opening effect: frames that grow from the centre of a screen rectangle
// to its full size, drawn one after the other over whatever lies there,
// then gone. The window that opens hands it the rectangle it will take.
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace platform {

// Frame i (1 to n): i/n of the rectangle's width and height, rounded to
// whole pixels, centred in it.
QRect growing_frame(const QRect &window, int i, int n);

class GrowingFrames : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrames = 1000;

    // A window of its own over `screenRect`, owned by `owner` (deleted with
    // it, or by itself once the last frame is drawn).
    GrowingFrames(const QRect &screenRect, QWidget *owner);

    int drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();

    QRect m_target;
    int m_drawn = 0;
    QTimer m_timer;
};

} // namespace platform
