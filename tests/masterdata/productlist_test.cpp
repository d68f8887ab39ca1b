/*
 * Checks the product list in pc_cp, the category tree built from its codes, and the save of edited
 * rows. Codes are dotted segments; a row whose last segment is zeros is a category, and the others
 * are products. The text of a tree node goes through category_prefix to become the prefix that
 * product_list_in_category filters by, so these steps must agree on the format. A save finds its
 * rows by code, and the tests read pc_cp back to see that a refused save changes nothing.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "masterdata/productlist.h"

#include <gtest/gtest.h>

using namespace masterdata;

namespace {

// Digits per code segment: 01.01.001.0001 has 2, 2, 3 and 4 digits, which makes 14 characters with
// the dots.
const CodeWidths kWidths{2, 2, 3, 4};

class ProductListTest : public testsupport::AccountSetTest {
protected:
    // The limits start at 5 and 1, so a later 0 must come from a save, and an unchanged pair shows
    // a row left alone.
    void addRow(const QString &code, const QString &name, const QString &jc = {})
    {
        conn().execute(QStringLiteral("insert into pc_cp (编码,名称,jc,库存上限,库存下限) values (?,?,?,5,1)"),
                       {code, name, jc});
    }

    // Five categories and two products. 铜排 has no category row 02.01.000.0000 above it.
    void addSample()
    {
        addRow(QStringLiteral("01.00.000.0000"), QStringLiteral("钢材"));
        addRow(QStringLiteral("01.01.000.0000"), QStringLiteral("板材"));
        addRow(QStringLiteral("01.01.001.0000"), QStringLiteral("冷轧板"));
        addRow(QStringLiteral("01.01.001.0001"), QStringLiteral("冷轧板1.0"));
        addRow(QStringLiteral("01.02.000.0000"), QStringLiteral("型材"));
        addRow(QStringLiteral("02.00.000.0000"), QStringLiteral("有色"));
        addRow(QStringLiteral("02.01.000.0001"), QStringLiteral("铜排"));
    }

    static QStringList codes(const db::QueryRows &rows)
    {
        QStringList out;
        for (const QVariantList &r : rows.rows)
            out.append(r.value(0).toString());
        return out;
    }

    // Empty unless exactly one row has the code, so a missing or doubled row fails the comparison.
    QVariantList stored(const QString &code)
    {
        const db::QueryRows r =
            db::query_rows(conn(), QStringLiteral("select 名称,jc,库存上限,库存下限 from pc_cp where 编码=?"), {code});
        return r.rows.size() == 1 ? r.rows.first() : QVariantList{};
    }
};

// One line per node, parent before children and two blanks deeper for each level, so the whole
// shape of the tree can be compared as one text.
QString dump(const CodeTreeNode &n, int depth = 0)
{
    QString s = QString(depth * 2, QLatin1Char(' ')) + category_node_text(n) + QLatin1Char('\n');
    for (const CodeTreeNode &c : n.children)
        s += dump(c, depth + 1);
    return s;
}

TEST(CategoryPrefix, ZeroSegmentsAndTheirDotsGo)
{
    // A node text is name, dot, code, and the name may hold dots itself: in 冷轧板1.0.01.01.001.0001
    // the first dot belongs to the name, so cutting there would give a wrong prefix.
    const struct {
        const char *node;
        const char *prefix;
    } cases[] = {
        {"钢材.01.00.000.0000", "01"},
        {"板材.01.01.000.0000", "01.01"},
        {"冷轧板.01.01.001.0000", "01.01.001"},
        {"冷轧板1.0.01.01.001.0001", "01.01.001.0001"},
        {"  钢材.01.00.000.0000  ", "01"},
        {"产品", "产品"}, // the root: no code begins with it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(category_prefix(QString::fromUtf8(c.node), kWidths), QString::fromUtf8(c.prefix));
    }
}

TEST_F(ProductListTest, ListsAllRowsOrOneCategoryByPrefix)
{
    addSample();
    addRow(QStringLiteral("0%.00.000.0000"), QStringLiteral("怪码"));
    // Seven sample rows and the odd one. If % worked as a wildcard, the prefix 0% would match all
    // eight codes.
    EXPECT_EQ(codes(product_list(conn())).size(), 8);
    EXPECT_EQ(product_list(conn()).columns,
              (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("简称"),
                           QStringLiteral("库存上限"), QStringLiteral("库存下限")}));
    EXPECT_EQ(codes(product_list_in_category(conn(), QStringLiteral("01.01"))),
              (QStringList{QStringLiteral("01.01.000.0000"), QStringLiteral("01.01.001.0000"),
                           QStringLiteral("01.01.001.0001")}));
    EXPECT_EQ(codes(product_list_in_category(conn(), QStringLiteral("02"))).size(), 2);
    // The prefix is literal text: a % in it matches only itself.
    EXPECT_EQ(codes(product_list_in_category(conn(), QStringLiteral("0%"))),
              (QStringList{QStringLiteral("0%.00.000.0000")}));
    EXPECT_TRUE(product_list_in_category(conn(), QStringLiteral("产品")).empty());
}

TEST_F(ProductListTest, CategoryTreeLeavesOutTheProducts)
{
    EXPECT_EQ(dump(product_category_tree(conn(), kWidths)), QStringLiteral("产品\n"));
    addSample();
    EXPECT_EQ(dump(product_category_tree(conn(), kWidths)),
              QStringLiteral("产品\n"
                             "  钢材.01.00.000.0000\n"
                             "    板材.01.01.000.0000\n"
                             "      冷轧板.01.01.001.0000\n"
                             "    型材.01.02.000.0000\n"
                             "  有色.02.00.000.0000\n"));
}

TEST_F(ProductListTest, SaveRewritesEachListedRowOnly)
{
    addSample();
    // Code, name, short name, upper and lower limit, as typed. A limit is read from its leading
    // number: 1,500 stops at the comma and becomes 1, 20吨 becomes 20, and abc and an empty box
    // become 0. 钢材 is sent with the name it already has, which does not count as a clash.
    QVector<ProductRowEdit> rows = {
        {QStringLiteral("01.01.001.0001"), QStringLiteral(" 冷轧板1.2 "), QStringLiteral(" lzb "),
         QStringLiteral("1,500"), QString()},
        {QStringLiteral("01.00.000.0000"), QStringLiteral("钢材"), QString(), QStringLiteral(" 20吨"),
         QStringLiteral("abc")},
        {QStringLiteral("09.09.009.0009"), QStringLiteral("无此行"), QString(), QString(), QString()},
    };
    // A row deleted meanwhile elsewhere: nothing is saved and the window says which.
    ProductSaveResult r = save_product_rows(conn(), rows);
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_TRUE(r.text.contains(QStringLiteral("09.09.009.0009")));
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 名称='冷轧板1.2'")), 0);

    rows.removeLast();
    r = save_product_rows(conn(), rows);
    EXPECT_EQ(r.text, QString::fromUtf8(kProductsSaved));
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(stored(QStringLiteral("01.01.001.0001")),
              (QVariantList{QStringLiteral("冷轧板1.2"), QStringLiteral("lzb"), 1.0, 0.0}));
    EXPECT_EQ(stored(QStringLiteral("01.00.000.0000")), (QVariantList{QStringLiteral("钢材"), QString(), 20.0, 0.0}));
    // Rows not in the save keep their values.
    EXPECT_EQ(stored(QStringLiteral("02.01.000.0001")), (QVariantList{QStringLiteral("铜排"), QString(), 5.0, 1.0}));
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 名称='无此行'")), 0);
}

TEST_F(ProductListTest, ACodeStoredTwiceIsNotSaved)
{
    addRow(QStringLiteral("03.00.000.0000"), QStringLiteral("甲"));
    addRow(QStringLiteral("03.00.000.0000"), QStringLiteral("乙"));
    const ProductSaveResult r =
        save_product_rows(conn(), {{QStringLiteral("03.00.000.0000"), QStringLiteral("丙"), {}, {}, {}}});
    // Two rows match the code, so it names no single product and is answered like a missing one.
    EXPECT_EQ(r.kind, db::Outcome::Kind::NotFound);
    EXPECT_EQ(count(QStringLiteral("select * from pc_cp where 名称='丙'")), 0);
}

TEST_F(ProductListTest, ANameOfAnotherProductRefusesTheWholeSave)
{
    addSample();
    // The second edit takes the name of 01.00.000.0000. The first has no clash of its own, so its
    // old name still being there shows that the save is all or nothing.
    const ProductSaveResult r = save_product_rows(
        conn(), {{QStringLiteral("01.02.000.0000"), QStringLiteral("新型材"), {}, QStringLiteral("9"), {}},
                 {QStringLiteral("02.01.000.0001"), QStringLiteral("钢材"), {}, {}, {}}});
    EXPECT_EQ(r.kind, db::Outcome::Kind::Refused);
    EXPECT_EQ(r.text, QString::fromUtf8(kProductNameTaken) + QStringLiteral("钢材"));
    EXPECT_EQ(stored(QStringLiteral("01.02.000.0000")).value(0), QVariant(QStringLiteral("型材")));
    EXPECT_EQ(stored(QStringLiteral("02.01.000.0001")).value(0), QVariant(QStringLiteral("铜排")));
    EXPECT_FALSE(conn().inTransaction());
}

} // namespace
