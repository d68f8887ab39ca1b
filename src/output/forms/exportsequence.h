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

// What a grid lacks before it is written, the rest of a paged list, read
// while the rows it holds are written: `ready(endRow, expectedRows)` hands
// on the rows before endRow, which will not change any more (the grid will
// hold about expectedRows). False: the grid could not be made whole, the
// reason was told; nothing is written.
using RowsReady = std::function<void(int endRow, int expectedRows)>;
using GridCompletion = std::function<bool(const RowsReady &ready)>;

// Writes the grid, made whole first by `complete` when given, under the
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
