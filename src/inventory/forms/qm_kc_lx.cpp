/*
 * Provides two report windows for the interest and storage cost of goods, one for stock and one
 * for sales. Their shared base builds the date and rate boxes and the toolbars, and passes each
 * button on to run(), query(), the export or storage(). Interest is worked out with the typed
 * rate, storage charges without it. Both kinds of processing end by reloading the grid through
 * form_ini(), which each window defines for itself. The sales window adds a choice between one
 * month and the whole year.
 */
#include "inventory/forms/qm_kc_lx.h"

#include "inventory/texts.h"

#include "common/dates.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/background.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace inventory {

using namespace shell::kit;

namespace {

// The query takes no filter from the window, so a plain refresh() is enough to load it. Exporting
// is tied to the same right that query() checks.
output::ReportSpec stock_spec()
{
    return {.query = stock_interest_rows,
            .columns = {{QStringLiteral("进货号"), {}, 1700},
                        {QStringLiteral("仓库"), {}, 1700},
                        {QStringLiteral("产地"), {}, 1400},
                        {QStringLiteral("产品名称"), {}, 1400},
                        {QStringLiteral("规格"), {}, 1400},
                        {QStringLiteral("天数"), {}, 0, {}, true},
                        {QStringLiteral("库存"), {}, 0, {}, true},
                        {QStringLiteral("库存金额"), {}, 0, {}, true},
                        {QStringLiteral("利息成本"), {}, 0, {}, true},
                        {QStringLiteral("仓储金额"), {}, 0, {}, true}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{.labelColumn = 2},
            .rights = {.menu = u(kMenuStockInterest), .exportData = u(kRightStockInterestList)}};
}

// The month view's keys are wider than the year view's.
QList<output::ReportColumn> sold_columns(int keyTwips)
{
    return {{QStringLiteral("调拨单号"), {}, keyTwips},
            {QStringLiteral("进货号"), {}, keyTwips},
            {QStringLiteral("仓库"), {}, 1400},
            {QStringLiteral("产地"), {}, 1400},
            {QStringLiteral("产品名称"), {}, 1400},
            {QStringLiteral("天数"), {}, 0, {}, true},
            {QStringLiteral("销售"), {}, 0, {}, true},
            {QStringLiteral("销售成本金额"), {}, 1600, {}, true},
            {QStringLiteral("利息成本"), {}, 1400, {}, true},
            {QStringLiteral("仓储费用"), {}, 0, {}, true}};
}

// Carries no query, because the rows depend on the year and month chosen; show() passes one with
// each refresh. The 1700 widths are a starting value that show() replaces.
output::ReportSpec sold_spec()
{
    return {.columns = sold_columns(1700),
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(kMenuSoldInterest), .exportData = u(kRightSoldInterestList)}};
}

} // namespace

// Loads no rows here: while a base constructor runs, virtual calls do not reach the derived class,
// so each window sets up its grid's first state in its own constructor.
HoldingCostWindow::HoldingCostWindow(QWidget *parent, HoldingTable table, output::ReportSpec spec)
    : output::ReportWindow(parent, table == HoldingTable::Stock ? QStringLiteral("qm_kc_lx") : QStringLiteral("qm_kc_xs_lx"),
                           table == HoldingTable::Stock ? u("库存占用利息/仓储费") : u("销售占用资金利息结算/仓储费"),
                           std::move(spec)),
      m_table(table)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    const bool stock = table == HoldingTable::Stock;
    m_day = make_date(filterFrame(), QStringLiteral("DTPicker1"));
    m_day->setDate(common::today());
    m_rate = make_text(filterFrame(), QStringLiteral("Text"));
    filters()->addWidget(make_label(filterFrame(), stock ? u("当前日期") : u("销售月份")), 0, 0);
    filters()->addWidget(m_day, 0, 1);
    filters()->addWidget(make_label(filterFrame(), stock ? u("当前天利率") : u("设定天利率")), 0, 2);
    filters()->addWidget(m_rate, 0, 3);
    QToolBar *storageBar = make_toolbar(filterFrame(), QStringLiteral("Toolbar2"), {{u("仓储费处理"), QStyle::SP_DriveHDIcon}},
                                        [this](const QString &caption) { toolbarClick(caption); });
    filters()->addWidget(storageBar, 0, 4);
    addToolbar({{u("处理"), QStyle::SP_BrowserReload},
                {u("查询"), QStyle::SP_FileDialogContentsView},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    resize(1100, 620);
}

// run() and query() lead to the derived window, while exporting and storage() are the same for
// both.
void HoldingCostWindow::toolbarClick(const QString &caption)
{
    if (caption == u("处理"))
        run();
    else if (caption == u("查询"))
        query();
    else if (caption == u("导出"))
        grid()->exportGrid();
    else if (caption == u("仓储费处理"))
        storage();
}

void HoldingCostWindow::storage()
{
    // Rates go only to a table the grid shows; the charges are worked out anyway.
    const HoldingTable table = m_table;
    // Read before the wait begins, so the work handed to wait_for_outcome touches no widget.
    const bool shown = !grid()->isEmptyGrid();
    const db::Outcome outcome =
        shell::wait_for_outcome([&](db::Connection &c) { return assign_storage(c, table, shown); });
    // A failure is reported but does not stop the reload, whereas run() returns and leaves the
    // grid as it was.
    if (!outcome.ok())
        show_outcome(outcome);
    form_ini();
}

qm_kc_lx::qm_kc_lx(QWidget *parent) : HoldingCostWindow(parent, HoldingTable::Stock, stock_spec())
{
    form_ini();
}

void qm_kc_lx::run()
{
    if (!shell::check_right(u(kRightStockInterestRun)))
        return;
    // Day and rate are copied out of the boxes first, so the lambda uses plain values.
    const QDate day = m_day->date();
    const QString rate = m_rate->text();
    const db::Outcome outcome =
        shell::wait_for_outcome([&](db::Connection &c) { return run_stock_interest(c, day, rate); });
    if (!outcome.ok()) {
        show_outcome(outcome);
        return;
    }
    form_ini();
}

void qm_kc_lx::query()
{
    if (shell::check_right(u(kRightStockInterestList)))
        form_ini();
}

void qm_kc_lx::form_ini()
{
    grid()->refresh();
}

qm_kc_xs_lx::qm_kc_xs_lx(QWidget *parent) : HoldingCostWindow(parent, HoldingTable::Sold, sold_spec())
{
    m_year = make_check(filterFrame(), QStringLiteral("Check1"), u("全年查询"));
    m_status = make_label(filterFrame(), {}, {}, QStringLiteral("Label2"));
    m_status->setStyleSheet(QStringLiteral("color: #800000"));
    filters()->addWidget(m_year, 1, 0, 1, 2);
    filters()->addWidget(m_status, 1, 2, 1, 2);
    filters()->addWidget(make_label(filterFrame(), u("先做利息处理，后做仓储费处理")), 1, 4);
    // Opens with an empty grid, unlike the stock window, until a query or a processing run fills
    // it.
    grid()->clearGrid();
}

void qm_kc_xs_lx::run()
{
    if (!shell::check_right(u(kRightSoldInterestRun)))
        return;
    const QDate day = m_day->date();
    // With a blank rate the call is made directly and its outcome shown, without the wait; the
    // status line and the grid stay unchanged.
    if (m_rate->text().trimmed().isEmpty()) {
        show_outcome(run_sold_interest(shell::app().mainConnection(), day.year(), day.month(), m_rate->text()));
        return;
    }
    // Set before the wait so that the line names the month being processed: a day in June gives
    // 处理6月份数据.
    m_status->setText(u("处理") + QString::number(day.month()) + u("月份数据"));
    const QString rate = m_rate->text();
    const db::Outcome outcome =
        shell::wait_for_outcome([&](db::Connection &c) { return run_sold_interest(c, day.year(), day.month(), rate); });
    if (!outcome.ok()) {
        show_outcome(outcome);
        return;
    }
    form_ini();
}

void qm_kc_xs_lx::query()
{
    if (!shell::check_right(u(kRightSoldInterestList)))
        return;
    // The check box is read once, so the status line and the rows shown agree.
    const bool wholeYear = m_year->isChecked();
    m_status->setText(wholeYear ? u("查询全部数据！") : u("查询") + QString::number(m_day->date().month()) + u("月份数据"));
    show(wholeYear);
}

// Reloads after interest or storage processing show the whole year, whatever the check box says.
void qm_kc_xs_lx::form_ini()
{
    show(true);
}

void qm_kc_xs_lx::show(bool wholeYear)
{
    const QDate day = m_day->date();
    // The widths must be in the spec before the refresh that uses them.
    grid()->spec().columns = sold_columns(wholeYear ? 1700 : 2000);
    // Month 0 asks for the whole year. For 15 June 2024 the call gets 2024 and 6 in the month
    // view, 2024 and 0 in the year view; the day itself plays no part.
    grid()->refresh([&](db::Connection &c) { return sold_interest_rows(c, day.year(), wholeYear ? 0 : day.month()); });
}

} // namespace inventory
