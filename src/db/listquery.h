#pragma once
// A list a grid may read a page at a time: the same query read whole, a page
// of it, or counted and summed for its totals row.
//
// Pages are read by key: each page is the rows after the last row read in
// the list's order (`where (order keys) > (last keys) order by … limit n`),
// so a page costs the same wherever it lies when an index gives the order,
// and a row deleted or added while the user scrolls never makes a later page
// skip or repeat another row.
#include "db/queryrows.h"

#include <QList>

#include <functional>

namespace db {

// One term of a list's order. The expression must never be null in the list
// (a nullable column goes in coalesced): a null compares as unknown, and the
// two databases put nulls at different ends.
struct OrderKey {
    QString expr;
    bool descending = false;
};

// The expressions in ascending order.
QList<OrderKey> ascending(const QStringList &exprs);
// "order by …" of the keys.
QString order_by(const QList<OrderKey> &keys);

struct ListQuery {
    QString select;          // "select … from … where …", without the order
    QList<OrderKey> order;   // an order no two rows share, the row's key last
    QVariantList params = {};
    QStringList summed = {}; // the columns of the list its totals row sums
};

// Where a list has been read to: the order keys of the last row read (empty:
// nothing read yet).
using ListPosition = QVariantList;

struct ListPage {
    QueryRows rows;
    ListPosition last; // the keys of the page's last row; the position read after when the page is empty
};

QueryRows list_rows(Connection &conn, const ListQuery &q);
// The rows after `after` in the list's order (from the first when empty), at
// most `limit` of them; every row to the end when limit is negative. With
// `slices`, every row to the end goes to it a slice at a time as it is read
// (each slice's last row read is the position), and the page holds none.
ListPage list_page(Connection &conn, const ListQuery &q, const ListPosition &after, int limit);
ListPage list_rest(Connection &conn, const ListQuery &q, const ListPosition &after, int sliceRows,
                   const std::function<void(QueryRows &&slice, const ListPosition &last)> &slices);
// One row: the count (行数), then each summed column's total, summed by the
// database as unit_totals sums it.
QueryRows list_totals(Connection &conn, const ListQuery &q);

} // namespace db
