#include "db/error.h"

#include <QSqlError>

namespace db {

Error::Error(const QString &message, const QString &detail)
    : std::runtime_error((detail.isEmpty() ? message : message + QStringLiteral("\n") + detail).toStdString()),
      m_text(detail.isEmpty() ? message : message + QStringLiteral("\n") + detail),
      m_detail(detail)
{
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

} // namespace

Error::Error(const QString &message, const QSqlError &driverError)
    : Error(message, driverError.text())
{
    m_transient = isTransient(driverError);
}

QString error_text(const std::exception &ex)
{
    if (const auto *e = dynamic_cast<const Error *>(&ex))
        return e->text();
    return QString::fromUtf8(ex.what());
}

} // namespace db
