#pragma once
// Reports read straight from the documents: received purchase lines and
// sales lines of a date range (rep_jh, rep_xs, qm_xs_cx), the sales detail
// list in its two modes (c_xsbb), and the daily sales report with its work
// table rep_rbb (xs_bb).
#include "db/outcome.h"
#include "db/connection.h"
#include "db/lists/listquery.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace reports {

// rep_jh: received purchase lines (v_c_jh_rk) by receipt date, of one
// supplier when a name is typed (the box's text trimmed; a box of blanks
// names the empty supplier).
db::QueryRows received_lines(db::Connection &conn, const QDate &first, const QDate &last, const QString &partnerBox);
// rep_xs: sales lines (c_xs) by billing date, or by confirmation date when
// delivered is ticked, of one customer when a name is typed.
db::QueryRows sales_lines(db::Connection &conn, const QDate &first, const QDate &last, bool delivered,
                          const QString &partnerBox);
// The red line under the toolbar: quantity and amount summed over the rows.
enum class LineReport { Receipts, Sales };
QString line_summary(LineReport report, const db::QueryRows &rows, bool delivered);

// qm_xs_cx: sales lines (v_xs) by billing or confirmation date, of one
// customer (the trimmed text) when asked.
db::QueryRows sales_enquiry(db::Connection &conn, const QDate &first, const QDate &last, bool delivered,
                            bool oneCustomer, const QString &customer);

// c_xsbb: what its opener asked for. Mode 2: the sales lines (c_xs) of a product
// code billed in the year of the date parameter; mode 4: every sales line
// on no settlement card yet.
struct DetailRequest {
    qint16 mode = 0;
    QString productCode;
    QDate year;
};
DetailRequest detail_request(qint16 listMode, const QString &currentDocKey, const QString &dateParam);
QString detail_caption(const DetailRequest &request);
// The list in a fixed order, the line key last (read a page at a time), and
// its count ("行数") with the sums of its summed columns, by name.
db::ListQuery detail_list(const DetailRequest &request, db::Backend backend);
db::QueryRows detail_totals(db::Connection &conn, const DetailRequest &request);
// The columns the detail list sums in the mode.
QStringList detail_summed(const DetailRequest &request);

// xs_bb: the day's report rebuilt in one transaction: its rows go, every
// sales line billed that day is copied (xsxj is the price limit of the card
// the line draws on), then one subtotal per selling branch and one company
// total over every line of the day, summed in common::Money. Done carries
// the number of lines copied.
db::Outcome generate_daily_report(db::Connection &conn, const QDate &day);
db::QueryRows daily_report(db::Connection &conn, const QDate &day);
QString daily_print_title(const QDate &day);

} // namespace reports
