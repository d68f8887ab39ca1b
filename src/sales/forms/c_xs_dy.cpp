/*
 * Prints sales notes from a grid of unprinted lines. A click in the grid copies the row's note
 * number into one text box, and the print actions read only that box, so a typed number serves as
 * well as a picked one. Each action checks the same right first. Virtual and direct printing
 * reload the list once they succeed; display printing leaves it alone.
 */
#include "sales/forms/c_xs_dy.h"

#include "sales/forms/notelist.h"
#include "sales/noteprint.h"

#include "output/forms/directprint.h"
#include "output/printrun.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sales {

using namespace shell::kit;

c_xs_dy::c_xs_dy(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("c_xs_dy"));
    make_fixed_dialog(this, u(kPrintCaption));
    m_number = make_text(this, QStringLiteral("Text"));
    m_number->setFont(QFont(QStringLiteral("宋体"), 18, QFont::Bold));
    auto *display = make_button(this, QStringLiteral("Command2"), u("显示打印"));
    auto *mark = make_button(this, QStringLiteral("Command3"), u("虚拟打印"));
    m_grid = new output::ReportGrid(
        this, note_list_spec(QStringLiteral("M"), {{QStringLiteral("销售调拨单号"), {}, 2000}}, "2102"));

    auto *top = new QHBoxLayout;
    top->addWidget(make_label(this, u("销售调拨单号"), {}, QStringLiteral("Label1")));
    top->addWidget(m_number, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(display);
    buttons->addWidget(mark);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);
    setFixedSize(twips(0, 0, 6060, 3855).size());

    // Connected before load() so that the first rows shown get their note cells merged too.
    show_each_note_once(*m_grid);
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pick(row); });
    connect(display, &QPushButton::clicked, this, &c_xs_dy::displayPrint);
    connect(mark, &QPushButton::clicked, this, &c_xs_dy::virtualPrint);
    // Direct printing on the pre-printed form stays behind a hidden button.
    auto *direct = make_button(this, QStringLiteral("Command1"), u("打印"));
    direct->setVisible(false);
    connect(direct, &QPushButton::clicked, this, &c_xs_dy::directPrint);
    load();
}

void c_xs_dy::load()
{
    m_grid->refresh(output::list_pages(unprinted_list()));
    // The number goes with each reload, so a note that has just left the list is not still entered
    // for the next print.
    m_number->clear();
}

void c_xs_dy::pick(int row)
{
    // A click on the header row or in an empty grid leaves a typed number as it is.
    if (!m_grid->isEmptyGrid() && row >= 1)
        m_number->setText(cell_of(*m_grid, row, QStringLiteral("销售调拨单号")));
}

void c_xs_dy::displayPrint()
{
    if (!shell::check_right(u(kRightNotePrint)))
        return;
    const QString number = m_number->text().trimmed();
    if (number.isEmpty()) {
        platform::msgbox(u(kPickNote), {}, platform::Icon::Information);
        return;
    }
    // The note stays listed: only the virtual print marks it.
    show_outcome(output::print_through_program(u(kSalesPrintKey), number));
}

void c_xs_dy::virtualPrint()
{
    if (!shell::check_right(u(kRightNotePrint)))
        return;
    if (show_outcome(mark_note_printed(shell::app().mainConnection(), m_number->text())))
        load();
}

void c_xs_dy::directPrint()
{
    if (!shell::check_right(u(kRightNotePrint)))
        return;
    // Set inside the guarded call through the reference capture; when guarded() returns false the
    // method ends with list and number untouched.
    output::DirectPrint printed = output::DirectPrint::NoDocument;
    if (!guarded([&] { printed = output::print_sales_note(shell::app().mainConnection(), m_number->text()); }))
        return;
    // An outcome other than these two gives no message here and no reload, and the number stays.
    if (printed == output::DirectPrint::NoDocument)
        platform::msgbox(u(kPickNote), {}, platform::Icon::Information);
    else if (printed == output::DirectPrint::Printed)
        load();
}

} // namespace sales
