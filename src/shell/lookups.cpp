/*
 * Runs the select behind each pick list and returns the rows as trimmed values. each_row opens,
 * steps and closes the recordset, texts uses it for lists of a single column, and the typed
 * searches bind the result of pattern as a parameter. No result is kept, so every lookup asks the
 * database again, while entries and names only reshape rows already found.
 */
#include "shell/lookups.h"

#include "db/connection.h"
#include "db/like.h"
#include "db/recordset.h"
#include "shell/sets/accountset.h"

namespace shell::lookup {

namespace {

// The result belongs with db::kLikeEscape: a query that binds it has to add that text after its
// like ?, or escaped signs would not be read as plain text.
QString pattern(const QString &typed, Match match)
{
    return match == Match::Beginning ? db::like_prefix(typed) : db::like_containing(typed);
}

// Opens the query read-only and calls take for each row.
template <typename F>
void each_row(db::Connection &conn, const QString &sql, const QVariantList &params, F &&take)
{
    db::Recordset rs;
    rs.open(sql, conn, db::Recordset::Lock::ReadOnly, params);
    // take sees the recordset at its current row and must not move or close it, since the loop
    // does the stepping.
    for (; !rs.eof(); rs.moveNext())
        take(rs);
    rs.close();
}

QStringList texts(db::Connection &conn, const QString &sql, const QString &column, const QVariantList &params = {})
{
    QStringList out;
    // One text per row, with empty and repeated ones kept. counterparty_remark relies on this to
    // count the rows.
    each_row(conn, sql, params, [&](db::Recordset &rs) { out << rs.text(column).trimmed(); });
    return out;
}

} // namespace

QVector<StaffMember> staff(db::Connection &conn)
{
    QVector<StaffMember> out;
    each_row(conn, QStringLiteral("select ID, 人员名称 from t_rybm order by ID"), {}, [&](db::Recordset &rs) {
        const QString name = rs.text(QStringLiteral("人员名称")).trimmed();
        // Compared after trimming, so spaces around the stored name cannot bring the administrator
        // into the list.
        if (name != QLatin1String(kAdminName))
            out.append({rs.value(QStringLiteral("ID")).toLongLong(), name});
    });
    return out;
}

QStringList staff_names(db::Connection &conn)
{
    QStringList out;
    // Going through staff applies the same exclusion of the administrator and the same order.
    for (const StaffMember &m : staff(conn))
        out << m.name;
    return out;
}

QStringList warehouse_names(db::Connection &conn)
{
    return texts(conn, QStringLiteral("select 分库名称 from pc_fk order by id"), QStringLiteral("分库名称"));
}

QStringList organisation_names(db::Connection &conn)
{
    return texts(conn, QStringLiteral("select 机构名称 from t_jgsz order by ID"), QStringLiteral("机构名称"));
}

QStringList origin_names(db::Connection &conn)
{
    return texts(conn, QStringLiteral("select 产地 from pc_cd order by id"), QStringLiteral("产地"));
}

QStringList bank_names(db::Connection &conn)
{
    return texts(conn, QStringLiteral("select bank from qm_bank order by ID"), QStringLiteral("bank"));
}

QStringList origins(db::Connection &conn, const QString &typed, Match match)
{
    // jc is only searched; the list shows 产地.
    return texts(conn, QStringLiteral("select 产地 from pc_cd where jc like ?") + QLatin1String(db::kLikeEscape)
                           + QStringLiteral(" order by id"),
                 QStringLiteral("产地"), {pattern(typed, match)});
}

QVector<Counterparty> counterparties(db::Connection &conn, const QString &typed, const QString &kind, Match match)
{
    QString sql = QStringLiteral("select 用户名称, 用户编码, 用户检索码, 性质 from t_yhda where 用户检索码 like ?")
                  + QLatin1String(db::kLikeEscape);
    // The pattern belongs to the first ?. The kind is added to text and parameters together, so
    // both stay in step.
    QVariantList params{pattern(typed, match)};
    if (!kind.trimmed().isEmpty()) {
        sql += QStringLiteral(" and 性质=?");
        params << kind.trimmed();
    }
    sql += QStringLiteral(" order by ID");
    QVector<Counterparty> out;
    each_row(conn, sql, params, [&](db::Recordset &rs) {
        // Filled by position: the order must be that of the members of Counterparty. All four are
        // strings, so the compiler would not notice a swap.
        out.append({rs.text(QStringLiteral("用户名称")).trimmed(), rs.text(QStringLiteral("用户编码")).trimmed(),
                    rs.text(QStringLiteral("用户检索码")).trimmed(), rs.text(QStringLiteral("性质")).trimmed()});
    });
    return out;
}

QString counterparty_remark(db::Connection &conn, const QString &name, const QString &kind)
{
    // The kind is always part of this condition. An empty one looks for rows whose 性质 is empty,
    // whereas in counterparties it drops the condition.
    const QStringList remarks = texts(conn, QStringLiteral("select 备注 from t_yhda where 用户名称=? and 性质=?"),
                                      QStringLiteral("备注"), {name.trimmed(), kind.trimmed()});
    // Two rows of the same name and kind give an empty remark, as nothing tells which one is
    // meant.
    return remarks.size() == 1 ? remarks.first() : QString();
}

QVector<Product> products(db::Connection &conn, const QString &typed, Match match)
{
    QVector<Product> out;
    each_row(conn,
             QStringLiteral("select 名称, 编码, 规格 from pc_cp where 属性=1 and jc like ?") + QLatin1String(db::kLikeEscape)
                 + QStringLiteral(" order by id"),
             {pattern(typed, match)}, [&](db::Recordset &rs) {
                 // By position again: name, code, spec, as in Product.
                 out.append({rs.text(QStringLiteral("名称")).trimmed(), rs.text(QStringLiteral("编码")).trimmed(),
                             rs.text(QStringLiteral("规格")).trimmed()});
             });
    return out;
}

QStringList entries(const QVector<Counterparty> &found)
{
    // Entries keep the order and number of found, so an index in the list is also the index of its
    // row. Name 甲 with code 0102 gives "甲.0102".
    QStringList out;
    for (const Counterparty &c : found)
        out << c.name + u'.' + c.code;
    return out;
}

QStringList entries(const QVector<Product> &found)
{
    // The index matches the row here too.
    QStringList out;
    for (const Product &p : found)
        out << p.name + u'.' + p.code;
    return out;
}

QStringList names(const QVector<Counterparty> &found)
{
    // Equal names are not merged, which keeps the indexes in line with found.
    QStringList out;
    for (const Counterparty &c : found)
        out << c.name;
    return out;
}

} // namespace shell::lookup
