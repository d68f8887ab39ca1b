#include "output/forms/printgrid.h"

#include "output/forms/printjob.h"
#include "output/twipspainter.h"
#include "platform/gui/flexgrid.h"
#include "platform/gui/printprogress.h"
#include "platform/linefit.h"
#include "platform/prompt.h"
#include "shell/appstate.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace output {

namespace {

constexpr int kRowsPerPage = 41;
constexpr int kRowPitch = 300;
constexpr int kTextInset = 100; // from a column's left edge to its text
constexpr int kRuleClearance = 60; // between the heading block and the rule above the headings
constexpr int kCellClearance = 30; // between a cell's text and the next column
const QString kCompany = QStringLiteral("Sendrel物资贸易有限公司");

// Halves go to the even neighbour.
double round_even(double v)
{
    return std::nearbyint(v);
}

bool refused()
{
    platform::msgbox(QStringLiteral("打印需安装A3号打印纸"), QStringLiteral("打印错误提示"));
    return false;
}

// The slot on its page of grid row i (1 = the page's first data row): row
// 42 starts the second page, so 41 data rows give a second page that holds
// only the title block, the headings and the rules.
int slot_of(int i)
{
    return i <= 0 ? 0 : (i - 1) % kRowsPerPage + 1;
}

// Figures, dates, codes, lot numbers and sizes ("5.75*1500", "Φ20",
// "∠50*5", "５.７５＊１５００"): short texts with no character of written
// words (ideographs, kana, hangul, their punctuation). A report must never
// hide one, so their columns are never cut.
bool is_figure_or_key(const QString &text)
{
    constexpr int kLongestKey = 32;
    if (text.size() > kLongestKey)
        return false;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u < 0xa0);
        const bool fullWidthAscii = u >= 0xff01 && u <= 0xff5e;
        if (control || (u >= 0x2e80 && !fullWidthAscii)) // from the East Asian scripts on
            return false;
    }
    return true;
}

struct ColumnFit {
    bool whole = true; // no cell may be cut
    double need = 0; // twips its widest text takes, insets included
    double heading = 0; // twips its heading takes, insets included
};

// What each column needs at the current font sizes: data rows in the row
// font, the heading row in the heading font.
std::vector<ColumnFit> measure_columns(const platform::FlexGrid &grid, TwipsPainter &page, int fontSize)
{
    const int cols = grid.cols();
    std::vector<ColumnFit> fits(cols);
    page.setFont(QStringLiteral("宋体"), fontSize);
    for (int c = 0; c < cols; ++c)
        fits[c].heading = page.textWidth(grid.textMatrix(0, c)) + kTextInset + kCellClearance + 1;
    page.setFont(QStringLiteral("黑体"), fontSize);
    const QFontMetricsF metrics(page.painter().font(), page.painter().device());
    const double twipsPerPixel = 1440.0 / page.painter().device()->logicalDpiX();
    for (int c = 0; c < cols; ++c) {
        ColumnFit &fit = fits[c];
        double widest = 0;
        for (int r = 1; r < grid.rows(); ++r) {
            const QString text = grid.textMatrix(r, c);
            if (text.isEmpty())
                continue;
            fit.whole = fit.whole && is_figure_or_key(text);
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        fit.need = std::max(widest * twipsPerPixel + kTextInset + kCellClearance + 1, fit.heading);
    }
    return fits;
}

} // namespace

bool print_grid(const platform::FlexGrid &grid, const QString &title)
{
    const int rows = grid.rows();
    const int cols = grid.cols();
    double total = 0;
    for (int c = 0; c < cols; ++c)
        total += grid.colWidthTwips(c);

    auto printer = program_printer_for(title.isEmpty() ? QStringLiteral("print") : title);
    if (total > 19000) {
        const auto answer = platform::msgbox(QStringLiteral("请将打印机中纸张设置为自定义：\r\n宽度：360mm，高度：280mm。\r\n"
                                                            "如果已设置好，按《是》否则按《否》。"),
                                             {}, platform::Icon::None, platform::Buttons::YesNo);
        if (answer != platform::Answer::Yes)
            return false;
        // The user has loaded the custom paper; the job takes its size.
        if (!printer->setPageSize(QPageSize(QSizeF(360, 280), QPageSize::Millimeter)))
            return refused();
    } else if (!printer->setPageOrientation(total > 15000 ? QPageLayout::Landscape : QPageLayout::Portrait)) {
        return refused();
    }

    QPainter painter;
    if (!painter.begin(printer.get()))
        return false;
    TwipsPainter page(painter, page_width_twips(*printer), page_height_twips(*printer));

    const double x0 = round_even(page.pageWidth() / 20);
    const double y0 = round_even(page.pageHeight() / 8);
    const double scale = total > 0 ? page.pageWidth() * 0.9 / total : 1;
    // The heading lines follow the table's scale only within the table
    // font's bounds: a stretched narrow table would otherwise print them
    // over the headings.
    const int fontSize = std::clamp(int(std::floor(10 * scale)), 7, 12);

    // Columns at nine tenths of the page, widened where a figure, key or
    // heading would not fit; a hidden column (width 0) stays hidden.
    const std::vector<ColumnFit> fits = measure_columns(grid, page, fontSize);
    std::vector<double> widths(cols);
    for (int c = 0; c < cols; ++c) {
        widths[c] = scale * grid.colWidthTwips(c);
        if (grid.colWidthTwips(c) > 0)
            widths[c] = std::max(widths[c], fits[c].whole ? fits[c].need : fits[c].heading);
    }
    // Too wide for the paper even at the smallest type: free text gives up
    // room, figures never. Should that not be enough, the grid shrinks on.
    const double available = page_printable_width_twips(*printer) - kCellClearance - 15;
    const double widest = available / (platform::kSmallestTypePoints / fontSize);
    double used = x0;
    double freeText = 0;
    for (int c = 0; c < cols; ++c) {
        used += widths[c];
        if (!fits[c].whole)
            freeText += widths[c];
    }
    if (used > widest && freeText > 0) {
        const double keep = std::max(0.0, freeText - (used - widest)) / freeText;
        for (int c = 0; c < cols; ++c)
            if (!fits[c].whole)
                widths[c] *= keep;
    }
    std::vector<double> x(cols + 1);
    x[0] = x0;
    for (int c = 1; c <= cols; ++c)
        x[c] = round_even(x[c - 1] + widths[c - 1]);
    const double right = x[cols];

    const int pages = rows > 0 ? 1 + (rows - 1) / kRowsPerPage : 1;

    // The heading block (company, maker, page line) ends above the rule
    // over the headings; on a short page the table moves down to make room.
    page.setFont(QStringLiteral("宋体"), fontSize);
    const double blockTop = y0 / 2 + 200;
    const double top = std::max(y0, blockTop + 3 * page.textHeight() + 40 + kRuleClearance);
    auto rowY = [&](int slot) { return top + double(kRowPitch) * slot; }; // slot 1 = first row of a page

    // Every page at one scale that keeps all its rows and rules on the
    // printable area: a landscape sheet is too short for 41 rows as drawn.
    const double pageBottom = pages > 1 ? rowY(kRowsPerPage) + 400 : rowY(std::max(slot_of(rows), 1)) + 15;
    const double fit = std::min({1.0, available / right, page_printable_height_twips(*printer) / (pageBottom + 15)});
    painter.scale(fit, fit);

    const QString maker = QStringLiteral("制表人：") + shell::app().login.userName;
    const double blockWidth = right - (x0 + kTextInset);
    platform::PrintProgress progress(pages);
    for (int p = 1; p <= pages; ++p) {
        progress.pageDone(p - 1);
        page.setFont(QStringLiteral("黑体"), 15);
        page.currentX = std::max(0.0, (right - x0 - page.fittedWidth(title, right)) / 2);
        page.currentY = std::max(0.0, y0 / 2 - page.textHeight());
        page.printFitted(title, right);

        page.setFont(QStringLiteral("宋体"), fontSize);
        page.currentY = blockTop;
        for (const QString &line : {kCompany, maker, QStringLiteral("共%1页  第%2页").arg(pages).arg(p)}) {
            page.currentX = x0 + kTextInset;
            page.printFitted(line, blockWidth);
        }

        // A cell's text stays inside its cell.
        auto printRow = [&](int i, double y) {
            for (int c = 0; c < cols; ++c) {
                page.currentX = x[c] + kTextInset;
                page.currentY = y;
                page.printFitted(grid.textMatrix(i, c), x[c + 1] - page.currentX - kCellClearance);
            }
        };
        printRow(0, top);
        page.setFont(QStringLiteral("黑体"), fontSize);
        const int first = (p - 1) * kRowsPerPage + 1;
        const int last = std::min(p * kRowsPerPage, rows - 1);
        for (int i = first; i <= last; ++i)
            printRow(i, rowY(i - first + 1));

        for (int slot = 0; slot <= 1; ++slot)
            page.drawBox(x0, rowY(slot) - 40, right + 30, rowY(slot) - 25);
        if (p < pages) {
            const double v = rowY(kRowsPerPage) + 400;
            page.drawBox(x0, v - 5, right + 30, v);
            if (!printer->newPage())
                return false;
        } else {
            const double bottom = rowY(slot_of(rows));
            page.drawBox(x0, bottom, right + 30, bottom + 15);
        }
    }
    if (!painter.end())
        return false;
    report_pdf_output(*printer);
    return true;
}

} // namespace output
