#pragma once
// One line of text set in a box of a given width, for paper: a text longer
// than its box is set smaller before anything is cut, and what is cut shows
// that it was.
#include <QFont>
#include <QString>

class QPaintDevice;

namespace platform {

// The smallest type, in points on the sheet: a drawing that reaches its
// sheet shrunk as a whole passes this over its shrink, in its own measure.
inline constexpr double kSmallestTypePoints = 6;

struct FittedLine {
    QFont font;     // the font it is set in
    QString text;   // what is set: the text, or its start ending in "…"
    double advance = 0; // its width, in the device's pixels
};

// The text in `font`, else in the largest smaller size down to `smallestSize`
// (in the font's own unit: pixels for a font sized in pixels, else points)
// that takes no more than `width` pixels of `device`; at that size, the
// start that fits followed by "…", or nothing when not even "…" fits. A font
// already below the floor keeps its size.
FittedLine fit_line(const QString &text, const QFont &font, double width, const QPaintDevice *device,
                    double smallestSize);

} // namespace platform
