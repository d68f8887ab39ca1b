/*
 * Shows the pieces of one lot in a grid and lets the user add a weight or change the weight of a
 * picked piece. form_ini fills the grid; pickPiece copies the id of the clicked row into a box
 * that is hidden until then; modifyPiece takes its target from that box, while savePiece ignores
 * it. Both writers check the right first and reload the grid after a successful write.
 */
#include "masterdata/forms/frm_jz.h"

#include "masterdata/pieceweights.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata {

using namespace shell::kit;

frm_jz::frm_jz(QWidget *parent) : QDialog(parent)
{
    make_fixed_dialog(this, QStringLiteral("件重登记"));
    auto *layout = new QGridLayout(this);
    m_grid = list_grid(this, QStringLiteral("M"), {}, Select::Rows);
    layout->addWidget(m_grid, 0, 0, 1, 4);
    m_weight = make_text(this, QStringLiteral("Text"));
    m_id = make_text(this, QStringLiteral("Text1"), {}, true);
    m_id->setStyleSheet(QStringLiteral("background: #00ff00;"));
    m_id->setVisible(false);
    layout->addWidget(make_label(this, QStringLiteral("件重"), {}, QStringLiteral("Label1")), 1, 0);
    layout->addWidget(m_weight, 1, 1);
    layout->addWidget(m_id, 1, 2);
    auto *save = make_button(this, QStringLiteral("Command1"), QStringLiteral("保存"));
    m_modify = make_button(this, QStringLiteral("Command2"), QStringLiteral("修改"));
    m_modify->setEnabled(false);
    auto *quit = make_button(this, QStringLiteral("Command3"), QStringLiteral("退出"));
    layout->addWidget(save, 2, 1);
    layout->addWidget(m_modify, 2, 2);
    layout->addWidget(quit, 2, 3);
    resize(twips(0, 0, 6000, 4800).size());

    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickPiece(row); });
    connect(save, &QPushButton::clicked, this, &frm_jz::savePiece);
    connect(m_modify, &QPushButton::clicked, this, &frm_jz::modifyPiece);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    form_ini();
}

void frm_jz::form_ini()
{
    db::QueryRows rows;
    // rows is declared outside the lambda because the grid is filled from it once the guarded read
    // is over.
    guarded([&] { rows = lot_piece_rows(shell::app().mainConnection(), m_lot); }, kSystemPrompt);
    show_rows(*m_grid, rows);
    m_grid->setColWidthTwips(0, 200);
}

void frm_jz::pickPiece(int row)
{
    // Row 0 is the heading row, so only a click from row 1 down names a piece.
    if (is_empty_grid(*m_grid) || row < 1)
        return;
    m_id->setText(m_grid->textMatrix(row, 1));
    m_id->setVisible(true);
    m_modify->setEnabled(true);
}

void frm_jz::savePiece()
{
    if (!shell::check_right(QString::fromLatin1(kRightPieces)))
        return;
    const db::Outcome r = add_piece_within_received(shell::app().mainConnection(), m_lot, m_weight->text());
    // The value, when there is one, is shown before the outcome is judged, so this message does
    // not depend on success.
    if (r.value.isValid())
        platform::msgbox(r.value.toString(), QString::fromUtf8(kPieceSumTitle), platform::Icon::Information);
    if (!show_outcome(r))
        return;
    m_weight->clear();
    form_ini();
}

void frm_jz::modifyPiece()
{
    // The change button stays enabled after a write, but the id box is empty by then, so a second
    // click writes nothing until another row is picked.
    if (!m_id->text().isEmpty()) {
        if (!shell::check_right(QString::fromLatin1(kRightPieces)))
            return;
        const db::Outcome r = modify_piece(shell::app().mainConnection(), m_id->text(), m_weight->text());
        if (!r.ok()) {
            show_outcome(r);
            return;
        }
        m_id->clear();
        form_ini();
    }
    m_id->setVisible(false);
}

} // namespace masterdata
