#pragma once
// Shared by the print program tests: the hand-off files as the main program
// writes them, rows of the documents' tables, and readers of printed PDFs.
#include "db/connection.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "output/output_test_support.h"

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace printtest {

// The locator (xpath = program folder + "/tmp/") and tmp/tmp.ini with the lines given.
inline void write_handoff(const platform::IniLines &lines)
{
    ASSERT_TRUE(platform::write_print_locator());
    ASSERT_TRUE(platform::write_ini_file(platform::program_folder() + QStringLiteral("/tmp/tmp.ini"),
                                         QStringLiteral("jfn"), lines));
}

// One row of a table, columns by name.
inline void insert_row(db::Connection &conn, const QString &table, const QVariantMap &row)
{
    QStringList marks;
    for (int i = 0; i < row.size(); ++i)
        marks << QStringLiteral("?");
    conn.execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") + row.keys().join(QStringLiteral(", "))
                     + QStringLiteral(") values (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                 row.values());
}

inline QVariantMap with(QVariantMap row, const QVariantMap &overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// A purchase line with every printed field filled; values override by column.
inline void insert_purchase_line(db::Connection &conn, const QString &number, const QVariantMap &overrides = {})
{
    const QVariantMap row{{QStringLiteral("进货号"), number},
                          {QStringLiteral("原进货合同"), QStringLiteral("HT-2026-07")},
                          {QStringLiteral("供应商"), QStringLiteral("宝山钢铁")},
                          {QStringLiteral("进货方式"), QStringLiteral("自提")},
                          {QStringLiteral("分公司"), QStringLiteral("华东分公司")},
                          {QStringLiteral("质保书号"), QStringLiteral("ZB778")},
                          {QStringLiteral("产品名称"), QStringLiteral("冷轧板")},
                          {QStringLiteral("规格"), QStringLiteral("1.0*1250")},
                          {QStringLiteral("材质"), QStringLiteral("SPCC")},
                          {QStringLiteral("颜色"), QStringLiteral("本色")},
                          {QStringLiteral("等级"), QStringLiteral("一级")},
                          {QStringLiteral("数量"), 25.5},
                          {QStringLiteral("件数"), 3},
                          {QStringLiteral("估计进价"), 4350.5},
                          {QStringLiteral("估计运费"), 120},
                          {QStringLiteral("杂费"), 0.5},
                          {QStringLiteral("进货员"), QStringLiteral("李四")},
                          {QStringLiteral("输入日期"), QStringLiteral("2026-12-01 09:30:00")},
                          {QStringLiteral("发货日期"), QStringLiteral("2026-12-05")},
                          {QStringLiteral("产地"), QStringLiteral("上海")},
                          {QStringLiteral("备注"), QStringLiteral("加急")},
                          {QStringLiteral("入库日期"), QStringLiteral("2026-12-08 14:00:00")},
                          {QStringLiteral("入库数量"), 25.25},
                          {QStringLiteral("入库件数"), 3},
                          {QStringLiteral("仓库"), QStringLiteral("一号库")},
                          {QStringLiteral("件重"), QStringLiteral("8.5 8.4 8.35")},
                          {QStringLiteral("入库性质"), QStringLiteral("正常入库")}};
    insert_row(conn, QStringLiteral("c_jh"), with(row, overrides));
}

// Line n of a sales note, as the note's save writes it; values override by column.
inline void insert_sales_line(db::Connection &conn, const QString &note, int n, const QVariantMap &overrides = {})
{
    const QVariantMap row{{QStringLiteral("销售调拨单号"), note},
                          {QStringLiteral("分录id"), n},
                          {QStringLiteral("销售调单"), QString(note + QLatin1Char('-') + QString::number(n))},
                          {QStringLiteral("购货单位"), QStringLiteral("华东机械厂")},
                          {QStringLiteral("销售类别"), QStringLiteral("合同")},
                          {QStringLiteral("业务员"), QStringLiteral("王五")},
                          {QStringLiteral("仓库"), QStringLiteral("一号库")},
                          {QStringLiteral("开单日期"), QStringLiteral("2026-12-10")},
                          {QStringLiteral("进货单号"), QStringLiteral("JH0001000000001-0")},
                          {QStringLiteral("产地"), QStringLiteral("上海")},
                          {QStringLiteral("产品名称"), QStringLiteral("冷轧板")},
                          {QStringLiteral("规格"), QStringLiteral("1.0*1250")},
                          {QStringLiteral("材质"), QStringLiteral("SPCC")},
                          {QStringLiteral("颜色"), QStringLiteral("本色")},
                          {QStringLiteral("调拨数量"), 10},
                          {QStringLiteral("销售价格"), 5000},
                          {QStringLiteral("总金额"), 50000},
                          {QStringLiteral("运费"), 0},
                          {QStringLiteral("吊费"), 0}};
    insert_row(conn, QStringLiteral("c_xs"), with(row, overrides));
}

// A counterparty of the register: '上' a supplier, '外' a customer.
inline void insert_partner(db::Connection &conn, const QString &name, const QString &kind, const QVariantMap &overrides = {})
{
    const QVariantMap row{{QStringLiteral("用户名称"), name},
                          {QStringLiteral("性质"), kind},
                          {QStringLiteral("税号"), QStringLiteral("310115000123")},
                          {QStringLiteral("地址"), QStringLiteral("上海市浦东新区")},
                          {QStringLiteral("联系电话"), QStringLiteral("021-58881234")},
                          {QStringLiteral("开户银行"), QStringLiteral("工商银行浦东支行")},
                          {QStringLiteral("帐号"), QStringLiteral("1001200300")}};
    insert_row(conn, QStringLiteral("t_yhda"), with(row, overrides));
}

// The text of a PDF, pages separated by form feeds.
inline QString pdf_text(const QString &path)
{
    return outputtest::run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

inline int pdf_pages(const QString &path)
{
    const QString info = outputtest::run_tool(QStringLiteral("pdfinfo"), {path});
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Width and height of a PDF's first page, in points.
inline QSizeF pdf_page_size(const QString &path)
{
    const auto pages = outputtest::pdf_words(path);
    return pages.isEmpty() ? QSizeF() : QSizeF(pages.first().width, pages.first().height);
}

// Blanks removed, so texts that the layout spreads over a line still match.
// Nothing else is changed: the text must read back as it was printed.
inline QString squeezed(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace printtest
