/*
 * Query windows for sales and purchase invoices. hsk_xs_fp_cx reads its rows itself inside
 * guarded, shows them in two grids and keeps the amount due, the amount invoiced and their
 * difference in three boxes. The other two windows hand a query function to their grid's refresh,
 * one for a single purchase line, one by month or date range. In hsk_xs_fp_cx and qm_cw_cg_fpcx a
 * double click on an invoice passes its number and the own organisation to the VAT invoice view
 * through the shared document keys.
 */
#include "invoices/forms/queries.h"

#include "invoices/forms/invoicekit.h"
#include "invoices/queries.h"
#include "invoices/texts.h"

#include "common/dates.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace invoices {

using namespace shell::kit;

namespace {

// These captions both label the buttons and tell the toolbar handlers which one was pressed, so
// the two uses must stay the same text.
const QString kQuery = QStringLiteral("查询");
const QString kExport = QStringLiteral("导出");
const QString kQuit = QStringLiteral("退出");

// A sum as the amount boxes show it: a leading blank when not negative.
QString amount_text(common::Money m)
{
    // 12.50 gets a blank in front and -12.50 stays as it is; zero counts as not negative.
    // showDifference later reads these texts back as money.
    const QString text = m.toPlainText();
    return m.units() < 0 ? text : QLatin1Char(' ') + text;
}

} // namespace

// The year is taken once, when the window is created, so a window left open over New Year goes on
// querying the old year.
hsk_xs_fp_cx::hsk_xs_fp_cx(QWidget *parent) : QDialog(parent), m_year(common::today().year())
{
    setObjectName(QStringLiteral("hsk_xs_fp_cx"));
    make_fixed_dialog(this, QStringLiteral("销售发票查询"));
    m_customer = make_text(this, QStringLiteral("Text"));
    // No callback is given, so picking a customer only fills the box; the query waits for its
    // button.
    pick_partner(m_customer, QStringLiteral("List"), Side::Sales);
    QToolBar *bar1 = make_toolbar(this, QStringLiteral("Toolbar1"),
                                  {{kQuery, QStyle::SP_FileDialogContentsView}, {kQuit, QStyle::SP_DialogCloseButton}},
                                  [this](const QString &t) {
                                      if (t == kQuery)
                                          yearQuery();
                                      else if (t == kQuit)
                                          close();
                                  });
    // Box 0 is the amount due, box 1 the amount invoiced and box 2 the difference; the queries
    // write to them by these indexes.
    const char *captions[] = {"应开金额：", "已开金额：", "差额："};
    auto *amounts = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_amounts[i] = make_text(this, QStringLiteral("Text1(%1)").arg(i), {}, true);
        amounts->addWidget(make_label(this, u(captions[i])));
        amounts->addWidget(m_amounts[i]);
    }
    m_amounts[2]->setStyleSheet(QStringLiteral("color: red;"));
    // showCardInvoices finds the card number and the amount again by these captions, so a caption
    // changed here must be changed there as well.
    m_cards = new output::ReportGrid(this, {.name = QStringLiteral("M"),
                                            .columns = {{QStringLiteral("销售核算卡号"), {}, 2000},
                                                        {QStringLiteral("销售数量"), {}, 0, {}, true},
                                                        {QStringLiteral("销售金额"), {}, 0, {}, true}},
                                            .fixedTwips = 2,
                                            .totals = output::ReportTotals{}});
    m_cards->clearGrid();
    m_invoices = new output::ReportGrid(this, {.name = QStringLiteral("M1"),
                                               .columns = {{QStringLiteral("用户名"), {}, 2000},
                                                           {QStringLiteral("开票数量"), {}, 0, {}, true},
                                                           {QStringLiteral("开票总金额"), {}, 0, {}, true},
                                                           {QStringLiteral("销项税"), {}, 0, {}, true}},
                                               .fixedTwips = 2,
                                               .totals = output::ReportTotals{}});
    m_invoices->clearGrid();
    // This check matters to the range query alone; the year query passes the customer box on
    // whether it is ticked or not.
    m_byCustomer = make_check(this, QStringLiteral("Check1"), QStringLiteral("按客户"));
    m_from = make_date(this, QStringLiteral("DTPicker1"));
    m_to = make_date(this, QStringLiteral("DTPicker2"));
    // The second toolbar belongs to the invoice grid: its query goes by the two dates, and its
    // export writes the invoices, not the cards.
    QToolBar *bar2 = make_toolbar(this, QStringLiteral("Toolbar2"),
                                  {{kQuery, QStyle::SP_FileDialogContentsView}, {kExport, QStyle::SP_DialogSaveButton}},
                                  [this](const QString &t) {
                                      if (t == kQuery)
                                          rangeQuery();
                                      else if (t == kExport)
                                          m_invoices->exportGrid();
                                  });

    auto *top = new QHBoxLayout;
    top->addWidget(make_label(this, QStringLiteral("年度：")));
    top->addWidget(make_label(this, common::today().toString(Qt::ISODate), {}, QStringLiteral("Label4")));
    top->addWidget(make_label(this, QStringLiteral("针对已做结算的销售开票查询"), {}, QStringLiteral("Label1")));
    top->addWidget(make_label(this, QStringLiteral("客户：")));
    top->addWidget(m_customer);
    top->addWidget(bar1);
    auto *range = new QHBoxLayout;
    range->addWidget(m_byCustomer);
    range->addWidget(make_label(this, QStringLiteral("起始时间")));
    range->addWidget(m_from);
    range->addWidget(make_label(this, QStringLiteral("终止时间")));
    range->addWidget(m_to);
    range->addWidget(bar2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(amounts);
    layout->addWidget(m_cards, 1);
    layout->addLayout(range);
    layout->addWidget(m_invoices, 1);
    resize(twips(0, 0, 11000, 7000).size());

    // A double click on a card replaces the content of the invoice grid with the invoices of that
    // card.
    connect(m_cards, &platform::FlexGrid::cellDoubleClicked, this, [this](int r, int) { showCardInvoices(r); });
    // The heading row and an empty grid are ignored. The login's organisation goes along as second
    // key, which the sales view shows as the seller.
    connect(m_invoices, &platform::FlexGrid::cellDoubleClicked, this, [this](int r, int) {
        if (!m_invoices->isEmptyGrid() && r >= 1)
            open_with_keys(QStringLiteral("qm_xsfp"), cell_text(*m_invoices, r, QStringLiteral("发票号")),
                           shell::app().login.orgName.trimmed(), shell::OpenMode::Modeless);
    });
    m_customer->setFocus();
}

// Compares a customer's settlement cards of the year with the invoices of the same year. The boxes
// are emptied first, so sums of an earlier query do not remain if this one fails.
void hsk_xs_fp_cx::yearQuery()
{
    for (QLineEdit *box : m_amounts)
        box->clear();
    const QString name = m_customer->text().trimmed();
    db::QueryRows cards, invoiceRows;
    // Both reads share one guarded call, so if either fails, neither grid is changed and the two
    // never show different customers.
    if (!guarded([&] {
            db::Connection &c = shell::app().mainConnection();
            cards = sales_cards_of_year(c, name, m_year);
            invoiceRows = sales_invoices_of_year(c, name, m_year);
        }))
        return;
    // The sum is taken from the query's rows, not from the grid's cells, and the box stays empty
    // unless showRows returns true. The invoice grid below works the same way.
    if (m_cards->showRows(cards))
        m_amounts[0]->setText(amount_text(column_sum(cards, QStringLiteral("销售金额"))));
    if (m_invoices->showRows(invoiceRows))
        m_amounts[1]->setText(amount_text(column_sum(invoiceRows, QStringLiteral("开票总金额"))));
    showDifference();
}

// Narrows the invoice grid and the three amounts from the whole year to the one card in the given
// row.
void hsk_xs_fp_cx::showCardInvoices(int row)
{
    if (m_cards->isEmptyGrid() || row < 1)
        return;
    const QString card = cell_text(*m_cards, row, QStringLiteral("销售核算卡号"));
    db::QueryRows rows;
    if (!guarded([&] { rows = sales_invoices_of_card(shell::app().mainConnection(), card); }))
        return;
    // Cleared only after the read has succeeded; a failed read leaves the former invoices and
    // amounts standing together.
    m_amounts[1]->clear();
    if (m_invoices->showRows(rows))
        m_amounts[1]->setText(amount_text(column_sum(rows, QStringLiteral("开票总金额"))));
    // The amount due is now that of this card alone, read from its grid cell, so that the
    // difference compares the card with its own invoices.
    m_amounts[0]->setText(common::Money::fromText(cell_text(*m_cards, row, QStringLiteral("销售金额"))).toPlainText());
    showDifference();
}

// Works from the texts of the first two boxes, so both must be set before the call. With 1000 due
// and 400 invoiced it shows 600; the result turns negative when more was invoiced than is due.
void hsk_xs_fp_cx::showDifference()
{
    const common::Money due = common::Money::fromText(m_amounts[0]->text());
    const common::Money invoiced = common::Money::fromText(m_amounts[1]->text());
    m_amounts[2]->setText((due - invoiced).toPlainText());
}

void hsk_xs_fp_cx::rangeQuery()
{
    // An unset value means the box is unticked and no customer is passed. Ticked with an empty
    // customer box, it passes an empty name, which is not the same thing.
    std::optional<QString> customer;
    if (m_byCustomer->isChecked())
        customer = m_customer->text().trimmed();
    db::QueryRows rows;
    if (!guarded([&] { rows = sales_invoices_between(shell::app().mainConnection(), m_from->date(), m_to->date(), customer); }))
        return;
    if (m_invoices->showRows(rows))
        m_amounts[1]->setText(amount_text(column_sum(rows, QStringLiteral("开票总金额"))));
}

// Shows the invoices of one purchase line. The line comes from the current document key, so the
// caller must set that key before creating the window; the query runs at once and there is no
// button to repeat it.
hsk_jh_fpcx::hsk_jh_fpcx(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("hsk_jh_fpcx"), QStringLiteral("进货发票查询"),
                           {.columns = {{QStringLiteral("供应商"), {}, 2000},
                                        {QStringLiteral("进项税额"), {}, 0, {}, true},
                                        {QStringLiteral("发票金额"), {}, 0, {}, true}},
                            .fixedTwips = 2,
                            .totals = output::ReportTotals{.label = QStringLiteral("进项税合计:")}})
{
    // Set in the constructor, while the window is not yet visible, because Qt hides a visible
    // window when its flags change.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QString line = shell::app().currentDocKey.trimmed();
    auto *label = make_label(filterFrame(), QStringLiteral("进货号：") + line, {}, QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("color: red;"));
    filters()->addWidget(label, 0, 0);
    addToolbar({{kExport, QStyle::SP_DialogSaveButton}}, [this](const QString &t) {
        if (t == kExport)
            grid()->exportGrid();
    });
    // The lambda holds its own copy of the line, so the query does not depend on the shared key,
    // which closing the window empties.
    grid()->refresh([line](db::Connection &c) { return purchase_invoices_of_line(c, line); });
}

// Empties only the current key, the one this window reads; the second key is left alone.
void hsk_jh_fpcx::closeEvent(QCloseEvent *event)
{
    shell::app().currentDocKey.clear();
    output::ReportWindow::closeEvent(event);
}

// Lists purchase invoices in two ways: the main toolbar queries by month, the small one beside the
// dates by range. Both apply the supplier filter and fill the same grid, so the export writes
// whichever query ran last.
qm_cw_cg_fpcx::qm_cw_cg_fpcx(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("qm_cw_cg_fpcx"), QStringLiteral("采购发票查询"),
                           {.columns = {{QStringLiteral("供应商"), {}, 2000},
                                        {QStringLiteral("进项税额"), {}, 0, {}, true},
                                        {QStringLiteral("发票金额"), {}, 0, {}, true}},
                            .fixedTwips = 2,
                            .totals = output::ReportTotals{},
                            .rights = {.menu = u(kMenuPurchaseQuery)}})
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    QWidget *frame = filterFrame();
    m_byMonth = make_check(frame, QStringLiteral("Check1"), QStringLiteral("月份"));
    // Ticked before the first query, so the window opens on the picker's month and not on the
    // invoices of all months.
    m_byMonth->setChecked(true);
    m_month = make_date(frame, QStringLiteral("DTPicker1"));
    m_bySupplier = make_check(frame, QStringLiteral("Check2"), QStringLiteral("供应商"));
    m_supplier = make_text(frame, QStringLiteral("Text"));
    pick_partner(m_supplier, QStringLiteral("List"), Side::Purchase);
    m_from = make_date(frame, QStringLiteral("DTPicker2"));
    m_to = make_date(frame, QStringLiteral("DTPicker3"));
    // Both ends of the range start on the same fixed day; the query that runs at opening does not
    // read them.
    for (QDateEdit *d : {m_from, m_to})
        d->setDate(QDate(2002, 10, 31));
    // The button has the same caption as the one on the main toolbar; they are told apart by each
    // toolbar having its own handler.
    QToolBar *bar2 = make_toolbar(frame, QStringLiteral("Toolbar2"), {{kQuery, QStyle::SP_FileDialogContentsView}},
                                  [this](const QString &t) {
                                      if (t == kQuery)
                                          rangeQuery();
                                  });
    filters()->addWidget(m_byMonth, 0, 0);
    filters()->addWidget(m_month, 0, 1);
    filters()->addWidget(m_bySupplier, 0, 2);
    filters()->addWidget(m_supplier, 0, 3);
    filters()->addWidget(make_label(frame, QStringLiteral("起始时间")), 1, 0);
    filters()->addWidget(m_from, 1, 1);
    filters()->addWidget(make_label(frame, QStringLiteral("终止时间")), 1, 2);
    filters()->addWidget(m_to, 1, 3);
    filters()->addWidget(bar2, 1, 4);
    addToolbar({{kQuery, QStyle::SP_FileDialogContentsView},
                {kExport, QStyle::SP_DialogSaveButton},
                {kQuit, QStyle::SP_DialogCloseButton}},
               [this](const QString &t) {
                   if (t == kQuery)
                       monthQuery();
                   else if (t == kExport)
                       grid()->exportGrid();
                   else if (t == kQuit)
                       close();
               });
    // The invoice number column is called 发票 here, not 发票号 as in the sales window. The purchase
    // view shows the second key, the own organisation, as the buyer.
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this](int r, int) {
        if (!grid()->isEmptyGrid() && r >= 1)
            open_with_keys(QStringLiteral("qm_jhfp"), cell_text(*grid(), r, QStringLiteral("发票")),
                           shell::app().login.orgName.trimmed(), shell::OpenMode::Modeless);
    });
    // Comes last because it reads the check boxes, the month picker and the supplier box, which
    // must all exist by then.
    monthQuery();
}

// Gives both queries the same supplier filter: no value when the box is unticked, otherwise the
// trimmed name, which may be empty.
std::optional<QString> qm_cw_cg_fpcx::supplier() const
{
    if (!m_bySupplier->isChecked())
        return std::nullopt;
    return m_supplier->text().trimmed();
}

void qm_cw_cg_fpcx::monthQuery()
{
    // An unticked month passes no date. A ticked one passes the picker's full date, for example 17
    // May and not just May, so picking out the month is left to purchase_invoices.
    PurchaseQuery q{m_byMonth->isChecked() ? std::optional<QDate>(m_month->date()) : std::nullopt, supplier()};
    grid()->refresh([q](db::Connection &c) { return purchase_invoices(c, q); });
}

void qm_cw_cg_fpcx::rangeQuery()
{
    // The dates and the name are read from the widgets first and copied into the lambda, so the
    // query itself touches no widget. The month check plays no part here.
    const QDate from = m_from->date(), to = m_to->date();
    const std::optional<QString> name = supplier();
    grid()->refresh([from, to, name](db::Connection &c) { return purchase_invoices_between(c, from, to, name); });
}

} // namespace invoices
