#include "masterdata/namelists.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/recordset.h"
#include "db/transaction.h"

namespace masterdata {

namespace {

// Identifiers of the fixed list only; they contain no quote.
QString table_of(NameList list)
{
    return QString::fromUtf8(name_list_spec(list).table);
}

QString column_of(NameList list)
{
    return QString::fromUtf8(name_list_spec(list).column);
}

} // namespace

const NameListSpec &name_list_spec(NameList list)
{
    switch (list) {
    case NameList::Units:
        return kNameLists[0];
    case NameList::CostItems:
        return kNameLists[1];
    case NameList::BillKinds:
        break;
    }
    return kNameLists[2];
}

QStringList list_names(db::Connection &conn, NameList list)
{
    QStringList names;
    db::Recordset rs;
    rs.open(QStringLiteral("select %1 from %2 order by %3")
                .arg(column_of(list), table_of(list), db::dialect::stored_order(conn.backend())),
            conn);
    for (; !rs.eof(); rs.moveNext())
        names.append(rs.value(0).toString().trimmed());
    rs.close();
    return names;
}

NameOutcome add_name(db::Connection &conn, NameList list, const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return NameOutcome::Empty;
    db::Transaction tx(conn);
    const int found =
        conn.scalar(QStringLiteral("select count(*) from %1 where %2=?").arg(table_of(list), column_of(list)), {name})
            .toInt();
    if (found > 0)
        return NameOutcome::Duplicate;
    conn.execute(QStringLiteral("insert into %1 (%2) values (?)").arg(table_of(list), column_of(list)), {name});
    tx.commit();
    return NameOutcome::Saved;
}

NameOutcome delete_name(db::Connection &conn, NameList list, const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return NameOutcome::Empty;
    const int deleted =
        conn.execute(QStringLiteral("delete from %1 where %2=?").arg(table_of(list), column_of(list)), {name});
    return deleted > 0 ? NameOutcome::Deleted : NameOutcome::NotFound;
}

} // namespace masterdata
