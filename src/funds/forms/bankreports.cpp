/*
 * Shows three bank reports, each with one button that rebuilds stored figures and another that
 * only reads them again. The journal passes a bank's opening amount to the detail window through
 * amountParam in the application state, and the detail window takes its bank's name from
 * currentDocKey there. Both values must be set before that window is constructed, and closing it
 * clears them. The cash-flow window shares neither: it holds its own opening total and passes it
 * to each listing.
 */
#include "funds/forms/bankreports.h"

#include "funds/banks.h"
#include "funds/forms/fundskit.h"

#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/lookups.h"
#include "shell/rights.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

namespace funds {

using namespace shell::kit;
using shell::check_right;

namespace {


QLabel *heading(QWidget *parent, const char *text)
{
    auto *label = make_label(parent, u(text));
    label->setFont(QFont(QStringLiteral("华文行楷"), 14));
    return label;
}

output::ReportSpec bank_spec()
{
    // The query sits in the spec, so refresh() can run it without arguments.
    return {.query = [](db::Connection &c) { return bank_list(c); },
            .columns = {{QStringLiteral("编号"), {}, 700},
                        {QStringLiteral("期初"), {}, 0, {}, true},
                        {QStringLiteral("收付汇总"), {}, 0, {}, true},
                        {QStringLiteral("费用汇总"), {}, 0, {}, true},
                        {QStringLiteral("余款"), {}, 0, {}, true}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(kRightBankMenu), .exportData = u(kRightBankExport)},
            .drillDown = {.form = QStringLiteral("qm_bank_mx"), .keyColumn = 2, .mode = shell::OpenMode::Modeless,
                          .dataRowsOnly = true}};
}

} // namespace

qm_bank::qm_bank(QWidget *parent) : ReportWindow(parent, QStringLiteral("qm_bank"), u(kBankCaption), bank_spec())
{
    filters()->addWidget(heading(filterFrame(), "公司当前帐上余款"), 0, 0);
    addToolbar({{u("年结转"), QStyle::SP_BrowserReload},
                {u("处理"), QStyle::SP_MediaPlay},
                {u("查询"), QStyle::SP_FileDialogContentsView},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) { toolbar(b); });
    resize(twips(0, 0, 8430, 4260).size());
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, &qm_bank::openDetail);
    // Opening shows the figures of the last recomputation.
    if (check_right(u(kRightBank)))
        grid()->refresh();
}

void qm_bank::toolbar(const QString &button)
{
    if (button == u("处理")) {
        // The order counts: first the right, then the rebuild, and the grid is read again only
        // when the rebuild reports success.
        if (check_right(u(kRightBank))
            && rebuild_with_wait(this, [](db::Connection &c) { return recompute_bank_balances(c); }))
            grid()->refresh();
    } else if (button == u("查询")) {
        if (check_right(u(kRightBank)))
            grid()->refresh();
    } else if (button == u("导出")) {
        grid()->exportGrid();
    }
    // 年结转: a year-end carry-forward is not part of this system.
}

void qm_bank::openDetail()
{
    const int row = grid()->currentRow();
    // A double click can also land outside the data, for example on the totals row, which has no
    // bank to open.
    if (!grid()->isDataRow(row))
        return;
    // Must come before drillDown(): the detail window reads amountParam while it is being
    // constructed.
    shell::app().amountParam = grid()->valueMatrix(row, grid()->columnOf(QStringLiteral("期初"))).toDouble();
    grid()->drillDown();
}

namespace {

output::ReportSpec detail_spec()
{
    // The bank's name is looked up each time the query runs, not when the spec is built.
    return {.query = [](db::Connection &c) { return bank_detail(c, shell::app().currentDocKey); },
            .columns = {{QStringLiteral("帐号"), {}, 1500},
                        {QStringLiteral("摘要"), {}, 3500},
                        {QStringLiteral("款项"), {}, 0, {}, true}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.exportData = u(kRightBankExport)}};
}

} // namespace

qm_bank_mx::qm_bank_mx(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("qm_bank_mx"), u(kBankDetailCaption), detail_spec())
{
    filters()->addWidget(heading(filterFrame(), "公司当前帐上收付明细"), 0, 0, 1, 3);
    filters()->addWidget(make_label(filterFrame(), u("期初余款")), 1, 0);
    m_opening = make_label(filterFrame(), {}, {}, QStringLiteral("Label3"));
    filters()->addWidget(m_opening, 1, 1);
    filters()->addWidget(make_label(filterFrame(), u("费用负数表示负出，正表示收。")), 1, 2);
    addToolbar({{u("处理"), QStyle::SP_MediaPlay},
                {u("查询"), QStyle::SP_FileDialogContentsView},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) { toolbar(b); });
    resize(twips(0, 0, 8670, 4380).size());
    if (check_right(u(kRightBank))) {
        // Lists before the label is set; list() takes the opening amount from the application
        // state, not from the label.
        list();
        m_opening->setText(common::Money::fromDouble(shell::app().amountParam).toPlainText());
    }
}

void qm_bank_mx::closeEvent(QCloseEvent *e)
{
    // Cleared so that a window opened later does not pick up this bank's opening amount or name.
    shell::app().amountParam = 0;
    shell::app().currentDocKey.clear();
    ReportWindow::closeEvent(e);
}

void qm_bank_mx::list()
{
    // After a failed refresh the last row may not be a fresh totals row, so nothing is added to
    // it.
    if (!grid()->refresh())
        return;
    // The totals row gives the bank's balance: its opening amount and every line.
    const int total = grid()->rows() - 1, amount = grid()->columnOf(QStringLiteral("款项"));
    // The totals row holds only the sum of the lines. With lines adding up to 250 and an opening
    // amount of 1000 it becomes 1250. The refresh just before has written the plain sum again, so
    // repeated listings do not add the opening amount twice.
    const common::Money balance = common::Money::fromText(grid()->textMatrix(total, amount))
                                  + common::Money::fromDouble(shell::app().amountParam, common::Rounding::HalfEven);
    grid()->setNumberMatrix(total, amount, balance.toPlainText(), balance.toDouble());
}

void qm_bank_mx::toolbar(const QString &button)
{
    if (button == u("处理")) {
        // The key is copied when the button is pressed, so the rebuild keeps its bank even if the
        // shared state changes while it runs.
        if (check_right(u(kRightBank))
            && rebuild_with_wait(this, [key = shell::app().currentDocKey](db::Connection &c) {
                   return rebuild_bank_detail(c, key);
               }))
            list();
    } else if (button == u("查询")) {
        if (check_right(u(kRightBank)))
            list();
    } else if (button == u("导出")) {
        grid()->exportGrid();
    }
}

namespace {

output::ReportSpec cash_flow_spec()
{
    // No query here: cash_flow() needs the opening total and returns a final balance beside the
    // rows, so list() fetches the data itself and hands the rows to the grid.
    return {.columns = {{QStringLiteral("摘要"), {}, 3500},
                        {QStringLiteral("收款"), {}, 0, {}, true},
                        {QStringLiteral("付款"), {}, 0, {}, true},
                        {QStringLiteral("余额"), {}, 1500}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.exportData = u(kRightCashFlowExport)}};
}

} // namespace

qm_cw_zjl::qm_cw_zjl(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("qm_cw_zjl"), u(kCashFlowCaption), cash_flow_spec())
{
    setFont(QFont(QStringLiteral("宋体"), 9));
    // For display only. The listing covers every bank and list() reads no selection from here.
    m_banks = new QListWidget(filterFrame());
    m_banks->setObjectName(QStringLiteral("List"));
    m_banks->setMaximumHeight(60);
    m_openingText = make_label(filterFrame(), {}, {}, QStringLiteral("Label1(4)"));
    m_final = make_label(filterFrame(), {}, {}, QStringLiteral("Label1(6)"));
    filters()->addWidget(make_label(filterFrame(), u("银行")), 0, 0);
    filters()->addWidget(m_banks, 0, 1, 2, 1);
    filters()->addWidget(make_label(filterFrame(), u("期初金额")), 0, 2);
    filters()->addWidget(m_openingText, 0, 3);
    filters()->addWidget(make_label(filterFrame(), u("合计余额")), 1, 2);
    filters()->addWidget(m_final, 1, 3);
    addToolbar({{u("处理"), QStyle::SP_MediaPlay},
                {u("查询"), QStyle::SP_FileDialogContentsView},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) { toolbar(b); });
    resize(twips(0, 0, 9015, 4605).size());
    // If the bank names cannot be read, the total is not read either; m_openingTotal then keeps
    // its default value and the window still opens.
    guarded([&] {
        db::Connection &conn = shell::app().mainConnection();
        m_banks->addItems(shell::lookup::bank_names(conn));
        // Read once, when the window opens; each later listing starts its running balance from
        // this value.
        m_openingTotal = banks_opening_total(conn);
    });
    m_openingText->setText(m_openingTotal.toPlainText() + u("元"));
}

void qm_cw_zjl::list()
{
    CashFlow flow;
    // The rows are shown only after a successful read. If either step fails, the final-balance
    // label keeps its earlier text.
    if (!guarded([&] { flow = cash_flow(shell::app().mainConnection(), m_openingTotal); }) || !grid()->showRows(flow.rows))
        return;
    // The totals row ends on the final balance, which the label repeats.
    grid()->setNumberMatrix(grid()->rows() - 1, grid()->columnOf(QStringLiteral("余额")), flow.balance.toPlainText(),
                            flow.balance.toDouble());
    m_final->setText(flow.balance.toPlainText() + u("元"));
}

void qm_cw_zjl::toolbar(const QString &button)
{
    if (button == u("处理")) {
        // The rebuild works on stored lines and takes no opening amount; that enters only when
        // list() computes the running balance.
        if (check_right(u(kRightCashFlow))
            && rebuild_with_wait(this, [](db::Connection &c) { return rebuild_cash_flow(c); }))
            list();
    } else if (button == u("查询")) {
        if (check_right(u(kRightCashFlow)))
            list();
    } else if (button == u("导出")) {
        grid()->exportGrid();
    }
}

} // namespace funds
