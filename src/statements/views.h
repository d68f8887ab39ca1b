#pragma once
// What the statement windows read: a stored month in generation order, a
// month per supplier, and the opening balances other subsystems keep.
#include "statements/generation.h"

#include "db/lists/listquery.h"

#include <QDate>

namespace statements {

// The month's rows in 流水号 order (year-start rows dated in it included).
db::QueryRows statement_month(db::Connection &conn, Table table, const QDate &month);
// The same rows as a list query (read a page at a time), and their count (行数).
db::ListQuery statement_month_query(Table table, const QDate &month);
db::QueryRows statement_month_count(db::Connection &conn, Table table, const QDate &month);

// The month's material rows per supplier: subtotal rows (empty supplier) and
// the total row (by its kind) are left out, so the window's totals row counts
// every quantity once.
db::QueryRows supplier_statement(db::Connection &conn, Table table, const QDate &month);

// The five listings of qm_ini_dy. A listing whose table the account set does
// not have (the un-invoiced carry-forwards come with receivables) is empty.
enum class Opening { Funds, SupplierUninvoiced, Receivable, Payable, CustomerUninvoiced };
db::QueryRows opening_balances(db::Connection &conn, Opening kind);

} // namespace statements
