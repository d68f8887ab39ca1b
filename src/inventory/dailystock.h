#pragma once
// The daily stock report (window kc_rbb, table rep_kcrbb): a snapshot of the
// open received cards summed by product (name, 规格, …), branch, warehouse,
// supplier and origin, with a "小计：" row per product name and one "合计："
// row. One report at a time, shared by every desk.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>

namespace db {
class Connection;
}

namespace inventory {

// Replaces the stored report by the cards' figures now, labelled `day`, in
// one transaction: detail rows (进货 and 入库 net of 移库数; an empty sum
// counts 0), one subtotal per name, the total of the detail rows. Produces
// the number of detail rows (0: no open received card, the table is empty).
db::Outcome generate_daily_stock(db::Connection &conn, const QDate &day);

// The stored report if it carries `day`: 物资名称, 规格, 材质, 等级, 颜色,
// 分公司, 存放仓库, 供货单位名称, 产地, 进货, 入库, 已销, 库存, 日期; by name
// with each name's detail rows before its subtotal, the total last.
db::QueryRows daily_stock_report(db::Connection &conn, const QDate &day);

} // namespace inventory
