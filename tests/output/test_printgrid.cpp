#include "output/forms/printgrid.h"
#include "output_test_support.h"
#include "platform/gui/flexgrid.h"
#include "platform/gui/printer.h"

#include <QFile>
#include <QRegularExpression>

using outputtest::OutputTest;

namespace {

struct PdfInfo {
    int pages = 0;
    double width = 0; // points
    double height = 0;
};

PdfInfo pdf_info(const QString &path)
{
    PdfInfo info;
    const QString out = outputtest::run_tool(QStringLiteral("pdfinfo"), {path});
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(out);
    if (size.hasMatch()) {
        info.width = size.captured(1).toDouble();
        info.height = size.captured(2).toDouble();
    }
    return info;
}

// Columns of the given widths (twips); rows numbered "r<row>" in column 1.
void fill(platform::FlexGrid &grid, const QVector<int> &widths, int rows)
{
    grid.setRows(rows);
    grid.setCols(widths.size());
    for (int c = 0; c < widths.size(); ++c) {
        grid.setColWidthTwips(c, widths[c]);
        grid.setTextMatrix(0, c, QStringLiteral("列%1").arg(c));
    }
    for (int r = 1; r < rows; ++r)
        grid.setTextMatrix(r, 1, QStringLiteral("r%1").arg(r));
}

class PrintGridTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        if (platform::has_printer())
            GTEST_SKIP() << "a printer is installed; these tests read the PDF stand-in";
    }
    QString pdf(const QString &title) const { return home->path() + QStringLiteral("/tmp/") + title + ".pdf"; }
};

} // namespace

TEST_F(PrintGridTest, PagesAndOrientation)
{
    enum Shape { Portrait, Landscape, Custom };
    const struct {
        QVector<int> widths;
        int rows;
        int pages;
        Shape shape;
    } cases[] = {
        {{500, 7000, 7500}, 1, 1, Portrait},   // headings only
        {{500, 7000, 7500}, 41, 1, Portrait},  // 40 data rows
        {{500, 7000, 7500}, 42, 1, Portrait},  // 41 data rows fill the page exactly
        {{500, 7000, 7500}, 43, 2, Portrait},  // 42 data rows
        {{500, 7000, 7501}, 83, 2, Landscape}, // 82 data rows, 15001 wide
        {{500, 7000, 7501}, 84, 3, Landscape},
        {{9000, 10000}, 10, 1, Landscape},     // exactly 19000: no question
        {{9000, 10001}, 10, 1, Custom},        // the question, answered Yes
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("rows %1, width %2").arg(c.rows).arg(c.widths.last()).toStdString());
        prompt.reset();
        prompt = std::make_unique<ScopedPrompt>();
        platform::FlexGrid grid;
        fill(grid, c.widths, c.rows);
        const QString title = QStringLiteral("库存报表  日期：%1").arg(++n);
        ASSERT_TRUE(output::print_grid(grid, title));

        const PdfInfo info = pdf_info(pdf(title));
        EXPECT_EQ(info.pages, c.pages);
        switch (c.shape) {
        case Portrait:
            EXPECT_LT(info.width, info.height);
            break;
        case Landscape:
            EXPECT_GT(info.width, info.height);
            break;
        case Custom: // 360 x 280 mm
            EXPECT_NEAR(info.width, 360 / 25.4 * 72, 2);
            EXPECT_NEAR(info.height, 280 / 25.4 * 72, 2);
            break;
        }
        const bool asked = c.shape == Custom;
        EXPECT_EQ(shown().sawMessage(QStringLiteral("请将打印机中纸张设置为自定义：\r\n宽度：360mm，高度：280mm。\r\n"
                                                    "如果已设置好，按《是》否则按《否》。")),
                  asked);
        // Where the file went is said at the end.
        EXPECT_TRUE(shown().lastMessage().endsWith(pdf(title))) << shown().lastMessage().toStdString();
    }
}

TEST_F(PrintGridTest, EveryPageCarriesTheTitleBlockAndItsRows)
{
    platform::FlexGrid grid;
    fill(grid, {700, 5000, 5000}, 50); // 49 data rows: 41 + 8; about nine tenths of the page
    const QString title = QStringLiteral("销售报表  日期：2026-03-01");
    ASSERT_TRUE(output::print_grid(grid, title));
    const QStringList pages = outputtest::pdf_pages(pdf(title));
    ASSERT_EQ(pages.size(), 2);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const QString text = pages[p];
        EXPECT_TRUE(text.contains(outputtest::flat(title))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Sendrel物资贸易有限公司")));
        EXPECT_TRUE(text.contains(outputtest::flat(QStringLiteral("制表人：张三"))));
        EXPECT_TRUE(text.contains(outputtest::flat(QStringLiteral("共2页  第%1页").arg(p + 1))));
        EXPECT_TRUE(text.contains(QStringLiteral("列1")));
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("r41")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("r42")));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("r41")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("r42")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("r49")));
}

TEST_F(PrintGridTest, NoToTheCustomPaperQuestionPrintsNothing)
{
    platform::FlexGrid grid;
    fill(grid, {19001}, 3);
    shown().expectAnswer(platform::Answer::No);
    EXPECT_FALSE(output::print_grid(grid, QStringLiteral("wide")));
    EXPECT_FALSE(QFile::exists(pdf(QStringLiteral("wide"))));
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().shown.first().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(shown().shown.first().title, QString());
}
