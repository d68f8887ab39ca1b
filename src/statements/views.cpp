/*
 * Reads the stored statements and the opening balances for display and writes nothing. The
 * statement readers share the month condition and differ in columns, filter and order, so
 * generated subtotals appear in one listing and not in the other. Opening balances come from a
 * fixed list of queries, one chosen per call.
 */
#include "statements/views.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "reports/monthlists.h"

#include <algorithm>

namespace statements {

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

namespace {

// The columns of a month's rows that meet the condition, in the order given.
db::QueryRows month_rows(db::Connection &conn, Table table, const QDate &month, const QString &columns,
                         const QString &tail)
{
    // The range includes its first bound and excludes its second, so the tail may only add further
    // conditions or an order.
    const reports::DateRange r = reports::month_of(month);
    return db::query_rows(conn,
                          QStringLiteral("select ") + columns + QStringLiteral(" from ") + table_name(table)
                              + QStringLiteral(" where 报表日期>=? and 报表日期<? ") + tail,
                          {r.from, r.to});
}

} // namespace

namespace {

QString statement_columns(Table table)
{
    return table == Table::Current
               ? u("物资名称,规格,材质,等级,颜色,分公司,年初数,期初数,本期进货数,累计进货数,本期销售数,累计销售数,"
                   "调整数,累计调整数,加工数,累计加工数,库存数,供货单位名称")
               : u("物资名称,规格,材质,等级,分公司,年初数,期初数,本期进货数,累计进货数,本期销售数,累计销售数,"
                   "库存数,供货单位名称");
}

} // namespace

db::QueryRows statement_month(db::Connection &conn, Table table, const QDate &month)
{
    // 流水号 restores the order in which the generation inserted the rows.
    return month_rows(conn, table, month, statement_columns(table), QStringLiteral("order by 流水号"));
}

db::ListQuery statement_month_query(Table table, const QDate &month)
{
    // This condition must select the same rows as month_rows, since statement_month_count supplies
    // the count for the pages read here.
    const reports::DateRange r = reports::month_of(month);
    return {.select = QStringLiteral("select ") + statement_columns(table) + QStringLiteral(" from ") + table_name(table)
                      + QStringLiteral(" where 报表日期>=? and 报表日期<?"),
            .order = db::ascending({QStringLiteral("流水号")}),
            .params = {r.from, r.to},
            .rebuilt = {table_name(table)}};
}

db::QueryRows statement_month_count(db::Connection &conn, Table table, const QDate &month)
{
    return month_rows(conn, table, month, QStringLiteral("count(*) as 行数"), {});
}

db::QueryRows supplier_statement(db::Connection &conn, Table table, const QDate &month)
{
    // Subtotals are stored with an empty supplier and drop out with the materials that have none;
    // the total has a blank one and needs the test on 行类.
    return month_rows(conn, table, month,
                      table == Table::Current
                          ? u("供货单位名称,物资名称,规格,材质,等级,颜色,分公司,年初数,期初数,本期进货数,累计进货数,"
                              "本期销售数,累计销售数,调整数,累计调整数,加工数,累计加工数,库存数")
                          : u("供货单位名称,物资名称,规格,材质,等级,分公司,年初数,期初数,本期进货数,累计进货数,本期销售数,"
                              "累计销售数,库存数"),
                      u("and 供货单位名称<>'' and 行类<>3 order by 供货单位名称,物资名称,规格,流水号"));
}

db::QueryRows opening_balances(db::Connection &conn, Opening kind)
{
    struct Listing {
        const char *table;
        const char *sql;
        const char *kind;
    };
    // The value of Opening is the index into this list, so the rows must keep the order of its
    // enumerators. A query with a question mark needs a kind, and one without needs nullptr.
    static const Listing listings[] = {
        {"cw_zj_ini", "select 用户名,日期 as 期初日期,初始值 as 期初金额,备注 from cw_zj_ini", nullptr},
        {"cw_kp_u", "select yh as 用户,zy as 摘要,rq as 期初日期,lastyje as 期初金额 from cw_kp_u where zy=?", "上年结转"},
        {"t_yhda", "select 用户名称,用户编码,期初日期,期初余额,帐号 from t_yhda where 性质=?", "外"},
        {"t_yhda", "select 用户名称,用户编码,期初日期,期初余额,帐号 from t_yhda where 性质=?", "上"},
        {"cw_kp_u_", "select yh as 用户,zy as 摘要,rq as 期初日期,lastyje as 期初金额 from cw_kp_u_ where zy=?", "上年结转"},
    };
    const Listing &l = listings[static_cast<int>(kind)];
    // A database that lacks the table yields an empty result instead of a failing query.
    if (!db::dialect::has_table(conn, u(l.table)))
        return {};
    QVariantList params;
    if (l.kind)
        params << u(l.kind);
    return db::query_rows(conn, u(l.sql), params);
}

} // namespace statements
