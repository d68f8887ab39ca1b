#include "db/error.h"

#include <QSqlError>

namespace db {

Error::Error(const QString &message, const QString &detail)
    : std::runtime_error((detail.isEmpty() ? message : message + QStringLiteral("\n") + detail).toStdString()),
      m_text(detail.isEmpty() ? message : message + QStringLiteral("\n") + detail),
      m_detail(detail)
{
}

Error::Error(Cause cause, const QString &message, const QString &detail) : Error(message, detail)
{
    m_cause = cause;
}

namespace {

// SQLSTATE class 40 on the server; SQLITE_BUSY and SQLITE_LOCKED (and their
// extended codes) on a file.
bool isTransient(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    if (code == QLatin1String("40001") || code == QLatin1String("40P01"))
        return true;
    bool numeric = false;
    const int sqliteCode = code.toInt(&numeric);
    return numeric && ((sqliteCode & 0xff) == 5 || (sqliteCode & 0xff) == 6);
}

// lock_not_available: lock_timeout ended the wait. Not run again: the other
// desk may still be stuck, and each attempt would wait the whole time again.
bool isLockTimeout(const QSqlError &e)
{
    return e.nativeErrorCode() == QLatin1String("55P03");
}

} // namespace

Error::Error(const QString &message, const QSqlError &driverError)
    : Error(message, driverError.text())
{
    m_transient = isTransient(driverError);
    m_code = driverError.nativeErrorCode();
    if (isLockTimeout(driverError)) {
        // One text for every lock timeout: the server's words (its own
        // timeout, or the cancel that ended a queued wait) tell the clerk nothing.
        m_cause = Cause::LockTimeout;
        m_text = QString::fromUtf8(kLockWaited);
        m_detail.clear();
    }
}

namespace {

// SQLite's primary result code from its extended one; -1 for a SQLSTATE.
int sqlitePrimary(const QString &code)
{
    bool numeric = false;
    const int n = code.toInt(&numeric);
    return numeric ? n & 0xff : -1;
}

} // namespace

bool Error::diskFull() const
{
    // SQLSTATE 53100 is the server's disk_full.
    return sqlitePrimary(m_code) == 13 || m_code == QLatin1String("53100");
}

bool Error::ioError() const
{
    return sqlitePrimary(m_code) == 10;
}

QString lost_connection_text(bool restored)
{
    return QString::fromUtf8(kConnectionLost)
           + (restored ? QStringLiteral("已经重新连接上，这次的操作没有完成，请再做一次。")
                       : QStringLiteral("重新连接没有成功，请检查网络和服务器；下一次操作时会再连接。"));
}

QString error_text(const std::exception &ex)
{
    if (const auto *e = dynamic_cast<const Error *>(&ex))
        return e->text();
    return QString::fromUtf8(ex.what());
}

} // namespace db
