#include "invoices/forms/invoicekit.h"

#include "output/forms/reportgrid.h"
#include "shell/appstate.h"

namespace invoices {

bool is_data_row(const output::ReportGrid &grid, int row)
{
    return !grid.isEmptyGrid() && row >= 1 && row <= grid.dataRowCount();
}

QString cell_text(const output::ReportGrid &grid, int row, const QString &column)
{
    const int at = grid.columnOf(column);
    return at < 0 ? QString() : grid.textMatrix(row, at).trimmed();
}

void open_with_keys(const QString &form, const QString &key, const QString &secondKey, shell::OpenMode mode)
{
    shell::app().currentDocKey = key;
    shell::app().secondDocKey = secondKey;
    shell::FormRegistry::instance().open(form, mode);
}

} // namespace invoices
