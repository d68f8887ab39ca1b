/*
 * Turns a user's condition into a SELECT and runs it on a separate reader connection. Both public
 * functions follow the same path: registered columns are matched with the source's real ones, the
 * condition is parsed against them, values with a NUL are refused, and run_reader fetches the
 * rows. The registry is read on the caller's connection, the result on the reader. Refusals return
 * before a reader is opened, and exceptions end as a Failed outcome, so callers need only look at
 * the outcome.
 */
#include "querytools/queries.h"

#include "querytools/condition.h"
#include "querytools/registry.h"
#include "querytools/texts.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/like.h"
#include "db/sqlname.h"

#include <algorithm>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace querytools {

namespace {

// The wording one window uses for both refusals and failures, passed along so that the shared
// helpers need not know which query they serve.
struct Refusal {
    const char *text;
    const char *title;
};
constexpr Refusal kAdhoc{kAdhocRefusal, ""};
constexpr Refusal kReport{kReportRefusal, kReportRefusalTitle};

QueryOutcome refused(const Refusal &r)
{
    QueryOutcome out;
    // Assigns only the db::Outcome part of the result; rows, cut and widths keep their empty
    // defaults.
    static_cast<db::Outcome &>(out) = db::Outcome::refused(QString::fromUtf8(r.text), QString::fromUtf8(r.title),
                                                           platform::Icon::Information);
    return out;
}

QueryOutcome failed(const Refusal &r, const std::exception &ex)
{
    QueryOutcome out;
    // Unlike a refusal, this also carries the exception's text beside the window's own words.
    static_cast<db::Outcome &>(out) = db::Outcome::failed(QString::fromUtf8(r.text), db::error_text(ex),
                                                          QString::fromUtf8(r.title), platform::Icon::Information);
    return out;
}

// A typed value holding a NUL, which the server's text cannot hold: refused
// on both databases with the words every search box uses.
bool holds_nul(const QVariantList &params)
{
    // Only string values are examined; a parameter of another type passes.
    return std::any_of(params.cbegin(), params.cend(), [](const QVariant &v) {
        return v.typeId() == QMetaType::QString && v.toString().contains(QChar(u'\0'));
    });
}

QueryOutcome nul_refused(const Refusal &r)
{
    QueryOutcome out;
    static_cast<db::Outcome &>(out) = db::Outcome::refused(QString::fromUtf8(db::kSearchHasNul),
                                                           QString::fromUtf8(r.title), platform::Icon::Information);
    return out;
}

// The registered columns as the source spells them; nothing when one of
// them is not a column of the source (a registry that went wrong).
std::optional<QList<SourceColumn>> offered_columns(const QStringList &registered, const QList<SourceColumn> &source)
{
    QList<SourceColumn> out;
    for (const QString &name : registered) {
        const auto column = find_column(source, name);
        if (!column)
            return std::nullopt;
        out << *column;
    }
    // An empty registry yields an empty list, not nullopt, which is why adhoc_query tests for
    // missing names itself.
    return out;
}

QString select_list(const QList<SourceColumn> &columns)
{
    QStringList names;
    for (const SourceColumn &c : columns)
        names << db::quoted_name(c.name);
    return names.join(QStringLiteral(", "));
}

// A failed statement of the reader: its deadline in words of its own
// (SQLite's interrupt, the server's cancel), anything else in the database's.
[[noreturn]] void reader_failed(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    if (code == QLatin1String("9") || code == QLatin1String("57014"))
        throw db::Error(QString::fromUtf8(kQueryStopped));
    throw db::Error(QStringLiteral("SQL 语句执行失败。"), e);
}

// Reads at most maxRows + 1 rows of the statement on a reader of its own.
QueryOutcome run_reader(db::Connection &conn, const QString &source, const QString &sql, const QVariantList &params,
                        const QueryLimits &limits, const Refusal &refusal)
{
    QueryOutcome out;
    try {
        db::Connection reader;
        reader.openReader(conn, limits.timeoutMs);
        // Has to come before the statement runs, so that the limit to this one source already
        // applies to it.
        reader.limitReadsTo(source);
        {
            // The inner block ends the query before the reader connection it runs on is closed.
            QSqlQuery q(reader.database());
            q.setForwardOnly(true); // the server hands rows over one by one
            try {
                db::run(q, sql, params);
            } catch (const db::Error &) {
                // The driver's own error is used instead of the caught one, because reader_failed
                // needs its native code to recognise a timeout.
                reader_failed(q.lastError());
            }
            // Column names are taken before the first row, so a result without rows still has its
            // headings.
            const QSqlRecord record = q.record();
            for (int i = 0; i < record.count(); ++i)
                out.rows.columns << record.fieldName(i);
            for (;;) {
                if (!q.next()) {
                    // A statement stopped between rows ends the rows too: never a short list.
                    if (q.lastError().isValid())
                        reader_failed(q.lastError());
                    break;
                }
                // Tested after one more row has been fetched, which tells a full result from a cut
                // one. With maxRows 20000, exactly 20000 rows are not marked as cut; a 20001st is
                // dropped and sets the flag.
                if (out.rows.rows.size() >= limits.maxRows) {
                    out.cut = true;
                    break;
                }
                QVariantList row;
                row.reserve(record.count());
                for (int i = 0; i < record.count(); ++i)
                    row << q.value(i);
                out.rows.rows << row;
            }
            q.finish();
        }
    } catch (const std::exception &ex) {
        // Rows already read stay behind in out, so a failure midway returns none of them.
        return failed(refusal, ex);
    }
    if (out.cut)
        out.text = QString::fromUtf8(kRowsCut).arg(limits.maxRows);
    return out;
}

QString statement(const QString &columns, const QString &source, const Condition &c)
{
    // The columns arrive quoted or as "*", and only the source is quoted here. The two clauses are
    // independent: a condition that only sorts adds "order by" without "where".
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + db::quoted_name(source);
    if (!c.where.isEmpty())
        sql += QStringLiteral(" where ") + c.where;
    if (!c.orderBy.isEmpty())
        sql += QStringLiteral(" order by ") + c.orderBy;
    return sql;
}

} // namespace

QueryOutcome adhoc_query(db::Connection &conn, int tableNumber, const QString &condition, const QueryLimits &limits)
try {
    if (tableNumber <= 0)
        return refused(kAdhoc);
    // The number leads to a registered name, and the name to a source that really exists; if
    // either step finds nothing, the query is refused.
    const auto registered = registered_source(conn, tableNumber);
    const auto source = registered ? find_source(conn, *registered) : std::nullopt;
    if (!source)
        return refused(kAdhoc);
    const QStringList names = registered_columns(conn, tableNumber);
    const auto columns = offered_columns(names, source->columns);
    if (names.isEmpty() || !columns)
        return refused(kAdhoc);
    // leadingOrder lets the condition begin with its ordering and have no filter; the invoice
    // reports do not ask for this.
    const auto parsed = parse_condition(condition, *columns, {.leadingOrder = true});
    if (!parsed)
        return refused(kAdhoc);
    if (holds_nul(parsed->params))
        return nul_refused(kAdhoc);
    QueryOutcome out = run_reader(conn, source->name, statement(select_list(*columns), source->name, *parsed),
                                  parsed->params, limits, kAdhoc);
    // Widths are read from the registry only once there are rows to show them with.
    if (out.ok())
        out.widths = registered_widths(conn, tableNumber);
    return out;
} catch (const std::exception &ex) {
    return failed(kAdhoc, ex);
}

QueryOutcome invoice_report(db::Connection &conn, ReportSource which, const QString &condition,
                            const QString &columnChoice, const QueryLimits &limits)
try {
    // The enum value doubles as the registry's table number: Purchases is 1, so it reads the
    // columns registered under 1 and selects from c_jh. Changing the enum's values would change
    // which registration is used.
    const QString source = which == ReportSource::Purchases ? QStringLiteral("c_jh") : QStringLiteral("v_xs");
    const auto columns = offered_columns(registered_columns(conn, int(which)), source_columns(conn, source));
    if (!columns)
        return refused(kReport);
    QList<SourceColumn> chosen;
    // Empty parts are skipped and names trimmed, so "a,, b" asks for a and b in that order. One
    // name outside the registered columns refuses the whole query.
    for (const QString &name : columnChoice.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto column = find_column(*columns, name.trimmed());
        if (!column)
            return refused(kReport);
        chosen << *column;
    }
    // Checked against all registered columns, not just the chosen ones, so rows can be filtered by
    // a column that is not displayed.
    const auto parsed = parse_condition(condition, *columns);
    if (!parsed)
        return refused(kReport);
    if (holds_nul(parsed->params))
        return nul_refused(kReport);
    // No choice selects "*", which means every column of the source and not only the registered
    // ones.
    const QString list = chosen.isEmpty() ? QStringLiteral("*") : select_list(chosen);
    return run_reader(conn, source, statement(list, source, *parsed), parsed->params, limits, kReport);
} catch (const std::exception &ex) {
    return failed(kReport, ex);
}

} // namespace querytools
