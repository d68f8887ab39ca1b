#include "output/forms/printgrid.h"

#include "output/forms/printjob.h"
#include "output/twipspainter.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"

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
    std::vector<double> x(cols + 1);
    x[0] = x0;
    for (int c = 1; c <= cols; ++c)
        x[c] = round_even(x[c - 1] + scale * grid.colWidthTwips(c - 1));
    const double right = x[cols];

    const int dataRows = std::max(rows - 1, 0);
    // A last page filled exactly ends the job; no page with headings only.
    const int pages = std::max(1, (dataRows + kRowsPerPage - 1) / kRowsPerPage);
    auto rowY = [&](int slot) { return y0 + double(kRowPitch) * slot; }; // slot 1 = first row of a page
    const int headSize = int(std::floor(10 * scale));
    const int tableSize = std::clamp(headSize, 7, 12);

    for (int p = 1; p <= pages; ++p) {
        page.setFont(QStringLiteral("黑体"), 15);
        page.currentX = (right - x0 - page.textWidth(title)) / 2;
        page.currentY = y0 / 2 - page.textHeight();
        page.printLine(title);

        page.setFont(QStringLiteral("宋体"), headSize);
        page.currentX = x0 + 100;
        page.currentY = y0 / 2 + 200;
        page.printLine(kCompany);
        page.currentX = x0 + 100;
        page.printLine(QStringLiteral("制表人：") + shell::app().login.userName);
        page.currentX = x0 + 100;
        page.printLine(QStringLiteral("共%1页  第%2页").arg(pages).arg(p));

        page.setFontSize(tableSize);
        for (int c = 0; c < cols; ++c) {
            page.currentX = x[c] + 100;
            page.currentY = y0;
            page.printLine(grid.textMatrix(0, c));
        }
        page.setFont(QStringLiteral("黑体"), tableSize);
        const int first = (p - 1) * kRowsPerPage + 1;
        const int last = std::min(p * kRowsPerPage, rows - 1);
        for (int i = first; i <= last; ++i) {
            for (int c = 0; c < cols; ++c) {
                page.currentX = x[c] + 100;
                page.currentY = rowY(i - first + 1);
                page.printLine(grid.textMatrix(i, c));
            }
        }
        for (int slot = 0; slot <= 1; ++slot)
            page.drawBox(x0, rowY(slot) - 40, right + 30, rowY(slot) - 25);
        if (p < pages) {
            const double v = rowY(kRowsPerPage) + 400;
            page.drawBox(x0, v - 5, right + 30, v);
            if (!printer->newPage())
                return false;
        } else {
            const double bottom = rowY(last - first + 2);
            page.drawBox(x0, bottom, right + 30, bottom + 15);
        }
    }
    if (!painter.end())
        return false;
    report_pdf_output(*printer);
    return true;
}

} // namespace output
