/*
 * Sends the application's event deliveries through deliver_guarded. An exception thrown by a
 * handler ends in tell_unexpected, which logs the words, records them when the database can be
 * reached, and shows the box last.
 */
#include "shell/forms/guardedapp.h"

#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/auditlog.h"

namespace shell {

void tell_unexpected(const QString &words, const QString &logged)
{
    // Recorded first: the box below runs an event loop of its own.
    const QString all = logged.isEmpty() ? words : logged;
    db::log_words(all);
    AppState &state = app();
    // Without an open main connection the words reach only the log and the box.
    if (state.mainConnection().isOpen())
        record_failure(state.mainConnection(), QString::fromUtf8(kUnexpectedEvent),
                       state.login.userName + QLatin1Char('/') + all);
    platform::msgbox(QString::fromUtf8(kUnexpectedText).arg(words), QStringLiteral("系统提示！"),
                     platform::Icon::Critical);
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    deliver_guarded([&] { return QApplication::notify(receiver, event); }, handled);
    return handled;
}

} // namespace shell
