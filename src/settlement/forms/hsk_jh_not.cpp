/*
 * Shows purchase receipts that have not been settled, with totals under the quantity, piece and
 * amount columns. The constructor passes the query and columns to the base window and loads the
 * rows at once; the toolbar repeats that query or exports the grid.
 */
#include "settlement/forms/hsk_jh_not.h"

#include "settlement/cardlists.h"

#include "kit/formkit.h"

namespace settlement {

using namespace shell::kit;

namespace {

// Makes a column that counts in the totals row: the last value, true, asks for the sum.
// summed("件数") gives that column with 0 where the plain columns carry a width such as 2000.
output::ReportColumn summed(const char *name)
{
    return {QString::fromUtf8(name), {}, 0, {}, true};
}

} // namespace

hsk_jh_not::hsk_jh_not(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("hsk_jh_not"), QStringLiteral("未做核算的进货入库单"),
                           {.name = QStringLiteral("m"),
                            .query = [](db::Connection &c) { return unsettled_receipts(c); },
                            .columns = {{QStringLiteral("进货号"), {}, 2000},
                                        {QStringLiteral("供应商"), {}, 1400},
                                        {QStringLiteral("规格"), {}, 1400},
                                        summed("数量"),
                                        summed("件数"),
                                        summed("入库数量"),
                                        summed("入库件数"),
                                        summed("入库金额")},
                            .fixedTwips = 10,
                            .dataTwips = 1100,
                            .listStyle = true,
                            .totals = output::ReportTotals{}})
{
    make_fixed_dialog(this, windowTitle());
    addToolbar({{QStringLiteral("查询"), QStyle::SP_FileDialogContentsView},
                {QStringLiteral("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    setFixedSize(twips(0, 0, 11400, 6600).size());
    // The first load comes last, after the toolbar and the fixed size are in place.
    grid()->refresh();
}

void hsk_jh_not::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("查询"))
        grid()->refresh();
    else if (caption == QStringLiteral("导出"))
        grid()->exportGrid();
}

} // namespace settlement
