#pragma once
// A list a grid may read a page at a time: the same query read whole, a page
// of it, or counted and summed for its totals row.
//
// Pages are read by key: each page is the rows after the last row read in
// the list's order (`where (order keys) > (last keys) order by … limit n`),
// so a page costs the same wherever it lies when an index gives the order,
// and a row deleted or added while the user scrolls never makes a later page
// skip or repeat another row.
#include "db/lists/queryrows.h"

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
    QList<OrderKey> order;   // an order no two rows share, a key of the table's own last
    QVariantList params = {};
    QStringList summed = {}; // the columns of the list its totals row sums
    // The tables the list reads whose rows a generation deletes and inserts
    // again (note_rebuilt): pages read on either side of one belong to two
    // runs of the list and are never shown together.
    QStringList rebuilt = {};
};

// Where a list has been read to: the order keys of the last row read (empty:
// nothing read yet).
using ListPosition = QVariantList;

// Which run of its rebuilt tables a list reads: their generation marks.
// Equal before and after a page read: the page is of the run read before.
using ListRun = QVariantList;
ListRun list_run(Connection &conn, const ListQuery &q);
// Counts a generation of the table, in the generation's own transaction.
void note_rebuilt(Connection &conn, const QString &table);

// A page that would start at the position it was read after: the keys did
// not come back as written, and the list cannot go on.
inline constexpr const char *kListNoProgress = "列表无法继续读取：读到的位置没有前进，已停止读取。";

struct ListPage {
    QueryRows rows;
    ListPosition last; // the keys of the page's last row; the position read after when the page is empty
};

QueryRows list_rows(Connection &conn, const ListQuery &q);
// The rows after `after` in the list's order (from the first when empty), at
// most `limit` of them; every row to the end when limit is negative. A page
// that makes no progress is an error (kListNoProgress), never read again. With
// `slices`, every row to the end goes to it a slice at a time as it is read
// (each slice's last row read is the position), and the page holds none.
ListPage list_page(Connection &conn, const ListQuery &q, const ListPosition &after, int limit);
ListPage list_rest(Connection &conn, const ListQuery &q, const ListPosition &after, int sliceRows,
                   const std::function<void(QueryRows &&slice, const ListPosition &last)> &slices);
// One row: the count (行数), then each summed column's total, summed by the
// database as unit_totals sums it.
QueryRows list_totals(Connection &conn, const ListQuery &q);

} // namespace db
