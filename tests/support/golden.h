#pragma once
// Golden files for report grids: a grid's headings, rows and totals row as
// CSV, compared with a checked-in file tests/<subsystem>/golden/<name>.csv.
// Run with TREVANTA_GOLDEN_UPDATE=1 to write the files from what the grids
// show now; then review the diff (git diff tests/*/golden) before committing.
#include <QString>
#include <gtest/gtest.h>

namespace platform {
class FlexGrid;
}

namespace testsupport {

// Row 0 to the last row, columns 1 to the last (column 0 is the grid's fixed
// column); RFC 4180 quoting, "\n" line ends.
QString grid_csv(const platform::FlexGrid &grid);

// Compares with the file below tests/, e.g. "purchasing/golden/qm_rkd_card.csv".
::testing::AssertionResult matches_golden(const platform::FlexGrid &grid, const QString &goldenFile);

} // namespace testsupport
