/*
 * Holds the helpers that the funds writes are built from: audit text, a one-row check, date
 * conversion, table locks and date ranges. execute_one_row and lock_tables belong inside a
 * caller's transaction, which run_rebuild opens for its callers.
 */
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
    // Zero rows is as much an error as several; throwing leaves the caller no count to forget.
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

#include "shell/writes.h"

#include <QDate>

namespace funds {

db::Outcome run_rebuild(db::Connection &conn, const QStringList &lockedTables, const std::function<db::Outcome()> &rebuild)
{
    return shell::run_write(
        conn, {.text = QString::fromUtf8(kRebuildFailed), .title = QStringLiteral("系统提示！"),
               .icon = platform::Icon::Information},
        [&] {
            // The locks come before the rebuild reads or deletes anything.
            lock_tables(conn, lockedTables);
            return rebuild();
        });
}

void lock_tables(db::Connection &conn, const QStringList &tables)
{
    // PostgreSQL holds these locks until the transaction ends and still lets plain selects
    // through. Tables are locked in list order, so callers sharing tables should name them in the
    // same order to avoid a deadlock.
    if (conn.backend() == db::Backend::PostgreSQL) {
        for (const QString &table : tables)
            conn.execute(QStringLiteral("lock table ") + table + QStringLiteral(" in exclusive mode"));
    }
}

MonthRange month_range(int year, int month)
{
    const QDate first(year, month, 1);
    // addMonths carries into the next year: month 12 of 2024 ends at 2025-01-01.
    return {common::iso_date(first), common::iso_date(first.addMonths(1))};
}

MonthRange year_range(int year)
{
    return {common::iso_date(QDate(year, 1, 1)), common::iso_date(QDate(year + 1, 1, 1))};
}

} // namespace funds
