/*
 * Lists products, builds the category tree that narrows the list, and writes edited rows back.
 * Text made by category_node_text ends in the node's code; category_prefix cuts that code out
 * again and shortens it, and product_list_in_category lists the rows under the result.
 * save_product_rows checks the values of all rows before it touches the database, then does its
 * lookups and updates inside one run_write call.
 */
#include "masterdata/productlist.h"

#include "common/numbers.h"
#include "common/textlimit.h"
#include "db/connection.h"
#include "db/like.h"
#include "db/recordset.h"
#include "db/transaction.h"
#include "shell/writes.h"

namespace masterdata {

namespace {

// Length of a full code, four segments and three dots: widths 2, 2, 2, 4 give 10 + 3 = 13.
int code_length(const CodeWidths &w)
{
    return w[0] + w[1] + w[2] + w[3] + 3;
}

} // namespace

db::QueryRows product_list(db::Connection &conn)
{
    return db::query_rows(conn, QStringLiteral("select 编码,名称,jc as 简称,库存上限,库存下限   from pc_cp order by 编码"));
}

db::QueryRows product_list_in_category(db::Connection &conn, const QString &prefix)
{
    // Escaping comes before the percent sign is added; the other way round the sign would be
    // matched literally.
    return db::query_rows(conn,
                      QStringLiteral("select 编码,名称,jc as 简称,库存上限,库存下限 from pc_cp "
                                     "where 编码 like ?") + QLatin1String(db::kLikeEscape) + QStringLiteral(" order by 编码"),
                      {QString(db::like_escaped(prefix) + QLatin1Char('%'))});
}

namespace {
void drop_products(CodeTreeNode &node)
{
    // Erased first, so the recursion never walks into a removed product; the node passed in is
    // itself never removed.
    std::erase_if(node.children, [](const CodeTreeNode &n) { return n.level >= 4; });
    for (CodeTreeNode &child : node.children)
        drop_products(child);
}
} // namespace

CodeTreeNode product_category_tree(db::Connection &conn, const CodeWidths &widths)
{
    CodeTreeNode root = build_code_tree(conn, {CodeTable::Product, widths});
    drop_products(root);
    return root;
}

QString category_node_text(const CodeTreeNode &node)
{
    if (node.level == 0)
        return node.name;
    return node.name + QLatin1Char('.') + node.code;
}

QString category_prefix(const QString &nodeText, const CodeWidths &w)
{
    const int len = code_length(w);
    // The root's text is shorter than a code and stays whole: no code begins with it.
    QString t = nodeText.trimmed().right(len);
    // Segments are cut from the right, each cut measured from the full length, so a later test
    // relies on the earlier cuts. With widths 2, 2, 2, 4, "01.02.00.0000" becomes "01.02.00", then
    // "01.02", and stops there because "02" is not zero.
    if (t.right(w[3]) == zero_segment(w[3]))
        t = t.left(len - w[3] - 1);
    if (t.right(w[2]) == zero_segment(w[2]))
        t = t.left(len - w[3] - w[2] - 2);
    if (t.right(w[1]) == zero_segment(w[1]))
        t = t.left(len - w[3] - w[2] - w[1] - 3);
    return t;
}

ProductSaveResult save_product_rows(db::Connection &conn, const QVector<ProductRowEdit> &rows)
{
    const QString title = QString::fromUtf8(kProductTitle);
    const auto warn = [&title](const QString &text) { return db::Outcome::refused(text, title, platform::Icon::Warning); };
    for (const ProductRowEdit &row : rows) {
        // The limits are judged as the same leading numbers that the update stores.
        if (const QString bad = common::out_of_range_text({{QStringLiteral("库存上限"), common::leading_number(row.upperLimit)},
                                                           {QStringLiteral("库存下限"), common::leading_number(row.lowerLimit)}});
            !bad.isEmpty())
            return {warn(bad), 0};
        if (const QString bad = common::too_long_text({{QStringLiteral("名称"), row.name}}); !bad.isEmpty())
            return {warn(bad), 0};
    }
    int written = 0;
    // All or nothing: a refused row must not leave the rows before it saved.
    const shell::WriteFailure failure{QStringLiteral("%1"), {}, platform::Icon::Information, QStringLiteral("产品修改")};
    db::Outcome outcome = shell::run_write(conn, failure, [&] {
        for (const ProductRowEdit &row : rows) {
            db::Recordset rs;
            rs.open(QStringLiteral("select id from pc_cp where 编码=?"), conn, db::Recordset::Lock::ReadOnly,
                    {row.code.trimmed()});
            // Zero rows and duplicates fail alike, since the update needs a single id.
            const bool one = rs.recordCount() == 1;
            const QVariant id = one ? rs.value(0) : QVariant();
            rs.close();
            if (!one)
                return db::Outcome::notFound(QString::fromUtf8(kProductRowGone).arg(row.code.trimmed()), title,
                                             platform::Icon::Warning);
            // The name test sees the updates of earlier rows in this save: a name given up by row
            // 1 is free for row 2, but not the reverse.
            const QString name = row.name.trimmed();
            // Lots and sales lines find their product by name.
            if (conn.scalar(QStringLiteral("select count(*) from pc_cp where 名称=? and id<>?"), {name, id}).toInt() > 0)
                return warn(QString::fromUtf8(kProductNameTaken) + name);
            conn.execute(QStringLiteral("update pc_cp set 名称=?,jc=?,库存上限=?,库存下限=? where id=?"),
                         {name, row.shortCode.trimmed(), common::leading_number(row.upperLimit),
                          common::leading_number(row.lowerLimit), id});
            ++written;
        }
        return db::Outcome::done(QString::fromUtf8(kProductsSaved), title, platform::Icon::None);
    });
    // Rows counted before a refusal are not reported, and ok() is read before outcome is moved
    // from.
    const int rowsWritten = outcome.ok() ? written : 0;
    return {std::move(outcome), rowsWritten};
}

} // namespace masterdata
