#include "shell/logviewer.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/accountset.h"
#include "shell/auditlog.h"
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
    return user.mid(user.lastIndexOf(QLatin1Char('.')) + 1);
}

QString user_name_part(const LogFilter &f)
{
    const QString user = trimmed(f, true);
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
    db::Recordset rs;
    rs.open(QStringLiteral("select 人员名称, ID from t_rybm order by ID"), conn);
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = rs.text(QStringLiteral("人员名称")).trimmed();
        if (name != QLatin1String(kAdminName))
            items << name + QLatin1Char('.') + format_user_number(rs.value(QStringLiteral("ID")).toLongLong());
    }
    rs.close();
    return items;
}

bool log_filter_valid(const LogFilter &filter)
{
    const QString user = trimmed(filter, true);
    if (user.isEmpty())
        return true;
    const QString number = user_number_part(filter);
    if (!user.contains(QLatin1Char('.')) || number.size() < 3)
        return false;
    for (QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

db::QueryRows query_log(db::Connection &conn, const LogFilter &filter)
{
    QString sql = QStringLiteral("select t_rybm.人员名称, rz.流水号, rz.使用时间, rz.功能, rz.号码 from rz, t_rybm "
                                 "where val(rz.工号)=val(t_rybm.id) and 功能 like ?");
    QVariantList params{QString(trimmed(filter, false) + QLatin1Char('%'))};
    if (!trimmed(filter, true).isEmpty()) {
        sql += QStringLiteral(" and 人员名称 like ?");
        params << QString(user_name_part(filter) + QLatin1Char('%'));
    }
    sql += QStringLiteral(" order by 流水号");

    return db::query_rows(conn, sql, params);
}

db::Outcome delete_log(db::Connection &conn, const LogFilter &filter, const QString &signedInName)
{
    const QString event = trimmed(filter, false);
    const QString number = user_number_part(filter);
    const QString title = QStringLiteral("系统提示！");
    const WriteFailure failure{QStringLiteral("%1"), title, platform::Icon::Information, QStringLiteral("删除日志")};
    return run_write(conn, failure, [&] {
        int deleted;
        if (!trimmed(filter, true).isEmpty())
            // The number exactly: a prefix would also take 1000 to 1009 with 100.
            deleted = conn.execute(QStringLiteral("delete from rz where trim(功能) like ? and trim(工号) = ?"),
                                   {QString(event + QLatin1Char('%')), number});
        else
            deleted = conn.execute(QStringLiteral("delete from rz where trim(功能) like ?"),
                                   {QString(event + QLatin1Char('%'))});
        if (deleted == 0)
            return db::Outcome::notFound(QString::fromUtf8(kLogNothingToDelete), title, platform::Icon::Information);
        write_log(conn, QStringLiteral("删除日志"),
                  signedInName + QStringLiteral("/功能 like '") + event + QStringLiteral("%' and 工号 like '") + number
                      + QStringLiteral("%'/"),
                  0);
        return db::Outcome::done(QString::fromUtf8(kLogDeleted), title, platform::Icon::Information).with(deleted);
    });
}

} // namespace shell
