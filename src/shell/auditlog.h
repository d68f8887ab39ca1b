#pragma once
#include <QString>

namespace shell {

// Appends one row to the audit log rz on the main connection: the signed-in
// user's number, the current moment, the event text, the detail and the mark
// (0 done, 1 error). Inside a caller's transaction the row goes with it.
// Uses shared recordset 1, which must not be open.
void write_log(const QString &event, const QString &detail, qint16 mark);

} // namespace shell
