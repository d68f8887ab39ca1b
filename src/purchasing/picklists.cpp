#include "purchasing/picklists.h"

#include "purchasing/texts.h"

#include "db/connection.h"
#include "db/recordset.h"
#include "masterdata/namelists.h"
#include "masterdata/orgunits.h"

#include <algorithm>

namespace purchasing {

namespace {

// The typed code is a bound pattern: a quote is just a character.
QString containing(const QString &typed)
{
    return QLatin1Char('%') + trim_spaces(typed) + QLatin1Char('%');
}

QStringList entries(db::Connection &conn, const QString &sql, const QString &typed,
                    const QString &first, const QString &second = {})
{
    db::Recordset rs;
    rs.open(sql, conn, db::Recordset::Lock::ReadOnly, {containing(typed)});
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        QString entry = trim_spaces(rs.text(first));
        if (!second.isEmpty())
            entry += QLatin1Char('.') + trim_spaces(rs.text(second));
        out << entry;
    }
    rs.close();
    return out;
}

} // namespace

PickList supplier_pick_list(db::Connection &conn, const QString &typed)
{
    PickList p;
    p.entries = entries(conn,
                        QStringLiteral("select 用户名称, 用户编码 from t_yhda where 用户检索码 like ? and trim(性质)='上'"),
                        typed, QStringLiteral("用户名称"), QStringLiteral("用户编码"));
    p.show = !p.entries.isEmpty();
    return p;
}

PickList product_pick_list(db::Connection &conn, const QString &typed)
{
    PickList p;
    p.entries = entries(conn, QStringLiteral("select 名称, 编码 from pc_cp where 属性=1 and jc like ?"), typed,
                        QStringLiteral("名称"), QStringLiteral("编码"));
    p.show = true;
    return p;
}

PickList origin_pick_list(db::Connection &conn, const QString &typed)
{
    PickList p;
    p.entries = entries(conn, QStringLiteral("select 产地 from pc_cd where jc like ?"), typed, QStringLiteral("产地"));
    p.show = true;
    return p;
}

QString supplier_from_entry(const QString &entry)
{
    const QString e = trim_spaces(entry);
    return e.left(std::max<qsizetype>(0, e.size() - 11));
}

ProductPick product_from_entry(const QString &entry, int codeLength)
{
    const QString e = trim_spaces(entry);
    const qsizetype length = std::max(0, codeLength);
    return {e.left(std::max<qsizetype>(0, e.size() - length - 1)), e.right(length)};
}

QString origin_from_entry(const QString &entry)
{
    return trim_spaces(entry);
}

OrderFormLists order_form_lists(db::Connection &conn)
{
    OrderFormLists l;
    l.units = masterdata::list_names(conn, masterdata::NameList::Units);
    l.units << QStringLiteral("吨") << QStringLiteral("件") << QStringLiteral("只");
    l.branches = masterdata::organisation_names(conn);
    db::Recordset rs;
    rs.open(QStringLiteral("select 人员名称 from t_rybm order by ID"), conn);
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = trim_spaces(rs.text(QStringLiteral("人员名称")));
        if (name != QLatin1String("sys"))
            l.buyers << name;
    }
    rs.close();
    return l;
}

} // namespace purchasing
