/*
 * Turns typed search text into pick lists and cuts a picked entry back into the texts for the
 * boxes. Cutting goes by length and not by the dot, so a dot inside a name or a code does no harm.
 */
#include "purchasing/picklists.h"

#include "purchasing/texts.h"

#include "masterdata/namelists.h"
#include "shell/lookups.h"

#include <algorithm>

namespace purchasing {

using shell::lookup::Match;

QStringList supplier_pick_list(db::Connection &conn, const QString &typed)
{
    return shell::lookup::entries(
        shell::lookup::counterparties(conn, trim_spaces(typed), QStringLiteral("上"), Match::Anywhere));
}

QStringList product_pick_list(db::Connection &conn, const QString &typed)
{
    return shell::lookup::entries(shell::lookup::products(conn, trim_spaces(typed), Match::Anywhere));
}

QStringList origin_pick_list(db::Connection &conn, const QString &typed)
{
    return shell::lookup::origins(conn, trim_spaces(typed), Match::Anywhere);
}

QString supplier_from_entry(const QString &entry)
{
    const QString e = trim_spaces(entry);
    // An entry of 13 characters keeps its first 2. The floor of 0 matters for short entries:
    // QString::left returns the whole string when given a negative count.
    return e.left(std::max<qsizetype>(0, e.size() - 11));
}

ProductPick product_from_entry(const QString &entry, int codeLength)
{
    const QString e = trim_spaces(entry);
    // With length 4, \"角钢.A001\" gives the name 角钢 and the code A001. An entry no longer than the
    // code gives an empty name.
    const qsizetype length = std::max(0, codeLength);
    return {e.left(std::max<qsizetype>(0, e.size() - length - 1)), e.right(length)};
}

QString origin_from_entry(const QString &entry)
{
    return trim_spaces(entry);
}

QStringList order_units(db::Connection &conn)
{
    // Nothing removes duplicates: a unit table that already holds 吨 yields it twice.
    return masterdata::list_names(conn, masterdata::NameList::Units)
           << QStringLiteral("吨") << QStringLiteral("件") << QStringLiteral("只");
}

} // namespace purchasing
