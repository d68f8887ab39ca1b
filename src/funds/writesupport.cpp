#include "funds/writesupport.h"

#include "common/dates.h"
#include "db/connection.h"
#include "db/error.h"
#include "shell/appstate.h"

namespace funds {

QString audit_detail(const QString &what)
{
    return shell::app().login.userName + QLatin1Char('/') + what;
}

void execute_one_row(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    const int changed = conn.execute(sql, params);
    if (changed != 1)
        throw db::Error(QStringLiteral("写入了%1行，应为1行").arg(changed));
}

DateText date_text(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return {};
    const QDate d = common::parse_date(t);
    if (!d.isValid())
        return {{}, false};
    return {common::iso_date(d), true};
}

} // namespace funds
