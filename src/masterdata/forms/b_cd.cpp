/*
 * Lets the user list, add and delete places of origin in a two-tab dialog. The constructor builds
 * the tabs, wires the grid and buttons and fills the grid from the main connection. A click on a
 * row copies its id and name into the entry fields; add() works from the typed name and short
 * code, remove() from the id. Both check the basic-data right before they touch the database.
 */
#include "masterdata/forms/b_cd.h"

#include "masterdata/warehouses.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

using namespace shell::kit;

b_cd::b_cd(QWidget *parent) : QDialog(parent)
{
    make_fixed_dialog(this, QStringLiteral("产地维护"));
    // setWindowFlag adds Tool to the flags already set, where setWindowFlags would replace them.
    setWindowFlag(Qt::Tool);

    const TabbedEntry e = lay_out_tabbed_entry(
        this, QStringLiteral("产地"), QStringLiteral("产地录入"),
        {{QStringLiteral("Label(0)"), QStringLiteral("编号"), QStringLiteral("Text(0)")},
         {QStringLiteral("Label(1)"), QStringLiteral("产地"), QStringLiteral("Text(1)")},
         {QStringLiteral("Label(2)"), QStringLiteral("简称"), QStringLiteral("Text(2)")}},
        QStringLiteral("删除"));
    m_grid = e.grid;
    for (int i = 0; i < 3; ++i)
        m_text[i] = e.fields[i];
    // The id is not typed: a click on a grid row fills it, and remove() reads it from here.
    m_text[0]->setReadOnly(true);
    m_text[0]->setStyleSheet(QStringLiteral("background: #c0c0c0;"));

    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int r, int) {
        // A 2 x 2 grid holds no query result, and row 0 is the heading row.
        if ((m_grid->rows() == 2 && m_grid->cols() == 2) || r < 1)
            return;
        m_text[0]->setText(m_grid->textMatrix(r, 1).trimmed());
        m_text[1]->setText(m_grid->textMatrix(r, 2).trimmed());
    });
    connect(e.save, &QPushButton::clicked, this, &b_cd::add);
    connect(e.second, &QPushButton::clicked, this, &b_cd::remove);

    loadGrid();
}

void b_cd::loadGrid()
{
    // Column 0 is the fixed column, so id, name and jc land in columns 1 to 3.
    const bool any = show_rows(
        *m_grid, {QStringLiteral("id"), QStringLiteral("产地"), QStringLiteral("jc")},
        [] {
            QVector<QVariantList> cells;
            for (const OriginRow &r : list_origins(shell::app().mainConnection()))
                cells.push_back({r.id, r.name, r.jc});
            return cells;
        },
        kSystemPrompt);
    m_grid->setColWidthTwips(0, 2);
    if (any) {
        m_grid->setColWidthTwips(1, 700);
        m_grid->setColWidthTwips(2, 1400);
    }
}

void b_cd::add()
{
    if (!shell::check_right(QString::fromLatin1(kRightBasicData)))
        return;
    // On failure the typed text stays in the fields for another try.
    if (!show_outcome(add_origin(shell::app().mainConnection(), m_text[1]->text(), m_text[2]->text())))
        return;
    m_text[2]->clear();
    m_text[1]->clear();
}

void b_cd::remove()
{
    if (!shell::check_right(QString::fromLatin1(kRightBasicData)))
        return;
    show_outcome(delete_origin(shell::app().mainConnection(), m_text[0]->text()));
}

} // namespace masterdata
