#pragma once
// What the invoice windows do alike with their grids and their openers.
#include "invoices/entry.h"
#include "kit/formregistry.h"

#include <QString>
#include <functional>

class QLineEdit;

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

// The supplier or customer pick list "List..." of a box: the picked entry's
// name goes into the box, which keeps the focus; then `picked` runs. The box
// keeps the room of a name.
void pick_partner(QLineEdit *box, const QString &listName, Side side, const std::function<void()> &picked = {});

// The windows' delete and audit: the right, then the engine; the audit asks
// first and tells the invoice-number list's message after its own. True
// when done.
bool delete_from_window(Side side, const QString &serial, const char *right);
bool audit_from_window(Side side, const QString &card, const char *right);

} // namespace invoices
