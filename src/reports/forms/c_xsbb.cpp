/*
 * Shows the sales lines that another window asked for through shell::app(). The constructor turns
 * list mode, key and date into m_request, and the grid's columns, page list, totals and the window
 * title all follow from that copy. The grid is loaded before the constructor returns, so the
 * shared values must be set before the window is created.
 */
#include "reports/forms/c_xsbb.h"

#include "reports/forms/reportskit.h"
#include "reports/texts.h"

#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>

namespace reports {

using namespace shell::kit;

namespace {

// The summed columns depend on the request, so they are appended after the fixed part. Both
// lambdas copy the request because the spec outlives this call, and the totals have a query of
// their own.
output::ReportSpec detail_spec(const DetailRequest &request)
{
    output::ReportSpec spec{.query = {},
                            .columns = {column("分录id", 500)},
                            .fixedTwips = 2,
                            .totals = output::ReportTotals{},
                            .rights = {.exportData = u(kRightYearlyExport)},
                            .exportEmptyMessage = {}};
    for (const QString &name : detail_summed(request))
        spec.columns.append({name, {}, 0, {}, true});
    spec.pages = output::ReportPages{
        .list = [request] { return detail_list(request, shell::app().mainConnection().backend()); },
        .totals = [request](db::Connection &c) { return detail_totals(c, request); }};
    return spec;
}

} // namespace

c_xsbb::c_xsbb(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("c_xsbb"), QStringLiteral("销售明细报表"), {}),
      m_request(detail_request(shell::app().listMode, shell::app().currentDocKey, shell::app().dateParam))
{
    without_minimise(this);
    // The base class is built before m_request exists, so it gets an empty spec and the real one
    // is put in here, ahead of the refresh.
    grid()->spec() = detail_spec(m_request);
    m_label = make_label(filterFrame(), {}, {}, QStringLiteral("Label1"));
    m_label->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold;"));
    filters()->addWidget(m_label, 0, 0);
    addToolbar(tools({"查询", "导出", "打印", "退出"}),
               [this](const QString &caption) { toolbarClick(caption); });
    setWindowTitle(detail_caption(m_request));
    // The empty notice needs both a failed refresh and an empty grid. Otherwise row 0 is made 33
    // high, as 500 / 15 is an integer division.
    if (!grid()->refresh() && grid()->isEmptyGrid())
        m_label->setText(u(kDetailEmpty));
    else
        grid()->setRowHeight(0, 500 / 15);
    resize(twips(0, 0, 12000, 7000).size());
}

c_xsbb::~c_xsbb() = default;

void c_xsbb::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("导出"))
        grid()->exportGrid();
    else if (caption == QStringLiteral("退出"))
        close();
}

void c_xsbb::closeEvent(QCloseEvent *event)
{
    // m_request keeps its own copy, so clearing the shared key and date takes nothing from this
    // window; listMode is left as it is.
    shell::app().currentDocKey.clear();
    shell::app().dateParam.clear();
    output::ReportWindow::closeEvent(event);
}

} // namespace reports
