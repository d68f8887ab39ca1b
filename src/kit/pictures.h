#pragma once
// The pictures of toolbars, picture buttons and windows: the style's
// standard set, each with a source as large as a 200 % desktop needs, so
// none is enlarged from a smaller bitmap. The style offers some of its
// pictures at 16 or 32 pixels only, though Qt holds the same picture
// larger: those sources are added. Those it holds small only (refresh,
// play, the computer) are drawn here as vectors of the same design.
#include <QIcon>
#include <QSize>
#include <QStyle>

class QLabel;

namespace shell::kit {

QIcon picture(QStyle *style, QStyle::StandardPixmap which);

// A label showing a picture at `size` logical pixels: its pixmap is taken
// from the icon at the label's device pixel ratio, and taken again when the
// label comes to a screen of another scale. A pixmap set once would be
// enlarged on a scaled screen.
void show_picture(QLabel *label, const QIcon &picture, QSize size);

} // namespace shell::kit
