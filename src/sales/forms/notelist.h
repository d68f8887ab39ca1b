#pragma once
// The sales line lists of the print, confirmation and maintenance windows:
// the columns of v_xs (read from c_xs) by note and line, the fixed column
// narrowed, and the note number shown once over its lines.
#include "output/forms/reportgrid.h"

namespace sales {

// A list grid of sales lines with the declared column widths.
output::ReportSpec note_list_spec(const QString &name, QList<output::ReportColumn> columns, const char *menuRight);

// From now on, whenever the grid shows rows, joins the equal adjacent note
// numbers of column 1 into one cell each, a later page's lines with the
// note they continue.
void show_each_note_once(output::ReportGrid &grid);

// The text of the named column in a data row of the grid; empty when the
// grid shows no rows.
QString cell_of(const output::ReportGrid &grid, int row, const QString &column);

} // namespace sales
