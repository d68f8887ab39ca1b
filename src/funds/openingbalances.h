#pragma once
// Opening fund balances (window zj_ini): one row of cw_zj_ini per
// counterparty, one net figure from a date on, positive when the company
// holds the counterparty's money.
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
inline constexpr const char *kNoSuchCounterparty = "无此用户!请从新选择!";
inline constexpr const char *kNoSuchCounterpartyTitle = "提示!";
inline constexpr const char *kOpeningNotANumber = "年初金额必须是数字！";
inline constexpr const char *kOpeningFailed = "期初金额没有能够保存，请重做！";
inline constexpr const char *kLogOpening = "业务台帐用户期初";

struct OpeningEntry {
    QString counterparty; // Text(0) 用户单位
    QString amount;       // Text(1) 年初金额
    QDate date;           // DTPicker1 输入日期
    QString remark;       // Text(2) 备注
};

// An empty amount does nothing (no text). The counterparty must be a stored
// one and the amount a number. Then the counterparty's row is rewritten, or
// added when it has none, with its audit record, in one transaction. Done
// carries true when a row was added.
db::Outcome save_opening_balance(db::Connection &conn, const OpeningEntry &entry);

} // namespace funds
