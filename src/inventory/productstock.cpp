/*
 * Reads the product list with its limits, tests a figure against them, and recomputes the stored
 * figures from the open cards. The recomputation first sums the cards per product name into a
 * hash, then updates each pc_cp row from it. Cards and products are matched by name, not by code.
 * The list shows the stored 库存数 and does no summing itself.
 */
#include "inventory/productstock.h"

#include "inventory/stockvalue.h"
#include "inventory/texts.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "shell/writes.h"

#include <QHash>
#include <stdexcept>

namespace inventory {

namespace {

double number_of(const QVariant &v)
{
    return common::is_number(v) ? v.toDouble() : common::leading_number(v.toString());
}

int column(const db::QueryRows &r, const char *name)
{
    // Gives -1 for a name not in the result, which row.at() cannot take, so the names must match
    // the select.
    return int(r.columns.indexOf(QString::fromUtf8(name)));
}

} // namespace

db::QueryRows product_stock_list(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select 编码, 名称, 规格, 材质, 库存数, 库存上限, 库存下限 from pc_cp "
                                               "where 属性 = 1 order by 编码"));
}

bool outside_limits(const QVariant &stock, const QVariant &upper, const QVariant &lower)
{
    const double s = number_of(stock);
    // Both comparisons are strict: with limits 10 and 100, stock of 10 or 100 is inside and 100.5
    // is outside. An empty upper limit counts as 0, so any positive stock exceeds it.
    return s > number_of(upper) || s < number_of(lower);
}

db::Outcome generate_stock(db::Connection &conn, const std::function<void(int, int)> &progress)
{
    return shell::run_write(conn, {.text = QString::fromUtf8(kStockGenerationFailed)}, [&] {
        // One pass over the open cards, summed exactly per name.
        const db::QueryRows sums = db::query_rows(
            conn, QStringLiteral("select 产品名称, sum(%1) as xkc from c_jh where 标记 = 0 and 产品名称 is not null "
                                 "group by 产品名称")
                      .arg(units_sql(QStringLiteral("当前库存"))));
        // Names whose sum is null are not inserted and so read as 0 below.
        QHash<QString, double> stock;
        const int name = column(sums, "产品名称"), xkc = column(sums, "xkc");
        for (const QVariantList &row : sums.rows)
            if (const auto sum = units(row.at(xkc)))
                stock.insert(row.at(name).toString(), sum->toDouble());

        const db::QueryRows products = db::query_rows(conn, QStringLiteral("select id, 名称 from pc_cp order by id"));
        const int id = column(products, "id"), product = column(products, "名称");
        const int total = int(products.rows.size());
        int done = 0;
        for (const QVariantList &row : products.rows) {
            // Rows that share a name each get the full sum: cards of 2.5 and 1.25 give 3.75 to
            // both.
            const double figure = stock.value(row.at(product).toString().trimmed(), 0.0);
            // Throwing abandons the whole run, so the figures are not left half old and half new.
            if (conn.execute(QStringLiteral("update pc_cp set 库存数 = ? where id = ?"), {figure, row.at(id)}) != 1)
                throw std::runtime_error("pc_cp row gone");
            if (progress)
                progress(++done, total);
        }
        return db::Outcome::done().with(total);
    });
}

} // namespace inventory
