#pragma once
// The program's application object. Qt cannot carry an exception through its
// event loop (it ends the program); this one stops every exception at the
// event that raised it: the exception is told in Chinese and recorded, with
// all its words, with the error record "程序错误！" on the main connection,
// and the run goes on.
#include "db/error.h"

#include <QApplication>
#include <QString>

#include <exception>

namespace shell {

inline constexpr const char *kUnexpectedText = "操作没有完成，程序出现错误：\n%1";
inline constexpr const char *kUnexpectedEvent = "程序错误！";

// Records (`logged`: every word; empty: `words`) and tells (`words`) an
// exception that reached the guard.
void tell_unexpected(const QString &words, const QString &logged = {});

// Runs one delivery; true when it returned, its result then in `handled`.
// An exception is told and recorded, and the event counts as handled.
template <typename F>
bool deliver_guarded(F &&deliver, bool &handled)
{
    QString words, logged;
    try {
        handled = deliver();
        return true;
    } catch (const std::exception &ex) {
        words = db::error_text(ex);
        logged = db::logged_text(ex);
    } catch (...) {
        words = QString::fromUtf8(db::kProgramFault);
        logged = QStringLiteral("unknown exception");
    }
    handled = true;
    tell_unexpected(words, logged);
    return false;
}

class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace shell
