/*
 * Keeps the yearly sales figure on the product table and reads products as a tree with their stock
 * cards and sales lines. The tree is made in memory from one ordered read of pc_cp: codes are
 * sorted into depths, grouped under their parent's prefix and then joined from the top down. The
 * totals are stored values, so product_totals shows the year last given to refresh_product_totals.
 */
#include "reports/products.h"

#include "reports/monthlists.h"
#include "reports/texts.h"

#include "db/connection.h"
#include "shell/writes.h"

#include <QHash>

namespace reports {

db::QueryRows product_totals(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select 编码, 名称, 规格, 材质, 销售数 from pc_cp where 属性=1 order by 编码"));
}

db::Outcome refresh_product_totals(db::Connection &conn, const QDate &year)
{
    const DateRange y = year_of(year);
    return shell::run_write(conn, {.text = QString::fromUtf8(kBuildFailed)}, [&] {
        // Must come first: the next update touches only products with lines in the year, and the
        // others would keep the figure of an earlier run.
        conn.execute(QStringLiteral("update pc_cp set 销售数=0"));
        // Lines of 3 and 4.5 under one product name give 7.5. A name whose quantities are all null
        // sums to null and is skipped, so it keeps the 0. Products that share a name each receive
        // the full sum.
        conn.execute(QStringLiteral("update pc_cp set 销售数=t.xkc from (select 产品名称, sum(调拨数量) as xkc from c_xs "
                                    "where 开单日期>=? and 开单日期<? group by 产品名称) t "
                                    "where t.产品名称=pc_cp.名称 and t.xkc is not null"),
                     {y.from, y.to});
        return db::Outcome::done();
    });
}

namespace {

// "00" counts as zero, "010" does not, and neither does an empty segment.
bool zeros(const QString &segment)
{
    return !segment.isEmpty() && segment.count(QLatin1Char('0')) == segment.size();
}

} // namespace

QVector<ProductNode> product_tree(db::Connection &conn)
{
    const db::QueryRows rows = db::query_rows(conn, QStringLiteral("select 编码, 名称 from pc_cp order by 编码"));
    // Each code's depth and the prefix its parent's children share.
    struct Entry {
        QString name, code;
        int depth;
        QString parentPrefix, ownPrefix;
    };
    QVector<Entry> entries;
    for (const QVariantList &row : rows.rows) {
        const QString code = row.at(0).toString().trimmed();
        const QStringList s = code.split(QLatin1Char('.'));
        // Only codes of exactly four segments have a place in the tree.
        if (s.size() != 4)
            continue;
        Entry e{row.at(1).toString().trimmed(), code, 0, {}, {}};
        if (zeros(s[1]) && zeros(s[2]) && zeros(s[3]))
            e = {e.name, code, 1, {}, s[0]};
        else if (!zeros(s[1]) && zeros(s[2]) && zeros(s[3]))
            e = {e.name, code, 2, s[0], s[0] + QLatin1Char('.') + s[1]};
        else if (!zeros(s[2]) && zeros(s[3]))
            e = {e.name, code, 3, s[0] + QLatin1Char('.') + s[1], s[0] + QLatin1Char('.') + s[1] + QLatin1Char('.') + s[2]};
        else if (!zeros(s[3]))
            e = {e.name, code, 4, s[0] + QLatin1Char('.') + s[1] + QLatin1Char('.') + s[2], {}};
        if (e.depth > 0)
            entries.append(e);
    }
    QHash<QString, QVector<int>> childrenOf; // (depth, parent prefix) -> entries
    // The depth is a single digit in front of the prefix, so keys of different depths cannot meet.
    // Appending in row order keeps children in code order.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].depth > 1)
            childrenOf[QString::number(entries[i].depth) + entries[i].parentPrefix].append(i);
    // Calls itself for children exactly one level deeper, so it ends at depth 4. An entry is
    // reached only through its parent, and one whose parent code has no row is left out of the
    // tree.
    std::function<ProductNode(int)> node = [&](int i) {
        const Entry &e = entries[i];
        ProductNode n{e.depth == 4 ? e.name : e.name + QLatin1Char('.') + e.code, e.depth, {}};
        if (e.depth < 4)
            for (int child : childrenOf.value(QString::number(e.depth + 1) + e.ownPrefix))
                n.children.append(node(child));
        return n;
    };
    QVector<ProductNode> top;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].depth == 1)
            top.append(node(i));
    return top;
}

// A card whose 销售限价 is null fails the >0 test and is not listed.
db::QueryRows product_cards(db::Connection &conn, const QString &productName)
{
    return db::query_rows(conn,
                          QStringLiteral("select 进货号, 质保书号, 产品名称, 产品编码, 规格, 材质, 当前库存, 销售限价, 产地, "
                                         "库位编号, 入库日期 from c_jh where 产品名称=? and 销售限价>0 "
                                         "order by 入库日期, 进货号"),
                          {productName.trimmed()});
}

db::QueryRows card_sales_lines(db::Connection &conn, const QString &purchaseNumber)
{
    return db::query_rows(conn,
                          QStringLiteral("select ") + db::shown_columns(conn, QStringLiteral("c_xs"))
                              + QStringLiteral(" from c_xs where 进货单号=? order by 销售调拨单号, 分录id"),
                          {purchaseNumber.trimmed()});
}

} // namespace reports
