/*
 * Narrows the shell's counterparty lookup to the lists the funds windows offer, each list
 * differing only in the kind it asks for, and tests directly in t_yhda whether a name exists.
 */
#include "funds/picklists.h"

#include "db/connection.h"
#include "shell/lookups.h"

namespace funds {

namespace {

using shell::lookup::Match;

QStringList names_of_kind(db::Connection &conn, const QString &typed, const QString &kind)
{
    QStringList names = shell::lookup::names(shell::lookup::counterparties(conn, typed.trimmed(), kind, Match::Beginning));
    // The first occurrence keeps its place, so the lookup's order survives.
    names.removeDuplicates();
    return names;
}

} // namespace

QStringList counterparty_pick_list(db::Connection &conn, const QString &typed)
{
    return names_of_kind(conn, typed, {});
}

QStringList own_unit_pick_list(db::Connection &conn, const QString &typed)
{
    return names_of_kind(conn, typed, QStringLiteral("内"));
}

QStringList partner_pick_list(db::Connection &conn, const QString &typed, bool suppliers)
{
    return names_of_kind(conn, typed, suppliers ? QStringLiteral("上") : QStringLiteral("外"));
}

QStringList filter_pick_list(db::Connection &conn, const QString &typed, const QString &kindText)
{
    // Any text but 收款, an empty one included, passes true and so lists suppliers.
    return partner_pick_list(conn, typed, kindText.trimmed() != QStringLiteral("收款"));
}

bool counterparty_exists(db::Connection &conn, const QString &name)
{
    return conn.scalar(QStringLiteral("select count(*) from t_yhda where 用户名称=?"), {name.trimmed()}).toInt() > 0;
}

} // namespace funds
