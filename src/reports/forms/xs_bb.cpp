/*
 * Lets the user build, view, print and export one day's sales. The constructor lays out the date
 * box and the toolbar, and toolbarClick then does the work by button caption. Building writes the
 * day's rows to rep_rbb, while the grid is filled by a separate query, so a build alone brings no
 * new figures to the screen.
 */
#include "reports/forms/xs_bb.h"

#include "reports/forms/reportskit.h"
#include "reports/salesreports.h"
#include "reports/texts.h"

#include "common/dates.h"
#include "platform/prompt.h"
#include "kit/formkit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

namespace reports {

using namespace shell::kit;

// The spec's query stays empty because toolbarClick hands the grid a query that holds the chosen
// day.
xs_bb::xs_bb(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("xs_bb"), QStringLiteral("销售日报"),
                           {.query = {},
                            .columns = {column("调拨单号", 2000)},
                            .fixedTwips = 10,
                            .listStyle = true,
                            .rights = {.menu = u(kRightDailyMenu),
                                       .exportData = u(kRightDailyExport),
                                       .print = u(kRightDailyPrint)}})
{
    without_minimise(this);
    QWidget *frame = filterFrame();
    QGridLayout *f = filters();
    // toolbarClick reads m_day before anything else, so it must be set before a button can be
    // pressed.
    m_day = date_box(frame, QStringLiteral("DTPicker1"), common::today());
    f->addWidget(make_label(frame, QStringLiteral("日期")), 0, 0);
    f->addWidget(m_day, 0, 1);
    f->addWidget(make_label(frame, QStringLiteral("以开单日期为准"), {}, QStringLiteral("Label2")), 0, 2);
    QLabel *counted = make_label(frame, QStringLiteral("统计的是开单数量"), {}, QStringLiteral("Label1"));
    counted->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    f->addWidget(counted, 0, 3);
    addToolbar(tools({"生成报表", "查询", "打印", "导出", "退出"}),
               [this](const QString &caption) { toolbarClick(caption); });
    grid()->setColWidthTwips(0, 2);
    resize(twips(0, 0, 12000, 7000).size());
}

// The texts compared here must equal the captions given to tools() in the constructor; a caption
// that matches no branch does nothing.
void xs_bb::toolbarClick(const QString &caption)
{
    const QDate day = m_day->date();
    if (caption == QStringLiteral("生成报表")) {
        if (!shell::check_right(u(kRightDailyBuild)))
            return;
        // -1 is no line count, so the grid is left alone if the lambda ends before lines is set.
        int lines = -1;
        run_rebuild([&](db::Connection &c) {
            db::Outcome o = generate_daily_report(c, day);
            lines = o.value.toInt();
            return o;
        });
        // A day without lines empties the grid; otherwise the report shows on 查询.
        if (lines == 0)
            grid()->clearGrid();
    } else if (caption == QStringLiteral("查询")) {
        if (shell::check_right(u(kRightDailyQuery)))
            grid()->refresh([day](db::Connection &c) { return daily_report(c, day); });
    } else if (caption == QStringLiteral("打印")) {
        if (!shell::check_right(u(kRightDailyPrint)))
            return;
        // Printing needs at least two rows and three columns; a grid of one row gets the message
        // instead.
        if (grid()->isEmptyGrid() || grid()->rows() < 2 || grid()->cols() < 3) {
            platform::msgbox(u(kDailyPrintFirst), u(kDailyPrintTitle), platform::Icon::Information);
            return;
        }
        grid()->spec().title = daily_print_title(day);
        grid()->printGrid();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    } else if (caption == QStringLiteral("退出")) {
        close();
    }
}

} // namespace reports
