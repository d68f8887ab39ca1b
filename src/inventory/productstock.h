#pragma once
// The product stock report (window c_kc): every product with its stock
// figure and limits, and the stock generation that sets the figure of every
// product row from the open stock cards.
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QVariant>
#include <functional>

namespace db {
class Connection;
}

namespace inventory {

// 编码, 名称, 规格, 材质, 库存数, 库存上限, 库存下限 of the products (属性 1) by code.
db::QueryRows product_stock_list(db::Connection &conn);

// Whether a row's 库存数 lies outside its limits, each read as a number
// (leading-number rule, empty 0): above 库存上限 or below 库存下限.
bool outside_limits(const QVariant &stock, const QVariant &upper, const QVariant &lower);

// Sets 库存数 of every pc_cp row, products and category nodes alike, to the
// exact sum of 当前库存 over the open cards whose 产品名称 is the row's 名称
// (0 for none), in one transaction; progress(i) after the i-th row.
db::Outcome generate_stock(db::Connection &conn, const std::function<void(int done, int total)> &progress = {});

} // namespace inventory
