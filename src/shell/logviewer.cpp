/*
 * Fills the two filter boxes of the audit-log viewer, lists the matching rows and deletes them.
 * The filter is split at its last dot into name and number, checked by log_filter_valid and turned
 * by log_rows into SQL text with its parameters. Text and parameters belong together and must be
 * passed on as a pair. The deletion and its own log record are made inside one run_write call.
 */
#include "shell/logviewer.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/textprefix.h"
#include "db/transaction.h"
#include "shell/auditlog.h"
#include "shell/lookups.h"
#include "shell/signin.h"
#include "shell/writes.h"

namespace shell {

namespace {

QString trimmed(const LogFilter &f, bool user)
{
    return (user ? f.user : f.event).trimmed();
}

// An item is "name.NNN"; numbers reach four digits once ID reaches 1000.
QString user_number_part(const LogFilter &f)
{
    const QString user = trimmed(f, true);
    // The last dot decides, so "A.B.012" gives 012. Without a dot the index is -1 and the whole
    // text comes back.
    return user.mid(user.lastIndexOf(QLatin1Char('.')) + 1);
}

QString user_name_part(const LogFilter &f)
{
    const QString user = trimmed(f, true);
    // "A.B.012" gives "A.B". The lower bound of 0 matters without a dot, as left(-1) would return
    // the whole text instead of none.
    return user.left(std::max<qsizetype>(user.lastIndexOf(QLatin1Char('.')), 0));
}

} // namespace

QStringList log_event_items(db::Connection &conn)
{
    QStringList items;
    db::Recordset rs;
    rs.open(QStringLiteral("select distinct(功能) from rz"), conn);
    for (; !rs.eof(); rs.moveNext())
        items << rs.value(0).toString().trimmed();
    rs.close();
    return items;
}

QStringList log_user_items(db::Connection &conn)
{
    QStringList items;
    for (const lookup::StaffMember &m : lookup::staff(conn))
        items << m.name + QLatin1Char('.') + format_user_number(m.id);
    return items;
}

bool log_filter_valid(const LogFilter &filter)
{
    const QString user = trimmed(filter, true);
    if (user.isEmpty())
        return true;
    const QString number = user_number_part(filter);
    // The name may be empty: ".012" passes, "A.12" does not.
    if (!user.contains(QLatin1Char('.')) || number.size() < 3)
        return false;
    // Compared with 0 to 9 because QChar::isDigit also accepts the digits of other scripts.
    for (QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

namespace {

// The viewer's rows: rz joined to the staff row of its user number (rows of
// unknown numbers are left out), filtered by the event's leading text and by
// the chosen user, both matched as typed. The list and the deletion both
// take their rows from here, so a deletion removes exactly what the list shows.
struct LogRows {
    QString from;
    QVariantList params;
};

LogRows log_rows(const LogFilter &filter)
{
    LogRows r;
    QStringList where;
    // The statement stays well formed for an invalid filter: the conditions below are still added
    // with their parameters, and 1=0 keeps the result empty.
    if (!log_filter_valid(filter))
        where << QStringLiteral("1=0"); // lists nothing
    // The parameters are bound by position, so each condition has to join the list in the order
    // its values enter r.params: event, number, name.
    const QString event = db::prefix_condition(QStringLiteral("rz.功能"), trimmed(filter, false), r.params);
    if (!event.isEmpty())
        where << event;
    if (!trimmed(filter, true).isEmpty()) {
        // A number beyond the staff's own numbers lists nothing.
        const std::optional<qint32> id = common::integer_key(user_number_part(filter));
        where << QStringLiteral("rz.工号 = ? and t_rybm.ID = ?");
        // When the number gives no key, zeros fill the two ? marks so that marks and values still
        // agree in count; the 1=0 below shuts out all rows.
        r.params << format_user_number(id ? *id : 0) << (id ? QVariant(*id) : QVariant(0));
        if (!id)
            where << QStringLiteral("1=0");
        const QString name =
            db::prefix_condition(QStringLiteral("t_rybm.人员名称"), user_name_part(filter), r.params);
        if (!name.isEmpty())
            where << name;
    }
    // 工号 holds text such as 012, which val turns into 12 for the comparison with ID.
    r.from = QStringLiteral("from rz join t_rybm on t_rybm.ID = val(rz.工号)");
    if (!where.isEmpty())
        r.from += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    return r;
}

} // namespace

db::ListQuery log_list(const LogFilter &filter)
{
    const LogRows rows = log_rows(filter);
    // The select list has no ? of its own, so the parameters of rows.from fit the whole query
    // unchanged.
    return {.select = QStringLiteral("select t_rybm.人员名称, rz.流水号, rz.使用时间, rz.功能, rz.号码 ") + rows.from,
            .order = db::ascending({QStringLiteral("rz.流水号")}),
            .params = rows.params};
}

db::QueryRows query_log(db::Connection &conn, const LogFilter &filter)
{
    // Spares the database a query that could list nothing.
    if (!log_filter_valid(filter))
        return {};
    return db::list_rows(conn, log_list(filter));
}

db::Outcome delete_log(db::Connection &conn, const LogFilter &filter, const QString &signedInName)
{
    const QString title = QStringLiteral("系统提示！");
    const auto nothing = [&title] {
        return db::Outcome::notFound(QString::fromUtf8(kLogNothingToDelete), title, platform::Icon::Information);
    };
    // Answered before run_write, so an invalid filter starts no write.
    if (!log_filter_valid(filter))
        return nothing();
    const QString event = trimmed(filter, false);
    const LogRows rows = log_rows(filter);
    const WriteFailure failure{QStringLiteral("%1"), title, platform::Icon::Information, QStringLiteral("删除日志")};
    return run_write(conn, failure, [&] {
        // The rows are chosen through a join, so the delete takes their 流水号 from a subselect with
        // the same conditions and parameters as the list.
        const int deleted = conn.execute(
            QStringLiteral("delete from rz where 流水号 in (select rz.流水号 ") + rows.from + QLatin1Char(')'),
            rows.params);
        // Leaving here skips write_log, so a deletion that removed nothing leaves no record.
        if (deleted == 0)
            return nothing();
        // Describes the filter for a reader of the log and is not the SQL that ran: the number was
        // matched exactly, not by like. An empty user box is recorded as 工号 like '%'.
        write_log(conn, QStringLiteral("删除日志"),
                  signedInName + QStringLiteral("/功能 like '") + event + QStringLiteral("%' and 工号 like '")
                      + user_number_part(filter) + QStringLiteral("%'/"),
                  0);
        return db::Outcome::done(QString::fromUtf8(kLogDeleted), title, platform::Icon::Information).with(deleted);
    });
}

} // namespace shell
