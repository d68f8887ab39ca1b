#pragma once
// The stock query by card (window kc_zgs): the open received cards of a
// product-code and 规格 prefix, with their value, the unsold
// pieces of a card, and the piece-weight texts rebuilt from the pieces.
#include "db/lists/listquery.h"
#include "db/outcome.h"
#include "db/lists/queryrows.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

namespace inventory {

// The columns of the two lists, in grid order.
inline const QStringList kStockCardColumns = {
    QStringLiteral("进货号"), QStringLiteral("仓库"), QStringLiteral("产地"), QStringLiteral("产品名称"),
    QStringLiteral("规格"),   QStringLiteral("材质"), QStringLiteral("颜色"), QStringLiteral("当前库存"),
    QStringLiteral("件重")};

// The filter boxes as typed: the code prefix is trimmed (empty: every card
// with a product code); a 规格 box that is not empty adds its
// trimmed text as prefix (blanks only: every card with a 规格).
// Sorted by 产品名称, 规格, 进货号.
db::QueryRows stock_card_list(db::Connection &conn, const QString &codeTyped, const QString &specTyped);
// The same cards with 库存金额 = 估计进价 × 当前库存 before 件重.
db::QueryRows stock_value_list(db::Connection &conn, const QString &codeTyped, const QString &specTyped);
// Either list as a list query (read a page at a time), and its row count
// (行数) with the sums of 当前库存 and, of the values, 库存金额.
enum class StockList { Cards, Values };
db::ListQuery stock_list_query(StockList list, const QString &codeTyped, const QString &specTyped);
db::QueryRows stock_list_totals(db::Connection &conn, StockList list, const QString &codeTyped,
                                const QString &specTyped);
// The open cards of exactly that product code, received or not (the product
// stock report's drill-down), by number.
db::QueryRows product_stock_cards(db::Connection &conn, const QString &productCode);

// Unsold pieces (调拨单号 null or blank) of a card, by ID: "id>weight" each.
QStringList unsold_pieces(db::Connection &conn, const QString &card);

// "/" + weight for each unsold piece, by ID; empty without one.
QString piece_weight_text(const QList<double> &weights);

// Rewrites 件重 of every listed card from its unsold pieces, in one
// transaction; progress(i) after the i-th card. A card that is no longer
// stored rolls everything back and is named.
db::Outcome refresh_piece_weights(db::Connection &conn, const QStringList &cards,
                                  const std::function<void(int)> &progress = {});
// The same for every card of a list as the list stands at this moment: its
// numbers (进货号) are read from the list's own query in the same transaction,
// so a card renamed, added or moved while the list was scrolled is refreshed
// too; progress(i, n) after the i-th of n cards.
db::Outcome refresh_listed_piece_weights(db::Connection &conn, const db::ListQuery &list,
                                         const std::function<void(int, int)> &progress = {});

} // namespace inventory
