/*
 * Shows the stored sales totals of the products in a grid, refreshes them for a picked year and
 * leads on to a product's detail list. The constructor fills the grid at once through
 * product_totals; 销售生成 runs refresh_product_totals and then reads the grid again. A double click
 * passes the product code, the date and the list mode through shell::app(), where the constructor
 * of c_xsbb picks them up.
 */
#include "reports/forms/c_xs_z.h"

#include "reports/forms/reportskit.h"
#include "reports/products.h"
#include "reports/texts.h"

#include "common/dates.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QLabel>
#include <QDateEdit>
#include <QGridLayout>

namespace reports {

using namespace shell::kit;

c_xs_z::c_xs_z(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("c_xs_z"), QStringLiteral("销售合计报表(是开单数量合计，查实发请双击)"),
                           {.query = [](db::Connection &c) { return product_totals(c); },
                            .columns = {column("编码", 2000), summed("销售数")},
                            .fixedTwips = 10,
                            .listStyle = true,
                            .totals = output::ReportTotals{},
                            .rights = {.menu = u(kRightYearlyMenu), .exportData = u(kRightYearlyExport)},
                            .exportEmptyMessage = {},
                            .forgetExportName = true})
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QWidget *frame = filterFrame();
    // The date stored with the form; opening does not change it.
    m_year = date_box(frame, QStringLiteral("DTPicker1"), QDate(2003, 3, 2));
    filters()->addWidget(make_label(frame, QStringLiteral("年度:"), {}, QStringLiteral("Label1")), 0, 0);
    filters()->addWidget(m_year, 0, 1);
    addToolbar(tools({"销售生成", "导出", "打印", "退出"}),
               [this](const QString &caption) { toolbarClick(caption); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this](int row) { openDetail(row); });
    resize(twips(0, 0, 9000, 6500).size());
    grid()->refresh();
}

void c_xs_z::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("销售生成")) {
        if (!shell::check_right(u(kRightYearly)))
            return;
        const QDate year = m_year->date();
        // The lambda holds year by reference, so run_rebuild must be done with it before this
        // block ends. The refresh after it is what brings the new totals into the grid.
        run_rebuild([&](db::Connection &c) { return refresh_product_totals(c, year); });
        grid()->refresh();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    } else if (caption == QStringLiteral("退出")) {
        close();
    }
}

void c_xs_z::openDetail(int row)
{
    // The right is the same one 销售生成 needs. Rows below 1 and a grid of exactly two columns open
    // nothing.
    if (!shell::check_right(u(kRightYearly)) || grid()->cols() == 2 || row < 1)
        return;
    // All three values must be set before open, since c_xsbb reads them in its initialiser list.
    // The whole picked date is passed, not only its year.
    shell::app().currentDocKey = grid()->textMatrix(row, 1).trimmed();
    shell::app().dateParam = common::iso_date(m_year->date());
    shell::app().listMode = 2;
    shell::FormRegistry::instance().open(QStringLiteral("c_xsbb"), shell::OpenMode::Modeless);
}

} // namespace reports
