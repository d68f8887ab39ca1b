#include "db/error.h"

namespace db {

Error::Error(const QString &message, const QString &detail)
    : std::runtime_error((detail.isEmpty() ? message : message + QStringLiteral("\n") + detail).toStdString()),
      m_text(detail.isEmpty() ? message : message + QStringLiteral("\n") + detail),
      m_detail(detail)
{
}

} // namespace db
