#pragma once
// The audit-log viewer's work on table rz: the two filter lists, the list by
// event text and user, and the deletion by the same filter.
#include "db/lists/listquery.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace shell {

// Distinct event texts, trimmed, in the order the database returns them.
QStringList log_event_items(db::Connection &conn);
// "人员名称.NNN" per staff member other than the administrator.
QStringList log_user_items(db::Connection &conn);

struct LogFilter {
    QString event; // the 项目 box: event texts beginning with it
    QString user;  // the 人员 box: empty, or an item "name.NNN"
};

// A user box that is neither empty nor ends in "." and the digits of a user
// number (three, or more from 1000 on) cannot be
// split into name and number; such a filter is refused before any query.
bool log_filter_valid(const LogFilter &filter);

// The rows whose event begins with the filter's text and, with a user, that
// carry the user's number and whose staff name begins with the user's name
// part; texts match as typed (a % or _ is text, case counts). Rows of
// unknown user numbers are left out. Sorted by 流水号. An invalid filter
// lists nothing. The list as a query a window reads a page at a time, and read whole.
db::ListQuery log_list(const LogFilter &filter);
db::QueryRows query_log(db::Connection &conn, const LogFilter &filter);

inline constexpr const char *kLogDeleted = "删除完成.";
inline constexpr const char *kLogNothingToDelete = "没有符合条件的日志，没有删除！";

// Deletes exactly the rows query_log lists for the filter and records the
// deletion as "删除日志" in the same transaction (kLogDeleted, the value the
// rows deleted). No row matched, or an invalid filter: NotFound
// (kLogNothingToDelete).
db::Outcome delete_log(db::Connection &conn, const LogFilter &filter, const QString &signedInName);

} // namespace shell
