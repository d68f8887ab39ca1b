/*
 * Lists the lines of the sales card whose number is typed in, and exports them. Enter in the
 * number box refreshes the grid, and the export button works on what the grid then holds.
 */
#include "settlement/forms/hsk_hz_qd.h"

#include "settlement/cardprint.h"
#include "settlement/texts.h"

#include "output/forms/reportgrid.h"
#include "kit/formkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace settlement {

using namespace shell::kit;

hsk_hz_qd::hsk_hz_qd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hsk_hz_qd"));
    make_fixed_dialog(this, QStringLiteral("结算卡清单"));
    m_number = make_text(this, QStringLiteral("Text1"));
    auto *exportButton = make_button(this, QStringLiteral("Command1"), QStringLiteral("导出"));
    // The lambda captures this and not the number, so every refresh reads the text as it stands
    // then.
    m_grid = new output::ReportGrid(this, {.query = [this](db::Connection &c) { return sales_card_lines(c, m_number->text()); },
                                           .fixedTwips = 2,
                                           .exportEmptyMessage = u(kRunQueryFirst)});
    // No query runs on opening, which is the state the export's empty message is meant for.
    m_grid->clearGrid();

    auto *row = new QHBoxLayout;
    row->addWidget(make_label(this, QStringLiteral("核算卡"), {}, QStringLiteral("Label1")));
    row->addWidget(m_number);
    row->addWidget(exportButton);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_grid, 1);
    resize(twips(0, 0, 9600, 5400).size());

    connect(m_number, &QLineEdit::returnPressed, this, [this] { m_grid->refresh(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { m_grid->exportGrid(); });
}

} // namespace settlement
