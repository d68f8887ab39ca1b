/*
 * Deletes or voids one line of an unprinted sales note. A double click copies four cells of the
 * row into the boxes, and both actions work from those boxes, passing the line key to undo_line()
 * with the kind of undo. Afterwards form_ini() reads the list again and empties the boxes,
 * whatever the outcome, so a second press does nothing until another row is picked.
 */
#include "sales/forms/c_xs_xg.h"

#include "sales/forms/notelist.h"
#include "sales/texts.h"

#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "shell/rights.h"

#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolBar>

namespace sales {

using namespace shell::kit;

namespace {

// Indexes m_box and kBoxColumns alike. The key comes from 销售调单, a different column from the note
// number 销售调拨单号 that the grid also lists.
enum Box { KeyBox, CardBox, QuantityBox, DeliveredBox };
const char *const kBoxColumns[] = {"销售调单", "进货单号", "调拨数量", "实发数量"};

} // namespace

c_xs_xg::c_xs_xg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("c_xs_xg"));
    setWindowTitle(u(kMaintenanceCaption));
    make_toolbar(this, QStringLiteral("Toolbar1"),
                 {{u("删除"), QStyle::SP_TrashIcon}, {u("作废"), QStyle::SP_DialogDiscardButton},
                  {u("退出"), QStyle::SP_DialogCloseButton}},
                 [this](const QString &text) { toolClicked(text); })
        ->setGeometry(twips(0, 0, 3600, 700));
    auto *label = make_label(this, u("销售单号:"), twips(3700, 120, 900, 300), QStringLiteral("Label1"));
    const char *names[] = {"Text", "Text1", "Text2", "Text3"};
    // Wide enough for a line key, a stock card number and two signed quantities.
    const int x[] = {4600, 7080, 9060, 10390};
    // Each box starts 80 twips after the one before it ends: 4600 + 2400 = 7000, next at 7080. The
    // fourth ends at 11640, inside the 12000 the window opens with.
    const int w[] = {2400, 1900, 1250, 1250};
    for (int i = 0; i < 4; ++i)
        m_box[i] = make_text(this, QString::fromLatin1(names[i]), twips(x[i], 100, w[i], 330), true);
    name_by(label, m_box[0]);
    // The three boxes after it stand without a label: each is read by what it holds.
    const char *held[] = {"进货单号", "调拨数量", "实发数量"};
    for (int i = 1; i < 4; ++i)
        m_box[i]->setAccessibleName(u(held[i - 1]));
    make_label(this, u(kPieceHint), twips(3700, 500, 7000, 300), QStringLiteral("Label2"));
    m_grid = new output::ReportGrid(this, note_list_spec(QStringLiteral("M1"),
                                                         {{QStringLiteral("销售调拨单号"), {}, 1500},
                                                          {QStringLiteral("分录id"), {}, 500},
                                                          {QStringLiteral("销售调单"), {}, 1600}},
                                                         "2104"));
    resize(twips(0, 0, 12000, 7000).size());
    connect(m_grid, &platform::FlexGrid::cellDoubleClicked, this, [this](int row, int) { pick(row); });
    form_ini();
}

void c_xs_xg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Space the grid leaves free: in a window of 12000 by 7000 twips it gets 11850 by 5600. It
    // starts 900 down, so 500 of the 1400 remain below it.
    const QRect room = twips(0, 0, 150, 1400);
    m_grid->setGeometry(0, twips(0, 900, 0, 0).y(), width() - room.width(), height() - room.height());
}

void c_xs_xg::form_ini()
{
    m_grid->refresh(output::list_pages(maintenance_list()));
    for (QLineEdit *b : m_box)
        b->clear();
}

void c_xs_xg::pick(int row)
{
    if (m_grid->isEmptyGrid() || row < 1)
        return;
    for (int i = 0; i < 4; ++i)
        m_box[i]->setText(cell_of(*m_grid, row, QString::fromUtf8(kBoxColumns[i])));
}

void c_xs_xg::toolClicked(const QString &text)
{
    // The toolbar hands over the caption alone, so these texts must match the captions given to
    // make_toolbar(); an unmatched one does nothing.
    if (text == u("删除"))
        deleteLine();
    else if (text == u("作废"))
        voidLine();
    else if (text == u("退出"))
        close();
}

void c_xs_xg::deleteLine()
{
    if (!shell::check_right(u(kRightDeleteLine)))
        return;
    // With no row picked the boxes are empty and the method ends silently, before the question.
    if (m_box[QuantityBox]->text().isEmpty() || m_box[KeyBox]->text().isEmpty() || m_box[CardBox]->text().isEmpty())
        return;
    if (platform::msgbox(u(kDeleteLineQuestion) + m_box[KeyBox]->text(), u(kTitleSystemBang),
                         platform::Icon::Question, platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    show_outcome(undo_line(shell::app().mainConnection(), m_box[KeyBox]->text(), LineUndo::Delete));
    form_ini();
}

void c_xs_xg::voidLine()
{
    // The quantity is not asked for here; only the key is passed on.
    if (m_box[KeyBox]->text().isEmpty() || m_box[CardBox]->text().isEmpty())
        return;
    // Held when "1005" stands anywhere in the list, as the right list is read.
    if (!shell::check_right(u(kRightVoidLine)))
        return;
    show_outcome(undo_line(shell::app().mainConnection(), m_box[KeyBox]->text(), LineUndo::Void));
    form_ini();
}

} // namespace sales
