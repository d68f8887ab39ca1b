#pragma once
// Sales note maintenance (window c_xs_xg): a line of an unprinted note is
// deleted or voided, and what it took from its stock card goes back to the
// card in the same transaction. A voided line leaves the list and cannot be
// given back a second time; a settled line stays as it is.
#include "db/lists/listquery.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QString>

namespace db {
class Connection;
}

namespace sales {

inline constexpr const char *kMaintenanceCaption = "销售单维护";
inline constexpr const char *kRightDeleteLine = "1005B";
inline constexpr const char *kRightVoidLine = "1005";
inline constexpr const char *kDeleteLineQuestion = "系统将删除,是否要继续?";
inline constexpr const char *kLineDeleted = "删除完成！货物已在库，可以继续销售！";
inline constexpr const char *kLineVoided = "作废完成！";
inline constexpr const char *kPieceHint = "删除之后件重可以在《件重维护》处修改！释放件重。";
inline constexpr const char *kLineGone = "销售单 %1 不存在，请重新选择！";
inline constexpr const char *kLineAlreadyVoided = "销售单 %1 已作废！";
inline constexpr const char *kLineSettledKept = "销售单 %1 已结算，不能删除或作废！";
inline constexpr const char *kLinePrintedKept = "销售单 %1 已打印，不能删除或作废！";

// The lines of unprinted notes that are not voided.
db::ListQuery maintenance_list();
db::QueryRows maintenance_lines(db::Connection &conn);

enum class LineUndo { Delete, Void };

// Gives the line's taken quantity (the delivered quantity once confirmed,
// else the note quantity) back to its card (当前库存 +, 已销数量 -, 传送标记 0)
// and deletes the line or sets its 作废标记 to 1, in one transaction. The
// line's pieces stay tied to its note. An empty key: Refused without a text.
db::Outcome undo_line(db::Connection &conn, const QString &lineKeyText, LineUndo undo);

} // namespace sales
