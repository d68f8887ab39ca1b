/*
 * Creates named controls at given positions, shows query rows in a grid and turns database errors
 * into messages. Positions are expected in pixels, so form measures go through twips() first.
 */
#include "masterdata/forms/formkit.h"

#include "db/error.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata::forms {

// Integer division drops the remainder: 540 becomes 36 and 100 becomes 6.
QRect twips(int x, int y, int w, int h)
{
    return {x / 15, y / 15, w / 15, h / 15};
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, QRect at)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(at);
    // Keeps Enter in a text field of a dialog from pressing this button.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *textBox(QWidget *parent, const QString &name, QRect at)
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setGeometry(at);
    return t;
}

QLabel *label(QWidget *parent, const QString &caption, QRect at, const QString &name)
{
    auto *l = new QLabel(caption, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setGeometry(at);
    return l;
}

platform::FlexGrid *listGrid(QWidget *parent, const QString &name)
{
    auto *grid = new platform::FlexGrid(parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

void showRows(platform::FlexGrid &grid, const ListRows &rows)
{
    if (rows.empty()) {
        grid.clearGrid();
        return;
    }
    grid.bindRows(rows.columns, rows.rows);
}

bool isEmptyGrid(const platform::FlexGrid &grid)
{
    return grid.rows() == 2 && grid.cols() == 2;
}

// Only db::Error is caught; other exceptions reach the caller. Whatever work() did before the
// error is not undone here.
bool reportErrors(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), {}, platform::Icon::Information);
        return false;
    }
}

} // namespace masterdata::forms
