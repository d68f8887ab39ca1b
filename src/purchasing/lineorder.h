#pragma once
// The order every paged list of sales lines is read in: note, line and line
// key, a missing one first on both databases, as the indexes on them hold it.
#include "db/listquery.h"

namespace purchasing {

inline QList<db::OrderKey> sales_line_order()
{
    return db::ascending({QStringLiteral("coalesce(销售调拨单号, '')"), QStringLiteral("coalesce(分录id, 0)"),
                          QStringLiteral("coalesce(销售调单, '')")});
}

} // namespace purchasing
