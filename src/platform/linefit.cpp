/*
 * Fits one line of text to a width by measuring it on the target device, setting it smaller when
 * it is too wide, and cutting it only when the smallest permitted size still overflows. A
 * proportional guess does the bulk of the shrinking and a short loop corrects it.
 */
#include "platform/linefit.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace platform {

FittedLine fit_line(const QString &text, const QFont &font, double width, const QPaintDevice *device,
                    double smallestSize)
{
    auto advanceIn = [&](const QFont &f, const QString &t) { return QFontMetricsF(f, device).horizontalAdvance(t); };
    const double whole = advanceIn(font, text);
    if (whole <= width || text.isEmpty())
        return {font, text, whole};
    if (width <= 0)
        return {font, QString(), 0};

    const bool inPixels = font.pixelSize() > 0;
    const double size = inPixels ? font.pixelSize() : font.pointSizeF();
    // A font already below the limit gets its own size as the floor. In pixels the limit is
    // rounded up because sized() rounds down: 6.4 gives a floor of 7, where 6 would be too small.
    const double floor = std::min(size, inPixels ? std::ceil(smallestSize) : smallestSize);
    const double step = inPixels ? 1.0 : 0.1;
    auto sized = [&](double s) {
        QFont f(font);
        if (inPixels)
            f.setPixelSize(std::max(1, int(std::floor(s))));
        else
            f.setPointSizeF(s);
        return f;
    };
    // Advances grow nearly in proportion to the size; hinting and rounding
    // can leave a little over, taken off a step at a time.
    double s = std::max(floor, std::min(size - step, size * width / whole));
    QFont f = sized(s);
    double advance = advanceIn(f, text);
    // A 10-point text 200 wide in a box of 150 starts at 7.5 points, then tries 7.4, 7.3 and so
    // on. The loop ends because s drops by a step or lands exactly on the floor.
    while (advance > width && s > floor) {
        s = std::max(floor, s - step);
        f = sized(s);
        advance = advanceIn(f, text);
    }
    if (advance <= width)
        return {f, text, advance};

    const QFontMetricsF metrics(f, device);
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    const double cutAdvance = metrics.horizontalAdvance(cut);
    // The ellipsis alone can be wider than the box; then nothing is set.
    if (cut.isEmpty() || cutAdvance > width)
        return {f, QString(), 0};
    return {f, cut, cutAdvance};
}

} // namespace platform
