#pragma once
// What the report windows build alike: the window without a minimise
// button, the counterparty search box, a rebuild under the wait window and
// a declared column in one call.
#include "output/forms/reportgrid.h"
#include "kit/pickfield.h"

#include <functional>

class QDateEdit;
class QLineEdit;

namespace reports {

void without_minimise(QWidget *window);

// Enter lists the names whose search code holds the trimmed text (of one
// kind, or of every kind when kind is empty); a pick puts the name in the box.
shell::kit::PickField *counterparty_search(QLineEdit *box, const QString &listName, const QString &kind);

// Shows load_ts, runs the rebuild and closes it; tells a failure. True when done.
bool run_rebuild(const std::function<db::Outcome(db::Connection &)> &rebuild);

output::ReportColumn column(const char *name, int twips, bool summed = false);
output::ReportColumn summed(const char *name);

// Toolbar buttons by caption, each with the picture of its kind of action.
QList<shell::kit::Tool> tools(std::initializer_list<const char *> captions);

// A date picker set to the date.
QDateEdit *date_box(QWidget *parent, const QString &name, const QDate &date);

} // namespace reports
