/*
 * Builds the grids the analysis windows share and runs their builds behind a wait window.
 * work_table_spec turns a list of GridColumns, such as totals_columns and detail_columns return,
 * into a ReportSpec around the caller's query. run_build stands apart from the grids and reports
 * by message boxes, while AnalysisWindow puts off a subclass's load until the window is shown.
 */
#include "analysis/forms/analysiskit.h"

#include "analysis/texts.h"
#include "purchasing/costassignment.h"

#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "kit/waitwindows.h"

namespace analysis {

output::ReportSpec work_table_spec(const QList<GridColumn> &columns,
                                   std::function<db::QueryRows(db::Connection &)> query, output::ReportRights rights,
                                   output::ReportDrillDown drillDown)
{
    output::ReportSpec spec{.query = std::move(query),
                            .fixedTwips = 2,
                            .totals = output::ReportTotals{},
                            .errors = {QString::fromUtf8(kRefusedTitle), platform::Icon::Critical},
                            .rights = std::move(rights),
                            .drillDown = std::move(drillDown)};
    for (const GridColumn &c : columns)
        spec.columns.append({c.name, {}, c.twips, {}, c.summed});
    return spec;
}

QList<GridColumn> totals_columns(const QString &nameHeading)
{
    return {{nameHeading, 2300},
            {QStringLiteral("摘要"), 1000},
            {QStringLiteral("销售金额"), 1400, true},
            {QStringLiteral("销售成本"), 1400, true},
            {QStringLiteral("毛利"), 1400, true},
            {QStringLiteral("毛利率"), 1400}};
}

QList<GridColumn> detail_columns(const QString &nameHeading)
{
    // The last column names no width and so takes the grid's default, unlike the same column in
    // totals_columns.
    return {{nameHeading, 2300},
            {QStringLiteral("摘要"), 1000},
            {QStringLiteral("日期"), 1400},
            {QStringLiteral("销售金额"), 1400, true},
            {QStringLiteral("销售成本"), 1400, true},
            {QStringLiteral("毛利"), 1400, true},
            {QStringLiteral("毛利率")}};
}

bool run_build(const std::function<BuildResult(db::Connection &)> &build)
{
    BuildResult result;
    {
        // The block ends the wait window's life before the outcome and the notices below are
        // shown.
        shell::load_ts wait;
        wait.show();
        if (!shell::kit::guarded([&] { result = shell::under_wait(wait, shell::app().mainConnection(), build); }))
            return false;
    }
    if (!shell::kit::show_outcome(result.outcome))
        return false;
    // Only the number of entries counts: three lots not found bring up the same notice three
    // times.
    for (qsizetype i = 0; i < result.lotsNotFound.size(); ++i)
        platform::msgbox(QString::fromUtf8(purchasing::kCostLotNotUnique), {}, platform::Icon::Information);
    return true;
}

void AnalysisWindow::showEvent(QShowEvent *event)
{
    output::ReportWindow::showEvent(event);
    if (!m_loaded) {
        // Set before load runs, so that a show event arriving during load does not start it again.
        m_loaded = true;
        load();
    }
}

void close_form(const QString &name)
{
    if (shell::FormRegistry::instance().openInstance(name))
        shell::FormRegistry::instance().close(name);
}

} // namespace analysis
