#pragma once
// What the invoice windows do alike with their grids and their openers.
#include "shell/forms/formregistry.h"

#include <QString>

namespace output {
class ReportGrid;
}

namespace invoices {

// A row of the query's rows: neither the headings, the totals row nor the
// empty grid.
bool is_data_row(const output::ReportGrid &grid, int row);
// The trimmed text of the query column in the row; empty when not shown.
QString cell_text(const output::ReportGrid &grid, int row, const QString &column);
// Hands the two document keys over and opens the form.
void open_with_keys(const QString &form, const QString &key, const QString &secondKey, shell::OpenMode mode);

} // namespace invoices
