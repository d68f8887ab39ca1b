#pragma once
#include <QString>
#include <stdexcept>

class QSqlError;

namespace db {

// Every failure of the database layer reaches the caller as this exception;
// the handler that catches it rolls back and tells the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message, const QString &detail = {});
    // The driver's failure: its words as the detail, and whether it was transient.
    Error(const QString &message, const QSqlError &driverError);
    // The text for a message box: the layer's own words, then the driver's.
    QString text() const { return m_text; }
    QString detail() const { return m_detail; }
    // Another writer was in the way (a deadlock, a serialization failure, a
    // lock waited for too long): the transaction was rolled back and running
    // it again can succeed. See db::retrying.
    bool transient() const { return m_transient; }

private:
    QString m_text;
    QString m_detail;
    bool m_transient = false;
};

// The words a message box shows for any failure: the layer's text for a
// database error, the exception's own otherwise.
QString error_text(const std::exception &ex);

// Texts of the state errors that callers and tests rely on.
inline constexpr const char *kClosedObject = "对象已关闭，不允许此操作。";
inline constexpr const char *kOpenObject = "对象已打开，不允许此操作。";

} // namespace db
