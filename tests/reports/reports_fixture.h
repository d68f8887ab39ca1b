/*
 * Fills the account set of the base fixture with a small fixed body of rows before each test, so
 * that reports can be compared with known figures. SetUp writes counterparties, lots, sales lines
 * and the product tree through the same helpers a test may call later to add or change rows. Table
 * and column names are pasted into the SQL text, while values are bound as parameters. Tests count
 * on the seeded quantities, so a changed row here can change what they expect.
 */
#pragma once
// One account set for every report: suppliers, customers and the company,
// purchase lots and sales lines in March 2003 (and one of each in March
// 2002), a product tree.
#include "account_set_fixture.h"

#include "db/connection.h"
#include "db/lists/queryrows.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <utility>

namespace reportstest {

// A function call, not the u8"" literal prefix: it decodes the UTF-8 bytes of the Chinese names
// and texts into a QString.
inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

using Values = std::initializer_list<std::pair<const char *, QVariant>>;

class ReportsTest : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        // Must come first: the inserts below need the connection that the base fixture sets up.
        AccountSetTest::SetUp();
        // 华东钢厂 stands here twice under different search codes, so a query joining on the name
        // alone would return its lots twice.
        const char *counterparties[][3] = {
            {"华东钢厂", "hdgc", "上"}, {"华北钢厂", "hbgc", "上"}, {"华东钢厂", "hdgc2", "上"},
            {"东方客户", "dfkh", "外"}, {"西方客户", "xfkh", "外"},  {"总公司", "zgs", "内"},
        };
        for (const auto &c : counterparties)
            insert("t_yhda", {{"用户名称", u8(c[0])}, {"用户检索码", u8(c[1])}, {"性质", u8(c[2])}});
        // Received short: 9.5 of the 10 entered, while the amount is for all 10 (10 × 2850 =
        // 28500).
        lot("K0001000000001-0", "华东钢厂", "2003-03-05", "买断", "螺纹钢", "Φ20", 10, 2850, 28500,
            {{"入库日期", "2003-03-06"}, {"入库数量", 9.5}, {"销售限价", 3000}, {"分公司", u8("一分公司")}});
        // No price, no specification and no receipt: the amount of 14000 cannot be worked out from
        // the row's other figures.
        lot("K0001000000002-0", "华北钢厂", "2003-03-10", "代销", "线材", "", 5, QVariant(), 14000,
            {{"分公司", u8("二分公司")}});
        lot("K0001000000003-0", "华东钢厂", "2003-03-20", "移库", "螺纹钢", "Φ20", 3, 2850, 8550,
            {{"入库日期", "2003-03-21"}, {"入库数量", 3}, {"分公司", u8("一分公司")}, {"销售限价", 3050}});
        // The same month a year earlier, which a filter on the month without the year would let
        // in.
        lot("K0001000000004-0", "华北钢厂", "2002-03-15", "买断", "线材", "Φ6.5", 6, 2700, 16200,
            {{"入库日期", "2002-03-16"}, {"入库数量", 6}, {"分公司", u8("二分公司")}});
        lot("K0001000000005-0", "总公司", "2003-03-08", "买断", "线材", "Φ8", 1, 2750, 2750, {});
        // Here 销售限价 is a stored 0, unlike the lots that leave the column out.
        lot("K0001000000006-0", "华北钢厂", "2003-03-25", "买断", "螺纹钢", "Φ25", 2, 2850.5, 5701,
            {{"入库日期", "2003-03-26"}, {"入库数量", 2}, {"分公司", u8("一分公司")}, {"销售限价", 0}});
        sale("X0001000000001", 1, "东方客户", "2003-03-12", "螺纹钢", "01.001.001.0001", 4, 3100, "K0001000000001-0",
             {{"报表日期", "2003-03-13"}, {"实发数量", 4}, {"销售部门", u8("一分公司")}, {"执行部门", u8("一分公司")},
              {"付款方式", u8("现金")}, {"产地", u8("鞍钢")}, {"运费", 100}, {"吊费", 20.5}});
        // Shares its number with the line above and differs by line number, so its key ends in -2.
        // It has no 报表日期 or 实发数量.
        sale("X0001000000001", 2, "东方客户", "2003-03-12", "线材", "01.001.002.0001", 2, 2900, "K0001000000002-0",
             {{"型号", u8("不开票")}, {"销售部门", u8("一分公司")}});
        // The product name is null and only the code tells the product. This is the one seeded
        // line with 销售结算 filled.
        sale("X0001000000002", 1, "西方客户", "2003-03-12", nullptr, "01.001.001.0001", 1.5, 3000, "K0001000000001-0",
             {{"报表日期", "2003-03-14"}, {"实发数量", 1.5}, {"销售部门", u8("二分公司")}, {"销售结算", "XSJS01"}});
        // Sold to the company itself: its quantity of 1 is not in the 4 + 2 + 1.5 that the monthly
        // sales list test adds up for the customers.
        sale("X0001000000003", 1, "总公司", "2003-03-12", "螺纹钢", "01.001.001.0001", 1, 3000, "K0001000000003-0", {});
        sale("X0001000000004", 1, "东方客户", "2002-03-20", "螺纹钢", "01.001.001.0001", 7, 2800, "K0001000000004-0",
             {{"报表日期", "2002-03-21"}, {"实发数量", 7}, {"销售部门", u8("一分公司")}});
        // Codes are built in segments, and 属性 is 1 only for the two products at the ends of the
        // tree. 01.000.005.0000 has a third segment under an empty second one, so it has no
        // second-level row above it.
        const char *products[][5] = {
            {"01.000.000.0000", "钢材", "0", "", ""},        {"01.001.000.0000", "建材", "0", "", ""},
            {"01.001.001.0000", "螺纹", "0", "", ""},        {"01.001.001.0001", "螺纹钢", "1", "Φ20", "HRB335"},
            {"01.001.002.0000", "线材类", "0", "", ""},      {"01.001.002.0001", "线材", "1", "Φ6.5", "Q235"},
            {"01.000.005.0000", "孤儿", "0", "", ""},        {"02.000.000.0000", "有色", "0", "", ""},
        };
        for (const auto &p : products)
            insert("pc_cp", {{"编码", u8(p[0])}, {"名称", u8(p[1])}, {"属性", QString::fromLatin1(p[2]).toInt()},
                             {"规格", u8(p[3])}, {"材质", u8(p[4])}});
    }

    // Needs at least one pair, since an empty list would give "values ()". Two pairs a and b
    // become "(a, b) values (?, ?)", with the parameters in the same order.
    void insert(const char *table, Values values)
    {
        QStringList columns, marks;
        QVariantList params;
        for (const auto &[column, value] : values) {
            columns << u8(column);
            marks << QStringLiteral("?");
            // Byte arrays and single characters are turned into QString, so that they are bound as
            // text.
            params << (value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::Char
                           ? QVariant(QString::fromUtf8(value.toByteArray()))
                           : value);
        }
        conn().execute(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(u8(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                       params);
    }

    // The texts of one column of a query's rows.
    static QStringList column(const db::QueryRows &rows, const char *name)
    {
        QStringList out;
        // A name not among the columns gives -1, and value(-1) an empty text for each row: a
        // misspelt name shows as blanks, not as an error.
        const qsizetype c = rows.columns.indexOf(u8(name));
        for (const QVariantList &row : rows.rows)
            out << row.value(c).toString();
        return out;
    }

    // Both set and where are SQL text with their own ? marks; params lists the values for set
    // first, then those for where.
    void update(const char *table, const char *set, const char *where, const QVariantList &params)
    {
        conn().execute(QStringLiteral("update %1 set %2 where %3").arg(u8(table), u8(set), u8(where)), params);
    }

    // Price is a QVariant so that a lot can be stored without one. The columns in more are written
    // after the insert, one update each, and found by 进货号, so the number must be unique.
    void lot(const char *number, const char *supplier, const char *entered, const char *way, const char *product,
             const char *spec, double quantity, const QVariant &price, double amount, Values more)
    {
        insert("c_jh", {{"进货号", u8(number)}, {"供应商", u8(supplier)}, {"输入日期", u8(entered)}, {"进货方式", u8(way)},
                        {"产品名称", u8(product)}, {"规格", u8(spec)}, {"材质", u8("HRB335")}, {"数量", quantity},
                        {"估计进价", price}, {"入库金额", amount}});
        for (const auto &[column, value] : more)
            conn().execute(QStringLiteral("update c_jh set %1=? where 进货号=?").arg(u8(column)),
                           {value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::Char
                                ? QVariant(QString::fromUtf8(value.toByteArray()))
                                : value,
                            u8(number)});
    }

    void sale(const char *number, int line, const char *customer, const char *billed, const char *product,
              const char *code, double quantity, double price, const char *lotNumber, Values more)
    {
        const QString key = u8(number) + QStringLiteral("-") + QString::number(line);
        // The amount is worked out here, as 1.5 × 3000 = 4500, and a null product pointer is
        // stored as NULL, not as an empty name.
        insert("c_xs", {{"销售调拨单号", u8(number)}, {"分录id", line}, {"销售调单", key}, {"购货单位", u8(customer)},
                        {"开单日期", u8(billed)}, {"产品名称", product ? QVariant(u8(product)) : QVariant()},
                        {"产品编码", u8(code)}, {"规格", u8("Φ20")}, {"材质", u8("HRB335")}, {"调拨数量", quantity},
                        {"销售价格", price}, {"总金额", quantity * price}, {"进货单号", u8(lotNumber)}});
        for (const auto &[column, value] : more)
            conn().execute(QStringLiteral("update c_xs set %1=? where 销售调单=?").arg(u8(column)),
                           {value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::Char
                                ? QVariant(QString::fromUtf8(value.toByteArray()))
                                : value,
                            key});
    }
};

} // namespace reportstest
