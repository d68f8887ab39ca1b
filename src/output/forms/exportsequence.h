#pragma once
// The export every list and report window offers: right test, empty test,
// save dialog, progress window, the workbook, the closing message.
#include "output/gridexport.h"

#include <QString>

#include <functional>

class QProgressBar;
class QWidget;

namespace platform {
class FlexGrid;
}

namespace output {

// The rows an export writes, in the sheet's order: first rows of the grid,
// then rows that no grid holds (the rest of a list, read straight from the
// database). Grid rows are taken on the window's thread, in turns.
class ExportFeed {
public:
    virtual ~ExportFeed() = default;
    // The grid's rows before endRow begin the sheet (the window's thread, once).
    virtual void handGrid(int endRow) = 0;
    // Hands on what a turn allows of them and moves the bar (the window's thread).
    virtual void turn() = 0;
    // Sheet rows from firstRow to cells.rows - 1, after the grid's and those
    // followed so far (any thread; before handGrid too: they are written once
    // the grid's rows are). Waits while the writer is a few batches behind,
    // so the rows waiting stay few; false when the writer has stopped (the
    // rows are not written and no more should come).
    virtual bool follow(CellSource cells, int firstRow) = 0;
    // About how many rows the sheet will have (the bar's range).
    virtual void expect(int rows) = 0;
};
// Hands on every row of a grid that does not hold its whole list. False: the
// rows could not all be read, the reason was told; nothing is written.
using GridCompletion = std::function<bool(ExportFeed &feed)>;

// Writes the grid, or the rows `complete` hands on when given, under the
// program-wide export file name and type. The workbook is written and saved
// on a thread of its own: the windows paint and take no input meanwhile (as
// under other long work), and the bar (when given) follows the rows written.
ExportResult export_grid(const platform::FlexGrid &grid, QProgressBar *bar = nullptr,
                         const GridCompletion &complete = {});

// One per exporting form, like the form's own save dialog: it remembers the
// last name chosen and offers it next time.
class GridExportSequence {
public:
    explicit GridExportSequence(QString rightCode = {}) : rightCode(std::move(rightCode)) {}

    QString rightCode;                                   // empty: no right test
    bool emptyTest = true;
    QString emptyMessage = QStringLiteral("没有数据！");
    QString filter = QStringLiteral("MS Excel Spreadsheet (*.xlsx)|*.xlsx");
    bool forgetFileName = false;                         // the name is cleared after each export
    QString fileName;                                    // the dialog's file name

    // Runs the steps on the grid; true when the workbook was written.
    bool run(QWidget *parent, platform::FlexGrid &grid, const GridCompletion &complete = {});
};

} // namespace output
