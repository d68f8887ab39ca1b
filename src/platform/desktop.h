#pragma once
// Hands a web page or a mailto: link to the user's desktop.
#include <QString>

namespace platform {

// False when the text is no URL or nothing on the desktop can open it.
bool open_url(const QString &url);

} // namespace platform
