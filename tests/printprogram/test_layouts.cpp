// The purchase order and receipt layouts, retrieved from an account set and
// printed to PDF.
#include "printprogram/layout.h"
#include "printprogram/report.h"
#include "printprogram_support.h"
#include "support/account_set_fixture.h"

#include <QPrinter>
#include <gtest/gtest.h>

using namespace docjet;

namespace {

class LayoutTest : public testsupport::AccountSetTest {
protected:
    // Retrieves the number into the layout with heading and maker line as the
    // window sets them, prints it to PDF and returns the text, blanks removed.
    QString printed(const QString &layoutName, const QString &makerObject, const QString &heading,
                    const QString &number, int *pages, int *rows)
    {
        const LayoutDef *def = find_layout(layoutName);
        EXPECT_NE(def, nullptr);
        if (!def)
            return {};
        Report report(*def);
        report.setObjectText(QStringLiteral("t_1"), QStringLiteral("总公司") + heading);
        report.setObjectAlignment(QStringLiteral("t_1"), Align::Center);
        report.setObjectText(makerObject, QStringLiteral("制单人：张三"));
        *rows = report.retrieve(conn(), number);
        const QString pdf = home->path() + QStringLiteral("/tmp/") + layoutName + QStringLiteral(".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        EXPECT_EQ(report.print(printer), 1);
        *pages = printtest::pdf_pages(pdf);
        EXPECT_EQ(outputtest::words_off_the_page(pdf).join(QLatin1Char('\n')).toStdString(), "") << layoutName.toStdString();
        return printtest::squeezed(printtest::pdf_text(pdf));
    }
};

TEST_F(LayoutTest, PurchaseOrderAndReceiptPrintTheirLine)
{
    const QString number = QStringLiteral("JH0001000000001-0");
    printtest::insert_purchase_line(conn(), number);
    printtest::insert_purchase_line(conn(), QStringLiteral("JH0001000000002-0"),
                                    {{QStringLiteral("供应商"), QStringLiteral("鞍山钢铁")}});

    const struct {
        const char *layout, *maker, *heading;
        QStringList shown, hidden;
    } cases[] = {
        {"dw_cg", "t_12", "【采购单】",
         {QStringLiteral("总公司【采购单】"), QStringLiteral("进货号:JH0001000000001-0"), QStringLiteral("原进货合同:HT-2026-07"),
          QStringLiteral("供应商:宝山钢铁"), QStringLiteral("数量:25.500"), QStringLiteral("件数:3"),
          QStringLiteral("进价：4350.50"), QStringLiteral("运费：120.00"), QStringLiteral("杂费：.50"),
          QStringLiteral("发货日期：2026-12-05"), QStringLiteral("输入日期：2026-12-01"), QStringLiteral("备注：加急"),
          QStringLiteral("业务经理："), QStringLiteral("内勤核算："), QStringLiteral("制单人：张三")},
         {QStringLiteral("鞍山钢铁"), QStringLiteral("一号库"), QStringLiteral("text")}},
        {"dw_rk", "t_7", "【入库单】",
         {QStringLiteral("总公司【入库单】"), QStringLiteral("入库日期:2026-12-08"), QStringLiteral("供应商:宝山钢铁"),
          QStringLiteral("进货号:JH0001000000001-0"), QStringLiteral("仓库:一号库"), QStringLiteral("材质：SPCC"),
          QStringLiteral("进价：4350.50"), QStringLiteral("入库数量:25.250"), QStringLiteral("入库件数:3"),
          QStringLiteral("件重:8.58.48.35"), QStringLiteral("业务经理："), QStringLiteral("制单人：张三")},
         // The nature of the receipt is retrieved but never printed.
         {QStringLiteral("正常入库"), QStringLiteral("鞍山钢铁"), QStringLiteral("HT-2026-07")}},
    };
    for (const auto &c : cases) {
        int pages = 0, rows = 0;
        const QString text = printed(QString::fromLatin1(c.layout), QString::fromLatin1(c.maker),
                                     QString::fromUtf8(c.heading), number, &pages, &rows);
        EXPECT_EQ(rows, 1) << c.layout;
        EXPECT_EQ(pages, 1) << c.layout;
        for (const QString &s : c.shown)
            EXPECT_TRUE(text.contains(s)) << c.layout << " lacks " << s.toStdString() << "\n" << text.toStdString();
        for (const QString &s : c.hidden)
            EXPECT_FALSE(text.contains(s)) << c.layout << " shows " << s.toStdString();
        // The purchase order shows its number once, in the header; the receipt beside the supplier.
        EXPECT_EQ(text.count(number), 1) << c.layout;
    }
}

TEST_F(LayoutTest, UnknownNumberPrintsHeadingAndSignaturesOnly)
{
    printtest::insert_purchase_line(conn(), QStringLiteral("JH0001000000001-0"));
    for (const char *layout : {"dw_cg", "dw_rk"}) {
        int pages = 0, rows = 0;
        const QString maker = QLatin1String(layout) == QLatin1String("dw_cg") ? QStringLiteral("t_12") : QStringLiteral("t_7");
        const QString text = printed(QString::fromLatin1(layout), maker, QStringLiteral("【单】"),
                                     QStringLiteral("JH9999999999999-0"), &pages, &rows);
        EXPECT_EQ(rows, 0) << layout;
        EXPECT_EQ(pages, 1) << layout;
        for (const char *s : {"总公司【单】", "业务经理：", "内勤核算：", "制单人：张三"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << layout << " lacks " << s;
        EXPECT_FALSE(text.contains(QStringLiteral("宝山钢铁"))) << layout;
        EXPECT_FALSE(text.contains(QStringLiteral("供应商:"))) << layout; // the detail prints nothing
    }
}

TEST_F(LayoutTest, LayoutsAreFoundByNameWithoutCaseAndKeepTheirWidth)
{
    ASSERT_NE(find_layout(QStringLiteral("DW_CG")), nullptr);
    EXPECT_EQ(find_layout(QStringLiteral("DW_CG"))->width(), 2962);
    ASSERT_NE(find_layout(QStringLiteral("dw_Rk")), nullptr);
    EXPECT_EQ(find_layout(QStringLiteral("dw_Rk"))->width(), 3095);
    EXPECT_EQ(find_layout(QStringLiteral("dw_none")), nullptr);
    // A number with a quote is a value, never part of the statement.
    printtest::insert_purchase_line(conn(), QStringLiteral("JH0001000000001-0"));
    Report report(*find_layout(QStringLiteral("dw_cg")));
    EXPECT_EQ(report.retrieve(conn(), QStringLiteral("x' or '1'='1")), 0);
}

} // namespace
