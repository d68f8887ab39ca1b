/*
 * Shows the product stock list, regenerates its figures on request and opens a product's cards in
 * kc_zgs. The base window takes the query, columns and rights from the spec given in the
 * constructor, and fill loads the grid and then colours stock figures outside their limits.
 * Generation runs behind a wait window and ends in another fill, so the colouring always follows
 * the columns just loaded. Both generating and opening a product ask for the same right.
 */
#include "inventory/forms/c_kc.h"

#include "inventory/productstock.h"
#include "inventory/texts.h"

#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/waitwindows.h"

#include <QColor>

namespace inventory {

using namespace shell::kit;

c_kc::c_kc(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("c_kc"), u("库存报表"),
                           {.title = u("库存报表"),
                            .query = product_stock_list,
                            .columns = {{QStringLiteral("编码"), {}, 1600}, {QStringLiteral("库存数"), {}, 0, {}, true}},
                            .fixedTwips = 10,
                            .listStyle = true,
                            // Bold numbers and codes can be wider than their designed widths.
                            .widenToFit = true,
                            .totals = output::ReportTotals{},
                            .rights = {.menu = u(kMenuProductStock), .exportData = u(kRightProductExport)},
                            .forgetExportName = true,
                            .drillDown = {.form = QStringLiteral("kc_zgs"), .mode = shell::OpenMode::Modeless}})
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    filterFrame()->setObjectName(QStringLiteral("Frame1"));
    addToolbar({{u("库存生成"), QStyle::SP_BrowserReload},
                {u("导出"), QStyle::SP_DialogSaveButton},
                {u("打印"), QStyle::SP_FileDialogDetailedView},
                {u("退出"), QStyle::SP_DialogCloseButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, &c_kc::openProduct);
    resize(820, 560);
    fill();
}

void c_kc::fill()
{
    output::ReportGrid *g = grid();
    // When the refresh does not succeed, the column positions below cannot be relied on, so the
    // rule is left as it was.
    if (!g->refresh())
        return;
    // x_view: a figure outside its limits stands out.
    const int stock = g->columnOf(QStringLiteral("库存数"));
    const int upper = g->columnOf(QStringLiteral("库存上限"));
    const int lower = g->columnOf(QStringLiteral("库存下限"));
    // The rule captures column positions by value, which is why it is set again after each
    // refresh. The cheap tests come first: limits are compared only for the background of the
    // stock column in data rows, so the totals row is never coloured. An empty variant leaves a
    // cell's look unchanged.
    g->setCellRule([g, stock, upper, lower](int row, int col, int role) -> QVariant {
        if (role != Qt::BackgroundRole || col != stock || stock < 1 || !g->isDataRow(row)
            || !outside_limits(g->valueMatrix(row, stock), g->valueMatrix(row, upper), g->valueMatrix(row, lower)))
            return {};
        return QBrush(QColor(0xFF, 0x80, 0x80));
    });
}

void c_kc::toolbarClick(const QString &caption)
{
    if (caption == u("库存生成")) {
        generate();
    } else if (caption == u("导出")) {
        grid()->exportGrid();
    } else if (caption == u("打印")) {
        grid()->printGrid();
    } else if (caption == u("退出")) {
        close();
    }
}

void c_kc::generate()
{
    if (!shell::check_right(u(kRightProductStock)))
        return;
    db::Outcome outcome;
    bool ran = false;
    {
        // The inner block ends the wait window's life before show_outcome runs, so the message
        // does not appear while the wait window is still up.
        shell::load_ts wait;
        wait.show();
        ran = guarded([&] {
            outcome = shell::under_wait(wait, shell::app().mainConnection(), [](db::Connection &c, shell::WorkProgress &p) {
                return generate_stock(c, p.callback());
            });
        });
    }
    // If guarded stopped on an error, outcome still holds its default value and has nothing to
    // tell.
    if (ran)
        show_outcome(outcome);
    // Reloads after a failure as well, so the grid shows what the database holds now.
    fill();
}

void c_kc::openProduct()
{
    if (!shell::check_right(u(kRightProductStock)))
        return;
    output::ReportGrid *g = grid();
    // Row 0 is the heading, hence row < 1. The name is tested because the drill-down needs a
    // product to hand over.
    const int row = g->currentRow();
    // The totals row and rows without a name open nothing.
    if (g->isEmptyGrid() || row < 1 || g->textMatrix(row, g->columnOf(QStringLiteral("名称"))).trimmed().isEmpty())
        return;
    g->drillDown();
}

} // namespace inventory
