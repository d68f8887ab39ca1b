#include "output/forms/printgrid.h"

#include "common/testgate.h"
#include "output/forms/printjob.h"
#include "output/twipspainter.h"
#include "platform/gui/flexgrid.h"
#include "platform/linefit.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"

#include "db/lists/readsnapshot.h"
#include "db/stop.h"

#include <QFile>
#include <QHash>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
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

// One data row's texts by grid column.
using RowTexts = QStringList;
// Hands every data row, in print order, to `each`; false when the rows could
// not all be read, or the program is asked to end.
using RowWalk = std::function<bool(const std::function<void(const RowTexts &)> &each)>;

// What each column needs at the current font sizes: data rows in the row
// font, the heading row in the heading font. It runs with the print, off the
// window's thread (measuring text is safe there); each distinct text of a
// column is measured once. Counts the data rows on the way.
std::optional<std::vector<ColumnFit>> measure_columns(const RowTexts &headings, const RowWalk &walk, TwipsPainter &page,
                                                      int fontSize, qint64 &dataRows)
{
    const int cols = int(headings.size());
    std::vector<ColumnFit> fits(cols);
    page.setFont(QStringLiteral("宋体"), fontSize);
    for (int c = 0; c < cols; ++c)
        fits[c].heading = page.textWidth(headings.at(c)) + kTextInset + kCellClearance + 1;
    page.setFont(QStringLiteral("黑体"), fontSize);
    const QFontMetricsF metrics(page.painter().font(), page.painter().device());
    const double twipsPerPixel = 1440.0 / page.painter().device()->logicalDpiX();
    std::vector<double> widest(cols, 0.0);
    std::vector<QHash<QString, double>> measured(cols);
    dataRows = 0;
    const bool read = walk([&](const RowTexts &row) {
        ++dataRows;
        for (int c = 0; c < cols && c < row.size(); ++c) {
            const QString &text = row.at(c);
            if (text.isEmpty())
                continue;
            ColumnFit &fit = fits[c];
            fit.whole = fit.whole && is_figure_or_key(text);
            auto known = measured[c].constFind(text);
            if (known == measured[c].cend()) {
                if (measured[c].size() > 4096)
                    measured[c].clear(); // a column of texts that never repeat keeps no table
                known = measured[c].insert(text, metrics.horizontalAdvance(text));
            }
            widest[c] = std::max(widest[c], *known);
        }
    });
    if (!read)
        return std::nullopt;
    for (int c = 0; c < cols; ++c)
        fits[c].need = std::max(widest[c] * twipsPerPixel + kTextInset + kCellClearance + 1, fits[c].heading);
    return fits;
}

common::TestGate<int> &page_begun_hook()
{
    static common::TestGate<int> hook;
    return hook;
}

// The job's input, taken on the window's thread.
struct Job {
    RowTexts headings;
    std::vector<int> twips;
    double total = 0;
    QString title, maker;
};

// The pages of the job: the rows measured in one walk and drawn in a second,
// each page as its rows come. False when the rows could not all be read or
// the printer refused a page. pagesDone follows the pages drawn, pages their
// number once known.
bool draw_pages(QPainter &painter, QPagedPaintDevice &printer, const Job &job, const RowWalk &walk, std::atomic<int> &pagesDone,
                std::atomic<int> &pageCount)
{
    const int cols = int(job.headings.size());
    TwipsPainter page(painter, page_width_twips(printer), page_height_twips(printer));

    const double x0 = round_even(page.pageWidth() / 20);
    const double y0 = round_even(page.pageHeight() / 8);
    const double scale = job.total > 0 ? page.pageWidth() * 0.9 / job.total : 1;
    // The heading lines follow the table's scale only within the table
    // font's bounds: a stretched narrow table would otherwise print them
    // over the headings.
    const int fontSize = std::clamp(int(std::floor(10 * scale)), 7, 12);

    // Columns at nine tenths of the page, widened where a figure, key or
    // heading would not fit; a hidden column (width 0) stays hidden.
    qint64 dataRows = 0;
    const std::optional<std::vector<ColumnFit>> measured = measure_columns(job.headings, walk, page, fontSize, dataRows);
    if (!measured)
        return false;
    const std::vector<ColumnFit> &fits = *measured;
    // Grid rows, the heading included, as the page layout counts them.
    const qint64 rows = dataRows + 1;
    std::vector<double> widths(cols);
    for (int c = 0; c < cols; ++c) {
        widths[c] = scale * job.twips[c];
        if (job.twips[c] > 0)
            widths[c] = std::max(widths[c], fits[c].whole ? fits[c].need : fits[c].heading);
    }
    // Too wide for the paper even at the smallest type: free text gives up
    // room, figures never. Should that not be enough, the grid shrinks on.
    const double available = page_printable_width_twips(printer) - kCellClearance - 15;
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

    const int pages = int(std::min<qint64>(1 + (rows - 1) / kRowsPerPage, 1 << 24));
    pageCount.store(pages, std::memory_order_relaxed);

    // The heading block (company, maker, page line) ends above the rule
    // over the headings; on a short page the table moves down to make room.
    page.setFont(QStringLiteral("宋体"), fontSize);
    const double blockTop = y0 / 2 + 200;
    const double top = std::max(y0, blockTop + 3 * page.textHeight() + 40 + kRuleClearance);
    auto rowY = [&](int slot) { return top + double(kRowPitch) * slot; }; // slot 1 = first row of a page

    // Every page at one scale that keeps all its rows and rules on the
    // printable area: a landscape sheet is too short for 41 rows as drawn.
    const double pageBottom = pages > 1 ? rowY(kRowsPerPage) + 400 : rowY(std::max(slot_of(int(rows)), 1)) + 15;
    const double fit = std::min({1.0, available / right, page_printable_height_twips(printer) / (pageBottom + 15)});
    painter.scale(fit, fit);

    const double blockWidth = right - (x0 + kTextInset);
    // A cell's text stays inside its cell.
    const auto printCell = [&](int c, const QString &text, double y) {
        page.currentX = x[c] + kTextInset;
        page.currentY = y;
        page.printFitted(text, x[c + 1] - page.currentX - kCellClearance);
    };
    const auto printRow = [&](const RowTexts &texts, double y) {
        for (int c = 0; c < cols; ++c)
            printCell(c, c < texts.size() ? texts.at(c) : QString(), y);
    };
    // A data column as wide as its widest text, measured above, holds every
    // text of it as it is: its cells are drawn without being measured again.
    std::vector<char> holdsAll(cols);
    for (int c = 0; c < cols; ++c)
        holdsAll[c] = x[c + 1] - x[c] >= fits[c].need;
    const auto printDataRow = [&](const RowTexts &texts, double y) {
        for (int c = 0; c < cols && c < texts.size(); ++c) {
            if (holdsAll[c])
                page.printAt(x[c] + kTextInset, y, texts.at(c));
            else
                printCell(c, texts.at(c), y);
        }
    };
    int begun = 0; // pages begun
    bool refusedPage = false;
    const auto beginPage = [&] {
        const int p = ++begun;
        pagesDone.store(p - 1, std::memory_order_relaxed);
        page_begun_hook().pass(p);
        page.setFont(QStringLiteral("黑体"), 15);
        page.currentX = std::max(0.0, (right - x0 - page.fittedWidth(job.title, right)) / 2);
        page.currentY = std::max(0.0, y0 / 2 - page.textHeight());
        page.printFitted(job.title, right);

        page.setFont(QStringLiteral("宋体"), fontSize);
        page.currentY = blockTop;
        for (const QString &line : {kCompany, job.maker, QStringLiteral("共%1页  第%2页").arg(pages).arg(p)}) {
            page.currentX = x0 + kTextInset;
            page.printFitted(line, blockWidth);
        }
        printRow(job.headings, top);
        page.setFont(QStringLiteral("黑体"), fontSize);
    };
    const auto endPage = [&] {
        for (int slot = 0; slot <= 1; ++slot)
            page.drawBox(x0, rowY(slot) - 40, right + 30, rowY(slot) - 25);
        if (begun < pages) {
            const double v = rowY(kRowsPerPage) + 400;
            page.drawBox(x0, v - 5, right + 30, v);
            refusedPage = refusedPage || !printer.newPage();
        } else {
            const double bottom = rowY(slot_of(int(rows)));
            page.drawBox(x0, bottom, right + 30, bottom + 15);
        }
    };
    qint64 drawn = 0;
    const bool read = walk([&](const RowTexts &row) {
        if (refusedPage || drawn >= dataRows)
            return;
        ++drawn;
        const int onPage = int((drawn - 1) / kRowsPerPage) + 1;
        while (begun < onPage) {
            if (begun > 0)
                endPage();
            beginPage();
        }
        printDataRow(row, rowY(int(drawn - (onPage - 1) * qint64(kRowsPerPage))));
    });
    if (!read || refusedPage)
        return false;
    while (begun < pages) {
        if (begun > 0)
            endPage();
        if (refusedPage)
            return false;
        beginPage();
    }
    endPage();
    pagesDone.store(pages, std::memory_order_relaxed);
    return !refusedPage;
}

} // namespace

namespace {

// The paper for the grid's widths: the custom-paper question, the
// orientation. Null when it is not to be printed.
std::optional<QPageLayout::Orientation> orientation_for(double total, bool &custom)
{
    custom = total > 19000;
    if (custom) {
        const auto answer = platform::msgbox(QStringLiteral("请将打印机中纸张设置为自定义：\r\n宽度：360mm，高度：280mm。\r\n"
                                                            "如果已设置好，按《是》否则按《否》。"),
                                             {}, platform::Icon::None, platform::Buttons::YesNo);
        if (answer != platform::Answer::Yes)
            return std::nullopt;
        return QPageLayout::Portrait;
    }
    return total > 15000 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

PrintOutcome print_grid(const platform::FlexGrid &grid, const QString &title, const PrintRest *rest)
{
    // The cells as the grid shows them now, shared with the grid: the pages
    // are measured and drawn on a thread of their own while the windows
    // paint and the bar follows the pages.
    const platform::FlexValues cells = grid.values();
    Job job;
    job.title = title;
    job.maker = QStringLiteral("制表人：") + shell::app().login.userName;
    for (int c = 0; c < cells.cols(); ++c) {
        job.headings << cells.text(0, c);
        job.twips.push_back(grid.colWidthTwips(c));
        job.total += job.twips.back();
    }
    bool custom = false;
    const std::optional<QPageLayout::Orientation> orientation = orientation_for(job.total, custom);
    if (!orientation)
        return PrintOutcome::NotPrinted;

    const int heldEnd = rest ? std::clamp(rest->heldEnd, 1, cells.endRow()) : cells.endRow();
    const auto texts = [&cells](int r) {
        RowTexts row;
        for (int c = 0; c < cells.cols(); ++c)
            row << cells.text(r, c);
        return row;
    };
    bool otherRun = false;
    // Every data row in print order: the grid's, the rest read in the
    // snapshot, then the grid's last rows (a paged list's totals).
    const auto walkOn = [&](db::Connection *conn) -> RowWalk {
        return [&, conn](const std::function<void(const RowTexts &)> &each) {
            for (int r = 1; r < heldEnd; ++r) {
                if (r % 2000 == 0 && db::stopping())
                    return false;
                each(texts(r));
            }
            if (rest && conn) {
                switch (rest->read(*conn, each)) {
                case PrintRest::Read:
                    break;
                case PrintRest::OtherRun:
                    otherRun = true;
                    return false;
                }
            }
            for (int r = heldEnd; r < cells.endRow(); ++r)
                each(texts(r));
            return !db::stopping();
        };
    };

    const qint64 expected = cells.endRow() + (rest ? rest->rows : 0);
    ProgramPrint print(title.isEmpty() ? QStringLiteral("print") : title,
                       int(std::min<qint64>(1 + std::max<qint64>(expected - 1, 0) / kRowsPerPage, 1 << 24)));
    printing::PrintRun &run = print.run();
    bool printed = false;
    bool paperRefused = false;
    // A program asked to end, a list generated again or unreadable, a page
    // refused: the job is dropped rather than half printed, and no file of
    // it is left.
    const auto work = [&](db::Connection *conn) {
        if (!run.begin())
            return;
        QPdfWriter &pages = run.pages();
        // The user has loaded the custom paper; the job takes its size.
        paperRefused = custom ? !pages.setPageSize(QPageSize(QSizeF(360, 280), QPageSize::Millimeter))
                              : !pages.setPageOrientation(*orientation);
        if (paperRefused) {
            run.drop();
            return;
        }
        std::optional<db::ReadSnapshot> snapshot;
        if (rest && conn)
            snapshot.emplace(*conn); // the rest read twice, as of one moment
        {
            QPainter painter;
            if (!painter.begin(&pages)) {
                run.drop();
                return;
            }
            printed = draw_pages(painter, pages, job, walkOn(conn), print.pagesDone, print.pageCount);
            printed = painter.end() && printed;
        }
        if (!printed) {
            run.drop();
            return;
        }
        printed = run.finish();
    };
    if (rest)
        print.step(shell::app().mainConnection(), [&](db::Connection &c) { work(&c); });
    else
        print.step([&] { work(nullptr); });
    print.tell();
    if (paperRefused)
        refused();
    if (otherRun)
        return PrintOutcome::OtherRun;
    return printed ? PrintOutcome::Printed : PrintOutcome::NotPrinted;
}

void set_page_begun_for_tests(std::function<void(int page)> hook)
{
    page_begun_hook().set(std::move(hook));
}

bool print_grid(const platform::FlexGrid &grid, const QString &title)
{
    return print_grid(grid, title, nullptr) == PrintOutcome::Printed;
}

} // namespace output
