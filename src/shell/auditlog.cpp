#include "shell/auditlog.h"

#include "common/dates.h"
#include "shell/appstate.h"

#include <QDateTime>

namespace shell {

void write_log(const QString &event, const QString &detail, qint16 mark)
{
    AppState &a = app();
    a.sql(1) = QStringLiteral("select * from rz where 流水号=0  ");
    a.rs(1).open(a.sql(1), a.mainConnection(), db::Recordset::Lock::Optimistic);
    try {
    a.rs(1).addNew({
        {QStringLiteral("工号"), a.login.userNumber.trimmed()},
        {QStringLiteral("使用时间"), common::iso_datetime(QDateTime::currentDateTime())},
        {QStringLiteral("功能"), event.trimmed()},
        {QStringLiteral("号码"), detail},
        {QStringLiteral("标记"), mark},
    });
    a.rs(1).update();
    } catch (...) {
        // A failed write must not leave recordset 1 open for every later writer.
        a.rs(1).cancelUpdate();
        close_rs();
        throw;
    }
    close_rs();
}

} // namespace shell
