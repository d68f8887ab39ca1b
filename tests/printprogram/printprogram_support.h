#pragma once
// Shared by the print program tests: the hand-off files as the main program
// writes them, a purchase line in c_jh, and readers of printed PDFs.
#include "db/connection.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "output/output_test_support.h"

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

// A purchase line with every printed field filled; values override by column.
inline void insert_purchase_line(db::Connection &conn, const QString &number, const QVariantMap &overrides = {})
{
    QVariantMap row{{QStringLiteral("进货号"), number},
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
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        row.insert(it.key(), it.value());
    QStringList marks;
    for (int i = 0; i < row.size(); ++i)
        marks << QStringLiteral("?");
    conn.execute(QStringLiteral("insert into c_jh (") + row.keys().join(QStringLiteral(", ")) + QStringLiteral(") values (")
                     + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                 row.values());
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

// Blanks removed, so texts that the layout spreads over a line still match.
// Nothing else is changed: the text must read back as it was printed.
inline QString squeezed(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace printtest
