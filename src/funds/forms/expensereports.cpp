/*
 * Shows monthly and yearly expense totals and, in a second window, the detail for one expense
 * name. Both windows build their grid from one shared spec and pass the query to refresh() at each
 * listing, because it depends on the picked date. The detail window takes its expense name from
 * currentDocKey, which must be set before it is constructed and is cleared when it closes.
 * Rebuilding stored figures is a separate step that ends in a new listing.
 */
#include "funds/forms/expensereports.h"

#include "funds/forms/fundskit.h"
#include "funds/fundreports.h"

#include "common/dates.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>

namespace funds {

using namespace shell::kit;
using shell::check_right;

namespace {

// With report true the spec gets the menu right and the drill-down into qm_fybb_mx; with false it
// has neither, as the detail is the last level.
output::ReportSpec expense_spec(bool report)
{
    return {.columns = {{QStringLiteral("机构"), {}, 2000}, {QStringLiteral("金额"), {}, 0, {}, true}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = report ? u(kRightExpenseReportMenu) : QString(), .exportData = u(kRightExpenseReportExport)},
            .drillDown = report ? output::ReportDrillDown{.form = QStringLiteral("qm_fybb_mx"), .keyColumn = 3,
                                                          .mode = shell::OpenMode::Modeless, .dataRowsOnly = true}
                                : output::ReportDrillDown{}};
}

QDateEdit *month_picker(QWidget *frame, QGridLayout *filters)
{
    // The editor holds a full date, and the whole date goes to the queries and rebuilds.
    QDateEdit *picked = make_date(frame, QStringLiteral("DTPicker1"));
    picked->setAccessibleName(QStringLiteral("月份"));
    filters->addWidget(picked, 0, 0);
    return picked;
}

} // namespace

qm_fybb::qm_fybb(QWidget *parent) : ReportWindow(parent, QStringLiteral("qm_fybb"), u(kExpenseReportCaption), expense_spec(true))
{
    m_picked = month_picker(filterFrame(), filters());
    addToolbar({{u("处理"), QStyle::SP_MediaPlay},
                {u("年查询"), QStyle::SP_FileDialogContentsView},
                {u("月查询"), QStyle::SP_FileDialogDetailedView},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) {
                   if (b == u("导出")) {
                       // Export does not need the report right checked below; the spec gives the
                       // grid an export right of its own.
                       grid()->exportGrid();
                   } else if (check_right(u(kRightExpenseReport))) {
                       // Only the two query buttons reach the else branch, so comparing with 月查询
                       // yields true for the month and false for the year.
                       if (b == u("处理"))
                           process();
                       else
                           list(b == u("月查询"));
                   }
               });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, grid(), &output::ReportGrid::drillDown);
    resize(twips(0, 0, 8000, 5000).size());
    if (!check_right(u(kRightExpenseReport)))
        return;
    // The date must be set before list(), which reads it from the picker.
    m_picked->setDate(common::today());
    list(false);
}

void qm_fybb::list(bool month)
{
    const QDate picked = m_picked->date();
    // Captured by value, so the query does not depend on this function's locals staying alive.
    grid()->refresh([=](db::Connection &c) { return expense_report(c, picked, month); });
}

void qm_fybb::process()
{
    const QDate picked = m_picked->date();
    // After a rebuild the yearly listing appears, even if the month was on show before.
    if (rebuild_with_wait(this, [&](db::Connection &c) { return rebuild_expense_month(c, picked); }))
        list(false);
}

qm_fybb_mx::qm_fybb_mx(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("qm_fybb_mx"), u(kExpenseDetailCaption), expense_spec(false))
{
    m_picked = month_picker(filterFrame(), filters());
    addToolbar({{u("查询"), QStyle::SP_FileDialogContentsView},
                {u("处理"), QStyle::SP_MediaPlay},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) {
                   if (b == u("查询"))
                       list();
                   else if (b == u("处理"))
                       process();
                   else
                       grid()->exportGrid();
               });
    resize(twips(0, 0, 8000, 5000).size());
    m_picked->setDate(common::today());
    // Runs during construction, so the expense name must already be in the application state.
    list();
}

void qm_fybb_mx::closeEvent(QCloseEvent *e)
{
    shell::app().currentDocKey.clear();
    ReportWindow::closeEvent(e);
}

void qm_fybb_mx::list()
{
    const QDate picked = m_picked->date();
    // Copied into the query, so that a later clearing of the shared key does not change it.
    const QString name = shell::app().currentDocKey;
    grid()->refresh([=](db::Connection &c) { return expense_detail(c, picked, name); });
}

void qm_fybb_mx::process()
{
    const QDate picked = m_picked->date();
    // The rebuild receives only the date, not the expense name; list() then narrows the result to
    // this window's name.
    if (rebuild_with_wait(this, [&](db::Connection &c) { return rebuild_expense_detail(c, picked); }))
        list();
}

} // namespace funds
