/*
 * Runs the sales invoice window around one card number. Picking a customer or ticking one of the
 * two list checks fills the card list, and choosing a card loads its header, lines and invoices in
 * one go and puts its number into the entry boxes. Clicks in the grids then set the line and the
 * invoice serial, and saving, deleting and auditing read these boxes. Clearing the entry also
 * clears the card number, so the order of reloading and clearing matters after a save.
 */
#include "invoices/forms/hsk_xs_fp.h"

#include "invoices/arithmetic.h"
#include "invoices/entry.h"
#include "invoices/forms/invoicekit.h"
#include "invoices/texts.h"

#include "common/dates.h"
#include "common/storable.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/wraptoolbar.h"
#include "shell/lookups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace invoices {

using namespace shell::kit;

namespace {

// These texts label the buttons and are compared again in command(), so both sides must use the
// same constant.
const QString kQuery = QStringLiteral("查询");
const QString kSave = QStringLiteral("保存");
const QString kRefresh = QStringLiteral("刷新");
const QString kQuit = QStringLiteral("退出");
const QString kAudit = QStringLiteral("财务审核");
const QString kOperations = QStringLiteral("发票操作");
const QString kDelete = QStringLiteral("删除发票");

// Indexes into m_text, in the order of the labels array and of the object names: Tax is 4, so it
// is labelled 销项税额 and named Text(4). The rows on screen follow a different order, set by the loop
// that calls the field helper.
enum Box { Number, Total, Card, Quantity, Tax, Line, Price };

} // namespace

// Builds the widgets, lays them out and then connects them. The list of clerks is read from the
// database while the window is being built; the cards wait for a customer or a check.
hsk_xs_fp::hsk_xs_fp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hsk_xs_fp"));
    make_fixed_dialog(this, QStringLiteral("销售发票结算"));
    auto click = [this](const QString &caption) { command(caption); };
    db::Connection &conn = shell::app().mainConnection();

    m_all = make_check(this, QStringLiteral("Check1"), QStringLiteral("全部"));
    m_audited = make_check(this, QStringLiteral("Check3"), QStringLiteral("财务审核后的核算单"));
    view_choice(m_all);
    view_choice(m_audited);
    QToolBar *bar1 = make_toolbar(this, QStringLiteral("Toolbar1"),
                                  {{kQuery, QStyle::SP_FileDialogContentsView},
                                   {kSave, QStyle::SP_DialogSaveButton},
                                   {kRefresh, QStyle::SP_BrowserReload},
                                   {kQuit, QStyle::SP_DialogCloseButton}},
                                  click);
    m_customer = make_text(this, QStringLiteral("Text1"));
    keep_room_for(m_customer, Holds::Name);
    // Belongs to no layout: it floats over the window and is placed by eventFilter() when the
    // mouse goes down on the customer box.
    m_customerRemark = make_memo(this, QStringLiteral("Text3"));
    m_customerRemark->setReadOnly(true);
    m_customerRemark->setVisible(false);
    m_customer->installEventFilter(this);
    auto *cardFrame = new QGroupBox(QStringLiteral("结算卡信息"), this);
    m_cards = new QListWidget(cardFrame);
    m_cards->setObjectName(QStringLiteral("List"));
    (new QVBoxLayout(cardFrame))->addWidget(m_cards);

    auto *entry = new QGroupBox(QStringLiteral("发票信息"), this);
    const char *labels[] = {"发票号", "发票含税金额", "结算号", "发票数量", "销项税额", "调拨单号", "发票价格"};
    auto *grid = new QGridLayout(entry);
    // The four boxes set apart here are filled by the program: Total and Tax by recompute(), Card
    // by showCard(), Line by a click in the line grid.
    for (int i = 0; i < 7; ++i)
        m_text[i] = make_text(entry, QStringLiteral("Text(%1)").arg(i), {}, i == Total || i == Tax || i == Card || i == Line);
    m_clerk = make_combo(entry, QStringLiteral("Combo1"));
    m_date = make_date(entry, QStringLiteral("DTPicker1"));
    int row = 0;
    const auto field = [&](const QString &caption, QWidget *box) {
        auto *label = make_label(entry, caption);
        name_by(label, box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row++, 1);
    };
    // The row counter advances with each call, so this list decides the order on screen: the price
    // is the last index but stands on row 1, right under the invoice number.
    for (int i : {Number, Price, Quantity, Total, Tax, Card, Line})
        field(u(labels[i]), m_text[i]);
    field(QStringLiteral("开票人"), m_clerk);
    field(QStringLiteral("发票区间"), m_date);
    // A failed read leaves the combo box without names, and the window still opens.
    guarded([&] { m_clerk->addItems(shell::lookup::staff_names(conn)); });
    // Adding items to an empty combo box makes the first one current. Resetting the index keeps an
    // invoice from being saved under a clerk whom nobody chose.
    m_clerk->setCurrentIndex(-1);

    m_showLines = make_check(this, QStringLiteral("Check2"), QStringLiteral("结算销售清单"));
    view_choice(m_showLines);
    m_linesTitle = make_label(this, QString(), {}, QStringLiteral("Label6"));
    m_header = new output::ReportGrid(this, {.name = QStringLiteral("M"),
                                             .columns = {{QStringLiteral("销售核算卡号"), {}, 1500}},
                                             .fixedTwips = 2});
    m_header->clearGrid();
    m_lines = new output::ReportGrid(this, {.name = QStringLiteral("M3"),
                                            .columns = {{QStringLiteral("销售调单"), {}, 1500},
                                                        {QStringLiteral("调拨数量"), {}, 0, {}, true},
                                                        {QStringLiteral("实发数量"), {}, 0, {}, true},
                                                        {QStringLiteral("总金额"), {}, 0, {}, true},
                                                        {QStringLiteral("毛利"), {}, 0, {}, true}},
                                            .fixedTwips = 2,
                                            .totals = output::ReportTotals{}});
    m_lines->clearGrid();
    // Matches the unticked check above: the line grid and the header grid share one place, and the
    // check decides which of them is visible.
    m_lines->setVisible(false);
    m_invoices = new output::ReportGrid(this, {.name = QStringLiteral("M1"),
                                               .columns = {{QStringLiteral("开票数量"), {}, 0, {}, true},
                                                           {QStringLiteral("开票总金额"), {}, 0, {}, true},
                                                           {QStringLiteral("销项税"), {}, 0, {}, true}},
                                               .fixedTwips = 2,
                                               .totals = output::ReportTotals{}});
    m_invoices->clearGrid();
    m_cardCustomer = make_label(this, QString(), {}, QStringLiteral("Label3"));
    m_cardOrg = make_label(this, QString(), {}, QStringLiteral("Label7"));
    m_outstanding = make_text(this, QStringLiteral("Text4"), {}, true);
    QToolBar *bar3 = make_toolbar(this, QStringLiteral("Toolbar3"), {{kOperations, QStyle::SP_TrashIcon}}, click);
    add_tool_menu(bar3, kOperations, {kDelete}, click);
    QToolBar *bar2 = make_toolbar(this, QStringLiteral("Toolbar2"), {{kAudit, QStyle::SP_DialogApplyButton}}, click);
    m_serial = make_text(this, QStringLiteral("Text6"), {}, true);
    m_remark = make_memo(this, QStringLiteral("Text2"));
    m_remark->setMaximumHeight(twips(0, 0, 0, 700).height());

    auto *top = new QHBoxLayout;
    top->addWidget(m_all);
    top->addWidget(m_audited);
    top->addWidget(bar1);
    top->addStretch();
    auto *left = new QVBoxLayout;
    auto *customerRow = new QHBoxLayout;
    auto *customerLabel = make_label(this, QStringLiteral("客户："), {}, QStringLiteral("Label1"));
    name_by(customerLabel, m_customer);
    customerRow->addWidget(customerLabel);
    customerRow->addWidget(m_customer);
    left->addLayout(customerRow);
    left->addWidget(cardFrame, 1);
    left->addWidget(entry);
    auto *right = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(m_showLines);
    titleRow->addWidget(m_linesTitle, 1);
    right->addLayout(titleRow);
    right->addWidget(m_header, 1);
    right->addWidget(m_lines, 1);
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(make_label(this, QStringLiteral("开票客户信息:"), {}, QStringLiteral("Label2")));
    cardRow->addWidget(m_cardCustomer, 1);
    cardRow->addWidget(make_label(this, QStringLiteral("开票机构信息:"), {}, QStringLiteral("Label4")));
    cardRow->addWidget(m_cardOrg, 1);
    auto *outstandingLabel = make_label(this, QStringLiteral("未开金额"), {}, QStringLiteral("Label5"));
    name_by(outstandingLabel, m_outstanding);
    cardRow->addWidget(outstandingLabel);
    cardRow->addWidget(m_outstanding);
    right->addLayout(cardRow);
    right->addWidget(m_invoices, 1);
    auto *actions = new QHBoxLayout;
    actions->addWidget(bar3);
    actions->addWidget(bar2);
    auto *serialLabel = make_label(this, QStringLiteral("发票序号："), {}, QStringLiteral("Label8"));
    name_by(serialLabel, m_serial);
    actions->addWidget(serialLabel);
    actions->addWidget(m_serial);
    right->addLayout(actions);
    auto *remarkRow = new QHBoxLayout;
    auto *remarkLabel = make_label(this, QStringLiteral("备注"), {}, QStringLiteral("Label9"));
    name_by(remarkLabel, m_remark);
    remarkRow->addWidget(remarkLabel);
    remarkRow->addWidget(m_remark);
    right->addLayout(remarkRow);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(twips(0, 0, 12000, 7800).size());

    // Runs once a customer has been picked. The old remark is cleared before the lookup, so a
    // failed read leaves it empty and does not show the remark of the previous customer. The cards
    // are then listed for this customer, with the audited check deciding which kind.
    pick_partner(m_customer, QStringLiteral("List1"), Side::Sales, [this] {
        m_customerRemark->clear();
        guarded([&] {
            m_customerRemark->setPlainText(shell::lookup::counterparty_remark(
                shell::app().mainConnection(), m_customer->text(), QStringLiteral("外")));
        });
        listCards(m_customer->text().trimmed(), m_audited->isChecked());
    });
    // Ticking lists without a customer, whatever stands in the customer box. Unticking leaves the
    // list alone, so the cards on display stay until the next pick or tick.
    connect(m_all, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            listCards({}, false);
    });
    // Same as above but with the audited flag set. The two checks do not untick each other; the
    // one ticked last determines the list.
    connect(m_audited, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            listCards({}, true);
    });
    connect(m_cards, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { showCard(item->text()); });
    // Enter on a card shows it, as a click does.
    connect(m_cards, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { showCard(item->text()); });
    // Only switches between two grids that showCard() has already filled, so no query is needed
    // and both always belong to the same card.
    connect(m_showLines, &QCheckBox::toggled, this, [this](bool on) {
        m_linesTitle->setText(on ? QStringLiteral("销售调拨清单") : QString());
        m_lines->setVisible(on);
        m_header->setVisible(!on);
    });
    // Puts the number of the clicked line into the entry, from where save() takes it.
    connect(m_lines, &platform::FlexGrid::cellClicked, this, [this](int r, int) {
        if (is_data_row(*m_lines, r))
            m_text[Line]->setText(cell_text(*m_lines, r, QStringLiteral("销售调单")));
    });
    // The serial is what deleteInvoice() needs; the double click below uses the invoice number to
    // open the invoice.
    connect(m_invoices, &platform::FlexGrid::cellClicked, this, [this](int r, int) {
        if (is_data_row(*m_invoices, r))
            m_serial->setText(cell_text(*m_invoices, r, QStringLiteral("发票序号")));
    });
    connect(m_invoices, &platform::FlexGrid::cellDoubleClicked, this, [this](int r, int) {
        if (is_data_row(*m_invoices, r))
            open_with_keys(QStringLiteral("qm_xsfp"), cell_text(*m_invoices, r, QStringLiteral("发票号")),
                           m_cardOrg->text().trimmed(), shell::OpenMode::Modeless);
    });
    // Opens the card itself, with the second key passed on as it stands in the application state.
    connect(m_header, &platform::FlexGrid::cellDoubleClicked, this, [this](int r, int) {
        if (is_data_row(*m_header, r))
            open_with_keys(QStringLiteral("qm_xs_jsd"), cell_text(*m_header, r, QStringLiteral("销售核算卡号")),
                           shell::app().secondDocKey, shell::OpenMode::Modal);
    });
    // Only the two typed boxes are connected. recompute() writes to Total and Tax, which are not
    // connected to it, so it does not call itself.
    for (int i : {Quantity, Price})
        connect(m_text[i], &QLineEdit::textChanged, this, [this] { recompute(); });
    // Enter walks the entry: 发票号, 发票数量, 开票人, 发票价格 and round again.
    connect(m_text[Number], &QLineEdit::returnPressed, m_text[Quantity], qOverload<>(&QWidget::setFocus));
    connect(m_text[Quantity], &QLineEdit::returnPressed, m_clerk, qOverload<>(&QWidget::setFocus));
    // The Enter key is caught in the line edit of the combo box, so this step of the walk depends
    // on the combo box being editable.
    connect(m_clerk->lineEdit(), &QLineEdit::returnPressed, m_text[Price], qOverload<>(&QWidget::setFocus));
    connect(m_text[Price], &QLineEdit::returnPressed, m_text[Number], qOverload<>(&QWidget::setFocus));
    m_date->setDate(common::today());
    // The top row, then the left column (customer, cards, the invoice) and the right one.
    set_tab_order(QList<QWidget *>{m_all, m_audited} + tool_buttons(bar1)
                  + QList<QWidget *>{m_customer, m_cards, m_text[Number], m_text[Price], m_text[Quantity], m_text[Total],
                                     m_text[Tax], m_text[Card], m_text[Line], m_clerk, m_date, m_showLines, m_header,
                                     m_lines, m_outstanding, m_invoices}
                  + tool_buttons(bar3) + tool_buttons(bar2) + QList<QWidget *>{m_serial, m_remark});
}

// Turns the customer box into a peephole for the customer's remark: press shows it, release hides
// it, and a double click copies it into the invoice remark. No event is swallowed here, so the box
// still places its cursor and selects text as usual.
bool hsk_xs_fp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_customer) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // Over the window, under the customer box, for as long as the button is held.
            const QPoint below = m_customer->mapTo(this, QPoint(0, m_customer->height()));
            // The remark is as wide as the box but at least 240 pixels, and always 80 high: under
            // a box of 180 it is 240 wide, under one of 300 it is 300 wide.
            m_customerRemark->setGeometry(QRect(below, QSize(std::max(m_customer->width(), 240), 80)));
            // Widgets created later lie above this one, so without raising it the grids and boxes
            // below the customer would cover it.
            m_customerRemark->raise();
            m_customerRemark->show();
            break;
        }
        case QEvent::MouseButtonRelease:
            m_customerRemark->hide();
            break;
        case QEvent::MouseButtonDblClick:
            // Replaces the whole invoice remark, including text already typed there.
            m_remark->setPlainText(m_customerRemark->toPlainText().trimmed());
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Receives the captions of the three toolbars and of the drop-down item. A caption that matches no
// branch is ignored.
void hsk_xs_fp::command(const QString &caption)
{
    if (caption == kQuery)
        shell::FormRegistry::instance().open(QStringLiteral("hsk_xs_fp_cx"), shell::OpenMode::Modeless);
    else if (caption == kSave)
        save();
    else if (caption == kRefresh)
        clearEntry();
    else if (caption == kQuit)
        close();
    else if (caption == kAudit)
        audit();
    else if (caption == kDelete)
        deleteInvoice();
}

// Lists the cards of the organisation the user is logged in to. The numbers are read into a local
// list first, so when the query fails the old list stays usable.
void hsk_xs_fp::listCards(const QString &customer, bool audited)
{
    QStringList numbers;
    if (!guarded([&] {
            numbers = sales_card_numbers(shell::app().mainConnection(), shell::app().login.orgName, customer, audited);
        }))
        return;
    m_cards->clear();
    m_cards->addItems(numbers);
}

// Loads everything the window shows about one card. The three reads share one guard and come
// before the first change on screen, so a failure in any of them leaves the previous card
// complete.
void hsk_xs_fp::showCard(const QString &cardText)
{
    // A trimmed copy is taken at once, so the queries and the box all use the same number without
    // surrounding blanks.
    const QString card = cardText.trimmed();
    db::QueryRows header, invoiceRows, lines;
    if (!guarded([&] {
            db::Connection &c = shell::app().mainConnection();
            header = sales_card_header(c, card);
            invoiceRows = sales_card_invoices(c, card);
            lines = sales_card_lines(c, card);
        }))
        return;
    m_header->showRows(header);
    // Customer and organisation are taken only from a header of exactly one row. They are read
    // back from the grid, where the data begins at row 1, so the header must have been shown
    // first. With no row or several, the grid is emptied.
    if (header.rows.size() == 1) {
        m_cardCustomer->setText(cell_text(*m_header, 1, QStringLiteral("用户名称")));
        m_cardOrg->setText(cell_text(*m_header, 1, QStringLiteral("机构名称")));
    } else {
        m_header->clearGrid();
    }
    m_text[Card]->setText(card);
    m_invoices->showRows(invoiceRows);
    m_lines->showRows(lines);
    // What is still to be invoiced: the sales amount of the header minus the total of the
    // invoices. A card of 1000.00 with invoices of 200.00 and 150.00 leaves 650.00, and a card
    // without invoices leaves its full amount.
    const common::Money outstanding =
        column_sum(header, QStringLiteral("销售金额")) - column_sum(invoiceRows, QStringLiteral("开票总金额"));
    m_outstanding->setText(outstanding.toPlainText());
}

// Derives total and tax from price and quantity at each change. Unlike the purchase window it does
// not ask for a chosen line first. When no figures come back, both boxes show the too-big text in
// place of a number.
void hsk_xs_fp::recompute()
{
    const std::optional<InvoiceFigures> f = invoice_figures(m_text[Price]->text(), m_text[Quantity]->text());
    m_text[Total]->setText(f ? sales_figure_text(f->total) : u(common::kTooBig));
    m_text[Tax]->setText(f ? sales_figure_text(f->tax) : u(common::kTooBig));
}

// Checks the right, saves and shows the card again with the new invoice. On a refused or failed
// save the entry stays as typed.
void hsk_xs_fp::save()
{
    if (!shell::check_right(u(kRightSalesSave)))
        return;
    // Filled by position, so the order must stay that of the fields in SalesInvoice: card, line,
    // number, price, quantity, clerk, remark, date.
    const SalesInvoice invoice{m_text[Card]->text(),  m_text[Line]->text(),  m_text[Number]->text(),
                               m_text[Price]->text(), m_text[Quantity]->text(), m_clerk->currentText(),
                               m_remark->toPlainText(), m_date->date()};
    const QString card = m_text[Card]->text();
    if (!show_outcome(save_sales_invoice(shell::app().mainConnection(), invoice)))
        return;
    // showCard() writes the card number into the entry and clearEntry() takes it out again. In
    // this order the grids show the saved state while the entry ends up empty, so the next invoice
    // starts with choosing a card; the other way round the card number would remain.
    showCard(card);
    clearEntry();
}

// Works on the serial of the invoice last clicked and clears it after success, so the same serial
// is not used twice.
void hsk_xs_fp::deleteInvoice()
{
    if (!delete_from_window(Side::Sales, m_serial->text(), kRightSalesDelete))
        return;
    m_serial->clear();
    // The card box is empty after a save or a refresh, even though the grids still show a card.
    // There is then no number to reload with, and the query is skipped.
    if (!m_text[Card]->text().trimmed().isEmpty())
        showCard(m_text[Card]->text());
}

void hsk_xs_fp::audit()
{
    // The audit has to stand first in the condition, so that it runs whether or not the check is
    // ticked. The list is read again only after a successful audit with the check ticked, using
    // the same arguments as ticking it.
    if (audit_from_window(Side::Sales, m_text[Card]->text(), kRightSalesAudit) && m_all->isChecked())
        listCards({}, false);
}

// Empties all seven boxes and the remark; clerk and date are kept for the next invoice. Clearing a
// filled quantity or price runs recompute(), which writes Total and Tax anew, so these two end
// with whatever it gives for empty input.
void hsk_xs_fp::clearEntry()
{
    for (QLineEdit *box : m_text)
        box->clear();
    m_remark->clear();
}

} // namespace invoices
