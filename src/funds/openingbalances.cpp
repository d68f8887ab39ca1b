#include "funds/openingbalances.h"

#include "funds/picklists.h"
#include "funds/writesupport.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "db/connection.h"
#include "shell/auditlog.h"
#include "shell/writes.h"

#include <cmath>

namespace funds {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

db::Outcome save_opening_balance(db::Connection &conn, const OpeningEntry &e)
{
    if (e.amount.isEmpty())
        return db::Outcome::refused({});
    const QString name = e.counterparty.trimmed();
    bool isNumber = false;
    const double amount = e.amount.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(amount))
        return db::Outcome::refused(u(kOpeningNotANumber), u(kOpeningTitle));
    if (const QString tooBig = common::out_of_range_text({{u("年初金额"), amount}}); !tooBig.isEmpty())
        return db::Outcome::refused(tooBig, u(kOpeningTitle));
    return shell::run_write(
        conn, {.text = u(kOpeningFailed), .title = u(kOpeningTitle), .icon = platform::Icon::Information}, [&] {
            if (name.isEmpty() || !counterparty_exists(conn, name))
                return db::Outcome::refused(u(kNoSuchCounterparty), u(kNoSuchCounterpartyTitle));
            const QVariantList values{amount, common::iso_date(e.date), e.remark.trimmed(), name};
            const bool added =
                conn.scalar(QStringLiteral("select count(*) from cw_zj_ini where 用户名=?"), {name}).toInt() == 0;
            if (added)
                execute_one_row(conn,
                                QStringLiteral("insert into cw_zj_ini (初始值, 日期, 备注, 用户名) values (?, ?, ?, ?)"),
                                values);
            else if (conn.execute(QStringLiteral("update cw_zj_ini set 初始值=?, 日期=?, 备注=? where 用户名=?"), values)
                     != 1)
                return db::Outcome::notFound(u(kOpeningFailed), u(kOpeningTitle));
            shell::write_log(conn, u(kLogOpening), audit_detail(name), 0);
            return db::Outcome::done(u(kOpeningSaved), u(kOpeningTitle)).with(added);
        });
}

} // namespace funds
