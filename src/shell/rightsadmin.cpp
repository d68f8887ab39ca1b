/*
 * Turns database rows into the staff, group and catalogue texts of rights administration, and
 * writes right lists back for one user or one named group. Lists are scrambled just before they
 * are stored and unscrambled as they are read. The displayed texts carry their number or code at
 * the end, and the helpers here cut it off from the right, so the order of parts in those texts
 * must not change. Each save hands its row test and its change to run_write as one lambda.
 */
#include "shell/rightsadmin.h"

#include "shell/passwords.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "platform/settings.h"
#include "shell/auditlog.h"
#include "shell/rights.h"
#include "shell/signin.h"
#include "shell/writes.h"

namespace shell {

namespace {

// Returns the first column of each row, untrimmed; callers trim where blanks do not matter.
QStringList column_texts(db::Connection &conn, const QString &sql, const QVariantList &params = {})
{
    QStringList out;
    db::Recordset rs;
    rs.open(sql, conn, db::Recordset::Lock::ReadOnly, params);
    for (; !rs.eof(); rs.moveNext())
        out << rs.value(0).toString();
    rs.close();
    return out;
}

// Nothing is returned for no row and for several rows alike. That differs from a single row with
// an empty list, which gives an empty string.
std::optional<QString> only_list(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    const QStringList stored = column_texts(conn, sql, params);
    if (stored.size() != 1)
        return std::nullopt;
    // Read exactly as stored: a scrambled list may begin or end with a blank.
    return read_right_list(stored.front());
}

} // namespace

QStringList staff_rights_items(db::Connection &conn)
{
    QStringList items;
    db::Recordset rs;
    rs.open(QStringLiteral("select 机构名称, 人员名称, ID from t_rybm order by ID"), conn);
    // The number goes last so that staff_item_number still finds it when a name itself contains a
    // point; ID 7 ends the item with ".007".
    for (; !rs.eof(); rs.moveNext())
        items << rs.text(QStringLiteral("机构名称")).trimmed() + QLatin1Char('/')
                     + rs.text(QStringLiteral("人员名称")).trimmed() + QLatin1Char('.')
                     + format_user_number(rs.value(QStringLiteral("ID")).toLongLong());
    rs.close();
    return items;
}

QStringList right_group_names(db::Connection &conn)
{
    QStringList names = column_texts(conn, QStringLiteral("select xgroup from x_group order by xgroup"));
    for (QString &n : names)
        n = n.trimmed();
    return names;
}

// One query lists the groups, then one query per group fetches its rights. A group's place is set
// by its lowest 序号: a group with 5 and 2 comes before one with 3 and 4.
QList<CatalogueGroup> rights_catalogue(db::Connection &conn)
{
    QList<CatalogueGroup> groups;
    // Groups in the order the catalogue lists them.
    const QStringList names =
        column_texts(conn, QStringLiteral("select 组 from x_quanxian group by 组 order by min(序号)"));
    for (const QString &name : names) {
        CatalogueGroup group;
        group.name = name;
        db::Recordset rs;
        rs.open(QStringLiteral("select 权限, 编号 from x_quanxian where 组=? order by 编号"), conn,
                db::Recordset::Lock::ReadOnly, {name.trimmed()});
        // The 编号 is trimmed because codes are taken from the end of this text; trailing blanks
        // would push characters out of the code.
        for (; !rs.eof(); rs.moveNext())
            group.rightTexts << rs.text(QStringLiteral("权限")) + QLatin1Char('.')
                                    + rs.text(QStringLiteral("编号")).trimmed();
        rs.close();
        groups << group;
    }
    return groups;
}

QString staff_item_number(const QString &item)
{
    // After the last point: three digits, or more once ID reaches 1000.
    const QString t = item.trimmed();
    const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
    // "….1000" gives "1000", where the last three characters would give "000". Text without a
    // point falls back to its last three characters.
    return dot < 0 ? t.right(3) : t.mid(dot + 1);
}

std::optional<QString> user_right_list(db::Connection &conn, const QString &userNumber)
{
    return only_list(conn, QStringLiteral("select qx from x_ryquanxian where rybh=?"), {userNumber});
}

std::optional<QString> group_right_list(db::Connection &conn, const QString &groupName)
{
    return only_list(conn, QStringLiteral("select quanxian from x_group where xgroup=?"), {groupName});
}

bool right_node_ticked(const QString &nodeText, const QString &list)
{
    // Four characters are looked for although an entry has five: a node ending in ".0012" is
    // stored as ".0012/", and "0012" occurs in it. A text shorter than four characters is looked
    // for whole.
    return rights_contains(list, nodeText.trimmed().right(4));
}

bool rights_save_needs_code(const QString &userNumber)
{
    // Compares text, so the number must come in its three-digit form; "7" does not count.
    return userNumber == QLatin1String("007");
}

bool rights_save_code_matches(const QString &entry)
{
    return access_code_matches(QString::fromLatin1(kRightsSaveCode), entry);
}

db::Outcome save_user_rights(db::Connection &conn, const QString &userNumber, const QString &list,
                             const QString &signedInName)
{
    const QString stored = store_right_list(list);
    const WriteFailure failure{QStringLiteral("你的分配权限没有完成，请重做！"), QStringLiteral("系统提示！"),
                               platform::Icon::Information, QStringLiteral("权限录入错误！"), QStringLiteral("%1")};
    // The count, the change and the log entry share one transaction, so no change stays without
    // its record and no record without its change.
    return run_write(conn, failure, [&] {
        const int rows =
            conn.scalar(QStringLiteral("select count(*) from x_ryquanxian where rybh=?"), {userNumber}).toInt();
        const bool updated = rows == 1;
        // One row is updated in place. With none, the delete removes nothing and the insert adds
        // the row; with three, all three go and one is added. Both of these cases are logged and
        // reported as a new entry, not as a modification.
        if (updated) {
            conn.execute(QStringLiteral("update x_ryquanxian set qx=? where rybh=?"), {stored, userNumber});
        } else {
            // Sign-in needs exactly one row: duplicates are replaced by the new one.
            conn.execute(QStringLiteral("delete from x_ryquanxian where rybh=?"), {userNumber});
            conn.execute(QStringLiteral("insert into x_ryquanxian (rybh, qx) values (?, ?)"), {userNumber, stored});
        }
        write_log(conn, updated ? QStringLiteral("权限修改") : QStringLiteral("权限录入"),
                  signedInName + QLatin1Char('/') + userNumber, 0);
        return db::Outcome::done(updated ? QStringLiteral("修改权限完成！") : QStringLiteral("分配权限完成！"),
                                 QStringLiteral("系统提示！"), platform::Icon::Information);
    });
}

namespace {

// Shared by the three group writes, so a failure in any of them is worded and recorded alike.
WriteFailure group_failure(const QString &signedInName)
{
    return {QStringLiteral("权限组已没有保存，请重做！"), {}, platform::Icon::Information,
            QStringLiteral("权限操作错误！"), QStringLiteral("%1") + signedInName.trimmed()};
}

db::Outcome group_done(const QString &text)
{
    return db::Outcome::done(text, QStringLiteral("系统提示"), platform::Icon::Information);
}

db::Outcome group_not_found(const char *text)
{
    return db::Outcome::notFound(QString::fromUtf8(text), QStringLiteral("系统提示"), platform::Icon::Information);
}

} // namespace

db::Outcome add_right_group(db::Connection &conn, const QString &name, const QString &list,
                            const QString &signedInName)
{
    // The trimmed name is used for the test, the insert and the log, so "A " and "A" count as the
    // same group.
    const QString group = name.trimmed();
    return run_write(conn, group_failure(signedInName), [&] {
        // Counting inside the same transaction as the insert keeps the test and the write
        // together. A refusal is returned before anything is written.
        if (conn.scalar(QStringLiteral("select count(*) from x_group where xgroup=?"), {group}).toInt() > 0)
            return db::Outcome::refused(QString::fromUtf8(kGroupExists), QStringLiteral("系统提示"),
                                        platform::Icon::Information);
        conn.execute(QStringLiteral("insert into x_group (xgroup, quanxian) values (?, ?)"),
                     {group, store_right_list(list)});
        write_log(conn, QStringLiteral("权限组录入"),
                  QStringLiteral("权限组/") + group + QLatin1Char('/') + signedInName.trimmed(), 0);
        return group_done(QStringLiteral("权限组已保存！"));
    });
}

db::Outcome update_right_group(db::Connection &conn, const QString &name, const QString &list,
                               const QString &signedInName)
{
    const QString group = name.trimmed();
    return run_write(conn, group_failure(signedInName), [&] {
        // Several rows of one name are turned away as well as none, because the update matches by
        // name and would overwrite them all.
        if (conn.scalar(QStringLiteral("select count(*) from x_group where xgroup=?"), {group}).toInt() != 1)
            return group_not_found(kGroupNotFound);
        conn.execute(QStringLiteral("update x_group set quanxian=? where xgroup=?"), {store_right_list(list), group});
        write_log(conn, QStringLiteral("权限组修改"),
                  QStringLiteral("权限组/") + group + QLatin1Char('/') + signedInName.trimmed(), 0);
        return group_done(QStringLiteral("权限组已修改！"));
    });
}

db::Outcome delete_right_group(db::Connection &conn, const QString &name, const QString &signedInName)
{
    return run_write(conn, group_failure(signedInName), [&] {
        // The number of deleted rows serves as the existence test, so no count is needed first.
        // All rows of that name go, which makes this the way to clear duplicates that
        // update_right_group turns away.
        if (conn.execute(QStringLiteral("delete from x_group where xgroup=?"), {name.trimmed()}) == 0)
            return group_not_found(kGroupNotFoundDelete);
        return group_done(QStringLiteral("权限组删除！"));
    });
}

} // namespace shell
