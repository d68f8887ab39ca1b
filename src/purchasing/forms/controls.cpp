/*
 * Creates the purchasing windows' controls, styles and fills their grids, and shows database
 * errors. The make functions take a pixel rectangle, usually from twips(), and hand the control to
 * its parent, which then owns it in Qt's way. report_error() is the failing branch of the
 * guarded() template.
 */
#include "purchasing/forms/controls.h"

#include "masterdata/counterparty.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "purchasing/enginesupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace purchasing {

QRect twips(int x, int y, int w, int h)
{
    // Each value is divided on its own and the fraction dropped, so edges can shift by a pixel: x
    // 100 and w 100 give 6 + 6 = 12, while 200 / 15 is 13.
    return {x / 15, y / 15, w / 15, h / 15};
}

QPushButton *make_button(QWidget *parent, const QString &name, const QString &caption, QRect at)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(at);
    return b;
}

QLineEdit *make_text(QWidget *parent, const QString &name, QRect at, bool locked)
{
    auto *t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setGeometry(at);
    if (locked) {
        t->setReadOnly(true);
        t->setStyleSheet(QStringLiteral("background-color: #C0C0C0;"));
    }
    return t;
}

QLabel *make_label(QWidget *parent, const QString &caption, QRect at, const QString &name)
{
    auto *l = new QLabel(caption, parent);
    // Without a name the label's objectName stays empty, so findChild() cannot reach it by name.
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setGeometry(at);
    return l;
}

QComboBox *make_combo(QWidget *parent, const QString &name, QRect at)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setGeometry(at);
    return c;
}

QDateEdit *make_date(QWidget *parent, const QString &name, QRect at)
{
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setGeometry(at);
    return d;
}

bool bind_or_clear(platform::FlexGrid &grid, const masterdata::ListRows &rows)
{
    if (rows.empty()) {
        grid.clearGrid();
        return false;
    }
    grid.bindRows(rows.columns, rows.rows);
    return true;
}

void style_list_grid(platform::FlexGrid &grid, int column0Twips, int dataTwips, int numberTwips)
{
    // Column 1 gets the data width here too, so its own width has to be set after this loop.
    for (int c = 1; c < grid.cols() && dataTwips > 0; ++c)
        grid.setColWidthTwips(c, dataTwips);
    grid.setColWidthTwips(0, column0Twips);
    if (grid.cols() > 1)
        grid.setColWidthTwips(1, numberTwips);
    for (int c = 0; c < grid.cols(); ++c) {
        // item() is null for a cell that has no item; such cells are left unstyled.
        if (QTableWidgetItem *h = grid.item(0, c)) {
            h->setBackground(QColor(192, 192, 192));
            h->setTextAlignment(Qt::AlignCenter);
        }
    }
    for (int r = 1; r < grid.rows() && grid.cols() > 1; ++r) {
        if (QTableWidgetItem *cell = grid.item(r, 1)) {
            cell->setBackground(QColor(224, 224, 224));
            QFont f = cell->font();
            f.setBold(true);
            cell->setFont(f);
        }
    }
}

bool report_error(const std::exception &ex)
{
    platform::msgbox(error_text(ex), {}, platform::Icon::Information);
    // The constant false lets guarded() return this call directly as its failure result.
    return false;
}

} // namespace purchasing
