#pragma once
// The program's icon, drawn at any size: the windows use it, and the build
// writes it as the desktop's icon files.
#include <QImage>

namespace platform {

QImage program_icon_image(int size);

} // namespace platform
