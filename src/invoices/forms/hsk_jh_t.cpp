/*
 * Runs the purchase invoice window as a chain of selections held in its text boxes. Picking a
 * supplier fills the card grid, a click on a card sets m_card and loads its lines and invoices, a
 * click on a line sets m_line, and a click on an invoice sets m_serial. Saving, deleting and
 * auditing then work from those boxes, not from the grids, so a box must be filled before its
 * action makes sense. After a save or a deletion the card is read again, so the amounts on display
 * follow the database.
 */
#include "invoices/forms/hsk_jh_t.h"

#include "invoices/arithmetic.h"
#include "invoices/entry.h"
#include "invoices/forms/invoicekit.h"
#include "invoices/texts.h"

#include "common/storable.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/wraptoolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

namespace invoices {

using namespace shell::kit;

namespace {

// A caption is both the text on the button and the key that command() compares, so a new button
// needs its own constant and its own branch there.
const QString kSave = QStringLiteral("发票保存");
const QString kRefresh = QStringLiteral("刷新");
const QString kQuery = QStringLiteral("查询");
const QString kQuit = QStringLiteral("退出");
const QString kAudit = QStringLiteral("财务审核");
const QString kOperations = QStringLiteral("发票操作");
const QString kDelete = QStringLiteral("删除发票");

// Indexes into m_entry. The order is also that of the labels array in the constructor and of the
// numbers in the object names: Quantity is 2, so it is labelled 数量 and named Text1(2). Moving a
// value means moving its label too.
enum Entry { Number, Price, Quantity, Supplier, LineAmount, Remark };

} // namespace

// Creates the widgets first, then the layouts, and connects the signals near the end, so the texts
// set while building do not run the handlers connected here. The tab order comes last because it
// needs the finished boxes and toolbars.
hsk_jh_t::hsk_jh_t(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hsk_jh_t"));
    make_fixed_dialog(this, QStringLiteral("进货发票结算"));
    auto click = [this](const QString &caption) { command(caption); };

    QToolBar *bar1 = make_toolbar(this, QStringLiteral("Toolbar1"),
                                  {{kSave, QStyle::SP_DialogSaveButton},
                                   {kRefresh, QStyle::SP_BrowserReload},
                                   {kQuery, QStyle::SP_FileDialogContentsView},
                                   {kQuit, QStyle::SP_DialogCloseButton}},
                                  click);
    m_audited = make_check(this, QStringLiteral("Check2"), kAudit);
    view_choice(m_audited);
    m_search = make_text(this, QStringLiteral("Text5"));

    // The one grid here that is given its own query. The supplier and the audited check are read
    // when that query runs, not when the grid is built, so a change to either shows up with the
    // next refresh.
    m_cards = new output::ReportGrid(this, {.name = QStringLiteral("M1"),
                                            .query = [this](db::Connection &c) {
                                                return purchase_cards(c, shell::app().login.orgName, m_supplier,
                                                                      m_audited->isChecked());
                                            },
                                            .columns = {{QStringLiteral("进货核算卡号"), {}, 1500}},
                                            .fixedTwips = 2});
    m_cards->clearGrid();

    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    m_card = make_text(frame, QStringLiteral("Text"), {}, true);
    m_line = make_text(frame, QStringLiteral("Text2"), {}, true);
    // Lets eventFilter() see a double click on the line number, for which QLineEdit has no signal.
    m_line->installEventFilter(this);
    QToolBar *bar2 = make_toolbar(frame, QStringLiteral("Toolbar2"), {{kAudit, QStyle::SP_DialogApplyButton}}, click);
    auto *frameLayout = new QHBoxLayout(frame);
    auto *cardLabel = make_label(frame, QStringLiteral("进货核算卡号"), {}, QStringLiteral("Label1"));
    name_by(cardLabel, m_card);
    frameLayout->addWidget(cardLabel);
    frameLayout->addWidget(m_card);
    auto *lineLabel = make_label(frame, QStringLiteral("入库单"), {}, QStringLiteral("Label2"));
    name_by(lineLabel, m_line);
    frameLayout->addWidget(lineLabel);
    frameLayout->addWidget(m_line);
    frameLayout->addWidget(bar2);

    // Has no query: refreshCard() hands it the rows, because the same rows are also summed for the
    // amount to be invoiced.
    m_lines = new output::ReportGrid(this, {.name = QStringLiteral("M"),
                                            .columns = {{QStringLiteral("进货号"), {}, 2000},
                                                        {QStringLiteral("入库数量"), {}, 0, {}, true},
                                                        {QStringLiteral("入库金额"), {}, 0, {}, true}},
                                            .fixedTwips = 10,
                                            .dataTwips = 1100,
                                            .listStyle = true,
                                            .totals = output::ReportTotals{}});
    m_lines->clearGrid();
    m_org = make_label(this, QString(), {}, QStringLiteral("Label5"));
    m_serial = make_text(this, QStringLiteral("Text6"), {}, true);
    QToolBar *bar3 = make_toolbar(this, QStringLiteral("Toolbar3"), {{kOperations, QStyle::SP_TrashIcon}}, click);
    add_tool_menu(bar3, kOperations, {kDelete}, click);
    m_entryOn = make_check(this, QStringLiteral("Check1"), QStringLiteral("发票填写"));
    view_choice(m_entryOn);
    m_toInvoice = make_text(this, QStringLiteral("Text3"));
    m_outstanding = make_text(this, QStringLiteral("Text4"), {}, true);
    QFont bold = m_outstanding->font();
    bold.setBold(true);
    m_outstanding->setFont(bold);

    m_invoices = new output::ReportGrid(this, {.name = QStringLiteral("M2"),
                                               .columns = {{QStringLiteral("数量"), {}, 0, {}, true},
                                                           {QStringLiteral("进项税额"), {}, 0, {}, true},
                                                           {QStringLiteral("总金额"), {}, 0, {}, true}},
                                               .fixedTwips = 2,
                                               .totals = output::ReportTotals{}});
    m_invoices->clearGrid();

    m_entryFrame = new QGroupBox(QStringLiteral("结算发票信息"), this);
    m_entryFrame->setObjectName(QStringLiteral("Frame2"));
    auto *entry = new QGridLayout(m_entryFrame);
    const char *labels[] = {"发票号", "单价", "数量", "供应商", "销售额", "备注"};
    // Supplier and LineAmount are set apart because chooseLine() fills them from the clicked line.
    // They are there for the user to look at; save() does not pass them on.
    for (int i = 0; i < 6; ++i)
        m_entry[i] = make_text(m_entryFrame, QStringLiteral("Text1(%1)").arg(i), {}, i == Supplier || i == LineAmount);
    const char *figureLabels[] = {"不含税金额", "税额", "总金额", "含税价"};
    for (int i = 0; i < 4; ++i)
        m_figures[i] = make_label(m_entryFrame, purchase_figure_text({}), {}, QStringLiteral("Label3(%1)").arg(i));
    m_clerk = make_combo(m_entryFrame, QStringLiteral("Combo1"));
    m_date = make_date(m_entryFrame, QStringLiteral("DTPicker1"));
    int row = 0;
    // Puts a label and its box on the next grid row. The row counter is captured by reference and
    // moves on with each call, so the order of the calls is the order on screen: the invoice
    // number lands on row 0, the date on row 3 and the remark on row 7.
    const auto field = [&](const QString &caption, QWidget *box) {
        auto *label = make_label(m_entryFrame, caption);
        name_by(label, box);
        entry->addWidget(label, row, 0);
        entry->addWidget(box, row++, 1);
    };
    for (int i : {Number, Price, Quantity})
        field(u(labels[i]), m_entry[i]);
    field(QStringLiteral("发票日期"), m_date);
    field(QStringLiteral("开票人"), m_clerk);
    for (int i : {Supplier, LineAmount, Remark})
        field(u(labels[i]), m_entry[i]);
    // The computed figures stand in columns 2 and 3, beside the first four entry rows. They use
    // fixed rows and leave the counter of the field helper alone.
    for (int i = 0; i < 4; ++i) {
        entry->addWidget(make_label(m_entryFrame, u(figureLabels[i])), i, 2);
        entry->addWidget(m_figures[i], i, 3);
    }
    // Starts hidden to match the unticked entry check. The toggled handler below shows either this
    // frame or the invoice grid, which sit next to each other in the layout and take turns in the
    // same space.
    m_entryFrame->setVisible(false);

    auto *top = new QHBoxLayout;
    top->addWidget(bar1);
    top->addWidget(m_audited);
    top->addStretch();
    top->addWidget(m_search);
    // The card's figures take a row of their own: beside the organisation
    // and the serial they had room for their first digits only.
    auto *sums = new QHBoxLayout;
    sums->addWidget(make_label(this, QStringLiteral("进货机构："), {}, QStringLiteral("Label4")));
    sums->addWidget(m_org);
    auto *serialLabel = make_label(this, QStringLiteral("发票序号："), {}, QStringLiteral("Label6"));
    name_by(serialLabel, m_serial);
    sums->addWidget(serialLabel);
    sums->addWidget(m_serial);
    sums->addWidget(bar3);
    sums->addWidget(m_entryOn);
    auto *amounts = new QHBoxLayout;
    auto *toInvoiceLabel = make_label(this, QStringLiteral("应开合计金额："), {}, QStringLiteral("Label7"));
    name_by(toInvoiceLabel, m_toInvoice);
    amounts->addWidget(toInvoiceLabel);
    amounts->addWidget(m_toInvoice);
    auto *outstandingLabel = make_label(this, QStringLiteral("未开票金额："), {}, QStringLiteral("Label8"));
    name_by(outstandingLabel, m_outstanding);
    outstandingLabel->setFont(bold);
    amounts->addWidget(outstandingLabel);
    amounts->addWidget(m_outstanding);
    keep_room_for(m_serial, Holds::Document);
    keep_room_for(m_toInvoice, Holds::Amount);
    keep_room_for(m_outstanding, Holds::Amount);
    auto *left = new QVBoxLayout;
    left->addWidget(frame);
    left->addWidget(m_lines, 1);
    left->addLayout(sums);
    left->addLayout(amounts);
    left->addWidget(m_invoices, 1);
    left->addWidget(m_entryFrame, 1);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addWidget(m_cards, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    setFixedSize(twips(0, 0, 10695, 6585).size());

    // The picked name is copied into m_supplier, so the card query keeps using the last supplier
    // that was really picked while the user types a new search. It must be set before listCards(),
    // whose query reads it.
    pick_partner(m_search, QStringLiteral("List2"), Side::Purchase, [this] {
        m_supplier = m_search->text().trimmed();
        listCards();
    });
    connect(m_cards, &platform::FlexGrid::cellClicked, this, [this](int r, int) { showCard(r); });
    connect(m_lines, &platform::FlexGrid::cellClicked, this, [this](int r, int) { chooseLine(r); });
    // Opens the invoices of the line that was double-clicked. The keys are the line number and the
    // organisation shown for the card.
    connect(m_lines, &platform::FlexGrid::cellDoubleClicked, this, [this](int r, int) {
        if (is_data_row(*m_lines, r))
            open_with_keys(QStringLiteral("hsk_jh_fpcx"), cell_text(*m_lines, r, QStringLiteral("进货号")),
                           m_org->text().trimmed(), shell::OpenMode::Modal);
    });
    // Only remembers the serial of the invoice. deleteInvoice() works with this serial, while the
    // double click below opens the invoice by its number, which is a different column.
    connect(m_invoices, &platform::FlexGrid::cellClicked, this, [this](int r, int) {
        if (is_data_row(*m_invoices, r))
            m_serial->setText(cell_text(*m_invoices, r, QStringLiteral("发票序号")));
    });
    connect(m_invoices, &platform::FlexGrid::cellDoubleClicked, this, [this](int r, int) {
        if (is_data_row(*m_invoices, r))
            open_with_keys(QStringLiteral("qm_jhfp"), cell_text(*m_invoices, r, QStringLiteral("发票号")),
                           m_org->text().trimmed(), shell::OpenMode::Modeless);
    });
    // The invoice number gets the focus because it is the first stop of the Enter walk set up
    // below.
    connect(m_entryOn, &QCheckBox::toggled, this, [this](bool on) {
        m_entryFrame->setVisible(on);
        m_invoices->setVisible(!on);
        if (on)
            m_entry[Number]->setFocus();
    });
    // textChanged also fires when the program changes the text, so clearing these boxes in save()
    // and clearEntry() runs recompute() as well. The index is captured by value because the loop
    // is over by the time the handler runs.
    for (int i : {Price, Quantity})
        connect(m_entry[i], &QLineEdit::textChanged, this, [this, i] { recompute(m_entry[i]); });
    // Enter walks the entry: 发票号, 单价, 数量, 开票人, 备注 and round again.
    connect(m_entry[Number], &QLineEdit::returnPressed, m_entry[Price], qOverload<>(&QWidget::setFocus));
    connect(m_entry[Price], &QLineEdit::returnPressed, m_entry[Quantity], qOverload<>(&QWidget::setFocus));
    connect(m_entry[Quantity], &QLineEdit::returnPressed, m_clerk, qOverload<>(&QWidget::setFocus));
    // The combo box itself has no returnPressed signal, so the walk goes through its line edit,
    // which exists only while the combo box is editable.
    connect(m_clerk->lineEdit(), &QLineEdit::returnPressed, m_entry[Remark], qOverload<>(&QWidget::setFocus));
    connect(m_entry[Remark], &QLineEdit::returnPressed, m_entry[Number], qOverload<>(&QWidget::setFocus));
    // The supplier search stands top right without a label.
    m_search->setAccessibleName(QStringLiteral("供应商"));
    // From the supplier search: the cards, the card's boxes and lines, its
    // invoices or the invoice entry in their place, then the top row.
    set_tab_order(QList<QWidget *>{m_search, m_cards, m_card, m_line} + tool_buttons(bar2)
                  + QList<QWidget *>{m_lines, m_serial} + tool_buttons(bar3)
                  + QList<QWidget *>{m_entryOn, m_toInvoice, m_outstanding, m_invoices, m_entry[Number], m_entry[Price],
                                     m_entry[Quantity], m_date, m_clerk, m_entry[Supplier], m_entry[LineAmount],
                                     m_entry[Remark]}
                  + tool_buttons(bar1) + QList<QWidget *>{m_audited});
    m_search->setFocus();
}

// Single entry point for the toolbars and the drop-down item. A caption without a branch, such as
// that of the button which carries the drop-down, does nothing.
void hsk_jh_t::command(const QString &caption)
{
    if (caption == kSave)
        save();
    else if (caption == kRefresh)
        clearEntry();
    else if (caption == kQuery)
        shell::FormRegistry::instance().open(QStringLiteral("qm_cw_cg_fpcx"), shell::OpenMode::Modeless);
    else if (caption == kQuit)
        close();
    else if (caption == kAudit)
        audit();
    else if (caption == kDelete)
        deleteInvoice();
}

bool hsk_jh_t::eventFilter(QObject *watched, QEvent *event)
{
    // A double click with a line number in the box opens that line's invoices. The event is then
    // swallowed, so the box does not also select a word; with an empty box it goes on as usual.
    if (watched == m_line && event->type() == QEvent::MouseButtonDblClick && !m_line->text().trimmed().isEmpty()) {
        open_with_keys(QStringLiteral("hsk_jh_fpcx"), m_line->text().trimmed(), shell::app().secondDocKey,
                       shell::OpenMode::Modal);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs the query given to the card grid in the constructor, with the supplier and the audited
// check as they are now.
void hsk_jh_t::listCards()
{
    m_cards->refresh();
}

// Takes over the card of the clicked row. A click outside the data rows leaves the card on display
// as it is. The boxes are filled before refreshCard() is called, since that reads the card number
// from m_card and the listed amount from m_cardAmount.
void hsk_jh_t::showCard(int row)
{
    if (!is_data_row(*m_cards, row))
        return;
    m_card->setText(cell_text(*m_cards, row, QStringLiteral("进货核算卡号")));
    m_cardAmount = cell_text(*m_cards, row, QStringLiteral("总金额"));
    m_org->setText(cell_text(*m_cards, row, QStringLiteral("机构名称")));
    refreshCard(true);
}

// Reads the lines and invoices of the card in m_card and derives both amounts from them. With
// lines of 600.00 and 400.00 and one invoice of 300.00, the amount to be invoiced is 1000.00 and
// the outstanding amount 700.00. checkAmount is true when a card has just been picked and false
// after a save or a deletion, where the comparison with the listed amount would only repeat
// itself.
void hsk_jh_t::refreshCard(bool checkAmount)
{
    const QString card = m_card->text().trimmed();
    // Both results are collected before anything is shown, so a failure in either query leaves the
    // window with the old card data and not a mixture.
    db::QueryRows lines, invoiceRows;
    if (!guarded([&] {
            db::Connection &c = shell::app().mainConnection();
            lines = purchase_card_lines(c, card);
            invoiceRows = purchase_card_invoices(c, card);
        }))
        return;
    const common::Money toInvoice = column_sum(lines, QStringLiteral("入库金额"));
    // showRows() has to stand first in the condition: the lines must be shown in every case, and
    // with checkAmount in front a false value would skip the call.
    if (!m_lines->showRows(lines) && checkAmount)
        m_org->clear();
    m_toInvoice->setText(toInvoice.toPlainText());
    m_invoices->showRows(invoiceRows);
    const common::Money invoiced = column_sum(invoiceRows, QStringLiteral("总金额"));
    // Compares the sum of the lines with the amount from the card list, and differences below a
    // cent do not count. The message only informs; the outstanding amount is still set afterwards.
    if (checkAmount && differ_at_cents(toInvoice, common::Money::fromText(m_cardAmount)))
        platform::msgbox(u(kAmountMismatch), u(kTitleSystem), platform::Icon::Information);
    m_outstanding->setText((toInvoice - invoiced).toPlainText());
}

// Makes the clicked line the one that the next invoice is entered against. recompute() asks for
// this number before it calculates, and save() passes it on.
void hsk_jh_t::chooseLine(int row)
{
    if (!is_data_row(*m_lines, row))
        return;
    m_line->setText(cell_text(*m_lines, row, QStringLiteral("进货号")));
    m_entry[Supplier]->setText(cell_text(*m_lines, row, QStringLiteral("供应商")));
    m_entry[LineAmount]->setText(cell_text(*m_lines, row, QStringLiteral("入库金额")));
}

// Runs on each change of price or quantity and fills the four figure labels. Without a chosen line
// it asks for one and calculates nothing.
void hsk_jh_t::recompute(QLineEdit *changed)
{
    if (m_line->text().trimmed().isEmpty()) {
        if (changed->text().isEmpty())
            return; // the box was emptied: nothing typed, nothing to say
        {
            // Clearing the price would fire textChanged and enter this method again, so the signal
            // is held back for the length of this block. The block ends before the message box
            // opens.
            const QSignalBlocker quiet(m_entry[Price]);
            m_entry[Price]->clear();
        }
        platform::msgbox(u(kPickReceiptFirst), {}, platform::Icon::Information);
        return;
    }
    const std::optional<InvoiceFigures> f = invoice_figures(m_entry[Price]->text(), m_entry[Quantity]->text());
    // The order must match figureLabels in the constructor: net amount, tax, total, price with
    // tax. The zero amounts only fill the array when there is no result; the loop below then shows
    // the too-big text in all four labels.
    const common::Money shown[] = {f ? f->net : common::Money(), f ? f->tax : common::Money(),
                                   f ? f->total : common::Money(), f ? f->grossPrice : common::Money()};
    for (int i = 0; i < 4; ++i)
        m_figures[i]->setText(f ? purchase_figure_text(shown[i]) : u(common::kTooBig));
}

// Checks the right first, then hands the boxes over as typed. When the save does not succeed the
// method returns before clearing, so the user can correct the entry without typing it again.
void hsk_jh_t::save()
{
    if (!shell::check_right(u(kRightPurchaseSave)))
        return;
    // The values are matched by position, so their order must stay that of the fields in
    // PurchaseInvoice. Several neighbours are plain strings, and the compiler would not notice two
    // of them being swapped.
    const PurchaseInvoice invoice{m_card->text(),          m_line->text(),           m_entry[Number]->text(),
                                  m_entry[Price]->text(),  m_entry[Quantity]->text(), m_clerk->currentText(),
                                  m_entry[Remark]->text(), m_date->date()};
    if (!show_outcome(save_purchase_invoice(shell::app().mainConnection(), invoice)))
        return;
    // The chosen line, the clerk and the date stay, so a further invoice for the same line can be
    // entered at once. As m_line is still filled, clearing price and quantity makes recompute()
    // renew the figures.
    for (int i : {Remark, Price, Number, Quantity})
        m_entry[i]->clear();
    refreshCard(false);
}

// Deletes the invoice whose serial was last clicked. The serial is cleared only after success, so
// a second press does not aim at the row just removed, and after a failure it is still there to
// try again.
void hsk_jh_t::deleteInvoice()
{
    if (!delete_from_window(Side::Purchase, m_serial->text(), kRightPurchaseDelete))
        return;
    m_serial->clear();
    refreshCard(false);
}

// Works on the card in m_card. The card list is left as it stands and is read again when a
// supplier is next picked.
void hsk_jh_t::audit()
{
    audit_from_window(Side::Purchase, m_card->text(), kRightPurchaseAudit);
}

// Price and quantity go before the line number. Their change runs recompute(), which renews the
// figures only while a line is set; with m_line emptied first it would return early and the old
// figures would stay on screen. The invoice number, the clerk and the date are kept.
void hsk_jh_t::clearEntry()
{
    m_entry[Price]->clear();
    m_entry[Quantity]->clear();
    m_line->clear();
    m_entry[Remark]->clear();
}

} // namespace invoices
