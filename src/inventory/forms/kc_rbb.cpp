/*
 * Generates the daily stock snapshot and shows, prints or exports the one stored for the picked
 * date. Generating and showing are separate steps: 报表生成 rewrites the stored report, while 查询 reads
 * it into the grid. The date picker ties them together, as it labels the snapshot, selects what
 * the query reads and appears in the printed title.
 */
#include "inventory/forms/kc_rbb.h"

#include "inventory/dailystock.h"
#include "inventory/texts.h"

#include "common/dates.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/background.h"

#include <QDateEdit>
#include <QGridLayout>

namespace inventory {

using namespace shell::kit;

// The query reads m_day when it runs, not when it is built. That lets it be handed to the base
// class before the picker exists, provided m_day is set before the first refresh.
kc_rbb::kc_rbb(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("kc_rbb"), u("库存日报表"),
                           {.query = [this](db::Connection &c) { return daily_stock_report(c, m_day->date()); },
                            .columns = {{u("物资名称")}, {u("等级"), {}, 600}, {u("颜色"), {}, 600}},
                            .fixedTwips = 2,
                            .rights = {.menu = u(kMenuDailyStock), .exportData = u(kRightDailyExport),
                                       .print = u(kRightDailyPrint)},
                            .exportEmptyMessage = u("没有数据！")})
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    m_day = make_date(filterFrame(), QStringLiteral("DTPicker1"));
    m_day->setAccessibleName(QStringLiteral("日期"));
    m_day->setDate(common::today());
    filters()->addWidget(m_day, 0, 0);
    addToolbar({{u("报表生成"), QStyle::SP_BrowserReload},
                {u("查询"), QStyle::SP_FileDialogContentsView},
                {u("打印"), QStyle::SP_FileDialogDetailedView},
                {u("导出"), QStyle::SP_DialogSaveButton},
                {u("退出"), QStyle::SP_DialogCloseButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    resize(1000, 600);
    // Must stay after the picker is created and dated, because the refresh calls the query that
    // reads it.
    form_ini();
}

void kc_rbb::form_ini()
{
    grid()->refresh();
}

void kc_rbb::toolbarClick(const QString &caption)
{
    if (caption == u("报表生成")) {
        if (shell::check_right(u(kRightDailyGenerate)))
            kccl();
    } else if (caption == u("查询")) {
        if (shell::check_right(u(kRightDailyQuery)))
            form_ini();
    } else if (caption == u("打印")) {
        print();
    } else if (caption == u("导出")) {
        grid()->exportGrid();
    } else if (caption == u("退出")) {
        close();
    }
}

void kc_rbb::kccl()
{
    // Taken once before the work starts, so the snapshot keeps this label whatever the picker
    // shows later.
    const QDate day = m_day->date();
    const db::Outcome outcome = shell::wait_for_outcome([&](db::Connection &c) { return generate_daily_stock(c, day); });
    if (!outcome.ok()) {
        show_outcome(outcome);
        return;
    }
    // The grid keeps what it showed until 查询, unless no card counts.
    if (outcome.value.toInt() == 0)
        grid()->clearGrid();
}

void kc_rbb::print()
{
    if (grid()->isEmptyGrid() || grid()->columnCount() < 3) {
        platform::msgbox(u("请先查询！再打印。"), u(kTitlePrompt), platform::Icon::Information);
        return;
    }
    // The title is built anew at each print, since it carries the date the picker has at that
    // moment.
    grid()->spec().title = u("库存报表") + QStringLiteral("  ") + u("日期：") + common::iso_date(m_day->date());
    grid()->printGrid();
}

} // namespace inventory
