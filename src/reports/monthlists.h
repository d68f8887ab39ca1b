#pragma once
// The monthly purchase and sales lists (qm_month_jh, qm_month_xs) and the
// monthly supplier and customer statements (qm_month_jh_, qm_month_xs_):
// each month of a work table is rebuilt by one INSERT … SELECT in one
// transaction and shown from the table; the range queries read the
// documents themselves.
#include "db/lists/listquery.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
enum class Backend;
}

namespace reports {

enum class Side { Purchase, Sales };

// A range of ISO dates, from included, to excluded: compared with the
// column itself, so the column's index serves and a time of day after the
// date stays inside its day.
struct DateRange {
    QString from;
    QString to;
};
DateRange month_of(const QDate &anyDay);
DateRange year_of(const QDate &anyDay);
DateRange days(const QDate &first, const QDate &last);

// Rebuilds the month of the list (purchase lines by entry date, sales lines
// by billing date) or of the statement (received purchase lines by receipt
// date without transfers and processing, confirmed sales lines by
// confirmation date): the month's rows go and one row per line of a
// counterparty of the side's kind (上, 外) comes, in one transaction; a
// counterparty registered twice lists its lines twice.
db::Outcome rebuild_month_list(db::Connection &conn, Side side, const QDate &month);
db::Outcome rebuild_month_statement(db::Connection &conn, Side side, const QDate &month);

// Each list comes as a query its window reads a page at a time, summing the
// columns its totals row shows, and read whole.

// The month view of a list; the filters of its two check boxes. On a file the
// list is read along its order's index (the planner would take the date index
// and sort what is left of the month for every page).
enum class Delivered { All, Nothing, Something };
db::ListQuery month_list_query(Side side, const QDate &month, db::Backend backend, Delivered filter = Delivered::All);
db::QueryRows month_list(db::Connection &conn, Side side, const QDate &month, Delivered filter = Delivered::All);
// Every row of one supplier in the purchase list, of every month built.
db::ListQuery supplier_list_query(const QString &supplier);
db::QueryRows supplier_list_rows(db::Connection &conn, const QString &supplier);
// The range queries of the lists: purchase lines (v_c_jh_rk) by entry date,
// sales lines (the columns of v_xs, read from c_xs) by billing date.
db::ListQuery list_range_query(Side side, const QDate &first, const QDate &last);
db::QueryRows list_range(db::Connection &conn, Side side, const QDate &first, const QDate &last);

// The month view of a statement.
db::ListQuery month_statement_query(Side side, const QDate &month, db::Backend backend);
db::QueryRows month_statement(db::Connection &conn, Side side, const QDate &month);
// The statement's range query: purchase lines by entry date of the suppliers
// whose name begins with the typed text (a typed % or _ is text).
db::ListQuery statement_range_query(const QString &supplierTyped, const QDate &first, const QDate &last);
db::QueryRows statement_range(db::Connection &conn, const QString &supplierTyped, const QDate &first, const QDate &last);

// Suppliers (上) or every kind (empty) whose search code holds the typed
// text, trimmed names in table order.
QStringList counterparty_names(db::Connection &conn, const QString &typed, const QString &kind);

// The document number a grid row leads to: the leading purchase (sales)
// number of its 摘要, else the trimmed first cell (a sales row: the 摘要).
QString picked_number(Side side, const QString &description, const QString &firstCell);

// The purchase-order engine's delete of the lot, refusing one that sales
// draw on or that is settled, transferred, processed, invoiced or weighed.
db::Outcome delete_purchase_line(db::Connection &conn, const QString &number);

} // namespace reports
