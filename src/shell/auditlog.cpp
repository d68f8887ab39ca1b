#include "shell/auditlog.h"

#include "common/dates.h"
#include "db/connection.h"
#include "shell/appstate.h"

#include <QDateTime>

namespace shell {

namespace {

const QString kInsert = QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values (?, ?, ?, ?, ?)");

QVariantList log_values(const QString &userNumber, const QString &event, const QString &detail, qint16 mark)
{
    return {userNumber.trimmed(), common::iso_datetime(QDateTime::currentDateTime()), event.trimmed(), detail, mark};
}

} // namespace

void write_log(db::Connection &conn, const QString &event, const QString &detail, qint16 mark)
{
    // Nothing reads it back in the write: on a server it goes with COMMIT.
    conn.executeHeld(kInsert, log_values(app().login.userNumber, event, detail, mark));
}

void write_log_as(db::Connection &conn, const QString &userNumber, const QString &event, const QString &detail,
                  qint16 mark)
{
    conn.executeHeld(kInsert, log_values(userNumber, event, detail, mark));
}

void record_failure(db::Connection &conn, const QString &event, const QString &detail, qint16 mark)
{
    // Sent at once: a record that cannot be written must not fail the write it is in.
    try {
        conn.execute(kInsert, log_values(app().login.userNumber, event, detail, mark));
    } catch (...) {
    }
}

} // namespace shell
