#include "sales/forms/notelist.h"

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

void show_each_note_once(output::ReportGrid &grid)
{
    grid.clearSpans();
    if (grid.isEmptyGrid())
        return;
    const int rows = grid.rows();
    for (int first = 1; first < rows;) {
        int end = first + 1;
        while (end < rows && grid.textMatrix(end, 1) == grid.textMatrix(first, 1))
            ++end;
        if (end - first > 1)
            grid.setSpan(first, 1, end - first, 1);
        first = end;
    }
}

QString cell_of(const output::ReportGrid &grid, int row, const QString &column)
{
    const int c = grid.columnOf(column);
    if (grid.isEmptyGrid() || row < 1 || row >= grid.rows() || c < 0)
        return {};
    return grid.textMatrix(row, c).trimmed();
}

} // namespace sales
