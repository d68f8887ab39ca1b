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
