#pragma once
// A report grid printed as a table: scaled to nine tenths of the paper width,
// turned to landscape when wide, 41 rows a page under a title block.
#include <QString>

namespace platform {
class FlexGrid;
}

namespace output {

// Every cell, the heading row and the fixed column included, under the title
// on each page. False when nothing was printed (the custom-paper question
// answered No, or the printer refused).
bool print_grid(const platform::FlexGrid &grid, const QString &title);

} // namespace output
