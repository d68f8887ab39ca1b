/*
 * Lists stock-take gains and losses from a start date in a report window. The base class gets the
 * query as a callback that reads the date box each time it runs, so a changed date takes effect at
 * the next 查询. The toolbar drives the base's grid.
 */
#include "inventory/forms/zj_yk.h"

#include "inventory/closing.h"
#include "inventory/texts.h"

#include "kit/formkit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

namespace inventory {

using namespace shell::kit;

// The callback captures this while m_from is still unset, because the base is constructed first.
// It must not run before the body has created the date box.
zj_yk::zj_yk(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("zj_yk"), u("盈亏"),
                           {.title = u("盈亏"),
                            .query = [this](db::Connection &c) { return gain_loss_list(c, m_from->date()); },
                            .columns = {{QStringLiteral("进货号"), {}, 2000}},
                            .fixedTwips = 10,
                            .listStyle = true,
                            // Bold numbers and codes can be wider than their designed widths.
                            .widenToFit = true,
                            .rights = {.menu = u(kMenuGainLoss), .exportData = u(kRightGainLoss)}})
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_from = make_date(filterFrame(), QStringLiteral("DTPicker1"));
    filters()->addWidget(make_label(filterFrame(), u("盈亏查询起始日期")), 0, 0);
    filters()->addWidget(m_from, 0, 1);
    addToolbar({{u("查询"), QStyle::SP_FileDialogContentsView},
                {u("导出"), QStyle::SP_DialogSaveButton},
                {u("退出"), QStyle::SP_DialogCloseButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    resize(900, 520);
}

void zj_yk::toolbarClick(const QString &caption)
{
    if (caption == u("查询")) {
        // The right to see the list is checked here, before the refresh; the right to export is
        // given to the base in the rights above.
        if (shell::check_right(u(kRightGainLoss)))
            grid()->refresh();
    } else if (caption == u("导出")) {
        grid()->exportGrid();
    } else if (caption == u("退出")) {
        close();
    }
}

} // namespace inventory
