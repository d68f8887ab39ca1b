#include "masterdata/warehouses.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/recordset.h"
#include "db/transaction.h"

namespace masterdata {

std::vector<WarehouseRow> list_warehouses(db::Connection &conn)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select 分库名称,ccf as 仓储费率 from pc_fk order by id"), conn);
    std::vector<WarehouseRow> rows;
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs.text(QStringLiteral("分库名称")), rs.number(QStringLiteral("仓储费率"))});
    rs.close();
    return rows;
}

WarehouseResult add_warehouse(db::Connection &conn, const QString &nameText, const QString &rateText)
{
    if (nameText.isEmpty())
        return {WarehouseOutcome::EmptyName, {}};
    const QString name = nameText.trimmed();
    try {
        // One statement, so two workstations cannot both add the same name.
        const int n = conn.execute(QStringLiteral("insert into pc_fk (分库名称, ccf) select ?, ? "
                                                  "where not exists (select 1 from pc_fk where 分库名称=?)"),
                                   {name, common::leading_number(rateText), name});
        return {n == 1 ? WarehouseOutcome::Added : WarehouseOutcome::Exists, {}};
    } catch (const db::Error &e) {
        return {WarehouseOutcome::Failed, e.text()};
    }
}

WarehouseResult set_warehouse_rate(db::Connection &conn, const QString &nameText, const QString &rateText)
{
    if (rateText.isEmpty())
        return {WarehouseOutcome::EmptyRate, {}};
    const QString name = nameText.trimmed();
    try {
        // Only a name that picks out exactly one warehouse is changed.
        const int n = conn.execute(QStringLiteral("update pc_fk set ccf=? where 分库名称=? "
                                                  "and (select count(*) from pc_fk where 分库名称=?)=1"),
                                   {common::leading_number(rateText), name, name});
        return {n == 1 ? WarehouseOutcome::RateSaved : WarehouseOutcome::NotFound, {}};
    } catch (const db::Error &e) {
        return {WarehouseOutcome::Failed, e.text()};
    }
}

std::vector<OriginRow> list_origins(db::Connection &conn)
{
    db::Recordset rs;
    rs.open(QStringLiteral("select id, 产地, jc from pc_cd order by id"), conn);
    std::vector<OriginRow> rows;
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs.value(0).toLongLong(), rs.text(QStringLiteral("产地")), rs.text(QStringLiteral("jc"))});
    rs.close();
    return rows;
}

OriginResult add_origin(db::Connection &conn, const QString &nameText, const QString &jcText)
{
    if (nameText.isEmpty() || jcText.isEmpty())
        return {OriginOutcome::EmptyField, {}};
    try {
        db::Transaction tx(conn);
        conn.execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?)"), {nameText.trimmed(), jcText.trimmed()});
        tx.commit();
        return {OriginOutcome::Saved, {}};
    } catch (const db::Error &e) {
        return {OriginOutcome::Failed, e.text()};
    }
}

OriginResult delete_origin(db::Connection &conn, const QString &idText)
{
    try {
        conn.execute(QStringLiteral("delete from pc_cd where id=?"), {common::leading_number(idText)});
        return {OriginOutcome::Deleted, {}};
    } catch (const db::Error &e) {
        return {OriginOutcome::Failed, e.text()};
    }
}

} // namespace masterdata
