/*
 * Checks the pick lists offered while a search code is typed, and the cutting of a picked entry
 * back into box texts. The fixture seeds counterparties, products and origins before each test,
 * and the list tests compare whole results, order included, for one typed text at a time. The last
 * test works on strings alone and pins how name and code are told apart.
 */
#include "account_set_fixture.h"

#include "db/connection.h"
#include "purchasing/picklists.h"

#include <gtest/gtest.h>

using namespace purchasing;

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class PickListTest : public testsupport::AccountSetTest {
protected:
    // The base set-up runs first because the inserts go through conn().
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // Each row serves a case: a padded name, search codes in both cases, one customer (外) that
        // must stay out of supplier lists, a quote, and a code holding % and _ themselves.
        const char *counterparties[][4] = {
            {" 华东钢厂 ", "0001000001", "hdgc", "上"},
            {"华北钢厂", "0001000002", "HBGC", "上"},
            {"华东客户", "0001000003", "hdkh", "外"},
            {"O'Neil", "0001000004", "o'n", "上"},
            {"百分钢厂", "0001000005", "b%_g", "上"},
        };
        for (const auto &c : counterparties)
            conn().execute(QStringLiteral("insert into t_yhda (用户名称, 用户编码, 用户检索码, 性质) values (?, ?, ?, ?)"),
                           {u8(c[0]), u8(c[1]), u8(c[2]), u8(c[3])});
        // 钢材 has 属性 0 and marks a category; its code gc contains g, so a search for g would show
        // it if the filter were lost.
        const char *products[][4] = {
            {"螺纹钢", "1.01.001.0001", "lwg", "1"},
            {"线材", "1.01.001.0002", "xc", "1"},
            {"钢材", "1.01.000.0000", "gc", "0"},
        };
        for (const auto &p : products)
            conn().execute(QStringLiteral("insert into pc_cp (名称, 编码, jc, 属性) values (?, ?, ?, ?)"),
                           {u8(p[0]), u8(p[1]), u8(p[2]), QString::fromLatin1(p[3]).toInt()});
        for (const auto &o : {std::pair{" 鞍山 ", "as"}, std::pair{"本溪", "bx"}})
            conn().execute(QStringLiteral("insert into pc_cd (产地, jc) values (?, ?)"), {u8(o.first), u8(o.second)});
    }
};

TEST_F(PickListTest, SuppliersByPartOfTheirSearchCode)
{
    struct Case {
        const char *typed;
        // Entries read name.code. "gc" finds both hdgc and HBGC, so the match may sit anywhere in
        // the code; "b_" finds nothing because b is followed by % in b%_g.
        QStringList entries;
    } const cases[] = {
        {"gc", {u8("华东钢厂.0001000001"), u8("华北钢厂.0001000002")}},
        {" HD ", {u8("华东钢厂.0001000001")}},  // trimmed, any case; customers left out
        {"", {u8("华东钢厂.0001000001"), u8("华北钢厂.0001000002"), u8("O'Neil.0001000004"), u8("百分钢厂.0001000005")}},
        {"'", {u8("O'Neil.0001000004")}},
        {"zz", {}},
        // A typed % or _ is a character of the search code, never a wildcard.
        {"%", {u8("百分钢厂.0001000005")}},
        {"_", {u8("百分钢厂.0001000005")}},
        {"b_", {}},
        {"%_", {u8("百分钢厂.0001000005")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(supplier_pick_list(conn(), u8(c.typed)), c.entries);
    }
}

TEST_F(PickListTest, ProductsAndOriginsByPartOfTheirSearchCode)
{
    EXPECT_EQ(product_pick_list(conn(), u8("g")), QStringList{u8("螺纹钢.1.01.001.0001")}); // never a category node
    EXPECT_TRUE(product_pick_list(conn(), u8("x'")).isEmpty());
    // As a wildcard, _ would match every product here.
    EXPECT_TRUE(product_pick_list(conn(), u8("_")).isEmpty());
    EXPECT_EQ(product_pick_list(conn(), u8(" lw ")), QStringList{u8("螺纹钢.1.01.001.0001")});

    // The stored origin has blanks around it, the listed one has none.
    EXPECT_EQ(origin_pick_list(conn(), u8("A")), QStringList{u8("鞍山")});
    EXPECT_TRUE(origin_pick_list(conn(), u8("q")).isEmpty());
    EXPECT_TRUE(origin_pick_list(conn(), u8("%")).isEmpty());
}

TEST_F(PickListTest, PickedEntriesFillTheBoxes)
{
    EXPECT_EQ(supplier_from_entry(u8("华东钢厂.0001000001")), u8("华东钢厂"));
    // An eleven-character tail, the dot and a ten-digit code, is not there to cut, so the name
    // comes back empty.
    EXPECT_EQ(supplier_from_entry(u8("短.01")), QString());

    // Cut by the code length alone, whatever the code's real length.
    struct Case {
        const char *entry;
        // The last 13 characters become the code and one more is dropped as the dot. With a
        // 14-character code the cut leaves "螺纹钢." as the name; with 12 characters the dot joins
        // the code and 钢 is lost.
        int length;
        const char *name, *code;
    } const cases[] = {
        {"螺纹钢.1.01.001.0001", 13, "螺纹钢", "1.01.001.0001"},
        {"螺纹钢.1.01.001.00012", 13, "螺纹钢.", ".01.001.00012"},
        {"螺纹钢.1.01.001.001", 13, "螺纹", ".1.01.001.001"},
        {" 线材.1.01.001.0002 ", 13, "线材", "1.01.001.0002"},
        {"x", 13, "", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const ProductPick p = product_from_entry(u8(c.entry), c.length);
        EXPECT_EQ(p.name, u8(c.name));
        EXPECT_EQ(p.code, u8(c.code));
    }
    EXPECT_EQ(origin_from_entry(u8(" 鞍山 ")), u8("鞍山"));
}

} // namespace
