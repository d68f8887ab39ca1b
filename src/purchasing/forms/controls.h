#pragma once
// Building the purchasing windows' controls at their designed places: the
// designs are in twips, 15 to the pixel, and every control is named as the
// window's description names it.
#include <QRect>
#include <QString>
#include <exception>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform {
class FlexGrid;
}
namespace masterdata {
struct ListRows;
}

namespace purchasing {

QRect twips(int x, int y, int w, int h);

QPushButton *make_button(QWidget *parent, const QString &name, const QString &caption, QRect at);
QLineEdit *make_text(QWidget *parent, const QString &name, QRect at, bool locked = false);
QLabel *make_label(QWidget *parent, const QString &caption, QRect at, const QString &name = {});
QComboBox *make_combo(QWidget *parent, const QString &name, QRect at);
// A date picker with its calendar, showing today.
QDateEdit *make_date(QWidget *parent, const QString &name, QRect at);

// Binds a query result to the grid, or leaves the 2 x 2 grid of a query
// without rows. False when there were no rows.
bool bind_or_clear(platform::FlexGrid &grid, const masterdata::ListRows &rows);

// The list style of the purchasing grids: column 0 narrow, heading row
// silver and centred, the number column light grey and bold. A data width
// of 0 leaves the data columns as they are.
void style_list_grid(platform::FlexGrid &grid, int column0Twips, int dataTwips, int numberTwips);

// Runs a database step of a window; on an error shows its words and
// returns false, so the window stays usable.
template <typename F>
bool guarded(F &&step);
bool report_error(const std::exception &ex);

template <typename F>
bool guarded(F &&step)
{
    try {
        step();
        return true;
    } catch (const std::exception &ex) {
        return report_error(ex);
    }
}

} // namespace purchasing
