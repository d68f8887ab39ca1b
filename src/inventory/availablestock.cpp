#include "inventory/availablestock.h"

#include "db/connection.h"
#include "db/like.h"
#include "db/lists/moneytotals.h"
#include "db/textprefix.h"

#include <algorithm>

namespace inventory {

namespace {

// The pattern's text before its first wildcard.
QString literal_head(const QString &pattern)
{
    qsizetype end = 0;
    while (end < pattern.size() && pattern.at(end) != u'%' && pattern.at(end) != u'_')
        ++end;
    return pattern.left(end);
}

} // namespace

namespace {

// The open cards the typed texts ask for: the condition and its parameters.
QString available_where(const QString &productTyped, const QString &specTyped, QVariantList &params)
{
    const QString product = db::search_text(productTyped).trimmed();
    const QString spec = db::search_text(specTyped).trimmed();
    QString where = QStringLiteral("标记 = 0");
    // The beginning before any wildcard is a range the index serves; LIKE,
    // which ignores ASCII case, still decides, so the range takes every case.
    if (const QString range = db::prefix_condition(QStringLiteral("产品名称"), literal_head(product), params, true);
        !range.isEmpty())
        where += QStringLiteral(" and ") + range;
    // Bound unescaped: in this list a typed % or _ is a wildcard.
    where += QStringLiteral(" and 产品名称 like ? and 规格 like ?");
    params << QString(product + u'%') << QString(spec + u'%');
    return where;
}

const QString kAvailableColumns = QStringLiteral(
    "select 进货号, 产品名称, 规格, 材质, 颜色, 产地, 仓库, 数量, 当前库存, 件重, 开平数 from c_jh where ");
// 产品名称 and 规格 are never null here (LIKE keeps none); the others are
// taken as '' so that both databases put a card without them first.
const QList<db::OrderKey> kAvailableOrder =
    db::ascending({QStringLiteral("产品名称"), QStringLiteral("规格"), QStringLiteral("coalesce(材质, '')"),
                   QStringLiteral("coalesce(颜色, '')"), QStringLiteral("coalesce(产地, '')"), QStringLiteral("进货号")});

} // namespace

db::ListQuery available_stock_query(const QString &productTyped, const QString &specTyped)
{
    QVariantList params;
    const QString where = available_where(productTyped, specTyped, params);
    return {.select = kAvailableColumns + where, .order = kAvailableOrder, .params = params};
}

db::QueryRows available_stock(db::Connection &conn, const QString &productTyped, const QString &specTyped)
{
    return db::list_rows(conn, available_stock_query(productTyped, specTyped));
}

db::QueryRows available_stock_totals(db::Connection &conn, const QString &productTyped, const QString &specTyped)
{
    QVariantList params;
    const QString where = available_where(productTyped, specTyped, params);
    return db::unit_totals(conn, QStringLiteral(" from c_jh where ") + where,
                           {QStringLiteral("数量"), QStringLiteral("当前库存"), QStringLiteral("开平数")}, params);
}

} // namespace inventory
