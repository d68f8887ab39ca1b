#pragma once
// What every funds write shares: the audit detail of the signed-in user, an
// insert that must add exactly one row, and the date boxes as stored.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace db {
class Connection;
}

namespace funds {

inline constexpr const char *kTitlePrompt = "提示！";

// user name + "/" + what the record is about.
QString audit_detail(const QString &what);

// Runs a statement that must change exactly one row; any other count
// throws, so the caller's transaction rolls back.
void execute_one_row(db::Connection &conn, const QString &sql, const QVariantList &params);

// A date box as stored: ISO text of a "yyyy-M-d" entry; null for an empty box.
// valid is false when the box holds something that is not a date.
struct DateText {
    QVariant value;
    bool valid = true;
};
DateText date_text(const QString &typed);

} // namespace funds

#include "db/outcome.h"

#include <QStringList>
#include <functional>

namespace funds {

inline constexpr const char *kRebuildFailed = "处理没有完成，数据没有改变，请重做！";

// A rebuild of work tables (or of stored balance columns) as one write: it
// commits whole or not at all, and on the server it first takes the tables'
// write lock (SQLite's BEGIN IMMEDIATE already admits one writer), so two
// desks rebuilding at once queue instead of mixing their rows. A failure
// rolls everything back and says kRebuildFailed with the database's words.
db::Outcome run_rebuild(db::Connection &conn, const QStringList &lockedTables, const std::function<db::Outcome()> &rebuild);

// Inside a write: on the server, takes the tables' write lock (SQLite's BEGIN
// IMMEDIATE already admits one writer).
void lock_tables(db::Connection &conn, const QStringList &tables);

// The first of the month and the first of the next month, as ISO text: a
// month is the range [from, to) on an ISO date column.
struct MonthRange {
    QString from, to;
};
MonthRange month_range(int year, int month);
MonthRange year_range(int year);

} // namespace funds
