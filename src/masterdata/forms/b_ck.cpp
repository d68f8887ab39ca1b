/*
 * Lists warehouses with their storage rates, adds new ones and changes the rate of an existing
 * one. A click on a grid row picks the warehouse by copying its name into the entry field; the new
 * rate is then typed by hand. add() and setRate() both read the same two fields, check the
 * basic-data right first and refill the grid afterwards.
 */
#include "masterdata/forms/b_ck.h"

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

b_ck::b_ck(QWidget *parent) : QDialog(parent)
{
    make_fixed_dialog(this, QStringLiteral("仓库维护"));
    setWindowFlag(Qt::Tool);

    const TabbedEntry e = lay_out_tabbed_entry(
        this, QStringLiteral("仓库"), QStringLiteral("仓库录入"),
        {{QStringLiteral("Label(0)"), QStringLiteral("仓库"), QStringLiteral("Text")},
         {QStringLiteral("Label(1)"), QStringLiteral("仓储费率"), QStringLiteral("Text1")}},
        QStringLiteral("修改"));
    m_grid = e.grid;
    m_name = e.fields[0];
    m_rate = e.fields[1];

    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int r, int) {
        // Row 0 holds the headings, so a click there picks nothing.
        if (r >= 1)
            m_name->setText(m_grid->textMatrix(r, 1).trimmed());
    });
    connect(e.save, &QPushButton::clicked, this, &b_ck::add);
    connect(e.second, &QPushButton::clicked, this, &b_ck::setRate);

    loadGrid();
}

void b_ck::loadGrid()
{
    const bool any = show_rows(
        *m_grid, {QStringLiteral("分库名称"), QStringLiteral("仓储费率")},
        [] {
            QVector<QVariantList> cells;
            for (const WarehouseRow &r : list_warehouses(shell::app().mainConnection()))
                cells.push_back({r.name, r.rate});
            return cells;
        },
        kSystemPrompt);
    m_grid->setColWidthTwips(0, 200);
    if (any)
        m_grid->setColWidthTwips(1, 1400);
}

void b_ck::add()
{
    if (!shell::check_right(QString::fromLatin1(kRightBasicData)))
        return;
    if (!show_outcome(add_warehouse(shell::app().mainConnection(), m_name->text(), m_rate->text())))
        return;
    // Only the name is cleared; the rate stays in its field for the next entry.
    m_name->clear();
    loadGrid();
}

// Finds the warehouse by the name in the field, so that text has to name an existing one.
void b_ck::setRate()
{
    if (!shell::check_right(QString::fromLatin1(kRightBasicData)))
        return;
    const db::Outcome r = set_warehouse_rate(shell::app().mainConnection(), m_name->text(), m_rate->text());
    // A refusal keeps both fields and the grid as they are, so the input can be corrected.
    if (r.kind == db::Outcome::Kind::Refused) {
        show_outcome(r);
        return;
    }
    // Any other failure also keeps the fields, but it goes on to the message and the grid refill
    // below.
    if (r.ok()) {
        m_name->clear();
        m_rate->clear();
    }
    show_outcome(r);
    loadGrid();
}

} // namespace masterdata
