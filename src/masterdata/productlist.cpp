#include "masterdata/productlist.h"

#include "common/numbers.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "db/transaction.h"

namespace masterdata {

namespace {

QString zeros(qint16 width)
{
    return QString(qMax<int>(width, 0), QLatin1Char('0'));
}

int code_length(const CodeWidths &w)
{
    return w[0] + w[1] + w[2] + w[3] + 3;
}

QVector<CategoryNode> nodes_where(db::Connection &conn, const QString &where, const QVariantList &params, int level)
{
    QVector<CategoryNode> out;
    db::Recordset rs;
    rs.open(QStringLiteral("select 编码,名称 from pc_cp where ") + where, conn, db::Recordset::Lock::ReadOnly,
            params);
    for (; !rs.eof(); rs.moveNext()) {
        CategoryNode n;
        n.code = rs.text(QStringLiteral("编码")).trimmed();
        n.text = rs.text(QStringLiteral("名称")).trimmed() + QLatin1Char('.') + n.code;
        n.level = level;
        out.append(n);
    }
    rs.close();
    return out;
}

} // namespace

ListRows product_list(db::Connection &conn)
{
    return query_rows(conn, QStringLiteral("select 编码,名称,jc as 简称,库存上限,库存下限   from pc_cp order by 编码"));
}

ListRows product_list_in_category(db::Connection &conn, const QString &prefix)
{
    return query_rows(conn,
                      QStringLiteral("select 编码,名称,jc as 简称,库存上限,库存下限 from pc_cp "
                                     "where 编码 like ? escape '\\' order by 编码"),
                      {QString(like_escaped(prefix) + QLatin1Char('%'))});
}

CategoryNode product_category_tree(db::Connection &conn, const CodeWidths &w)
{
    const QString z2 = zeros(w[1]), z3 = zeros(w[2]), z4 = zeros(w[3]);
    const QString dot = QStringLiteral(".");
    CategoryNode root;
    root.text = QString::fromUtf8(kProductTreeRootText);

    root.children = nodes_where(conn, QStringLiteral("trim(编码) like ?"),
                                {QString(QStringLiteral("%.") + z2 + dot + z3 + dot + z4 + QStringLiteral("%"))}, 1);
    const QString notLike = QStringLiteral("trim(编码) like ? escape '\\' and trim(编码) not like ? escape '\\'");
    for (CategoryNode &l1 : root.children) {
        const QString c1 = like_escaped(l1.code.left(w[0]));
        l1.children = nodes_where(conn, notLike,
                                  {QString(c1 + QStringLiteral(".%.") + z3 + dot + z4), QString(c1 + dot + z2 + dot + z3 + dot + z4)}, 2);
        for (CategoryNode &l2 : l1.children) {
            const QString c2 = like_escaped(l2.code.left(w[0] + w[1] + 1));
            l2.children = nodes_where(conn, notLike, {QString(c2 + QStringLiteral(".%.") + z4), QString(c2 + dot + z3 + dot + z4)}, 3);
        }
    }
    return root;
}

QString category_prefix(const QString &nodeText, const CodeWidths &w)
{
    const int len = code_length(w);
    // The root's text is shorter than a code and stays whole: no code begins with it.
    QString t = nodeText.trimmed().right(len);
    if (t.right(w[3]) == zeros(w[3]))
        t = t.left(len - w[3] - 1);
    if (t.right(w[2]) == zeros(w[2]))
        t = t.left(len - w[3] - w[2] - 2);
    if (t.right(w[1]) == zeros(w[1]))
        t = t.left(len - w[3] - w[2] - w[1] - 3);
    return t;
}

ProductSaveResult save_product_rows(db::Connection &conn, const QVector<ProductRowEdit> &rows)
{
    ProductSaveResult r;
    // All or nothing: a refused row must not leave the rows before it saved.
    db::Transaction tx(conn);
    for (const ProductRowEdit &row : rows) {
        db::Recordset rs;
        rs.open(QStringLiteral("select id from pc_cp where 编码=?"), conn, db::Recordset::Lock::ReadOnly,
                {row.code.trimmed()});
        const bool one = rs.recordCount() == 1;
        const QVariant id = one ? rs.value(0) : QVariant();
        rs.close();
        if (!one) {
            ++r.skipped;
            continue;
        }
        const QString name = row.name.trimmed();
        // Lots and sales lines find their product by name.
        if (conn.scalar(QStringLiteral("select count(*) from pc_cp where 名称=? and id<>?"), {name, id}).toInt() > 0) {
            tx.rollback();
            r = ProductSaveResult{};
            r.outcome = ProductSaveOutcome::NameTaken;
            r.conflictCode = row.code.trimmed();
            r.conflictName = name;
            return r;
        }
        conn.execute(QStringLiteral("update pc_cp set 名称=?,jc=?,库存上限=?,库存下限=? where id=?"),
                     {name, row.shortCode.trimmed(), common::leading_number(row.upperLimit),
                      common::leading_number(row.lowerLimit), id});
        ++r.written;
    }
    tx.commit();
    return r;
}

} // namespace masterdata
