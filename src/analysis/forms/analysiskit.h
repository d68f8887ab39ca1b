#pragma once
// What the analysis windows share: the grid of a work table (hidden fixed
// column, the widths of the analyses, the totals row under the summed
// columns) and a 处理 behind the wait window.
#include "analysis/profit.h"

#include "output/forms/reportwindow.h"

#include <functional>

class QWidget;

namespace analysis {

struct GridColumn {
    QString name;
    int twips = 0; // 0: the grid's default
    bool summed = false;
};

// The grid declaration of an analysis window: column 0 two twips wide, the
// columns in order, "合计:" in column 1 when there are rows.
output::ReportSpec work_table_spec(const QList<GridColumn> &columns,
                                   std::function<db::QueryRows(db::Connection &)> query,
                                   output::ReportRights rights = {}, output::ReportDrillDown drillDown = {});

// The columns of a ranking or an assessment (name column heading given),
// and of a line detail.
QList<GridColumn> totals_columns(const QString &nameHeading);
QList<GridColumn> detail_columns(const QString &nameHeading);

// Runs a build on the main connection while load_ts is shown, then tells
// what it returned: a failure in its box, and "进货号重复!" once for each
// line that kept its cost. True when the build was done.
bool run_build(const std::function<BuildResult(db::Connection &)> &build);

// A report window whose opening steps (the right test, the pickers on
// today, the first query) run once, when it is first shown.
class AnalysisWindow : public output::ReportWindow {
    Q_OBJECT
public:
    using output::ReportWindow::ReportWindow;

protected:
    virtual void load() = 0;
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
};

// Closes the window of that name when it is open, so that the next opening
// takes the keys handed over now.
void close_form(const QString &name);

} // namespace analysis
