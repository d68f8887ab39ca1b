#pragma once
// The invoice queries: a customer's sales cards and sales invoices of a year
// (hsk_xs_fp_cx), a purchase line's invoices (hsk_jh_fpcx), purchase
// invoices by month, supplier or date range (qm_cw_cg_fpcx). Dates are
// compared as ISO ranges on the stored columns.
#include "invoices/entry.h"

#include <QDate>
#include <optional>

namespace invoices {

// The customer's sales cards dated in the year, by date.
db::QueryRows sales_cards_of_year(db::Connection &conn, const QString &customer, int year);
// The customer's sales invoices dated in the year, by date.
db::QueryRows sales_invoices_of_year(db::Connection &conn, const QString &customer, int year);
// The card's sales invoices, by date.
db::QueryRows sales_invoices_of_card(db::Connection &conn, const QString &card);
// Sales invoices from .. to (both included), of one customer when one is given.
db::QueryRows sales_invoices_between(db::Connection &conn, const QDate &from, const QDate &to,
                                     const std::optional<QString> &customer);

// A purchase line's invoices, by date.
db::QueryRows purchase_invoices_of_line(db::Connection &conn, const QString &line);

struct PurchaseQuery {
    std::optional<QDate> month;      // the month of this date (of its own year); none: every month
    std::optional<QString> supplier; // none: every supplier
};
// By supplier and date.
db::QueryRows purchase_invoices(db::Connection &conn, const PurchaseQuery &query);
db::QueryRows purchase_invoices_between(db::Connection &conn, const QDate &from, const QDate &to,
                                        const std::optional<QString> &supplier);

} // namespace invoices
