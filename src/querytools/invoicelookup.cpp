/*
 * Composes the SELECTs on cw_fp_jh behind the invoice lookup window and runs them on the caller's
 * connection. Typed text travels as bound parameters, while column names are fixed in the code.
 * The pick list's names come from the shared counterparty lookup instead.
 */
#include "querytools/invoicelookup.h"

#include "db/connection.h"
#include "db/like.h"
#include "db/textprefix.h"
#include "shell/lookups.h"

namespace querytools {

namespace {

// "Begins with" on one column; an empty prefix still asks for a value.
QString beginning(const QString &column, const QString &typed, QVariantList &params)
{
    const QString prefix = db::search_text(typed.trimmed());
    const QString range = db::prefix_condition(column, prefix, params);
    // Without this fallback an empty box would leave a gap beside the "and" in the caller's
    // statement.
    return range.isEmpty() ? column + QStringLiteral(" is not null") : range;
}

} // namespace

db::QueryRows organisation_invoices(db::Connection &conn, const QString &organisation)
{
    return db::query_rows(conn, QStringLiteral("select * from cw_fp_jh where 机构名称=? order by 发票号 nulls first, ID"),
                          {organisation.trimmed()});
}

db::QueryRows invoices_beginning(db::Connection &conn, const QString &numberBox, const QString &nameBox)
{
    QVariantList params;
    // Tested before trimming: a box holding one space counts as text and takes the second
    // statement, which also requires a 发票号 and sorts by ID alone.
    if (numberBox.isEmpty() && nameBox.isEmpty())
        return db::query_rows(conn, QStringLiteral("select * from cw_fp_jh where 机构名称 is not null order by 发票号 nulls first, ID"));
    // Both calls add to the same params, so they must run in the order their conditions stand in
    // the statement; otherwise values would be bound to the wrong column.
    const QString number = beginning(QStringLiteral("发票号"), numberBox, params);
    const QString name = beginning(QStringLiteral("机构名称"), nameBox, params);
    return db::query_rows(conn, QStringLiteral("select * from cw_fp_jh where ") + number + QStringLiteral(" and ") + name
                                    + QStringLiteral(" order by ID"),
                          params);
}

db::QueryRows invoices_numbered(db::Connection &conn, const QString &numberBox)
{
    // The trimmed text is compared as a whole: "12" does not find "123", as the button's search
    // would.
    return db::query_rows(conn, QStringLiteral("select * from cw_fp_jh where 发票号=? order by ID"),
                          {db::search_text(numberBox.trimmed())});
}

QStringList counterparty_names(db::Connection &conn, const QString &typed)
{
    return shell::lookup::names(shell::lookup::counterparties(conn, typed, {}, shell::lookup::Match::Beginning));
}

} // namespace querytools
