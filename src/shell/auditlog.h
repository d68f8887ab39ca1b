#pragma once
#include <QString>

namespace db {
class Connection;
}

namespace shell {

// Appends one row to the audit log rz on the connection the engine was given:
// the signed-in user's number, the current moment, the event text, the detail
// and the mark (0 done, 1 error); number and event are stored trimmed, so the
// log's filters compare the columns themselves. Inside that connection's
// transaction the row goes with it, so a document and its record commit or
// roll back together.
void write_log(db::Connection &conn, const QString &event, const QString &detail, qint16 mark);
// The same for work no signed-in user does (the upgrade of an account set),
// under the user number it is done in the name of.
void write_log_as(db::Connection &conn, const QString &userNumber, const QString &event, const QString &detail,
                  qint16 mark);

// After a write has rolled back: appends its error record on the same
// connection. A second failure here is swallowed: the first one is what the
// user is told.
void record_failure(db::Connection &conn, const QString &event, const QString &detail, qint16 mark = 1);

} // namespace shell
