#pragma once
// The bank reports: the bank journal (qm_bank) with its recomputed totals,
// one bank's document lines (qm_bank_mx) and the cash-flow list of every
// bank (qm_xjllb). All of them select a bank's documents one way, the bank
// selection below.
#include "common/money.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace funds {

inline constexpr const char *kRightBankMenu = "2514";
inline constexpr const char *kRightBank = "1025K";
inline constexpr const char *kRightBankExport = "1025L";
inline constexpr const char *kRightCashFlow = "1026I";
inline constexpr const char *kRightCashFlowExport = "1026J";

inline constexpr const char *kBankCaption = "银行帐查询";
inline constexpr const char *kBankDetailCaption = "银行帐查询明细";
inline constexpr const char *kCashFlowCaption = "经营现金流量表";

// The bank selection: the condition that joins a document (alias `doc`) of
// sksj (收款日期) or cw_yzf (申请日期) to a row of qm_bank (alias `bank`).
// A bank row's documents are those whose 银行 is the bank's name and whose
// date is on or after the bank's opening date qcrq (no qcrq: all of them);
// the document's columns are compared as stored, so their indexes serve.
enum class BankDocs { Receipts, Expenses };
QString bank_documents(BankDocs docs, const QString &bank, const QString &doc);

// Rewrites sfy, fyy and yk of every bank: sfy the net of its receipts and
// payments, fyy minus the net of its expenses, yk = qc + sfy + fyy; a bank
// without documents gets 0, an empty qc counts 0. Runs inside the caller's
// transaction; recompute_bank_balances is the same as a write of its own.
void update_bank_balances(db::Connection &conn);
db::Outcome recompute_bank_balances(db::Connection &conn);

db::QueryRows bank_list(db::Connection &conn);

// Replaces the stored lines of the bank of that name by its documents now;
// lines of other banks stay.
db::Outcome rebuild_bank_detail(db::Connection &conn, const QString &bank);
db::QueryRows bank_detail(db::Connection &conn, const QString &bank);

// The cash-flow list: the sum of the banks' opening amounts, the rebuild of
// every bank's lines and the lines in date order, 余额 the running balance
// from `opening`.
common::Money banks_opening_total(db::Connection &conn);
db::Outcome rebuild_cash_flow(db::Connection &conn);
struct CashFlow {
    db::QueryRows rows;
    common::Money in, out, balance; // the totals and the final balance
};
CashFlow cash_flow(db::Connection &conn, common::Money opening);

} // namespace funds
