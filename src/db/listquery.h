#pragma once
// A list a grid may read a page at a time: the same query read whole, a page
// of it, or counted and summed for its totals row.
#include "db/queryrows.h"

namespace db {

struct ListQuery {
    QString select;          // "select … from … where …", without the order
    QString order;           // "order by …" in an order no two rows share, so pages neither skip nor repeat a row
    QVariantList params = {};
    QStringList summed = {}; // the columns of the list its totals row sums
};

QueryRows list_rows(Connection &conn, const ListQuery &q);
// Rows offset to offset + limit.
QueryRows list_page(Connection &conn, const ListQuery &q, int offset, int limit);
// One row: the count (行数), then each summed column's total as money_totals gives it.
QueryRows list_totals(Connection &conn, const ListQuery &q);

} // namespace db
