/*
 * Stores two kinds of starting figure for a counterparty: one net fund amount in cw_zj_ini, and a
 * carried-over invoice balance per year in cw_kp_u or cw_kp_u_. Both saves check name and amount
 * before the database is touched, then write the row and its audit record inside one
 * shell::run_write. The fund row is updated in place or inserted, while the invoice row is deleted
 * and inserted again under a table lock.
 */
#include "funds/openingbalances.h"

#include "funds/writesupport.h"

#include "common/dates.h"
#include "common/money.h"
#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "shell/auditlog.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

namespace funds {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The amount a box holds: the number its text begins with. A text that is
// no number at all is refused rather than stored as 0.
db::Outcome read_amount(const QString &text, double &amount)
{
    // Blank text gets past this test, which is how an invoice opening left empty becomes 0.
    if (!text.trimmed().isEmpty() && !common::has_leading_number(text))
        return db::Outcome::refused(u(kOpeningNotANumber), u(kOpeningTitle));
    amount = common::leading_number(text);
    // The caller's amount is already set when this refuses, so use it only after an ok outcome.
    if (const QString tooBig = common::out_of_range_text({{u("年初金额"), amount}}); !tooBig.isEmpty())
        return shell::unstorable(tooBig);
    return db::Outcome::done();
}

shell::WriteFailure opening_failure()
{
    return {.text = u(kOpeningFailed), .title = u(kOpeningTitle), .icon = platform::Icon::Information};
}

} // namespace

db::Outcome save_opening_balance(db::Connection &conn, const OpeningEntry &e)
{
    if (e.amount.isEmpty())
        return db::Outcome::refused({});
    double amount = 0;
    if (db::Outcome r = read_amount(e.amount, amount); !r.ok())
        return r;
    const QString name = e.counterparty.trimmed();
    if (const QString tooLong = common::too_long_text({{u("用户单位"), name}}); !tooLong.isEmpty())
        return shell::unstorable(tooLong);
    return shell::run_write(conn, opening_failure(), [&] {
        // The name stands last because both statements bind it last, so one list serves the insert
        // and the update; reorder all three together.
        const QVariantList values{amount, common::iso_date(e.date), e.remark.trimmed(), name};
        // The count chooses insert or update. If two rows shared the name, the update would change
        // 2 and end as notFound.
        const bool added =
            conn.scalar(QStringLiteral("select count(*) from cw_zj_ini where 用户名=?"), {name}).toInt() == 0;
        if (added)
            execute_one_row(conn, QStringLiteral("insert into cw_zj_ini (初始值, 日期, 备注, 用户名) values (?, ?, ?, ?)"),
                            values);
        else if (conn.execute(QStringLiteral("update cw_zj_ini set 初始值=?, 日期=?, 备注=? where 用户名=?"), values) != 1)
            return db::Outcome::notFound(u(kOpeningFailed), u(kOpeningTitle));
        shell::write_log(conn, u(kLogOpening), audit_detail(name), 0);
        return db::Outcome::done(u(kOpeningSaved), u(kOpeningTitle)).with(added);
    });
}

db::Outcome save_invoice_opening(db::Connection &conn, const InvoiceOpeningEntry &e)
{
    const QString name = e.counterparty.trimmed();
    if (name.isEmpty())
        return db::Outcome::refused({});
    if (const QString tooLong = common::too_long_text({{u("用户单位"), name}}); !tooLong.isEmpty())
        return shell::unstorable(tooLong);
    double amount = 0;
    if (db::Outcome r = read_amount(e.amount, amount); !r.ok())
        return r;
    // A table name cannot be a bound parameter, so it is joined into the SQL; it comes only from
    // these two literals.
    const QString table = e.supplier ? QStringLiteral("cw_kp_u") : QStringLiteral("cw_kp_u_");
    // For a date in 2024 this is 2024-01-01 up to but not including 2025-01-01, so other years'
    // rows stay.
    const MonthRange year = year_range(e.date.year());
    return shell::run_write(conn, opening_failure(), [&] {
        // Two desks saving the same counterparty queue, so one row remains.
        lock_tables(conn, {table});
        // The count is ignored, since a first entry has nothing to delete.
        conn.execute(QStringLiteral("delete from ") + table + QStringLiteral(" where yh=? and zy=? and rq>=? and rq<?"),
                     {name, u(kInvoiceOpeningRow), year.from, year.to});
        execute_one_row(conn, QStringLiteral("insert into ") + table + QStringLiteral(" (yh, zy, lastyje, rq) values (?, ?, ?, ?)"),
                        {name, u(kInvoiceOpeningRow), common::Money::fromDouble(amount).toDouble(),
                         common::iso_date(e.date)});
        shell::write_log(conn, u(e.supplier ? kLogSupplierInvoice : kLogCustomerInvoice), audit_detail(name), 0);
        return db::Outcome::done(u(e.supplier ? kSupplierInvoiceSaved : kCustomerInvoiceSaved), u(kOpeningTitle));
    });
}

} // namespace funds
