#include "support/print/printing.h"
#include "output/forms/printgrid.h"
#include "output_test_support.h"
#include "platform/gui/flexgrid.h"
#include "platform/endrequest.h"
#include "printing/printer.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QHash>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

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
        if (!testsupport::prints_to_stand_in())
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

// A wide statement: every figure, date and lot number prints whole, the
// grid shrinking to fit the sheet and free text giving up room only at the
// smallest type.
TEST_F(PrintGridTest, EveryFigureAndKeyPrintsWhole)
{
    const QString remark = QStringLiteral("备注") + QString(60, QChar(0x957F)); // 长…
    const struct {
        const char *name;
        int figureColumns;
        int figureWidth;
        int remarkWidth; // 0: no remark column
        bool remarkCut;
        bool atTheFloor; // the type stays at 6 points or more
    } shapes[] = {
        {"a statement on landscape paper", 14, 1000, 0, false, true},
        {"free text gives up room at the smallest type", 14, 700, 4500, true, true},
        // Names and remarks give up all their room, then the grid shrinks on.
        {"too wide even at the smallest type", 30, 900, 2000, true, false},
    };
    for (const auto &s : shapes) {
        SCOPED_TRACE(s.name);
        platform::FlexGrid grid;
        const int cols = 3 + s.figureColumns + (s.remarkWidth > 0 ? 1 : 0);
        grid.setRows(4);
        grid.setCols(cols);
        QStringList whole;
        const QStringList names = {QStringLiteral("冷轧板"), QStringLiteral("热轧卷"), QStringLiteral("镀锌板")};
        // Name, lot number and date at widths that cut them as they stand.
        const QStringList headings = {QStringLiteral("产品名称"), QStringLiteral("批号"), QStringLiteral("日期")};
        const int widths[] = {1200, 600, 500};
        for (int c = 0; c < 3; ++c) {
            grid.setColWidthTwips(c, widths[c]);
            grid.setTextMatrix(0, c, headings[c]);
        }
        for (int r = 1; r < 4; ++r) {
            grid.setTextMatrix(r, 0, names[r - 1]);
            grid.setTextMatrix(r, 1, QStringLiteral("K000100000012%1").arg(r));
            grid.setTextMatrix(r, 2, QStringLiteral("2026-11-1%1").arg(r));
            whole << grid.textMatrix(r, 1) << grid.textMatrix(r, 2);
        }
        for (int f = 0; f < s.figureColumns; ++f) {
            const int c = 3 + f;
            grid.setColWidthTwips(c, s.figureWidth);
            grid.setTextMatrix(0, c, QStringLiteral("本期进货%1").arg(QChar(0x7532 + f))); // 甲, 申, …
            for (int r = 1; r < 4; ++r) {
                grid.setTextMatrix(r, c, QStringLiteral("%1%2.125").arg(259360 * r + f).arg(r));
                whole << grid.textMatrix(r, c);
            }
            whole << grid.textMatrix(0, c);
        }
        if (s.remarkWidth > 0) {
            grid.setColWidthTwips(cols - 1, s.remarkWidth);
            grid.setTextMatrix(0, cols - 1, QStringLiteral("备注"));
            grid.setTextMatrix(2, cols - 1, remark);
        }
        const QString title = QStringLiteral("进销存报表  ") + QString::fromUtf8(s.name);
        ASSERT_TRUE(output::print_grid(grid, title));

        QStringList words;
        double smallest = 1e9;
        for (const auto &w : outputtest::pdf_words(pdf(title)).value(0).words) {
            words << w.text;
            if (w.text.startsWith(QLatin1Char('K')))
                smallest = std::min(smallest, w.yMax - w.yMin);
        }
        for (const QString &text : whole)
            EXPECT_TRUE(words.contains(text)) << text.toStdString() << " is not printed whole";
        EXPECT_EQ(outputtest::words_off_the_page(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(overprinted(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
        const QString text = outputtest::pdf_page_texts(pdf(title)).value(0);
        EXPECT_EQ(text.contains(remark), !s.remarkCut && s.remarkWidth > 0);
        EXPECT_EQ(text.contains(QStringLiteral("…")), s.remarkCut && s.atTheFloor);
        EXPECT_GT(smallest, 0);
        // WenQuanYi Zen Hei's word boxes are 1.215 em high.
        if (s.atTheFloor) {
            EXPECT_GE(smallest, 6 * 1.2) << "type below 6 points";
        }
    }
}

// Sizes are keys whatever their symbols: a column of them is widened, never
// cut. A name a little longer than its cell prints smaller, whole; one too
// long even at the smallest type ends in "…".
TEST_F(PrintGridTest, SizesPrintWholeAndNamesShrinkBeforeTheyAreCut)
{
    const QStringList sizes = {QStringLiteral("5.75*1500"), QStringLiteral("1.0*1250"), QStringLiteral("Φ20"),
                               QStringLiteral("∠50*5")};
    const QStringList names = {QStringLiteral("首钢京唐钢铁厂"), QStringLiteral("冷轧板"),
                               QStringLiteral("首钢京唐钢铁联合有限责任公司"), QStringLiteral("角钢")};
    platform::FlexGrid grid;
    grid.setRows(5);
    grid.setCols(4);
    // 15,000 twips: portrait, the tables' type at 7 points.
    const int widths[] = {1500, 600, 1000, 11900};
    const QStringList headings = {QStringLiteral("产品名称"), QStringLiteral("规格"), QStringLiteral("数量"),
                                  QStringLiteral("备注")};
    for (int c = 0; c < 4; ++c) {
        grid.setColWidthTwips(c, widths[c]);
        grid.setTextMatrix(0, c, headings[c]);
    }
    for (int r = 1; r < 5; ++r) {
        grid.setTextMatrix(r, 0, names[r - 1]);
        grid.setTextMatrix(r, 1, sizes[r - 1]);
        grid.setTextMatrix(r, 2, QStringLiteral("%1.125").arg(r));
        grid.setTextMatrix(r, 3, QStringLiteral("正常"));
    }
    const QString title = QStringLiteral("进销存报表  规格");
    ASSERT_TRUE(output::print_grid(grid, title));

    QStringList words;
    for (const auto &w : outputtest::pdf_words(pdf(title)).value(0).words)
        words << w.text;
    for (const QString &text : sizes + names.mid(0, 2))
        EXPECT_TRUE(words.contains(text)) << text.toStdString() << " is not printed whole: " << words.join(' ').toStdString();
    const QString text = outputtest::pdf_page_texts(pdf(title)).value(0);
    EXPECT_EQ(text.count(QStringLiteral("…")), 1) << text.toStdString();
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const QString &w) {
        return w.startsWith(QStringLiteral("首钢京唐钢")) && w.endsWith(QStringLiteral("…"));
    })) << text.toStdString();
    EXPECT_EQ(outputtest::words_off_the_page(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(overprinted(pdf(title)).join(QLatin1Char('\n')).toStdString(), "");
}

// Landscape A4 is too short for 41 rows as they are spaced, so the page
// reaches it drawn smaller: a name too long for its cell is set no smaller
// than 6 points on paper, and cut there, rather than at 6 points of the page.
TEST_F(PrintGridTest, SmallestTypeHoldsOnTheSheetOfAShrunkPage)
{
    const QString name = QStringLiteral("鞍山钢铁集团有限公司华东销售分公司第二经营部鞍山钢铁集团有限公司");
    platform::FlexGrid grid;
    fill(grid, {1100, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}, 60);
    grid.setTextMatrix(3, 2, name);
    const QString title = QStringLiteral("销售报表  两页横排");
    ASSERT_TRUE(output::print_grid(grid, title));

    const QString measure = home->path() + QStringLiteral("/tmp/measure.pdf");
    QHash<QString, double> sixPoints; // by text
    int cut = 0, body = 0;
    for (const auto &w : outputtest::pdf_words(pdf(title)).value(0).words) {
        const bool isName = w.text.startsWith(QStringLiteral("鞍山"));
        if (!isName && w.text != QStringLiteral("人行"))
            continue;
        if (!sixPoints.contains(w.text))
            sixPoints.insert(w.text, outputtest::pdf_height_at(measure, w.text, QFont(QStringLiteral("黑体")), 6));
        const double six = sixPoints.value(w.text);
        ASSERT_GT(six, 0);
        EXPECT_GE(w.yMax - w.yMin, six * 0.995)
            << w.text.toStdString() << " prints at " << 6 * (w.yMax - w.yMin) / six << " points";
        if (isName) {
            EXPECT_TRUE(w.text.endsWith(QStringLiteral("…"))) << w.text.toStdString();
            EXPECT_TRUE(name.startsWith(w.text.chopped(1))) << w.text.toStdString();
            ++cut;
        } else {
            ++body;
        }
    }
    EXPECT_EQ(cut, 1);
    EXPECT_GT(body, 0);
}

namespace {

// The pages are measured and drawn on a thread of their own: the window's
// thread goes on with its events during the print, and a program asked to
// end meanwhile drops the job and leaves no file.
TEST_F(PrintGridTest, ALongPrintLeavesTheWindowTurningAndStopsWhenTheProgramEnds)
{
    platform::FlexGrid grid;
    fill(grid, {0, 1500, 1500, 1500}, 6000);
    const struct {
        const char *title;
        bool endMidway;
    } cases[] = {{"长列表", false}, {"长列表停止", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        int turns = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            // A turn of the window's thread while the print runs.
            if (++turns == 3 && c.endMidway)
                platform::note_end_request();
        });
        ticks.start(1);
        const bool printed = output::print_grid(grid, title);
        ticks.stop();
        platform::forget_end_request();
        EXPECT_GE(turns, 3) << "the window's thread stood still during the print";
        EXPECT_EQ(printed, !c.endMidway);
        EXPECT_EQ(QFile::exists(pdf(title)), !c.endMidway);
        if (!c.endMidway) {
            EXPECT_EQ(pdf_info(pdf(title)).pages, (6000 - 1 + 40) / 41);
        }
    }
}

} // namespace

// The print window of a print longer than a glance is up from the print's
// first moment, says what it is doing, and is gone before the box that says
// where the pages went: no "0 %" is ever left under "saved". The print is
// held at its third page until the window has shown it drawing, so what the
// window says mid-print is seen however fast the pages are drawn.
TEST_F(PrintGridTest, ThePrintWindowIsUpFromTheStartAndGoneBeforeTheBox)
{
    platform::FlexGrid grid;
    fill(grid, {500, 7000, 7500}, 7 * 41); // 286 data rows: seven pages
    const QString title = QStringLiteral("七页");
    const QString drawing = QStringLiteral("正在打印，共7页...");
    const auto window = []() -> QProgressDialog * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("PrintProgress") && w->isVisible())
                return qobject_cast<QProgressDialog *>(w);
        return nullptr;
    };
    std::atomic<bool> shownDrawing{false};
    std::atomic<bool> heldAtThird{false};
    output::set_page_begun_for_tests([&](int page) {
        if (page != 3)
            return;
        heldAtThird = true;
        // A wide guard that only keeps a broken run from hanging.
        QDeadlineTimer guard(60000);
        while (!shownDrawing && !guard.hasExpired())
            QThread::msleep(1);
    });
    const auto unhook = qScopeGuard([] { output::set_page_begun_for_tests({}); });
    int looks = 0, seen = 0;
    QStringList labels;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++looks;
        if (QProgressDialog *d = window()) {
            ++seen;
            if (!labels.contains(d->labelText()))
                labels << d->labelText();
            EXPECT_LE(d->value(), d->maximum());
            if (heldAtThird && d->labelText() == drawing && d->value() == 2)
                shownDrawing = true;
        }
    });
    bool upAtTheBox = true;
    shown().onMessage = [&](const ScriptedPrompt::Shown &) { upAtTheBox = window() != nullptr; };
    watch.start(1);
    ASSERT_TRUE(output::print_grid(grid, title));
    watch.stop();
    EXPECT_EQ(seen, looks) << "the window was not up at every turn of the print";
    EXPECT_TRUE(shownDrawing) << "the window never showed the print drawing its third page: "
                              << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels.contains(drawing)) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(upAtTheBox);
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().lastMessage(), QStringLiteral("没有安装打印机，打印内容已保存到：\n") + pdf(title));
    EXPECT_EQ(pdf_info(pdf(title)).pages, 7);
    EXPECT_EQ(window(), nullptr);
}
