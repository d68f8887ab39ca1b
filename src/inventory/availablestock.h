#pragma once
// The available stock list (window c_rkd_cx): what a salesperson looks at
// before quoting.
#include "db/lists/listquery.h"

#include <QString>

namespace db {
class Connection;
}

namespace inventory {

// Every open card (标记 0, whatever its balance) whose 产品名称 and 规格 are
// like the typed texts followed by "%": a typed % or _ is a wildcard here,
// bound, never part of the statement. A card without a name or 规格 is never
// listed. Columns 进货号, 产品名称, 规格, 材质, 颜色, 产地, 仓库, 数量,
// 当前库存, 件重, 开平数; by 产品名称, 规格, 材质, 颜色, 产地, 进货号 (a
// missing 材质, 颜色 or 产地 first).
db::QueryRows available_stock(db::Connection &conn, const QString &productTyped, const QString &specTyped);
// The same list as a list query (read a page at a time), and its row count
// (行数) with the sums of 数量, 当前库存 and 开平数.
db::ListQuery available_stock_query(const QString &productTyped, const QString &specTyped);
db::QueryRows available_stock_totals(db::Connection &conn, const QString &productTyped, const QString &specTyped);

} // namespace inventory
