#pragma once
// Interest and storage charges on the money tied up in stock (window
// qm_kc_lx, table qm_kclx_fx) and in the goods sold in a month (window
// qm_kc_xs_lx, table qm_kcxslx_fx). The rate is a plain daily fraction; the
// storage rate of a warehouse (pc_fk.ccf) is charged per row and day.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace inventory {

// Rebuilds the stock table from every open received card: days from receipt
// to `asOf`, 库存金额 = 估计进价 × 当前库存, interest = rate × days × amount,
// storage columns empty. One transaction; an empty rate box is refused.
db::Outcome run_stock_interest(db::Connection &conn, const QDate &asOf, const QString &rateTyped);
// 进货号, 仓库, 产地, 产品名称, 规格, 颜色, 天数, 利率, 库存, 库存金额, 利息成本,
// 部门, 仓储费率, 仓储金额 by days.
db::QueryRows stock_interest_rows(db::Connection &conn);

// Replaces the rows of the month: re-costs the lines confirmed in it, then one
// row per such line whose card exists, days from receipt to confirmation
// counted on both ends, interest on the line's cost. One transaction: an
// error leaves the table as it was.
db::Outcome run_sold_interest(db::Connection &conn, int year, int month, const QString &rateTyped);
// 调拨单号, 进货号, 仓库, 产地, 产品名称, 规格, 颜色, 天数, 利率, 销售,
// 销售成本金额, 利息成本, 部门, 仓储费率, 仓储费用 confirmed in the year
// (month 0) or in one month, by days.
db::QueryRows sold_interest_rows(db::Connection &conn, int year, int month = 0);

enum class HoldingTable { Stock, Sold };
// Gives each row the storage rate of its warehouse (by name; of two with one
// name the later entry) when assignRates, then every row's storage charge =
// days × rate. One transaction.
db::Outcome assign_storage(db::Connection &conn, HoldingTable table, bool assignRates);

} // namespace inventory
