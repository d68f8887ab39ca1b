#pragma once
// What the master-data windows share: controls placed in twips and
// named as the form describes them, and a query result shown in a grid.
#include "masterdata/counterparty.h"

#include <QRect>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform {
class FlexGrid;
}

namespace masterdata::forms {

// A text constant of the engines as a QString.
inline QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The forms are laid out in twips; 15 twips make a pixel.
QRect twips(int x, int y, int w, int h);

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, QRect at);
QLineEdit *textBox(QWidget *parent, const QString &name, QRect at);
QLabel *label(QWidget *parent, const QString &caption, QRect at, const QString &name = {});

// A read-only grid with the fixed first row and column.
platform::FlexGrid *listGrid(QWidget *parent, const QString &name);

// Binds the rows, or leaves the 2 x 2 empty grid when there are none.
void showRows(platform::FlexGrid &grid, const ListRows &rows);

// The grid shows no query result (two rows and two columns).
bool isEmptyGrid(const platform::FlexGrid &grid);

// Runs a handler's work; a database error is shown with its description
// (information icon, the program title) and the work counts as not done.
bool reportErrors(const std::function<void()> &work);

} // namespace masterdata::forms
