#pragma once
// The counterparty fund ledger (window zj_cx) and the counterparty balance
// table (window kh_zj): both combine the same six sums per counterparty,
// taken over the period from its opening balance's date to an end date.
#include "common/money.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace funds {

inline constexpr const char *kRightLedgerMenu = "2403";
inline constexpr const char *kRightLedger = "1016G";
inline constexpr const char *kRightBalanceMenu = "2804";
inline constexpr const char *kRightBalance = "1026H";

inline constexpr const char *kLedgerCaption = "用户资金台帐";
inline constexpr const char *kBalanceCaption = "客户资金余额表";
inline constexpr const char *kLedgerNoOpening = "请输入初始资金！";
inline constexpr const char *kBalanceNoUnit = "请选择部门！";
inline constexpr const char *kBalanceNoOpening = " 没有初始资金，你必须输入初始资金！";
inline constexpr const char *kBalanceCheckMissing = "用户没有初始资金，你必须输入初始资金！";
inline constexpr const char *kBalanceNote = "合计负数表示欠款。";
inline constexpr const char *kFreightAdvanced = "代垫运杂费";

// A counterparty's opening fund balance; found is false when it has none
// (a stored amount of -1 is an amount like any other).
struct Opening {
    bool found = false;
    double amount = 0;
    QString date; // ISO text; the ledger's start date
};
Opening opening_balance(db::Connection &conn, const QString &name);

// The six sums of the ledger formula. Payments are positive here (sksj
// stores them negative). receiptsFound / paymentsFound tell a sum over no
// document from a sum of 0.
struct LedgerTerms {
    common::Money sales, purchases, receipts, payments, freightOpen, freightConfirmed;
    bool receiptsFound = false, paymentsFound = false;
    double opening = 0; // the counterparty's opening balance
    common::Money freight() const { return freightOpen + freightConfirmed; }
    // opening + purchases - sales + receipts - payments - freight, unrounded.
    double balance(double opening) const;
};

// Whose terms: one counterparty by name, or every counterparty whose
// 负责分公司 is the unit. Only counterparties with an opening balance have
// terms; each period runs from its opening date to `end`, both included.
// Sales count by 开单日期, confirmed or not; purchases by 入库日期 without
// the kinds 移库 and 加工; freight is 代垫运杂费 at its registered amount
// until confirmed, then at its actual amount.
struct LedgerScope {
    QString name = {};
    QString unit = {};
};
QHash<QString, LedgerTerms> ledger_terms(db::Connection &conn, const LedgerScope &scope, const QDate &end);

// The summary boxes of the ledger window, as they show.
struct LedgerFigures {
    QString sales, purchases;        // "##.000" (the window empties them without lines)
    QString receivable;              // sales - purchases
    QString receipts, payments, net; // plain; receipts/payments empty without documents
    QString freight;
    QString available; // three decimals, half to even
    QString finalBalance; // "( 1234.50 )  元"
};
LedgerFigures ledger_figures(const LedgerTerms &terms, double opening, double credit);

// The three lists of the ledger window for the counterparty over [from, to].
db::QueryRows ledger_sales(db::Connection &conn, const QString &name, const QString &from, const QDate &to);
db::QueryRows ledger_purchases(db::Connection &conn, const QString &name, const QString &from, const QDate &to);
db::QueryRows ledger_documents(db::Connection &conn, const QString &name, const QString &from, const QDate &to);
// The quantity total of listed lines: `delivered` where above 0, else `fallback`.
double listed_quantity(const db::QueryRows &rows, const QString &delivered, const QString &fallback);

// The balance table: the units, a unit's counterparties, and the rebuild of
// one unit's rows at the cut-off date. Counterparties without an opening
// balance get no row; each is named in the outcome's text unless it is the
// user's own organisation. The unit's old rows go in the same transaction.
QStringList balance_units(db::Connection &conn);
QStringList unit_counterparties(db::Connection &conn, const QString &unit);
db::Outcome rebuild_balance_table(db::Connection &conn, const QString &unit, const QDate &cutoff,
                                  const QString &user, const QString &ownOrganisation);
// Stored rows of the unit, or of every unit when it is empty.
db::QueryRows balance_table(db::Connection &conn, const QString &unit, bool allUnits);
db::QueryRows balance_unit_totals(db::Connection &conn);
// The first of the names without an opening balance; empty when all have one.
QString first_without_opening(db::Connection &conn, const QStringList &names);

} // namespace funds
