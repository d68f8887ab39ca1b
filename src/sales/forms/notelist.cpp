/*
 * Gives the sales windows their shared grid setup, merges repeated note numbers as rows are shown,
 * and reads cells by column name.
 */
#include "sales/forms/notelist.h"

#include <algorithm>

namespace sales {

output::ReportSpec note_list_spec(const QString &name, QList<output::ReportColumn> columns, const char *menuRight)
{
    output::ReportSpec s;
    s.name = name;
    s.columns = std::move(columns);
    s.fixedTwips = 2;
    s.selectRows = true;
    s.rights.menu = QString::fromLatin1(menuRight);
    return s;
}

namespace {

// Merges neighbouring rows with equal text in column 1. With A, A, B, B in rows 1 to 4 and a page
// starting at row 4, the walk back reaches 3 and the span covers 3 and 4. A fromRow of 1 or less
// means a list shown from its top, so old spans go first.
void join_notes(output::ReportGrid &grid, int fromRow)
{
    if (fromRow <= 1)
        grid.clearSpans();
    if (grid.isEmptyGrid())
        return;
    const int rows = grid.dataRowCount() + 1;
    int first = std::max(fromRow, 1);
    // The page may go on with the note the rows before it ended with.
    while (first > 1 && first < rows && grid.textMatrix(first - 1, 1) == grid.textMatrix(first, 1))
        --first;
    while (first < rows) {
        int end = first + 1;
        while (end < rows && grid.textMatrix(end, 1) == grid.textMatrix(first, 1))
            ++end;
        if (end - first > 1)
            grid.setSpan(first, 1, end - first, 1);
        first = end;
    }
}

} // namespace

void show_each_note_once(output::ReportGrid &grid)
{
    QObject::connect(&grid, &output::ReportGrid::rowsShown, &grid, [&grid](int firstRow) { join_notes(grid, firstRow); });
}

// Gives an empty string for a bad row or unknown column as well as for a blank cell, so callers
// cannot tell these apart.
QString cell_of(const output::ReportGrid &grid, int row, const QString &column)
{
    const int c = grid.columnOf(column);
    if (grid.isEmptyGrid() || row < 1 || row >= grid.rows() || c < 0)
        return {};
    return grid.textMatrix(row, c).trimmed();
}

} // namespace sales
