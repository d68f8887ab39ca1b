/*
 * Lists the pending processing orders and accepts, deletes or prints one of them. A click copies
 * the row into the boxes of m_text; the change of the source box in turn looks up the number
 * proposed for the new card. Accepting sends the contents of all twelve boxes to
 * accept_processing. Accepting and deleting clear the frame on success and read the list again in
 * either case. Printing works from a separate number box, which a pick fills and the user can
 * overwrite.
 */
#include "inventory/forms/qm_jg_sh.h"

#include "inventory/processing.h"
#include "inventory/texts.h"

#include "common/dates.h"
#include "output/forms/reportgrid.h"
#include "output/printrun.h"
#include "purchasing/picklists.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/pickfield.h"

#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace inventory {

using namespace shell::kit;

namespace {

// The values index m_text, an array of twelve, so Quality = 11 takes the last slot and a further
// box needs a larger array. Their order matters too: the constructor makes every box from Product
// upwards editable.
enum Box {
    Order = 0, Source = 1, Quantity = 2, Pieces = 3, Derived = 4, Organisation = 5, Product = 6, Spec = 7,
    Grade = 8, Colour = 9, Code = 10, Quality = 11, // 材质 is Grade and 等级 Quality, as ProductDescription names them
};

// The frame as laid out; the boxes from Product on are typed.
const struct {
    Box box;
    const char *caption;
} kFields[] = {{Order, "加工号"},   {Source, "原进货号"}, {Organisation, "部门"}, {Quantity, "数量"},
               {Pieces, "件数"},    {Derived, "新进货号"}, {Product, "产品"},     {Spec, "规格"},
               {Grade, "材质"},     {Colour, "颜色"},     {Code, "编码"},        {Quality, "等级"}};

// The pending list's column each box takes at a pick.
const struct {
    // Derived and Code have no column here. Derived follows from the source box, and pickRow()
    // empties Code.
    Box box;
    const char *column;
} kPicked[] = {{Order, "加工单号"},   {Source, "进货号"},     {Organisation, "接收分公司"}, {Quantity, "数量"},
               {Pieces, "件数"},      {Product, "加工产品"},   {Spec, "加工规格"},         {Grade, "加工材质"},
               {Colour, "加工颜色"},  {Quality, "加工等级"}};

} // namespace

qm_jg_sh::qm_jg_sh(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_jg_sh"));
    setWindowTitle(u("物资加工验收单"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);

    m_grid = new output::ReportGrid(this, {.query = pending_processing,
                                           .columns = {{u("加工单号"), {}, 1500},
                                                       {QStringLiteral("进货号"), {}, 2000},
                                                       {u("接收分公司"), {}, 2000}},
                                           .fixedTwips = 2});
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { pickRow(row); });

    QToolBar *bar = make_toolbar(this, QStringLiteral("Toolbar1"),
                                 {{u("保存"), QStyle::SP_DialogApplyButton},
                                  {u("删除"), QStyle::SP_TrashIcon},
                                  {u("打印"), QStyle::SP_FileDialogDetailedView},
                                  {u("退出"), QStyle::SP_DialogCloseButton}},
                                 [this](const QString &caption) { toolbarClick(caption); });
    m_printNumber = make_text(this, QStringLiteral("Text1"));
    auto *side = new QVBoxLayout;
    side->addWidget(bar);
    auto *number = new QHBoxLayout;
    auto *numberLabel = make_label(this, u("加工号"));
    // The number to print, told from the order's own 加工号 in the frame.
    name_apart(numberLabel, m_printNumber, u("打印"));
    number->addWidget(numberLabel);
    number->addWidget(m_printNumber);
    side->addLayout(number);
    side->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(m_grid, 1);
    top->addLayout(side);

    auto *frame = new QGroupBox(u("出库信息"), this);
    auto *fields = new QGridLayout(frame);
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        const Box b = kFields[i].box;
        // Decided by number: Organisation = 5 is locked, Code = 10 is typed.
        const bool typed = b >= Product;
        m_text[b] = make_text(frame, QStringLiteral("Text(%1)").arg(int(b)), {}, !typed);
        if (typed)
            m_text[b]->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: #C00000; }"));
        auto *label = make_label(frame, u(kFields[i].caption));
        name_by(label, m_text[b]);
        // Three pairs to a row: Derived, at i = 5, lands in row 1, columns 4 and 5.
        fields->addWidget(label, i / 3, (i % 3) * 2);
        fields->addWidget(m_text[b], i / 3, (i % 3) * 2 + 1);
    }
    // The new number shown is the one the family would get now; acceptance takes it again.
    connect(m_text[Source], &QLineEdit::textChanged, this, [this](const QString &source) {
        // Starts empty, so a blank source clears the box without asking the database. Qt sends
        // textChanged just when the text differs, so picking two orders of the same card in turn
        // keeps the number already shown.
        QString derived;
        if (!source.trimmed().isEmpty())
            guarded([&] { derived = next_derived_card_no(shell::app().mainConnection(), source); });
        m_text[Derived]->setText(derived);
    });
    auto *products = new PickField(m_text[Product], QStringLiteral("List1"), {purchasing::product_pick_list, true, {}});
    // One pick sets name and code together, so the two boxes describe the same product.
    connect(products, &PickField::picked, this, [this](const QString &entry) {
        const purchasing::ProductPick p = purchasing::product_from_entry(entry, shell::app().productCodeLength);
        m_text[Product]->setText(p.name);
        m_text[Code]->setText(p.code);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(frame);
    resize(900, 560);
    // The list needs no search terms, so it is loaded as the window opens.
    form_ini();
}

void qm_jg_sh::form_ini()
{
    m_grid->refresh();
}

void qm_jg_sh::clr()
{
    // Emptying Source also runs its textChanged handler, which sets Derived to empty.
    for (Box b : {Order, Source, Quantity, Pieces, Derived, Organisation, Product, Spec, Grade, Colour})
        m_text[b]->clear();
}

void qm_jg_sh::pickRow(int row)
{
    if (!m_grid->isDataRow(row))
        return;
    // Filling Source fires the lookup of the derived number, so a pick reads the database in the
    // middle of this loop.
    for (const auto &p : kPicked)
        m_text[p.box]->setText(m_grid->textMatrix(row, m_grid->columnOf(u(p.column))).trimmed());
    // Comes after the loop because it copies the order number just set.
    m_printNumber->setText(m_text[Order]->text());
    // A code searched for an earlier order must not land on this one's card.
    m_text[Code]->clear();
}

// Has the signature of the virtual QDialog::accept() and so overrides it. It does not call the
// base, so the dialog stays open after a save, ready for the next order.
void qm_jg_sh::accept()
{
    // The product boxes go over as they stand, with the order's proposal and whatever the user
    // changed in it.
    const db::Outcome outcome = accept_processing(
        shell::app().mainConnection(),
        {.order = m_text[Order]->text(),
         .source = m_text[Source]->text(),
         .quantity = m_text[Quantity]->text(),
         .pieces = m_text[Pieces]->text(),
         .derived = m_text[Derived]->text(),
         .organisation = m_text[Organisation]->text(),
         .product = {m_text[Product]->text(), m_text[Code]->text(), m_text[Spec]->text(), m_text[Grade]->text(),
                     m_text[Colour]->text(), m_text[Quality]->text()},
         .user = shell::app().login.userName,
         .day = common::today()});
    // A failure leaves the boxes filled for another try. The list is read again either way, so it
    // shows the orders still pending now.
    if (show_outcome(outcome))
        clr();
    form_ini();
}

// Works on the order in the frame, not on the number typed for printing.
void qm_jg_sh::remove()
{
    if (m_text[Order]->text().trimmed().isEmpty())
        return;
    if (show_outcome(delete_processing(shell::app().mainConnection(), m_text[Order]->text())))
        clr();
    form_ini();
}

void qm_jg_sh::toolbarClick(const QString &caption)
{
    if (caption == u("保存")) {
        accept();
    } else if (caption == u("删除")) {
        remove();
    } else if (caption == u("打印")) {
        // clr() leaves this box alone, so an order can still be printed right after it was
        // accepted and has gone from the frame.
        const QString order = m_printNumber->text().trimmed();
        if (!order.isEmpty())
            show_outcome(output::print_through_program(u(kAcceptancePrintKey), order));
    } else if (caption == u("退出")) {
        close();
    }
}

} // namespace inventory
