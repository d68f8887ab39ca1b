#pragma once
// Receivables and payables per partner, and how much of them is invoiced:
// the customers' balance columns of t_yhda, one partner's statement of its
// documents since its opening date (cw_zk_s, cw_zk_f), and the invoicing
// status per partner and year (cw_kp_u, cw_kp_u_) with its lines
// (cw_kp_u_mx, cw_kp_u_mx_). Every rebuild is one transaction of set-based
// statements that first takes its table's write lock, so two desks
// rebuilding the same partner queue instead of doubling its rows.
#include "db/outcome.h"
#include "db/lists/queryrows.h"
#include "funds/openingbalances.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace receivables {

inline constexpr const char *kRightReceivablesMenu = "2405";
inline constexpr const char *kRightReceivables = "1016K";
inline constexpr const char *kRightReceivablesDetail = "1016L";
inline constexpr const char *kRightOverviewPayables = "1308";
inline constexpr const char *kRightOverviewReceivables = "1303";
inline constexpr const char *kRightPurchaseInvoicingMenu = "2408";
inline constexpr const char *kRightSalesInvoicingMenu = "2407";

inline constexpr const char *kReceivablesCaption = "应收帐款查询";
inline constexpr const char *kOverviewCaption = "客商帐目明细";
inline constexpr const char *kNoStartDate = "没有期初日期！";
inline constexpr const char *kCarried = "结转成功！";
inline constexpr const char *kNothingToCarry = "没有可结转的数据！";
// Typed in the opening-balance window (funds::save_invoice_opening).
inline constexpr const char *kOpeningRow = funds::kInvoiceOpeningRow;

// Customers (性质 '外') or suppliers (性质 '上'); in the invoicing status
// the sales side or the purchase side.
enum class Side { Customer, Supplier };

// Receivables summary: 本期借方, 本期贷方 and 期末余额 of every customer row,
// sales lines dated by 报表日期 (byReportDate) or 开单日期. The working
// capital runs the same statements inside its own rebuild.
db::Outcome receivables_rebuild(db::Connection &conn, bool byReportDate);
db::QueryRows receivables_list(db::Connection &conn);

// Partner account overview: every distinct counterparty name, and the rows
// of one name of one kind as the summaries stored them.
QStringList partner_names(db::Connection &conn);
db::QueryRows partner_rows(db::Connection &conn, const QString &name, Side side);

// A statement's start: the partner's 期初日期 when exactly one partner row
// of that name and kind exists (found), else not found.
struct StatementStart {
    bool found = false;
    QString date; // ISO text; empty when the row holds none
};
StatementStart statement_start(db::Connection &conn, Side side, const QString &partner);

// Replaces the partner's statement rows: customers get receipts (credit),
// sales lines by 报表日期 (secondDate) or 开单日期 and advanced freight
// (debit); suppliers get purchase lines by 入库日期 (secondDate) or 输入日期
// (credit) and payments (debit, positive). Refused without a start.
db::Outcome rebuild_statement(db::Connection &conn, Side side, const QString &partner, const StatementStart &start,
                              bool secondDate);
db::QueryRows statement_rows(db::Connection &conn, Side side, const QString &partner);
// What the totals row shows under 期末余额: debit - credit for a customer,
// credit - debit for a supplier.
QString statement_balance(Side side, const QString &debitTotal, const QString &creditTotal);

// Invoicing status of the year of `picked`: replaces the year's computed
// rows, one per partner with lines due or invoices in the year, dated
// `picked`; opening rows stay. secondDate selects delivered lines by their
// 入库日期 / 报表日期, else every line by 输入日期 / 开单日期. The outcome's
// value is 1 when some partner had lines due, else 0.
db::Outcome rebuild_invoicing(db::Connection &conn, Side side, const QDate &picked, bool secondDate);
db::QueryRows invoicing_summary(db::Connection &conn, Side side, int year);
// Carries each partner's un-invoiced amount of the stored rows of `year`
// into an opening row dated 1 January of the next year, replacing only the
// openings of the partners it writes. Refused when the year has no rows.
db::Outcome carry_forward(db::Connection &conn, Side side, int year);

// Invoicing status lines of one partner and year: a due row per line, an
// invoiced row per invoice row. The outcome's value is the number of due rows.
db::Outcome rebuild_invoicing_detail(db::Connection &conn, Side side, const QString &partner, int year,
                                     bool secondDate);
db::QueryRows invoicing_detail(db::Connection &conn, Side side, const QString &partner, int year);

} // namespace receivables
