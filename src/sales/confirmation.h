#pragma once
// Sales confirmation (window c_xs_sh): what was delivered on one line. The
// line's delivered figures, amount and date, the correction of its stock
// card, the audit record and the re-costing of the card's lines are one
// transaction.
#include "db/lists/listquery.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"
#include "purchasing/costassignment.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace sales {

inline constexpr const char *kConfirmCaption = "销售审核";
inline constexpr const char *kRightConfirm = "1005E";
inline constexpr const char *kLogConfirm = "销售单审核";
inline constexpr const char *kConfirmed = "出库审核完成！";
inline constexpr const char *kConfirmLineMissing = "销售调拨单号 %1 没有第%2行，没有审核！";
inline constexpr const char *kConfirmVoided = "%1 已作废，不能审核！";
inline constexpr const char *kConfirmSettled = "%1 已结算，不能审核！";

// Every unconfirmed line, printed or not.
db::ListQuery unconfirmed_list();
db::QueryRows unconfirmed_lines(db::Connection &conn);
// 查询: every line of the typed note; with an empty box the printed
// unconfirmed lines.
db::ListQuery confirmation_list(const QString &noteText);
db::QueryRows confirmation_query(db::Connection &conn, const QString &noteText);

// The boxes of the confirmation frame, as typed.
struct Delivery {
    QString noteQuantity; // 销售数量 (read-only, from the line)
    QString delivered;    // 实发数量
    QString pieces;       // 实发件数
    QString note;         // 销售调拨单号
    QString lineNo;       // 分id
    QString freight;      // 运费
    QString crane;        // 吊费
};

struct ConfirmResult : db::Outcome {
    purchasing::CostRun cost;
};

// Confirms the one line that note and line number name: 实发数量, 实发件数,
// 运费, 吊费, 总金额 = price x delivered, 报表日期 = date and 传送标记 0; its
// card moves by the delivered quantity less what the line had taken (the
// note quantity, or the quantity of the previous confirmation, 0 included)
// and its pieces by the new pieces less those of the previous confirmation;
// then the audit record and the re-costing of every line of the card. An
// empty 销售数量 or 实发数量 box: Refused without a text. A line that is not
// there, voided or settled, or a card that is not there, writes nothing.
ConfirmResult confirm_line(db::Connection &conn, const Delivery &delivery, const QDate &date,
                           const purchasing::CostProgress &progress = {});

} // namespace sales
