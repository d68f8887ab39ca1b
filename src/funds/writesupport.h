#pragma once
// What every funds write shares: the audit detail of the signed-in user, a
// write that must touch exactly one row, and the outcome of a write that the
// database refused.
#include "db/outcome.h"

#include <QString>
#include <QVariantList>
#include <exception>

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

// After the rollback: the error record (when an event is given, with the
// user and the database's words) and the failure the window shows.
db::Outcome write_failed(const std::exception &ex, const char *errorEvent, const char *text, const char *title);

// A date box as stored: ISO text of a "yyyy-M-d" entry; null for an empty box.
// valid is false when the box holds something that is not a date.
struct DateText {
    QVariant value;
    bool valid = true;
};
DateText date_text(const QString &typed);

} // namespace funds
