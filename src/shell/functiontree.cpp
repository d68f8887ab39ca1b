/*
 * Builds the navigation tree with one query for the groups, one per group for its entries and one
 * per kept entry for its sub-entries. The rights are tested here on the rows read, not in the SQL.
 */
#include "shell/functiontree.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "shell/rights.h"

namespace shell {

namespace {

struct MenuRow {
    QString code;   // trimmed 编号
    QString name;   // trimmed 名称
    // Kept as a variant because action_held must tell null from an empty text. In text() both give
    // the name with a bare dot behind it.
    QVariant action;
    QString text() const { return name + QLatin1Char('.') + action.toString().trimmed(); }
};

QList<MenuRow> menu_rows(db::Connection &conn, const QString &sql, const QVariantList &params)
{
    QList<MenuRow> rows;
    db::Recordset rs;
    rs.open(sql, conn, db::Recordset::Lock::ReadOnly, params);
    for (; !rs.eof(); rs.moveNext())
        rows << MenuRow{rs.text(QStringLiteral("编号")).trimmed(), rs.text(QStringLiteral("名称")).trimmed(),
                        rs.value(QStringLiteral("动作"))};
    rs.close();
    return rows;
}

bool action_held(const QVariant &action, const QString &rightsList)
{
    // Only null passes without a test; an empty text still goes to rights_contains.
    if (action.isNull())
        return true;
    return rights_contains(rightsList, action.toString().trimmed());
}

} // namespace

QList<FunctionGroup> build_function_tree(db::Connection &conn, const QString &rightsList)
{
    QList<FunctionGroup> groups;
    db::Recordset rs;
    rs.open(QStringLiteral("select 组, 编号 from x_sysmenu where 编号 like '%000000'"), conn);
    struct GroupRow {
        QString name;
        QString prefix;
    };
    // The groups are read to the end and the recordset closed before the inner queries use the
    // same connection.
    QList<GroupRow> groupRows;
    for (; !rs.eof(); rs.moveNext())
        groupRows << GroupRow{rs.text(QStringLiteral("组")).trimmed(), rs.text(QStringLiteral("编号")).trimmed().left(2)};
    rs.close();

    for (const GroupRow &g : groupRows) {
        FunctionGroup group;
        group.name = g.name;
        // Prefix 03 gives the pattern 030000% without 03000000, so 03000005 is an entry and the
        // group's own row is not.
        const QList<MenuRow> entries = menu_rows(
            conn,
            QStringLiteral("select 编号, 名称, 动作 from x_sysmenu where 组=? and 编号 like ? "
                           "and 编号 not like ?"),
            {g.name, QString(g.prefix + QStringLiteral("0000%")), QString(g.prefix + QStringLiteral("000000"))});
        for (const MenuRow &row : entries) {
            // Six characters open the entry itself only; its sub-entries are still tested one by
            // one.
            const bool shown = row.action.toString().trimmed().size() == 6 || action_held(row.action, rightsList);
            if (!shown)
                continue;
            FunctionEntry entry{row.text(), {}};
            const QString p = row.code.left(2);
            const QString n = row.code.right(2);
            // Entry 03000005 gives p 03 and n 05, so the pattern is 03%0005. It finds 03010005,
            // while the second pattern 030000% keeps the entry from becoming its own child.
            const QList<MenuRow> subs = menu_rows(
                conn,
                QStringLiteral("select 编号, 名称, 动作 from x_sysmenu where 组=? and 编号 like ? "
                               "and 编号 not like ?"),
                {g.name, QString(p + QStringLiteral("%00") + n), QString(p + QStringLiteral("0000%"))});
            for (const MenuRow &sub : subs)
                if (action_held(sub.action, rightsList))
                    entry.children << FunctionEntry{sub.text(), {}};
            group.entries << entry;
        }
        // A group is added even when none of its entries is shown, as an entry is when all its
        // sub-entries are filtered out.
        groups << group;
    }
    return groups;
}

QString function_node_code(const QString &nodeText)
{
    // A text ending in ".201203" gives 1203; one shorter than four characters comes back whole.
    return nodeText.trimmed().right(4);
}

} // namespace shell
