#pragma once
// Sales note printing (window c_xs_dy): the lines of the unprinted notes,
// the print program's key for a note, and the virtual print, the only thing
// that marks a note printed.
#include "db/lists/listquery.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QString>

namespace db {
class Connection;
}

namespace sales {

inline constexpr const char *kPrintCaption = "销售出库单打印";
inline constexpr const char *kRightNotePrint = "1005C";
inline constexpr const char *kSalesPrintKey = "XSDH";
inline constexpr const char *kPickNote = "请选择单号！";
inline constexpr const char *kNotePrinted = "虚拟打印完成！以后不再出现。";
inline constexpr const char *kNoNote = "没有单据";

// Every line of the unprinted notes.
db::ListQuery unprinted_list();
db::QueryRows unprinted_lines(db::Connection &conn);

// Sets 打印 on every line of the (trimmed) note. An empty number: Refused
// with kPickNote; a number without lines: NotFound with kNoNote.
db::Outcome mark_note_printed(db::Connection &conn, const QString &numberText);

} // namespace sales
