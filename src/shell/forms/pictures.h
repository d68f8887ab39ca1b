#pragma once
// The pictures of toolbars and picture buttons: the style's standard set,
// each with a source as large as a 200 % desktop needs, so none is enlarged
// from a smaller bitmap. The style offers some of its pictures at 16 or 32
// pixels only, though Qt holds the same picture larger: those sources are
// added. Two it holds small only (refresh, play) are drawn here as vectors
// of the same design.
#include <QIcon>
#include <QStyle>

namespace shell::kit {

QIcon picture(QStyle *style, QStyle::StandardPixmap which);

} // namespace shell::kit
