#include "shell/auditlog.h"

#include "common/dates.h"
#include "db/connection.h"
#include "shell/appstate.h"

#include <QDateTime>

namespace shell {

void write_log(db::Connection &conn, const QString &event, const QString &detail, qint16 mark)
{
    conn.execute(QStringLiteral("insert into rz (工号, 使用时间, 功能, 号码, 标记) values (?, ?, ?, ?, ?)"),
                 {app().login.userNumber.trimmed(), common::iso_datetime(QDateTime::currentDateTime()), event.trimmed(),
                  detail, mark});
}

void record_failure(db::Connection &conn, const QString &event, const QString &detail, qint16 mark)
{
    try {
        write_log(conn, event, detail, mark);
    } catch (...) {
    }
}

} // namespace shell
