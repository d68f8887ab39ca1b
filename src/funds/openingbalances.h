#pragma once
// Opening balances (window zj_ini): one row of cw_zj_ini per counterparty,
// one net figure from a date on, positive when the company holds the
// counterparty's money; and last year's un-invoiced balance of a supplier or
// a customer, the 上年结转 row of the invoicing status (cw_kp_u, cw_kp_u_).
#include "db/outcome.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace funds {

inline constexpr const char *kRightOpeningMenu = "2606";
inline constexpr const char *kRightOpeningFund = "1028K";
inline constexpr const char *kRightOpeningInvoice = "1028L";

inline constexpr const char *kOpeningCaption = "台帐资金、发票期初数管理";
inline constexpr const char *kOpeningNote =
    "业务台帐期初金额是应收、应付期初的和，它不区分应收、应付，是某各时点上和对方的余款。";
inline constexpr const char *kOpeningSaved = "添加OK";
inline constexpr const char *kOpeningTitle = "系统提示";
inline constexpr const char *kOpeningNotANumber = "年初金额必须是数字！";
inline constexpr const char *kOpeningFailed = "期初金额没有能够保存，请重做！";
inline constexpr const char *kLogOpening = "业务台帐用户期初";
inline constexpr const char *kInvoiceOpeningRow = "上年结转";
inline constexpr const char *kSupplierInvoiceSaved = "修改/修改OK";
inline constexpr const char *kCustomerInvoiceSaved = "添加/修改OK";
inline constexpr const char *kLogSupplierInvoice = "供应商发票期初";
inline constexpr const char *kLogCustomerInvoice = "客户发票期初";

struct OpeningEntry {
    QString counterparty; // Text(0) 用户单位
    QString amount;       // Text(1) 年初金额
    QDate date;           // DTPicker1 输入日期
    QString remark;       // Text(2) 备注
};

// An empty amount does nothing (no text); an amount with no number at its
// start is refused. The name is taken as typed (trimmed), stored
// counterparty or not: the ledger, the import and the exchange find the row
// by it. The counterparty's row is rewritten, or added when it has none,
// with its audit record, in one transaction. Done carries true when a row
// was added.
db::Outcome save_opening_balance(db::Connection &conn, const OpeningEntry &entry);

struct InvoiceOpeningEntry {
    QString counterparty; // Text(3) 用户单位
    QString amount;       // Text(4) 年初金额; empty is 0
    QDate date;           // DTPicker2 输入年度: the year and the row's date
    bool supplier = true; // Option1 供应商 (cw_kp_u), else 客户 (cw_kp_u_)
};

// An empty counterparty does nothing (no text); an amount with no number at
// its start is refused. Otherwise the counterparty ends with exactly one
// 上年结转 row of the date's year (yh, zy, lastyje, rq; the other columns
// keep their defaults until the invoicing status is worked out), with its
// audit record, in one transaction.
db::Outcome save_invoice_opening(db::Connection &conn, const InvoiceOpeningEntry &entry);

} // namespace funds
