#pragma once
// The invoice register's lookup (cw_fp_jh): every column of the rows asked
// for, and the counterparty names of its pick list. Typed text is text: a
// % or _ matches only itself, and "begins with" is a range on the column.
#include "db/lists/queryrows.h"

#include <QStringList>

namespace db {
class Connection;
}

namespace querytools {

// The rows of the organisation (the window's opening list).
db::QueryRows organisation_invoices(db::Connection &conn, const QString &organisation);
// 查询: with text in either box, the rows whose 发票号 and 机构名称 begin with
// the trimmed texts (an empty text: any that is not null), by ID; with both
// boxes empty, every row with a 机构名称, by 发票号 and ID.
db::QueryRows invoices_beginning(db::Connection &conn, const QString &numberBox, const QString &nameBox);
// Enter in the number box: the rows of exactly that number, of any organisation.
db::QueryRows invoices_numbered(db::Connection &conn, const QString &numberBox);
// The pick list: counterparty names whose search code begins with the typed text.
QStringList counterparty_names(db::Connection &conn, const QString &typed);

} // namespace querytools
