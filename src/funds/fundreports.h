#pragma once
// The other fund reports: the monthly receipts and payments summary
// (qm_sfk) and the document query of window zj_jzcx, the company's working
// capital (qm_ldcx) with the customers' balance columns it recomputes, the
// suppliers' payables columns, the monthly expense report and its detail
// (qm_month_fy, qm_mx_fy), and the finance review lists.
#include "db/lists/listquery.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace funds {

inline constexpr const char *kRightSummaryMenu = "2507";
inline constexpr const char *kRightSummary = "1025M";
inline constexpr const char *kRightSummaryExport = "1025N";
inline constexpr const char *kRightCapitalMenu = "2803";
inline constexpr const char *kRightCapital = "1026G";
inline constexpr const char *kRightPayablesMenu = "2406";
inline constexpr const char *kRightPayables = "1016I";
inline constexpr const char *kRightPayablesDetail = "1016J";
inline constexpr const char *kRightExpenseReportMenu = "2513";
inline constexpr const char *kRightExpenseReport = "1025O";
inline constexpr const char *kRightExpenseReportExport = "1025P";

inline constexpr const char *kSummaryCaption = "收付资金查询";
inline constexpr const char *kCapitalCaption = "公司流动资金";
inline constexpr const char *kPayablesCaption = "应付帐款查询";
inline constexpr const char *kExpenseReportCaption = "费用报表";
inline constexpr const char *kExpenseDetailCaption = "费用报表明细";

inline constexpr const char *kCapitalStock = "库存金额";
inline constexpr const char *kCapitalBank = "银行存款";
inline constexpr const char *kCapitalReceivable = "应收帐款";

// Receipts and payments summary. The month rebuild replaces every row of
// the month with one row per counterparty (own units excluded) and kind
// that has documents in it, dated `picked`; then ye = jf - df everywhere.
// Without a month only ye is recomputed.
db::Outcome rebuild_receipts_summary(db::Connection &conn, const QDate &picked, bool month);
// The rows of the month of `picked` (or of every month), of one counterparty when named.
db::QueryRows receipts_summary(db::Connection &conn, const QDate &picked, bool month, const QString &counterparty);
struct DocumentQuery {
    QDate from, to;
    bool byCounterparty = false;
    QString counterparty;
    QString kind; // 收款 / 付款; empty: both
};
db::QueryRows receipts_documents(db::Connection &conn, const DocumentQuery &q);
// Counterparties (own units excluded) whose search code contains the text.
QStringList summary_counterparties(db::Connection &conn, const QString &typed);

// Customers' 本期借方 (sales lines by 报表日期, or by 开单日期 when
// byReportDate is false, plus advanced freight), 本期贷方 (receipts) and
// 期末余额 = 借方 - 贷方 - 期初余额, every document dated on or after the
// customer's 期初日期; an empty 期初余额 counts 0. Runs inside the caller's
// transaction; receivables::receivables_rebuild is its transaction.
void update_customer_balances(db::Connection &conn, bool byReportDate = true);
// Suppliers' 本期贷方 (purchases by receipt date, or entry date when
// byReceiptDate is false, without the kinds 移库 and 开平), 本期借方
// (payments, positive) and 期末余额 = 期初余额 + 贷方 - 借方.
void update_supplier_balances(db::Connection &conn, bool byReceiptDate);
db::Outcome recompute_payables(db::Connection &conn, bool byReceiptDate);
db::QueryRows payables_list(db::Connection &conn);

// Working capital: recomputes the banks and the customers, then stores the
// three lines 库存金额, 银行存款, 应收帐款.
db::Outcome rebuild_working_capital(db::Connection &conn);
db::QueryRows working_capital(db::Connection &conn);

// Monthly expense report and detail: each rebuild replaces the month of `picked`.
db::Outcome rebuild_expense_month(db::Connection &conn, const QDate &picked);
db::Outcome rebuild_expense_detail(db::Connection &conn, const QDate &picked);
db::QueryRows expense_report(db::Connection &conn, const QDate &picked, bool month);
db::QueryRows expense_detail(db::Connection &conn, const QDate &picked, const QString &expenseName);

// Finance review lists: received purchase lines, confirmed sales lines.
db::ListQuery received_purchases();
db::ListQuery confirmed_sales(db::Connection &conn);
// Customer-class nodes whose short code contains the text: "名称.编码".
QStringList class_lookup(db::Connection &conn, const QString &typed);

} // namespace funds
