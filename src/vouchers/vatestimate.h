#pragma once
// The VAT estimate: the purchase and sales invoice rows of a period with their
// input and output tax, and the tax payable between them.
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace vouchers {

// A period of invoice dates: from included, to excluded.
struct Period {
    QDate from, to;
};
Period year_of(const QDate &d);
Period month_of(const QDate &d);

// qm_cgfp / qm_xsfp rows of the period by invoice date, under the window's headings.
db::QueryRows purchase_invoices(db::Connection &conn, const Period &p);
db::QueryRows sales_invoices(db::Connection &conn, const Period &p);
// The older window's lists: every sales invoice, and the purchase lines with
// an invoice date (all of them, or those of a period).
db::QueryRows all_sales_invoices(db::Connection &conn);
db::QueryRows invoiced_purchase_lines(db::Connection &conn, const Period *p);

// a − b of two boxes' texts read as numbers (an empty box is 0), as plain text.
QString tax_difference(const QString &a, const QString &b);

} // namespace vouchers
