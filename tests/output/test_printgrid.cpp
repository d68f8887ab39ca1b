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

QString flat(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Columns of the given widths (twips). Row r holds "r" and three digits in
// column 1 and Chinese text without digits elsewhere, so each row's mark is
// found exactly where it was printed.
void fill(platform::FlexGrid &grid, const QVector<int> &widths, int rows)
{
    grid.setRows(rows);
    grid.setCols(widths.size());
    for (int c = 0; c < widths.size(); ++c) {
        grid.setColWidthTwips(c, widths[c]);
        grid.setTextMatrix(0, c, c == 2 ? QStringLiteral("日期") : c == 3 ? QStringLiteral("金额") : QStringLiteral("列"));
    }
    for (int r = 1; r < rows; ++r) {
        grid.setTextMatrix(r, 1, QStringLiteral("r%1").arg(r, 3, 10, QLatin1Char('0')));
        for (int c = 2; c < widths.size(); ++c)
            grid.setTextMatrix(r, c, QStringLiteral("人行"));
    }
}

// The row marks of each page, in the order read.
QVector<QList<int>> row_marks(const QStringList &pages)
{
    QVector<QList<int>> marks;
    static const QRegularExpression mark(QStringLiteral("r(\\d{3})"));
    for (const QString &page : pages) {
        QList<int> found;
        for (auto it = mark.globalMatch(page); it.hasNext();)
            found << it.next().captured(1).toInt();
        marks << found;
    }
    return marks;
}

// Words whose boxes overlap on a page: text printed over other text.
QStringList overprinted(const QString &path)
{
    QStringList hits;
    constexpr double slack = 0.5; // points
    const auto pages = outputtest::pdf_words(path);
    for (int p = 0; p < pages.size(); ++p) {
        const auto &w = pages[p].words;
        for (int i = 0; i < w.size(); ++i)
            for (int j = i + 1; j < w.size(); ++j)
                if (std::min(w[i].xMax, w[j].xMax) - std::max(w[i].xMin, w[j].xMin) > slack
                    && std::min(w[i].yMax, w[j].yMax) - std::max(w[i].yMin, w[j].yMin) > slack)
                    hits << QStringLiteral("%1: %2 / %3").arg(p + 1).arg(w[i].text, w[j].text);
    }
    return hits;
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
        {{500, 7000, 7500}, 42, 2, Portrait},  // 41 data rows: a second page with no rows
        {{500, 7000, 7500}, 43, 2, Portrait},  // 42 data rows
        {{500, 7000, 7501}, 83, 3, Landscape}, // 82 data rows, 15001 wide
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

TEST_F(PrintGridTest, EveryRowOnceOnItsPageWithTheTitleBlockAndNothingOffThePage)
{
    const struct {
        const char *name;
        QVector<int> widths;
        int rows;
    } shapes[] = {
        {"portrait", {700, 5000, 5000}, 91},
        {"portrait, 41 data rows", {700, 5000, 5000}, 42},
        // 11 columns, 16,100 twips: landscape A4 is too short for 41 rows as the rows are spaced.
        {"landscape", {1100, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}, 50},
        {"custom paper", {1000, 9000, 9500}, 83},
    };
    for (const auto &s : shapes) {
        SCOPED_TRACE(s.name);
        platform::FlexGrid grid;
        fill(grid, s.widths, s.rows);
        const QString title = QStringLiteral("销售报表  日期：2026-03-01 ") + QString::fromUtf8(s.name);
        ASSERT_TRUE(output::print_grid(grid, title));

        const QStringList pages = outputtest::pdf_page_texts(pdf(title));
        const int pageCount = 1 + (s.rows - 1) / 41;
        ASSERT_EQ(pages.size(), pageCount);
        const auto marks = row_marks(pages);
        for (int p = 0; p < pageCount; ++p) {
            SCOPED_TRACE(p + 1);
            const QString text = pages[p];
            EXPECT_TRUE(text.contains(flat(title))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Sendrel物资贸易有限公司")));
            EXPECT_TRUE(text.contains(QStringLiteral("制表人：张三")));
            EXPECT_TRUE(text.contains(QStringLiteral("共%1页第%2页").arg(pageCount).arg(p + 1)));
            EXPECT_TRUE(text.contains(QStringLiteral("日期")));
            QList<int> expected;
            for (int r = p * 41 + 1; r <= std::min((p + 1) * 41, s.rows - 1); ++r)
                expected << r;
            EXPECT_EQ(marks[p], expected);
        }
        EXPECT_EQ(outputtest::words_off_the_page(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(overprinted(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
    }
}

TEST_F(PrintGridTest, LongTextsStayInTheirCellsAndHeadingLinesKeepTheTableSize)
{
    const QString longName = QStringLiteral("鞍山钢铁集团有限公司华东销售分公司第二经营部");
    const QString remark = QStringLiteral("备注") + QString(60, QChar(0x957F)); // 长…
    const struct {
        const char *name;
        QVector<int> widths;
    } shapes[] = {
        {"narrow: the table is stretched", {500, 2000, 2000}},
        {"wide", {700, 1500, 4000, 4000}},
    };
    for (const auto &s : shapes) {
        SCOPED_TRACE(s.name);
        platform::FlexGrid grid;
        fill(grid, s.widths, 4);
        grid.setTextMatrix(1, 2, longName);
        grid.setTextMatrix(2, int(s.widths.size()) - 1, remark);
        const QString title = QStringLiteral("进销存报表  ") + QString::fromUtf8(s.name);
        ASSERT_TRUE(output::print_grid(grid, title));

        EXPECT_EQ(outputtest::words_off_the_page(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(overprinted(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
        const QString text = outputtest::pdf_page_texts(pdf(title)).value(0);
        EXPECT_TRUE(text.contains(QStringLiteral("…"))) << "a cut text shows that it was cut";
        EXPECT_EQ(row_marks({text}).value(0), (QList<int>{1, 2, 3}));

        // The heading lines are no taller than the table's text.
        double blockHeight = 0;
        double tableHeight = 0;
        for (const auto &w : outputtest::pdf_words(pdf(title)).value(0).words) {
            if (w.text.startsWith(QStringLiteral("Sendrel")))
                blockHeight = w.yMax - w.yMin;
            if (w.text == QStringLiteral("r001"))
                tableHeight = w.yMax - w.yMin;
        }
        EXPECT_GT(tableHeight, 0);
        EXPECT_LE(blockHeight, tableHeight * 1.25);
    }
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
