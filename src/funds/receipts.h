#pragma once
// Receipt and payment documents (window zj_fkd): one row of sksj per sum
// received from (收款, stored positive) or paid to (付款, stored negative) a
// counterparty, numbered "S" + organisation code + counter, and the list of a
// date range with its net total.
#include "common/money.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace funds {

inline constexpr const char *kRightReceiptMenu = "2402";
inline constexpr const char *kRightReceiptSave = "1016B"; // also the list
inline constexpr const char *kRightReceiptExport = "1016D";

inline constexpr const char *kReceiptCaption = "收付款";
inline constexpr const char *kKindReceipt = "收款";
inline constexpr const char *kKindPayment = "付款";
inline constexpr const char *kOuterReceipt = "外部收据";
inline constexpr const char *kInnerReceipt = "内部收据";

inline constexpr const char *kReceiptMissing = "不能保存，有些项目不能为空！";
inline constexpr const char *kReceiptBadKind = "收付类型只能是“收款”或“付款”！";
inline constexpr const char *kReceiptNotPicked = "请从列表中选择收付单位！";
inline constexpr const char *kReceiptUnknownCounterparty = "收付单位不存在，请从列表中重新选择！";
inline constexpr const char *kReceiptBadDate = "收付款日期不是有效的日期！";
inline constexpr const char *kReceiptBadDueDate = "承兑到期日不是有效的日期！";
inline constexpr const char *kReceiptSaved = "收款单据保存完成！";
inline constexpr const char *kPaymentSaved = "付款单据保存完成！";
inline constexpr const char *kReceiptFailed = "收付款单没有能够保存，请重做！";
inline constexpr const char *kReceiptListFirst = "请先执行查询！";
inline constexpr const char *kReceiptTotal = "合计金额:  %1 元";

inline constexpr const char *kLogReceipt = "收付款录入";
inline constexpr const char *kLogReceiptError = "收付款录入错误！";

// The boxes of the entry panel as typed, and the counterparty picked for
// the name in 收付单位 (empty when none was picked, or the name has changed
// since).
struct ReceiptEntry {
    QString counterparty;  // Text(0) 收付单位
    QString picked;        // the picked counterparty's name
    QString kind;          // Combo(0) 收款 / 付款
    QString billKind;      // Combo(1) 票据种类
    QString billNumber;    // Text(1) 票据号
    QString amount;        // Text(2) 金额
    QString purpose;       // Combo(2) 款项用途
    QString date;          // Text(4) 收付款日期
    QString handler;       // Combo(3) 经办人
    QString organisation;  // Text(6) 收付款机构
    QString bank;          // Text(7) 银行
    QString dueDate;       // Text(5) 承兑到期日, may stay empty
    QString receiptNature; // Combo(6) 收据性质
    QString remark;        // Text(3) 备注摘要
};

// What the entry lists offer: the fixed bill kinds followed by the stored
// ones, and the fixed purposes.
QStringList bill_kinds(db::Connection &conn);
QStringList purposes();

// Refusals come before anything is numbered: an empty box, a type other
// than 收款 or 付款, no pick for the name in the box, a date that is not
// one. Then, in one transaction: the picked counterparty must still exist,
// the counter is taken, the row written and the audit record added. Done
// carries the document number; a failure rolls all of it back, the counter
// included, and adds the error record.
db::Outcome save_receipt_payment(db::Connection &conn, const ReceiptEntry &entry);

// The stored amount: the number the text begins with, negated for a payment.
double signed_amount(const QString &kind, const QString &amountText);

struct ReceiptFilter {
    QDate from, to;       // both included
    QString counterparty; // Text(8): exact name when not empty
    QString kind;         // Combo1: 属性 beginning with it; empty lists both kinds
};
// v_sksj rows of the filter, by 收款机构名称. Typed text that no search
// takes (db::search_text) is refused with a db::Error.
db::QueryRows receipt_payment_list(db::Connection &conn, const ReceiptFilter &filter);

// The net of the listed 金额 (receipts less payments).
common::Money net_amount(const db::QueryRows &rows);
// "合计金额:  1,500.000 元"
QString total_caption(common::Money total);

} // namespace funds
