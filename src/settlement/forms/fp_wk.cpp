/*
 * Shows sales lines that lack an invoice number in one of three selections, and can first copy the
 * cards' numbers onto their lines. A toolbar caption is matched to an action or to an index in
 * kSelections, and that index becomes the query's selection. The rows are read on the main
 * connection, shown in the grid and summed into the label.
 */
#include "settlement/forms/fp_wk.h"

#include "settlement/cardlists.h"
#include "settlement/texts.h"

#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/background.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace settlement {

using namespace shell::kit;

namespace {

const QString kBackFill = QStringLiteral("系统处理未开发票");
// The position in this array is cast to Uninvoiced in select(), so the captions must stay in the
// order of that enum's values.
const QString kSelections[] = {QStringLiteral("未开发票查询"), QStringLiteral("未开结算卡查询"),
                               QStringLiteral("已做结算卡未开票查询")};

} // namespace

fp_wk::fp_wk(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("fp_wk"), QStringLiteral("未开发票"),
                           {.fixedTwips = 2,
                            .rights = {.menu = u(kMenuUninvoiced), .exportData = u(kRightUninvoicedExport)}})
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);
    QWidget *frame = filterFrame();
    m_delivered = make_check(frame, QStringLiteral("Check1"), QStringLiteral("实发"));
    m_totals = make_label(frame, QString(), {}, QStringLiteral("Label1"));
    filters()->addWidget(m_delivered, 0, 0);
    filters()->addWidget(m_totals, 0, 1);
    filters()->addWidget(make_label(frame, u(kProcessFirst), {}, QStringLiteral("Label2")), 1, 0, 1, 2);
    addToolbar({{kBackFill, QStyle::SP_BrowserReload},
                {kSelections[0], QStyle::SP_FileDialogContentsView},
                {kSelections[1], QStyle::SP_FileDialogListView},
                {kSelections[2], QStyle::SP_FileDialogDetailedView},
                {QStringLiteral("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &caption) { toolbarClick(caption); });
}

void fp_wk::toolbarClick(const QString &caption)
{
    if (caption == kBackFill) {
        backFill();
        return;
    }
    if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (caption == kSelections[i])
            select(i);
}

void fp_wk::select(int selection)
{
    // Each selection replaces the grid and its totals, also when it finds nothing.
    grid()->clearGrid();
    m_totals->clear();
    db::QueryRows rows;
    // A failed query returns with the grid and label already cleared, so no old totals stand
    // beside missing rows.
    if (!guarded([&] { rows = uninvoiced_lines(shell::app().mainConnection(), static_cast<Uninvoiced>(selection)); }))
        return;
    // The check box is read at this moment. Ticking it afterwards leaves the shown totals alone
    // until a selection is run again.
    if (grid()->showRows(rows))
        m_totals->setText(uninvoiced_totals(rows, m_delivered->isChecked()));
}

void fp_wk::backFill()
{
    // Copying does not refresh the grid, so a selection must be run again to show its effect.
    show_outcome(shell::wait_for_outcome([](db::Connection &c) { return copy_invoice_numbers(c, CardKind::Sales); }));
}

} // namespace settlement
