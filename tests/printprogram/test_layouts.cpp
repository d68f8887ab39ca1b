// The document layouts, retrieved from an account set and printed to PDF.
#include "printprogram/layout.h"
#include "printing/printer.h"
#include "printprogram/report.h"
#include "printprogram_support.h"
#include "support/account_set_fixture.h"

#include <QPdfWriter>
#include <QSet>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace docjet;

namespace {

// Prints the document layouts from rows inserted into an account set and checks the PDF that comes
// out. A test fills the tables, calls printed(), which retrieves one number and writes the PDF,
// and then searches the returned text. Tests about size and position go on to read lastPdf, which
// printed() sets, and compare its words with the box that boxOnSheet() works out from the same
// number. The tables must therefore stay unchanged between the two calls.
class LayoutTest : public testsupport::AccountSetTest {
protected:
    // Retrieves the number into the layout with heading and maker line as the
    // window sets them, prints it to PDF and returns the text, blanks removed.
    QString printed(const QString &layoutName, const QString &makerObject, const QString &heading,
                    const QString &number, int *pages, int *rows)
    {
        const LayoutDef *def = find_layout(layoutName);
        EXPECT_NE(def, nullptr);
        // EXPECT_NE only records the failure, so the function has to leave by itself before *def
        // is used. It leaves *rows and *pages untouched, which is why callers start them at 0.
        if (!def)
            return {};
        Report report(*def);
        // With an empty heading the layout keeps its own title, and makerObject is never used.
        if (!heading.isEmpty()) {
            report.setObjectText(QStringLiteral("t_1"), QStringLiteral("总公司") + heading);
            report.setObjectAlignment(QStringLiteral("t_1"), Align::Center);
            report.setObjectText(makerObject, QStringLiteral("制单人：张三"));
        }
        *rows = report.retrieve(conn(), number);
        // The name comes from the layout alone, so printing the same layout again overwrites the
        // earlier PDF.
        const QString pdf = home->path() + QStringLiteral("/tmp/") + layoutName + QStringLiteral(".pdf");
        QPdfWriter printer(pdf);
        printer.setPageLayout(printing::sheet_layout());
        *pages = report.print(printer);
        // The count that print() reports is compared with the pages really in the PDF.
        EXPECT_EQ(printtest::pdf_pages(pdf), *pages) << layoutName.toStdString();
        lastPdf = pdf;
        // Every print made through this helper also fails if a word lies off the page. Joining the
        // words makes the failure message name them.
        EXPECT_EQ(outputtest::words_off_the_page(pdf).join(QLatin1Char('\n')).toStdString(), "") << layoutName.toStdString();
        // Without blanks, neighbouring columns run together: a quantity 9.5 beside 3 pieces reads
        // "9.53". Expected strings in the tests are written that way.
        return printtest::squeezed(printtest::pdf_text(pdf));
    }

    // A text's lines as printed, blanks removed, with the layout's heading and maker line.
    QString printed(const char *layout, const char *maker, const char *heading, const QString &number, int *rows = nullptr)
    {
        int pages = 0, found = 0;
        const QString text = printed(QString::fromLatin1(layout), QString::fromLatin1(maker), QString::fromUtf8(heading),
                                     number, &pages, &found);
        // This shorter form is for documents that fit one page; a test that wants to judge the
        // page count itself calls the longer form.
        EXPECT_EQ(pages, 1) << layout;
        if (rows)
            *rows = found;
        return text;
    }

    // An object's box on the A4 sheet, in points, as it lies on the first
    // page that prints its band.
    QRectF boxOnSheet(const char *layout, const char *objectName, const QString &number)
    {
        const LayoutDef *def = find_layout(QString::fromLatin1(layout));
        EXPECT_NE(def, nullptr);
        const LayoutObject *object = def ? def->object(QString::fromUtf8(objectName)) : nullptr;
        EXPECT_NE(object, nullptr) << objectName;
        // object is also null when the layout wasn't found, so this one check covers the use of
        // *def below as well.
        if (!object)
            return {};
        Report report(*def);
        // The rows are retrieved afresh because the bands are placed according to the data. The
        // number must be the one that was printed, or the box won't match the PDF.
        report.retrieve(conn(), number);
        const Report::Sheets sheets = report.layOut(report.pageLayout(printing::sheet_layout()));
        // -1 stands for "not placed yet". The loop keeps the first placement of the band, so for a
        // detail band with several rows the box is that of the first row. A band missing from the
        // first page leaves -1 and fails the check below.
        double bandTop = -1;
        for (const auto &placed : sheets.pages.value(0))
            if (placed.band == object->band && bandTop < 0)
                bandTop = placed.y;
        EXPECT_GE(bandTop, 0) << objectName;
        const double points = 72.0 / kUnitsPerInch;
        // The position inside the layout is shrunk first, then moved by the sheet's origin, which
        // is not shrunk, and last turned into points. The size is shrunk too: a box 731 units wide
        // at a shrink of 0.88 covers about 643 units on paper.
        return {(sheets.origin + QPointF(object->x, bandTop + object->y) * sheets.shrink) * points,
                QSizeF(object->width, object->height) * (sheets.shrink * points)};
    }

    // How high pdftotext reads `text` in the object's face at `points` on paper.
    double heightAt(const QString &text, const FontSpec &font, double points)
    {
        // Only face and weight are taken over. The object's own size is left out, since the height
        // wanted is that at `points`.
        QFont f(font.face);
        f.setBold(font.bold);
        return outputtest::pdf_height_at(home->path() + QStringLiteral("/tmp/measure.pdf"), text, f, points);
    }

    // Path of the PDF that printed() wrote last; empty until the first print of a test.
    QString lastPdf;
};

// The words of the last print whose middle lies in the box.
QVector<outputtest::PdfWord> wordsIn(const QString &pdf, const QRectF &box)
{
    QVector<outputtest::PdfWord> in;
    // The middle of a word decides, not its edges, so a word that reaches past the box is still
    // returned and a test can notice that it does. Only the first page is read.
    for (const auto &w : outputtest::pdf_words(pdf).value(0).words)
        if (box.contains(QPointF((w.xMin + w.xMax) / 2, (w.yMin + w.yMax) / 2)))
            in << w;
    return in;
}

void expectAll(const QString &text, const QStringList &shown, const QStringList &hidden, const char *what)
{
    // The strings are compared with text that has its blanks removed, so they must contain none
    // either. Failures don't stop the loops, so one run lists everything that is missing.
    for (const QString &s : shown)
        EXPECT_TRUE(text.contains(s)) << what << " lacks " << s.toStdString() << "\n" << text.toStdString();
    for (const QString &s : hidden)
        EXPECT_FALSE(text.contains(s)) << what << " shows " << s.toStdString();
}

TEST_F(LayoutTest, PurchaseOrderAndReceiptPrintTheirLine)
{
    const QString number = QStringLiteral("JH0001000000001-0");
    printtest::insert_purchase_line(conn(), number);
    // A second order with another supplier, whose name must not show up in the print of the first.
    printtest::insert_purchase_line(conn(), QStringLiteral("JH0001000000002-0"),
                                    {{QStringLiteral("供应商"), QStringLiteral("鞍山钢铁")}});

    // Labels must match to the character: some end in an ASCII colon, others in the full-width
    // one. Amounts below one print without a leading zero, so 0.5 reads ".50". Each layout also
    // hides something the other shows, such as the warehouse on dw_cg and the contract number on
    // dw_rk.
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
        // Two orders are in the table, so one row means that the retrieval picked by number.
        EXPECT_EQ(rows, 1) << c.layout;
        EXPECT_EQ(pages, 1) << c.layout;
        expectAll(text, c.shown, c.hidden, c.layout);
        // The purchase order shows its number once, in the header; the receipt beside the supplier.
        EXPECT_EQ(text.count(number), 1) << c.layout;
    }
}

TEST_F(LayoutTest, UnknownNumberPrintsHeadingAndSignaturesOnly)
{
    // The table is not empty, so 0 rows below can only come from the number not matching.
    printtest::insert_purchase_line(conn(), QStringLiteral("JH0001000000001-0"));
    for (const char *layout : {"dw_cg", "dw_rk"}) {
        int pages = 0, rows = 0;
        // The maker line has a different object name in each layout.
        const QString maker = QLatin1String(layout) == QLatin1String("dw_cg") ? QStringLiteral("t_12") : QStringLiteral("t_7");
        const QString text = printed(QString::fromLatin1(layout), maker, QStringLiteral("【单】"),
                                     QStringLiteral("JH9999999999999-0"), &pages, &rows);
        EXPECT_EQ(rows, 0) << layout;
        // A report without rows still gives a page, because the heading and the signatures don't
        // depend on a detail row.
        EXPECT_EQ(pages, 1) << layout;
        for (const char *s : {"总公司【单】", "业务经理：", "内勤核算：", "制单人：张三"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << layout << " lacks " << s;
        EXPECT_FALSE(text.contains(QStringLiteral("宝山钢铁"))) << layout;
        EXPECT_FALSE(text.contains(QStringLiteral("供应商:"))) << layout; // the detail prints nothing
    }
}

TEST_F(LayoutTest, LayoutsAreFoundByNameWithoutCaseAndAreAsWideAsWhatPrints)
{
    // The names are in mixed case on purpose. The widths are in the layouts' own units, before any
    // shrinking to the sheet.
    const struct {
        const char *name;
        int width;
    } cases[] = {
        {"DW_CG", 2962}, {"dw_Rk", 3095}, {"Dw_Xs", 3190}, {"dw_hsk_jh", 3204}, {"DW_HSK_XS", 3346}, {"dw_jg", 9861},
    };
    for (const auto &c : cases) {
        const LayoutDef *def = find_layout(QString::fromLatin1(c.name));
        ASSERT_NE(def, nullptr) << c.name;
        // Hidden columns and objects below their band or in a band of height 0 take no room.
        EXPECT_EQ(def->width(), c.width) << c.name;
    }
    EXPECT_EQ(find_layout(QStringLiteral("dw_none")), nullptr);
    // A number with a quote is a value, never part of the statement.
    printtest::insert_purchase_line(conn(), QStringLiteral("JH0001000000001-0"));
    // The loop above has already asserted that dw_cg is found, so the result can be used directly.
    Report report(*find_layout(QStringLiteral("dw_cg")));
    // If the value were pasted into the statement, its quote would end the literal and '1'='1'
    // would match the row inserted above. With an empty table both ways would give 0, so that row
    // is needed.
    EXPECT_EQ(report.retrieve(conn(), QStringLiteral("x' or '1'='1")), 0);
}

// Shared by the delivery note test, by salesCard() and by the long values test.
const QString kNote = QStringLiteral("X0001000000001");

TEST_F(LayoutTest, DeliveryNotePrintsTheNotesLinesUnderItsHeader)
{
    // Line 1 is delivered (9.5 of 10, 3 of 4 pieces); line 2 is not, and
    // prints what the note gives out; line 3 has another warehouse and so
    // starts a group of its own.
    printtest::insert_sales_line(conn(), kNote, 1,
                                 {{QStringLiteral("运费"), 100.5}, {QStringLiteral("吊费"), 10},
                                  {QStringLiteral("实发数量"), 9.5}, {QStringLiteral("实发件数"), 3},
                                  {QStringLiteral("调拨件数"), 4}, {QStringLiteral("报表日期"), QStringLiteral("2026-12-11")},
                                  {QStringLiteral("备注"), QStringLiteral("月底前提货")},
                                  {QStringLiteral("执行部门"), QStringLiteral("/3.2/3.1/3.2")}});
    // No delivered quantity is set here, so the print falls back to 5.25 and 2 pieces, shown
    // together as "5.252".
    printtest::insert_sales_line(conn(), kNote, 2,
                                 {{QStringLiteral("进货单号"), QStringLiteral("JH0001000000002-0")},
                                  {QStringLiteral("运费"), 200}, {QStringLiteral("吊费"), 50.25},
                                  {QStringLiteral("调拨数量"), 5.25}, {QStringLiteral("调拨件数"), 2},
                                  {QStringLiteral("规格"), QStringLiteral("2.0*1500")}});
    // The fee of 1000 shows where the groups part: added to the first group it would turn 300.5
    // into 1300.5, which the test expects not to find.
    printtest::insert_sales_line(conn(), kNote, 3,
                                 {{QStringLiteral("进货单号"), QStringLiteral("JH0001000000003-0")},
                                  {QStringLiteral("仓库"), QStringLiteral("二号库")}, {QStringLiteral("运费"), 1000},
                                  {QStringLiteral("调拨数量"), 7.125}, {QStringLiteral("调拨件数"), 1}});
    // A line of another note; its customer must not appear.
    printtest::insert_sales_line(conn(), QStringLiteral("X0001000000002"), 1,
                                 {{QStringLiteral("购货单位"), QStringLiteral("别的用户")}});

    int rows = 0;
    const QString text = printed("dw_xs", "t_8", "【提货单】", kNote, &rows);
    EXPECT_EQ(rows, 3);
    // The fees are sums over the group: 100.5 + 200 = 300.5 and 10 + 50.25 = 60.25. The first line
    // prints its delivered 9.5 with 3 pieces as "9.53", and "10.000" must not appear. The text
    // after 件重 comes from the column 执行部门.
    expectAll(text,
              {QStringLiteral("总公司【提货单】"), QStringLiteral("开单日期：2026-12-10"),
               QStringLiteral("调拨单号：X0001000000001"), QStringLiteral("购货单位华东机械厂"),
               QStringLiteral("仓库一号库"), QStringLiteral("销售类别合同"), QStringLiteral("业务员王五"),
               // The fees of the first line's group: lines 1 and 2.
               QStringLiteral("运费300.5"), QStringLiteral("吊费60.25"), QStringLiteral("备注月底前提货"),
               QStringLiteral("件重/3.2/3.1/3.2"),
               QStringLiteral("进货单号产地产品名称规格材质颜色调拨数量调拨件数"),
               QStringLiteral("JH0001000000001-0上海冷轧板1.0*1250SPCC本色9.53"),
               QStringLiteral("JH0001000000002-0上海冷轧板2.0*1500SPCC本色5.252"),
               QStringLiteral("JH0001000000003-0上海冷轧板1.0*1250SPCC本色7.1251"),
               QStringLiteral("业务经理："), QStringLiteral("内勤核算："), QStringLiteral("制单人：张三")},
              {QStringLiteral("别的用户"), QStringLiteral("10.000"), QStringLiteral("1300.5"), QStringLiteral("text")},
              "dw_xs");
    // The second warehouse repeats the boxed headings; the header prints once.
    EXPECT_EQ(text.count(QStringLiteral("进货单号产地")), 2);
    // The title belongs to the note and not to a warehouse group, so the second group doesn't
    // repeat it.
    EXPECT_EQ(text.count(QStringLiteral("总公司【提货单】")), 1);

    // Printed at nearly its own size: the heading of 14 points keeps most of its width.
    double headingWidth = 0;
    // If no word holds the heading, the width stays 0 and the check below fails, so a heading that
    // is missing or split can't pass unnoticed.
    for (const auto &word : outputtest::pdf_words(lastPdf).value(0).words) {
        if (word.text.contains(QStringLiteral("提货单")))
            headingWidth = word.xMax - word.xMin;
    }
    EXPECT_GT(headingWidth, 80.0);
}

// Used by the purchase card test and by purchaseCard(), which hands it back as the number to
// print.
const QString kPurchaseCard = QStringLiteral("J0001000000000");

// Two received lines settled on one purchase card, the first half invoiced.
void twoLinePurchaseCard(db::Connection &conn, const QString &card, const QString &supplier, const QString &first,
                         const QString &second)
{
    // The card's own figures agree with its two lines: 10.5 + 5.25 = 15.75 and 42000 + 21527.63 =
    // 63527.63.
    printtest::insert_row(conn, QStringLiteral("cw_hsk_jh"),
                          {{QStringLiteral("进货核算卡号"), card}, {QStringLiteral("机构名称"), QStringLiteral("总公司")},
                           {QStringLiteral("申请时间"), QStringLiteral("2026-12-10")},
                           {QStringLiteral("用户名称"), supplier}, {QStringLiteral("核算数量"), 15.75},
                           {QStringLiteral("核算金额"), 63527.63}});
    // 10.5 at 4000 makes 42000. With 20000 invoiced, 22000 remains to print.
    printtest::insert_purchase_line(conn, first,
                                    {{QStringLiteral("供应商"), supplier}, {QStringLiteral("进货结算"), card},
                                     {QStringLiteral("入库数量"), 10.5}, {QStringLiteral("入库件数"), 3},
                                     {QStringLiteral("估计进价"), 4000}, {QStringLiteral("入库金额"), 42000},
                                     {QStringLiteral("发票总金额"), 20000}});
    // No invoiced amount is given here, so the line prints ".00" as invoiced and its whole
    // 21527.63 as remaining. That amount is 5.25 at 4100.5, which is 21527.625, rounded.
    printtest::insert_purchase_line(conn, second,
                                    {{QStringLiteral("供应商"), supplier}, {QStringLiteral("进货结算"), card},
                                     {QStringLiteral("入库数量"), 5.25}, {QStringLiteral("入库件数"), 2},
                                     {QStringLiteral("估计进价"), 4100.5}, {QStringLiteral("入库金额"), 21527.63},
                                     {QStringLiteral("规格"), QStringLiteral("2.0*1500")},
                                     {QStringLiteral("备注"), QStringLiteral("第二行")}});
}

TEST_F(LayoutTest, PurchaseCardPrintsItsLinesWithWhatRemainsAndTheirTotals)
{
    // The partner is registered as "上", the kind the purchase card looks up; customers are
    // registered as "外".
    printtest::insert_partner(conn(), QStringLiteral("宝山钢铁"), QStringLiteral("上"));
    twoLinePurchaseCard(conn(), kPurchaseCard, QStringLiteral("宝山钢铁"), QStringLiteral("JH0001000000001-0"),
                        QStringLiteral("JH0001000000002-0"));
    int rows = 0;
    const QString text = printed("dw_hsk_jh", "t_25", "【结算卡-采购】", kPurchaseCard, &rows);
    EXPECT_EQ(rows, 2);
    // The totals line reads 15.750, 5, 8100.50, 63527.63, 20000.00 and 43527.63 run together. The
    // unit prices are added up as well, 4000 + 4100.50, and the remainder is 22000 + 21527.63. The
    // second line's remark must not show, since only the group's first line supplies it.
    expectAll(text,
              {QStringLiteral("总公司【结算卡-采购】"), QStringLiteral("申请时间：2026-12-10"),
               QStringLiteral("结算号：J0001000000000"), QStringLiteral("供应商：宝山钢铁"),
               QStringLiteral("税号：310115000123"), QStringLiteral("机构：总公司"),
               QStringLiteral("地址、电话：上海市浦东新区021-58881234"),
               QStringLiteral("开户行、帐号：工商银行浦东支行1001200300"),
               // The remark of the group's first line.
               QStringLiteral("备注：加急"),
               QStringLiteral("进货号输入日期产品名称规格颜色产地入库数件数进价入库金额已开票额剩余金额"),
               QStringLiteral("JH0001000000001-02026-12-01冷轧板1.0*1250本色上海10.50034000.0042000.0020000.0022000.00"),
               QStringLiteral("JH0001000000002-02026-12-01冷轧板2.0*1500本色上海5.25024100.5021527.63.0021527.63"),
               // Quantity, pieces, the prices added up, amount, invoiced, remaining.
               QStringLiteral("合计：15.75058100.5063527.6320000.0043527.63"),
               QStringLiteral("业务经理："), QStringLiteral("内勤核算："), QStringLiteral("制单人：张三")},
              // 材质 and 等级 are retrieved into hidden columns only.
              {QStringLiteral("SPCC"), QStringLiteral("一级"), QStringLiteral("第二行"), QStringLiteral("text")},
              "dw_hsk_jh");
}

TEST_F(LayoutTest, CardLineWithoutOrWithTwiceRegisteredPartnerPrintsOnce)
{
    // Two register entries under one name: a plain join would give every card line twice. The
    // entry inserted first is the one expected on paper.
    printtest::insert_partner(conn(), QStringLiteral("两次登记"), QStringLiteral("上"),
                              {{QStringLiteral("税号"), QStringLiteral("TAX-FIRST")}});
    printtest::insert_partner(conn(), QStringLiteral("两次登记"), QStringLiteral("上"),
                              {{QStringLiteral("税号"), QStringLiteral("TAX-SECOND")}});
    // Registered only as "外", so a purchase card must treat this supplier like one with no entry
    // and print no tax number.
    printtest::insert_partner(conn(), QStringLiteral("只是用户"), QStringLiteral("外"));
    const struct {
        const char *name, *supplier, *card, *tax; // tax: the register's tax number printed, if any
    } cases[] = {
        {"not registered", "无档案钢厂", "J0001000000001", nullptr},
        {"registered twice", "两次登记", "J0001000000002", "税号：TAX-FIRST"},
        {"registered as a customer only", "只是用户", "J0001000000003", nullptr},
    };
    // Starting at 10 keeps the counter at two digits, so the numbers come out equally long and no
    // number is contained in another, which would upset the counts below.
    int n = 10;
    for (const auto &c : cases) {
        const QString first = QStringLiteral("JH00010000000%1-0").arg(n++);
        const QString second = QStringLiteral("JH00010000000%1-0").arg(n++);
        twoLinePurchaseCard(conn(), QString::fromLatin1(c.card), QString::fromUtf8(c.supplier), first, second);
        int rows = 0;
        const QString text = printed("dw_hsk_jh", "t_25", "【结算卡-采购】", QString::fromLatin1(c.card), &rows);
        // Still two rows: a missing partner must not drop the lines, and a double one must not
        // multiply them.
        EXPECT_EQ(rows, 2) << c.name;
        EXPECT_EQ(text.count(first), 1) << c.name;
        EXPECT_EQ(text.count(second), 1) << c.name;
        EXPECT_EQ(text.count(QStringLiteral("合计：")), 1) << c.name;
        // The same totals are expected for every supplier. Lines counted twice would give 31.500
        // instead of 15.750.
        QStringList shown{QStringLiteral("供应商：") + QString::fromUtf8(c.supplier),
                          QStringLiteral("合计：15.75058100.5063527.6320000.0043527.63")};
        if (c.tax)
            shown << QString::fromUtf8(c.tax);
        // 310115000123 is the tax number a partner gets when the test sets none. It would show up
        // here if the customer's entry were used for the supplier.
        expectAll(text, shown, {QStringLiteral("TAX-SECOND"), QStringLiteral("310115000123")}, c.name);
    }
}

// The fixed card number used by salesCard(); the sales card test below has numbers of its own.
const QString kSalesCard = QStringLiteral("XH0001000000000");

TEST_F(LayoutTest, SalesCardPrintsWhatRemainsWithInvoicedAmountsAsNumbers)
{
    printtest::insert_partner(conn(), QStringLiteral("华东机械厂"), QStringLiteral("外"));
    // A line not yet invoiced holds 发票金额 0 without anyone writing it.
    const struct {
        const char *name, *card;
        // A null value means that the column is left out of the insert altogether, so the table's
        // own default is what gets printed.
        QVariant invoiced;
        QStringList lines;
        const char *totals;
    } cases[] = {
        {"nothing invoiced", "XH0001000000000", QVariant(),
         {QStringLiteral("X0001000000001-12026-12-10冷轧板1.0*1250本色上海9.50035000.0047500.00047500.00"),
          QStringLiteral("X0001000000001-22026-12-10冷轧板2.0*1500本色上海2.25015100.5011476.13011476.13")},
         "11.750410100.5058976.13058976.13"},
        {"second line invoiced", "XH0001000000001", 1000.5,
         {QStringLiteral("X0001000000001-22026-12-10冷轧板2.0*1500本色上海2.25015100.5011476.131000.510475.63")},
         "11.750410100.5058976.131000.557975.63"},
    };
    int note = 1;
    for (const auto &c : cases) {
        const QString card = QString::fromLatin1(c.card);
        // Both cases stay in the tables together, so each needs its own note number as well as its
        // own card.
        const QString number = QStringLiteral("X000100000000%1").arg(note++);
        printtest::insert_row(conn(), QStringLiteral("cw_hsk_xs"),
                              {{QStringLiteral("销售核算卡号"), card}, {QStringLiteral("用户名称"), QStringLiteral("华东机械厂")},
                               {QStringLiteral("机构名称"), QStringLiteral("总公司")},
                               {QStringLiteral("申请时间"), QStringLiteral("2026-12-12")}});
        printtest::insert_sales_line(conn(), number, 1,
                                     {{QStringLiteral("销售结算"), card}, {QStringLiteral("实发数量"), 9.5},
                                      {QStringLiteral("实发件数"), 3}, {QStringLiteral("总金额"), 47500}});
        QVariantMap second{{QStringLiteral("销售结算"), card},
                           {QStringLiteral("实发数量"), 2.25},
                           {QStringLiteral("实发件数"), 1},
                           {QStringLiteral("销售价格"), 5100.5},
                           {QStringLiteral("总金额"), 11476.13},
                           {QStringLiteral("规格"), QStringLiteral("2.0*1500")}};
        // Only a case with an amount writes the column; inserting 0 here would hide what an
        // untouched line holds.
        if (!c.invoiced.isNull())
            second.insert(QStringLiteral("发票金额"), c.invoiced);
        printtest::insert_sales_line(conn(), number, 2, second);

        int rows = 0;
        QString text = printed("dw_hsk_xs", "t_23", "【结算卡-销售】", card, &rows);
        // The expected lines are written for the first note number, so the second case's number is
        // turned into it before comparing. The part after it, "-1" or "-2", is the line of the
        // note and stays.
        text.replace(number, QStringLiteral("X0001000000001"));
        EXPECT_EQ(rows, 2) << c.name;
        QStringList shown = c.lines;
        shown << QStringLiteral("总公司【结算卡-销售】") << QStringLiteral("申请时间：2026-12-12")
              << QStringLiteral("结算号：") + card << QStringLiteral("用户：华东机械厂")
              << QStringLiteral("税号：310115000123") << QStringLiteral("地址、电话：上海市浦东新区021-58881234")
              << QStringLiteral("开户银行、帐号：工商银行浦东支行1001200300")
              << QStringLiteral("销售单号开单日期产品名称规格颜色产地数量实发价格应开金额已开金额余额")
              << QString::fromUtf8(c.totals) << QStringLiteral("制单人：张三");
        expectAll(text, shown, {QStringLiteral("text")}, c.name);
    }
}

TEST_F(LayoutTest, ProcessingOrderPrintsAcrossTheSheetWithItsTotals)
{
    // The first order has every column filled, the second leaves out most of them, so the print is
    // seen with and without empty cells.
    const QString order = QStringLiteral("JG0001000000003");
    // Purchase numbers as the counters give them: "K", organisation, counter, "-0".
    printtest::insert_row(conn(), QStringLiteral("qm_jg"),
                          {{QStringLiteral("jgdh"), order}, {QStringLiteral("jhh"), QStringLiteral("K0001000000001-0")},
                           {QStringLiteral("jsfgs"), QStringLiteral("华东分公司")}, {QStringLiteral("cp"), QStringLiteral("冷轧板")},
                           {QStringLiteral("gg"), QStringLiteral("1.0*1250")}, {QStringLiteral("cz"), QStringLiteral("SPCC")},
                           {QStringLiteral("ys"), QStringLiteral("本色")}, {QStringLiteral("dj"), QStringLiteral("一级")},
                           {QStringLiteral("sl"), 10.125}, {QStringLiteral("js"), 3}});
    // No form writes the pieces: an order without them counts 0.
    printtest::insert_row(conn(), QStringLiteral("qm_jg"),
                          {{QStringLiteral("jgdh"), QStringLiteral("JG0001000000004")},
                           {QStringLiteral("jhh"), QStringLiteral("K0001000000002-0")},
                           {QStringLiteral("cp"), QStringLiteral("热轧卷")}, {QStringLiteral("sl"), 2.5}});

    // The quantity and the pieces close the line: 10.125 and 3 read "10.1253", while 2.5 and the
    // missing pieces, counted as 0, read "2.50".
    const struct {
        const char *order, *line, *totals;
    } cases[] = {
        {"JG0001000000003", "K0001000000001-0华东分公司冷轧板1.0*1250SPCC本色一级10.1253", "10.1253"},
        {"JG0001000000004", "K0001000000002-0热轧卷2.50", "2.50"},
    };
    for (const auto &c : cases) {
        int rows = 0;
        // Its own title stays; it has no maker line.
        const QString text = printed("dw_jg", "t_none", "", QString::fromLatin1(c.order), &rows);
        EXPECT_EQ(rows, 1) << c.order;
        // As the heading is empty, neither the organisation's name nor a maker line is put in, and
        // both must be absent.
        expectAll(text,
                  {QStringLiteral("Qm_jgReport"), QStringLiteral("JgdhJhhJsfgsCpGgCzYsDjSlJs"), QString::fromUtf8(c.line),
                   QStringLiteral("Page1of1")},
                  {QStringLiteral("制单人"), QStringLiteral("总公司")}, c.order);
        // The order number heads its group; its totals stand under it and again for the report.
        EXPECT_EQ(text.count(QString::fromLatin1(c.order)), 1) << c.order;
        // Three places: the detail line itself, the total of its group and the total of the
        // report. With one line in the order all three show the same figures.
        EXPECT_EQ(text.count(QString::fromLatin1(c.totals)), 3) << c.order;
        // Wider than high: this report turns the sheet, although it is given the same sheet layout
        // as the others.
        const QSizeF sheet = printtest::pdf_page_size(lastPdf);
        EXPECT_GT(sheet.width(), sheet.height()) << c.order;
        EXPECT_EQ(outputtest::words_off_the_page(lastPdf).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// A purchase card whose supplier is registered with the values given.
QString purchaseCard(db::Connection &c, const QString &supplier, const QVariantMap &partner)
{
    // Card and line numbers are fixed, so the tables have to be emptied before a second call, as
    // the loops of the tests below do.
    printtest::insert_partner(c, supplier, QStringLiteral("上"), partner);
    twoLinePurchaseCard(c, kPurchaseCard, supplier, QStringLiteral("JH0001000000001-0"),
                        QStringLiteral("JH0001000000002-0"));
    return kPurchaseCard;
}

// A sales card of one line whose customer is registered with the values given.
QString salesCard(db::Connection &c, const QString &customer, const QVariantMap &partner)
{
    // Registered as "外", the kind a sales card looks up. The name must equal the one on the card
    // for the partner's values to print.
    printtest::insert_partner(c, customer, QStringLiteral("外"), partner);
    printtest::insert_row(c, QStringLiteral("cw_hsk_xs"),
                          {{QStringLiteral("销售核算卡号"), kSalesCard}, {QStringLiteral("用户名称"), customer},
                           {QStringLiteral("机构名称"), QStringLiteral("总公司")},
                           {QStringLiteral("申请时间"), QStringLiteral("2026-12-12")}});
    printtest::insert_sales_line(c, kNote, 1,
                                 {{QStringLiteral("销售结算"), kSalesCard}, {QStringLiteral("购货单位"), customer},
                                  {QStringLiteral("实发数量"), 9.5}, {QStringLiteral("实发件数"), 3}});
    return kSalesCard;
}

// A one-line value longer than its box is printed smaller, whole, inside the
// box; at the smallest type what is still too long ends in "…". A box of
// several lines wraps its text at the object's own size.
TEST_F(LayoutTest, LongValuesPrintWholeInsideTheirBoxes)
{
    const QString customer = QStringLiteral("上海宝钢国际经济贸易有限公司华东地区第三钢材加工配送总中心二部"); // 31
    const QString bank = QStringLiteral("中国农业发展银行天津市滨海新区分行第一营业部"); // 22
    const QString address = QStringLiteral("天津市滨海新区经济技术开发区第三大街金融中心大厦二十八层"); // 28
    const QString remark = QStringLiteral("月底前提货，提货时请携带介绍信与身份证件，过期不候，运费由需方承担"); // 33
    // The neighbours to the right stay empty, so no other text runs on from the box.
    const QVariantMap quiet{{QStringLiteral("帐号"), QString()}, {QStringLiteral("联系电话"), QString()},
                            {QStringLiteral("开户银行"), bank}, {QStringLiteral("地址"), address}};
    // Whole is one line set smaller if need be, CutAtTheFloor a beginning closed by "…", and
    // Wrapped the full text over two lines.
    enum Expect { Whole, CutAtTheFloor, Wrapped };
    const struct {
        const char *layout, *maker, *heading, *object;
        QString value;
        Expect expect;
        std::function<QString(db::Connection &)> fill; // the number to print
        // One less than the characters that fit at 6 points, since "…" takes a place too: where 19
        // fit, 18 must be kept.
        int kept = 0; // cut at the floor: at least this many characters before "…"
    } cases[] = {
        {"dw_xs", "t_8", "【提货单】", "购货单位", customer, Whole,
         [&](db::Connection &c) {
             printtest::insert_sales_line(c, kNote, 1, {{QStringLiteral("购货单位"), customer}});
             return kNote;
         }},
        {"dw_hsk_xs", "t_23", "【结算卡-销售】", "cw_hsk_xs_用户名称", customer, Whole,
         [&](db::Connection &c) { return salesCard(c, customer, quiet); }},
        // The sales card reaches A4 at 0.88: its 731 and 965 units hold 19 and
        // 26 characters at 6 points on paper, where their own 9 points hold 15 and 20.
        {"dw_hsk_xs", "t_23", "【结算卡-销售】", "t_yhda_开户银行", bank, CutAtTheFloor,
         [&](db::Connection &c) { return salesCard(c, customer, quiet); }, 18},
        {"dw_hsk_xs", "t_23", "【结算卡-销售】", "t_yhda_地址", address, CutAtTheFloor,
         [&](db::Connection &c) { return salesCard(c, customer, quiet); }, 25},
        {"dw_hsk_jh", "t_25", "【结算卡-采购】", "cw_hsk_jh_用户名称", customer, Whole,
         [&](db::Connection &c) { return purchaseCard(c, customer, quiet); }},
        // 558 units at 0.92: 15 characters at 6 points on paper, 10 at its own 10 points.
        {"dw_hsk_jh", "t_25", "【结算卡-采购】", "t_yhda_开户银行", bank, CutAtTheFloor,
         [&](db::Connection &c) { return purchaseCard(c, customer, quiet); }, 14},
        {"dw_cg", "t_12", "【采购单】", "备注", remark, Wrapped,
         [&](db::Connection &c) {
             printtest::insert_purchase_line(c, QStringLiteral("JH0001000000001-0"), {{QStringLiteral("备注"), remark}});
             return QStringLiteral("JH0001000000001-0");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.object);
        // The fill functions insert the same card, note and partner again for the next case. Rows
        // left over would print twice or bring in the previous case's values.
        for (const char *table : {"c_xs", "c_jh", "cw_hsk_xs", "cw_hsk_jh", "t_yhda"})
            conn().execute(QStringLiteral("delete from ") + QString::fromLatin1(table));
        const QString number = c.fill(conn());
        // Printing comes first, as it sets lastPdf. The text it returns isn't needed here; the
        // words are read from the PDF with their positions.
        printed(c.layout, c.maker, c.heading, number);

        const QRectF box = boxOnSheet(c.layout, c.object, number);

        // The words centred in the box, in reading order, lie inside it.
        constexpr double slack = 1.5; // points: glyph boxes reach a little past the line
        QString read;
        // Holds the tops of the words rounded to whole points, so its size is the number of text
        // lines found in the box.
        QSet<int> lines;
        for (const auto &w : wordsIn(lastPdf, box)) {
            // Words are joined without blanks. That matches the values, which contain none.
            read += w.text;
            lines << int(std::lround(w.yMin));
            EXPECT_GE(w.xMin, box.left() - slack) << w.text.toStdString();
            EXPECT_LE(w.xMax, box.right() + slack) << w.text.toStdString();
            EXPECT_GE(w.yMin, box.top() - slack) << w.text.toStdString();
            EXPECT_LE(w.yMax, box.bottom() + slack) << w.text.toStdString();
        }
        switch (c.expect) {
        case Whole:
            EXPECT_EQ(read.toStdString(), c.value.toStdString());
            EXPECT_EQ(lines.size(), 1);
            break;
        case CutAtTheFloor:
            EXPECT_TRUE(read.endsWith(QStringLiteral("…"))) << read.toStdString();
            // "…" counts as one character, hence the + 1: 18 kept characters make a text of at
            // least 19.
            EXPECT_GE(read.size(), c.kept + 1) << read.toStdString();
            // With the "…" taken off, what is left must be the beginning of the value, with
            // nothing dropped or changed in between.
            EXPECT_TRUE(c.value.startsWith(read.chopped(1))) << read.toStdString();
            break;
        case Wrapped:
            EXPECT_EQ(read.toStdString(), c.value.toStdString());
            // The remark's 33 characters must fill exactly two lines; a single line would mean it
            // had been shrunk instead of wrapped.
            EXPECT_EQ(lines.size(), 2);
            break;
        }
    }
}

// On A4 no text prints below 6 points, though the cards reach the sheet
// shrunk to its width and the processing order at less than half its size:
// a bank name too long for its box is set no smaller than that, and cut;
// the processing order's own 12 points are set larger where the sheet
// would take them below it.
TEST_F(LayoutTest, TextPrintsAtSixPointsOrMoreOnA4)
{
    const QString customer = QStringLiteral("华东机械厂");
    const QString bank = QStringLiteral("中国农业发展银行天津市滨海新区分行第一营业部"); // 22
    // Only the bank name is set to a long value; the customer's name is short, so the bank box is
    // the one that needs shrinking.
    const QVariantMap partner{{QStringLiteral("开户银行"), bank}};
    const QString order = QStringLiteral("JG0001000000003");
    // The processing order has to stay the last case, because the check after the loop reads
    // lastPdf and expects its line there.
    const struct {
        const char *layout, *maker, *heading;
        QStringList objects; // none: every text the layout prints
        std::function<QString(db::Connection &)> fill;
    } cases[] = {
        {"dw_hsk_xs", "t_23", "【结算卡-销售】", {QStringLiteral("t_yhda_开户银行")},
         [&](db::Connection &c) { return salesCard(c, customer, partner); }},
        {"dw_hsk_jh", "t_25", "【结算卡-采购】", {QStringLiteral("t_yhda_开户银行")},
         [&](db::Connection &c) { return purchaseCard(c, customer, partner); }},
        {"dw_jg", "t_none", "", {},
         [&](db::Connection &c) {
             printtest::insert_row(c, QStringLiteral("qm_jg"),
                                   {{QStringLiteral("jgdh"), order}, {QStringLiteral("jhh"), QStringLiteral("K0001000000001-0")},
                                    {QStringLiteral("jsfgs"), QStringLiteral("华东分公司")},
                                    {QStringLiteral("cp"), QStringLiteral("冷轧板")}, {QStringLiteral("gg"), QStringLiteral("1.0*1250")},
                                    {QStringLiteral("cz"), QStringLiteral("SPCC")}, {QStringLiteral("ys"), QStringLiteral("本色")},
                                    {QStringLiteral("dj"), QStringLiteral("一级")}, {QStringLiteral("sl"), 10.125},
                                    {QStringLiteral("js"), 3}});
             return order;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        for (const char *table : {"c_xs", "c_jh", "cw_hsk_xs", "cw_hsk_jh", "t_yhda", "qm_jg"})
            conn().execute(QStringLiteral("delete from ") + QString::fromLatin1(table));
        const QString number = c.fill(conn());
        const QString text = printed(c.layout, c.maker, c.heading, number);
        const LayoutDef *def = find_layout(QString::fromLatin1(c.layout));
        ASSERT_NE(def, nullptr);
        // The case is const, so the list is copied before names are added to it.
        QStringList objects = c.objects;
        // Lines and rectangles carry no text to measure, and prints() leaves out the objects that
        // don't reach the paper.
        if (objects.isEmpty())
            for (const LayoutObject &o : def->objects)
                if (o.kind != ObjectKind::Line && o.kind != ObjectKind::Rectangle && def->prints(o))
                    objects << o.name;
        // Counts the words compared. Without it, boxes in which no word was found would pass
        // without a single check.
        int measured = 0;
        for (const QString &name : std::as_const(objects)) {
            const LayoutObject *object = def->object(name);
            ASSERT_NE(object, nullptr) << name.toStdString();
            const QByteArray objectName = name.toUtf8();
            for (const auto &w : wordsIn(lastPdf, boxOnSheet(c.layout, objectName.constData(), number))) {
                // The height of a word's box depends on its face and not on the size alone, so the
                // same word is measured in the same face at 6 points and serves as the yardstick.
                const double six = heightAt(w.text, object->font, 6);
                // A height of 0 would let any word pass and would be divided by in the message
                // below, so the test stops here.
                ASSERT_GT(six, 0) << w.text.toStdString();
                // Half a percent is allowed for rounding. The message turns the ratio back into a
                // size: a word 1.5 times as high as its yardstick is reported as 9 points.
                EXPECT_GE(w.yMax - w.yMin, six * 0.995)
                    << name.toStdString() << " " << w.text.toStdString() << " prints at "
                    << 6 * (w.yMax - w.yMin) / six << " points";
                ++measured;
            }
        }
        // On average at least one measured word per object; an object that printed nothing has to
        // be made up for by one with several words.
        EXPECT_GE(measured, objects.size()) << text.toStdString();
    }
    // The processing order's line still reads whole at that size.
    EXPECT_TRUE(printtest::squeezed(printtest::pdf_text(lastPdf))
                    .contains(QStringLiteral("K0001000000001-0华东分公司冷轧板1.0*1250SPCC本色一级10.1253")));
}

} // namespace
