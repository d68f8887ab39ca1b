// The band-report engine: display formats, computed fields, groups and pages.
#include "printprogram/report.h"
#include "printing/printer.h"
#include "printprogram_support.h"
#include "support/account_set_fixture.h"

#include <QPdfWriter>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace docjet;

namespace {

// Checks the report engine from its smallest parts up: single values turned into text, then
// expressions, then whole reports built on one grouped layout. The report tests share listLayout
// and listRows, which give two orders of equal length, so that sums and page breaks can be worked
// out by hand. A report takes its layout at construction and its rows through setRows, before
// values are read or pages made. One test prints a real PDF and reads its text back; the other
// looks only at the paginated bands.
TEST(DisplayFormat, ShowsValuesAsTheLayoutsAskFor)
{
    // A # before the point shows a digit only where there is one, so 0.5 gives .50 under #.00 but
    // 0.50 under #0.00. Binary floating point holds 2.675 slightly too low, yet it must round to
    // 2.68. Text that is no number passes through a number format unchanged.
    const struct {
        QVariant value;
        const char *format, *expected;
    } cases[] = {
        {25.5, "#.000", "25.500"},
        {4350.5, "#.00", "4350.50"},
        {0.5, "#.00", ".50"},
        {0.5, "#0.00", "0.50"},
        {120, "#0.000", "120.000"},
        {2.675, "#.00", "2.68"},
        {qlonglong(3), "#", "3"},
        {25.5, "[general]", "25.5"},
        {25.5, "[GENERAL]", "25.5"},
        {QStringLiteral("2026-12-05 00:00:00"), "yyyy-mm-dd", "2026-12-05"},
        {QStringLiteral("2026-1-5"), "yyyy-mm-dd", "2026-01-05"},
        {QStringLiteral("加急"), "[general]", "加急"},
        {QStringLiteral("abc"), "#.00", "abc"},
        {QVariant(), "#.00", ""},
        {QVariant(), "yyyy-mm-dd", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_value(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString() << " " << c.format;
}

TEST(Expression, EvaluatesArithmeticTextAndPageNumbers)
{
    ExprScope scope;
    // Knows two fields; for other names it returns a null QVariant, which is how the case with 未知
    // gets its null operand.
    scope.value = [](const QString &name, int) -> QVariant {
        if (name == QStringLiteral("c_jh_入库金额"))
            return 1000.5;
        if (name == QStringLiteral("c_jh_发票总金额"))
            return 200.25;
        return {};
    };
    scope.page = 2;
    scope.pageCount = 3;
    const struct {
        const char *text;
        QVariant expected;
    } cases[] = {
        {" c_jh_入库金额  -  c_jh_发票总金额 ", 800.25},
        {"(c_jh_入库金额 - c_jh_发票总金额) * 2 / 4", 400.125},
        {"-c_jh_发票总金额 + 1", -199.25},
        {"'Page ' + page() + ' of ' + pagecount()", QStringLiteral("Page 2 of 3")},
        {"c_jh_入库金额 - 未知", QVariant()}, // a null operand gives null
        {"c_jh_入库金额 / 0", QVariant()},
    };
    for (const auto &c : cases) {
        const QVariant got = Expression(QString::fromUtf8(c.text)).evaluate(scope);
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << c.text;
        if (c.expected.typeId() == QMetaType::QString) {
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.text;
        } else if (!c.expected.isNull()) {
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble()) << c.text;
        }
    }
    // These must fail in the constructor, before there is a scope. A sum without a range, or with
    // the range page, is malformed here just like an open quote.
    for (const char *bad : {"sum(x)", "sum(x for page)", "1 +", "'open", "nofunction()", "a b"})
        EXPECT_THROW(Expression(QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

// A grouped list: order number, quantity and price per line, an amount per
// line, sums per order and overall, and the page number in the footer.
LayoutDef listLayout()
{
    LayoutDef def;
    def.name = QStringLiteral("t_list");
    def.columns = {{QStringLiteral("单号"), ColumnType::Text, 20, {}},
                   {QStringLiteral("数量"), ColumnType::Decimal, 4, {}},
                   {QStringLiteral("单价"), ColumnType::Decimal, 4, {}}};
    def.headerHeight = 120;
    def.detailHeight = 100;
    def.summaryHeight = 100;
    def.footerHeight = 100;
    // One group level on 单号, its header 150 high and its trailer 100. The page break in the band
    // test depends on these heights.
    def.groups = {{{QStringLiteral("单号")}, 150, 100}};
    def.objects << column_object(QStringLiteral("单号"), Band::Header, 0, 10, 800, 60)
                << column_object(QStringLiteral("数量"), Band::Detail, 900, 10, 500, 60, QStringLiteral("#.000"))
                << compute_object(QStringLiteral("金额"), Band::Detail, 1500, 10, 600, 60,
                                  QStringLiteral("数量 * 单价"), QStringLiteral("#0.00"))
                << text_object(QStringLiteral("t_g"), Band::GroupHeader, 0, 10, 400, 60, QStringLiteral("单号:"))
                << compute_object(QStringLiteral("组数量"), Band::GroupTrailer, 900, 10, 500, 60,
                                  QStringLiteral("sum(数量 for group 1)"), QStringLiteral("#.000"))
                << compute_object(QStringLiteral("组金额"), Band::GroupTrailer, 1500, 10, 600, 60,
                                  QStringLiteral("sum(金额 for group 1)"), QStringLiteral("#0.00"))
                << compute_object(QStringLiteral("总数量"), Band::Summary, 900, 10, 500, 60,
                                  QStringLiteral("sum(数量 for all)"), QStringLiteral("#.000"))
                << compute_object(QStringLiteral("页"), Band::Footer, 0, 10, 1200, 60,
                                  QStringLiteral("'Page ' + page() + ' of ' + pagecount()"));
    return def;
}

QVector<QVariantList> listRows(int perGroup)
{
    QVector<QVariantList> rows;
    for (int i = 0; i < perGroup; ++i)
        rows << QVariantList{QStringLiteral("JG-A-000001"), 1.111, 10.0};
    for (int i = 0; i < perGroup; ++i)
        rows << QVariantList{QStringLiteral("JG-B-000002"), 0.1, 3.0};
    return rows;
}

TEST(BandReport, GroupsSumsAndPagesOnPaper)
{
    testsupport::TempHome home;
    Report report(listLayout());
    // Rows 0 to 44 are order A, 45 to 89 order B. The quantities sum to 45 × 1.111 = 49.995 and 45
    // × 0.1 = 4.5, together 54.495; B's amount is 45 × 0.3 = 13.5.
    report.setRows(listRows(45));

    // Sums are exact per group and overall, also where a computed field is summed.
    EXPECT_DOUBLE_EQ(report.value(0, QStringLiteral("组数量")).toDouble(), 49.995);
    EXPECT_DOUBLE_EQ(report.value(89, QStringLiteral("组数量")).toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(report.value(89, QStringLiteral("组金额")).toDouble(), 13.5);
    EXPECT_DOUBLE_EQ(report.value(0, QStringLiteral("总数量")).toDouble(), 54.495);

    const QString pdf = home.path() + QStringLiteral("/list.pdf");
    QPdfWriter printer(pdf);
    printer.setPageLayout(printing::sheet_layout());
    const int pages = report.print(printer);
    ASSERT_GT(pages, 2);
    EXPECT_EQ(printtest::pdf_pages(pdf), pages);

    // Form feeds separate the pages in the text; skipping empty parts keeps a trailing one from
    // counting as a page.
    const QStringList pageTexts = printtest::pdf_text(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    for (int i = 0; i < pages; ++i)
        EXPECT_TRUE(pageTexts.at(i).contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages))) << i;
    // The header shows the first row of its page: the last page starts in order B.
    EXPECT_TRUE(pageTexts.first().contains(QLatin1String("JG-A-000001")));
    EXPECT_TRUE(pageTexts.last().contains(QLatin1String("JG-B-000002")));
    const QString all = printtest::pdf_text(pdf);
    // Only A's trailer shows this sum. A's amount prints as 499.95, which does not contain 49.995
    // and so leaves the count alone.
    EXPECT_EQ(all.count(QStringLiteral("49.995")), 1);
    EXPECT_EQ(all.count(QStringLiteral("11.11")), 45); // amount of each line of order A
    EXPECT_TRUE(all.contains(QLatin1String("13.50")));
    EXPECT_TRUE(all.contains(QLatin1String("54.495")));
}

TEST(BandReport, BandsFollowGroupsAndKeepToThePage)
{
    Report report(listLayout());
    report.setRows(listRows(3));
    // Order A with its header and trailer fills the first page; B's header no longer fits.
    const double body = 900;
    const auto pages = report.paginate(body);
    ASSERT_EQ(pages.size(), 2);
    QStringList order;
    for (const auto &page : pages) {
        EXPECT_EQ(page.first().band, Band::Header);
        EXPECT_EQ(page.last().band, Band::Footer);
        EXPECT_DOUBLE_EQ(page.last().y, body - 100); // at the bottom of the page
        // Each band is written as its enum number and its row: 3@2 is the trailer of the group
        // ending in row 2. A footer carries the first row of its page, hence 5@3 at the end.
        for (const auto &b : page)
            order << QString::number(int(b.band)) + QLatin1Char('@') + QString::number(b.row);
        for (const auto &b : page)
            EXPECT_LE(b.y + b.height, body);
    }
    // H, GH A, D0-2, GT A, F | H, GH B, D3-5, GT B, S, F.
    EXPECT_EQ(order.join(QLatin1Char(' ')),
              QStringLiteral("0@0 1@0 2@0 2@1 2@2 3@2 5@0 0@3 1@3 2@3 2@4 2@5 3@5 4@5 5@3"));

    // Without rows: header, summary and footer only.
    report.reset();
    // A body height of 0 must still yield one page. Row -1 below means no row and displays as
    // empty text.
    const auto empty = report.paginate(0);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.first().size(), 3);
    EXPECT_EQ(report.display(*report.layout().object(QStringLiteral("单号")), -1), QString());
}

} // namespace
