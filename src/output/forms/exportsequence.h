#pragma once
// The export every list and report window offers: right test, empty test,
// save dialog, progress window, the workbook, the closing message.
#include "output/gridexport.h"

#include <QString>

class QProgressBar;
class QWidget;

namespace platform {
class FlexGrid;
}

namespace output {

// The grid's cells as the export reads them, one at a time from the grid:
// a bound number stays a number.
CellSource grid_cells(const platform::FlexGrid &grid);

// Writes the grid under the program-wide export file name and type, moving
// the bar (when given) and repainting the windows now and then.
ExportResult export_grid(const platform::FlexGrid &grid, QProgressBar *bar = nullptr);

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
    bool run(QWidget *parent, platform::FlexGrid &grid);
};

} // namespace output
