/*
 * Settles pending transfer orders in a modal window: one is picked from the grid, then confirmed,
 * deleted or printed. pickRow copies the row into the boxes, and the change of the source card
 * number in turn fills in the derived number. The three actions all take the order number from its
 * box and do nothing while that is empty. Confirming and deleting end by reading the pending
 * orders again and emptying the boxes.
 */
#include "inventory/forms/qm_ykd_sh.h"

#include "inventory/texts.h"
#include "inventory/transfers.h"

#include "common/dates.h"
#include "output/forms/reportgrid.h"
#include "output/printrun.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace inventory {

using namespace shell::kit;

namespace {

// Index of each box in m_text and the number in its object name. The order on screen is a
// different one, set by placed in the constructor.
enum Box { Order = 0, Source = 1, Quantity = 2, Pieces = 3, Derived = 4, Organisation = 5 };

} // namespace

qm_ykd_sh::qm_ykd_sh(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_ykd_sh"));
    setWindowTitle(u("移库单确认"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    QToolBar *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                                 {{u("删除"), QStyle::SP_TrashIcon},
                                  {u("打印"), QStyle::SP_FileDialogDetailedView},
                                  {u("退出"), QStyle::SP_DialogCloseButton}},
                                 [this](const QString &caption) { toolbarClick(caption); });
    m_grid = new output::ReportGrid(this, {.query = pending_transfers,
                                           .columns = {{u("移库单号"), {}, 2000},
                                                       {QStringLiteral("进货号"), {}, 2000},
                                                       {QStringLiteral("部门"), {}, 2000}},
                                           .fixedTwips = 10});
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });

    auto *frame = new QGroupBox(u("出库信息"), this);
    auto *fields = new QGridLayout(frame);
    // Screen order, three pairs to a row. Organisation has index 5 but stands third, so i = 2 puts
    // its label in row 0, column 4 and its box in column 5.
    const struct {
        Box box;
        const char *caption;
    } placed[] = {{Order, "移库号"}, {Source, "原进货号"}, {Organisation, "部门"},
                  {Quantity, "数量"}, {Pieces, "件数"},      {Derived, "新进货号"}};
    for (int i = 0; i < int(std::size(placed)); ++i) {
        const Box b = placed[i].box;
        // Pieces is the one box created with a different last argument: it is the user's entry,
        // while the others are filled by a pick.
        m_text[b] = make_text(frame, QStringLiteral("Text(%1)").arg(int(b)), {}, b != Pieces);
        auto *label = make_label(frame, u(placed[i].caption));
        name_by(label, m_text[b]);
        fields->addWidget(label, i / 3, (i % 3) * 2);
        fields->addWidget(m_text[b], i / 3, (i % 3) * 2 + 1);
    }
    QPushButton *save = make_button(frame, QStringLiteral("Command1"), u("保存"));
    // The six pairs take rows 0 and 1, so the button goes below them, under the last box column.
    fields->addWidget(save, 2, 5);
    connect(save, &QPushButton::clicked, this, &qm_ykd_sh::confirm);
    // The new number shown is the one the family would get now; confirmation takes it again.
    connect(m_text[Source], &QLineEdit::textChanged, this, [this](const QString &source) {
        // A blank source gives an empty number without asking the database, so clearing the boxes
        // runs no query.
        m_text[Derived]->setText(source.trimmed().isEmpty() ? QString()
                                                            : next_derived_card_no(shell::app().mainConnection(), source));
    });

    QLabel *hint = make_label(this, u("* 确认入库的数量，应该是移出多少？入库多少？如果发生错误，删除移库单，重做！    "
                                      "系统产生一个新的进货号，然后对此单做入库，和采购进货一样，然后定价..."));
    hint->setStyleSheet(QStringLiteral("color: red"));
    hint->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(bar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(frame);
    layout->addWidget(hint);
    resize(900, 560);
    form_ini();
}

void qm_ykd_sh::form_ini()
{
    m_grid->refresh();
}

void qm_ykd_sh::clr()
{
    for (QLineEdit *box : m_text)
        box->clear();
}

// Copies the clicked order into the boxes. Pieces does not come from the row and has to be typed
// before 保存.
void qm_ykd_sh::pickRow(int row)
{
    if (!m_grid->isDataRow(row))
        return;
    const auto cell = [&](const char *column) { return m_grid->textMatrix(row, m_grid->columnOf(u(column))).trimmed(); };
    m_text[Order]->setText(cell("移库单号"));
    // Setting this text triggers the textChanged handler that fills Derived. The signal comes only
    // when the text differs, so picking another order of the same card leaves the number shown as
    // it is.
    m_text[Source]->setText(cell("进货号"));
    m_text[Organisation]->setText(cell("部门"));
    m_text[Quantity]->setText(cell("数量"));
}

void qm_ykd_sh::confirm()
{
    if (m_text[Order]->text().trimmed().isEmpty())
        return;
    // Only the order number and the pieces are taken from the boxes, together with the user's name
    // and today's date. The quantity and derived number on screen are for reading and are not
    // passed on.
    const db::Outcome outcome = confirm_transfer(shell::app().mainConnection(), m_text[Order]->text(), m_text[Pieces]->text(),
                                                 shell::app().login.userName, common::today());
    show_outcome(outcome);
    // Done whatever the outcome was, after it has been shown; to try again the user picks the
    // order anew.
    form_ini();
    clr();
}

void qm_ykd_sh::toolbarClick(const QString &caption)
{
    const QString order = m_text[Order]->text().trimmed();
    if (caption == u("删除")) {
        if (order.isEmpty())
            return;
        // Deletion needs only the order number. As after a confirmation, the list is reread and
        // the boxes are emptied in any case.
        show_outcome(delete_transfer(shell::app().mainConnection(), order));
        form_ini();
        clr();
    } else if (caption == u("打印")) {
        // Printing changes neither the list nor the boxes, so the same order can be confirmed or
        // deleted straight afterwards.
        if (!order.isEmpty())
            show_outcome(output::print_through_program(u(kTransferPrintKey), order, u(kTitleSystem)));
    } else if (caption == u("退出")) {
        close();
    }
}

} // namespace inventory
