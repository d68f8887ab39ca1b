#pragma once
// A table or column name as SQL text: between double quotes, a double quote
// in it doubled, so that no name can end the quotes (both databases read it so).
#include <QString>

namespace db {

inline QString quoted_name(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace db
