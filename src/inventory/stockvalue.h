#pragma once
// The value and quantity of the stock held now (window rep_kcje), and the
// exact sums of stock quantities the inventory reports share.
#include "common/money.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace db {
class Connection;
}

namespace inventory {

// An SQL expression that gives `expr` (a REAL of at most four decimals, a
// quantity or an amount) as whole ten-thousandths. Summed, these are exact
// on both databases; units() turns the sum back into Money.
QString units_sql(const QString &expr);
// The sum of units_sql values as Money; null (no row summed) gives nullopt.
std::optional<common::Money> units(const QVariant &sum);

struct StockValue {
    std::optional<common::Money> amount;   // sum of 估计进价 × 当前库存, each rounded to four decimals
    std::optional<common::Money> quantity; // sum of 当前库存
};
// Over every open card (标记 0) of every branch.
StockValue stock_value(db::Connection &conn);

// The two labels: "32,500.000 元" and "总库存数量是： 12.5000 吨"; with no
// open card " 0  元" and "总库存数量是：  0 吨".
QString amount_label(const StockValue &v);
QString quantity_label(const StockValue &v);

} // namespace inventory
