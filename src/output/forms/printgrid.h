#pragma once
// A report grid printed as a table: scaled to nine tenths of the paper width,
// turned to landscape when wide, 41 rows a page under a title block.
#include <QString>
#include <QStringList>

#include <functional>

namespace db {
class Connection;
}
namespace platform {
class FlexGrid;
}

namespace output {

// Every cell, the heading row and the fixed column included, under the title
// on each page. False when nothing was printed (the custom-paper question
// answered No, or the printer refused).
bool print_grid(const platform::FlexGrid &grid, const QString &title);

// Rows a paged list holds no longer in its grid: they are printed after the
// grid's rows before heldEnd (the heading and the rows held) and before the
// grid's last rows (its totals). read runs on the print's thread, inside one
// read snapshot, twice (the columns are measured, then the pages drawn), and
// hands each row's texts by grid column to `each`.
struct PrintRest {
    enum Result { Read, OtherRun };
    int heldEnd = 1;
    qint64 rows = 0; // about how many it hands on (the bar)
    std::function<Result(db::Connection &, const std::function<void(const QStringList &)> &each)> read;
};
enum class PrintOutcome { Printed, NotPrinted, OtherRun };
// The same, the rest read as it is printed: memory holds the grid and a
// slice of the rest. OtherRun: the list was generated again since the grid
// read it, and nothing was printed.
PrintOutcome print_grid(const platform::FlexGrid &grid, const QString &title, const PrintRest *rest);

// Tests: called on the print's thread as each page is begun (1 = the first),
// so that a test can hold a print at a page of it whatever the machine's pace.
void set_page_begun_for_tests(std::function<void(int page)> hook);

} // namespace output
