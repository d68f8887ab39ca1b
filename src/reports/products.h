#pragma once
// The yearly product sales totals (pc_cp.销售数, window c_xs_z) and the
// product sales tree with its stock cards and their sales lines (c_xm_hs).
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace db {
class Connection;
}

namespace reports {

// Every product (属性 1) with its stored 销售数, in code order.
db::QueryRows product_totals(db::Connection &conn);
// Rewrites 销售数 of every pc_cp row: the note quantity of the lines of its
// name billed in the year, 0 for none. One transaction: every row to 0,
// then one grouped update from the year's lines.
db::Outcome refresh_product_totals(db::Connection &conn, const QDate &year);

// The product tree: categories by their segmented code (the three segments
// below the top all zero: depth 1; and so on), products at depth 4. A
// category's text is 名称.编码, a product's its name.
struct ProductNode {
    QString text;
    int depth = 0;
    QVector<ProductNode> children;
};
QVector<ProductNode> product_tree(db::Connection &conn);

// The stock cards of a product name with a price limit above 0, by receipt date.
db::QueryRows product_cards(db::Connection &conn, const QString &productName);
// The sales lines drawn on a stock card.
db::QueryRows card_sales_lines(db::Connection &conn, const QString &purchaseNumber);

} // namespace reports
