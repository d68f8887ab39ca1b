/*
 * Trims the typed text, reads it as a URL, lets Qt supply a scheme when there is none, and passes
 * it to the desktop.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

bool open_url(const QString &url)
{
    const QString text = url.trimmed();
    QUrl parsed(text, QUrl::TolerantMode);
    if (parsed.scheme().isEmpty()) // "www.example.com" as typed on a form
        parsed = QUrl::fromUserInput(text);
    if (!parsed.isValid() || parsed.isEmpty())
        return false;
    return QDesktopServices::openUrl(parsed);
}

} // namespace platform
