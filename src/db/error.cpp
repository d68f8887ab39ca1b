#include "db/error.h"

namespace db {

Error::Error(const QString &message, const QString &detail)
    : std::runtime_error((detail.isEmpty() ? message : message + QStringLiteral("\n") + detail).toStdString()),
      m_text(detail.isEmpty() ? message : message + QStringLiteral("\n") + detail),
      m_detail(detail)
{
}

QString error_text(const std::exception &ex)
{
    if (const auto *e = dynamic_cast<const Error *>(&ex))
        return e->text();
    return QString::fromUtf8(ex.what());
}

} // namespace db
