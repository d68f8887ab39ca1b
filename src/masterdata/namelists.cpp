/*
 * Lists, adds and deletes names in one of three lookup tables through a single set of functions.
 * The NameList value selects a NameListSpec, whose table and column names are placed in the SQL
 * text while the typed name travels as a bound parameter. Both writes trim the text and settle the
 * empty case before run_write is called.
 */
#include "masterdata/namelists.h"

#include "common/textlimit.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/writes.h"
#include "shell/unstorable.h"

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
    // The indices follow the order of kNameLists, so reordering that array means changing this
    // switch too. BillKinds leaves the switch and takes the final return.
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
    // In the order the names were entered.
    rs.open(QStringLiteral("select %1 from %2 order by 序号").arg(column_of(list), table_of(list)), conn);
    for (; !rs.eof(); rs.moveNext())
        names.append(rs.value(0).toString().trimmed());
    rs.close();
    return names;
}

namespace {

// Recorded under the window's caption: these writes have no audit event of their own.
shell::WriteFailure failure(NameList list)
{
    return {QStringLiteral("%1"), {}, platform::Icon::Information, QString::fromUtf8(name_list_spec(list).caption)};
}

} // namespace

db::Outcome add_name(db::Connection &conn, NameList list, const QString &typed)
{
    const NameListSpec &spec = name_list_spec(list);
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return db::Outcome::refused({});
    // An empty result means the name fits its column; otherwise the outcome is decided here and no
    // write starts.
    if (const QString bad = common::too_long_text({{column_of(list), name}}); !bad.isEmpty())
        return shell::unstorable(bad);
    return shell::run_write(conn, failure(list), [&] {
        // A stored name equal to the trimmed text is answered with the list's own message, and the
        // insert is not reached.
        const int found =
            conn.scalar(QStringLiteral("select count(*) from %1 where %2=?").arg(table_of(list), column_of(list)), {name})
                .toInt();
        if (found > 0)
            return db::Outcome::refused(QString::fromUtf8(spec.duplicate), {}, platform::Icon::None);
        conn.execute(QStringLiteral("insert into %1 (%2) values (?)").arg(table_of(list), column_of(list)), {name});
        return db::Outcome::done(QString::fromUtf8(spec.saved), QString::fromUtf8(spec.savedTitle), platform::Icon::None);
    });
}

db::Outcome delete_name(db::Connection &conn, NameList list, const QString &typed)
{
    const NameListSpec &spec = name_list_spec(list);
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return db::Outcome::refused(QString::fromUtf8(kNameListEmpty), QString::fromUtf8(kNameListTitle),
                                    platform::Icon::None);
    return shell::run_write(conn, failure(list), [&] {
        // The number of rows removed decides the outcome: zero means the name was not stored,
        // while several rows with the same name all go and count as one success.
        if (conn.execute(QStringLiteral("delete from %1 where %2=?").arg(table_of(list), column_of(list)), {name}) == 0)
            return db::Outcome::notFound(QString::fromUtf8(spec.notFound), {}, platform::Icon::None);
        return db::Outcome::done(QString::fromUtf8(spec.deleted), {}, platform::Icon::None);
    });
}

} // namespace masterdata
