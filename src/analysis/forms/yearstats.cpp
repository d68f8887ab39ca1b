/*
 * Shows sales, cost and gross profit for a year from one of two stored tables, one kept by
 * delivery and one by billing date. The same class serves both; the table decides the captions,
 * the rights and the extra control, a chart button for delivery or a check box for billing. 处理
 * builds from the picked date, and the grid then reads that date's year.
 */
#include "analysis/forms/yearstats.h"

#include "analysis/forms/analysiskit.h"
#include "analysis/texts.h"

#include "common/dates.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

namespace analysis {

using namespace shell::kit;

namespace {

// The windows' differences all hang on this test; any table other than Delivery is treated as the
// billing one.
bool delivery(YearTable t)
{
    return t == YearTable::Delivery;
}

// Both windows share the columns, so a column change affects both; only the menu number and the
// export right differ.
output::ReportSpec year_spec(YearTable t)
{
    return work_table_spec({{QStringLiteral("统计日期"), 2300},
                            {QStringLiteral("销售金额"), 1000},
                            {QStringLiteral("去税毛利"), 1400, true},
                            {QStringLiteral("销售成本"), 1400, true},
                            {QStringLiteral("含税毛利"), 1400, true},
                            {QStringLiteral("含税毛利率"), 1400}},
                           {},
                           {.menu = delivery(t) ? QStringLiteral("2512") : QStringLiteral("2511"),
                            .exportData = u(delivery(t) ? kRightYearDeliveryExport : kRightYearBillingExport)});
}

} // namespace

YearStatistics::YearStatistics(YearTable table, QWidget *parent)
    : AnalysisWindow(parent, delivery(table) ? QStringLiteral("qm_year_xstjfx") : QStringLiteral("qm_year_xstj"),
                           delivery(table) ? QStringLiteral("年度销售统计报表") : QStringLiteral("年度销售统计分析"),
                           year_spec(table)),
      m_table(table)
{
    QWidget *frame = filterFrame();
    m_date = make_date(frame, QStringLiteral("DTPicker1"));
    QList<shell::kit::Tool> tools{{QStringLiteral("查询"), QStyle::SP_FileDialogContentsView},
                                  {QStringLiteral("处理"), QStyle::SP_BrowserReload},
                                  {QStringLiteral("导出"), QStyle::SP_DialogSaveButton}};
    if (delivery(table)) {
        filters()->addWidget(make_label(frame, QStringLiteral("出库月份"), {}, QStringLiteral("Label1")), 0, 0);
        filters()->addWidget(m_date, 0, 1);
        // toolbarClick accepts this caption only for the delivery table, so the button and that
        // test belong together.
        tools << shell::kit::Tool{QStringLiteral("图表"), QStyle::SP_FileDialogInfoView};
    } else {
        filters()->addWidget(make_label(frame, QStringLiteral("以开单日期统计"), {}, QStringLiteral("Label2")), 0, 0, 1, 2);
        filters()->addWidget(make_label(frame, QStringLiteral("开单日期"), {}, QStringLiteral("Label1")), 1, 0);
        filters()->addWidget(m_date, 1, 1);
        // Only the billing window has this box, which is why toolbarClick tests the pointer before
        // asking for its state.
        m_delivered = make_check(frame, QStringLiteral("Check1"), u(kDelivered));
        filters()->addWidget(m_delivered, 1, 2);
    }
    // The year is taken from the picker at each run, so changing the date has no effect until the
    // next refresh.
    grid()->spec().query = [this](db::Connection &c) { return year_rows(c, m_table, m_date->date().year()); };
    addToolbar(tools, [this](const QString &caption) { toolbarClick(caption); });
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(twips(0, 0, 8430, 4290).size());
}

void YearStatistics::load()
{
    // Opening the billing statistics needs no right here; only the delivery table is tested.
    if (delivery(m_table) && !shell::check_right(u(kRightYearDelivery)))
        return;
    // The query reads the picker, so the date must be set before the refresh.
    m_date->setDate(common::today());
    grid()->refresh();
}

void YearStatistics::toolbarClick(const QString &caption)
{
    const bool d = delivery(m_table);
    if (caption == QStringLiteral("查询")) {
        // Reading follows the same rule as opening, whereas 处理 below asks for a right with either
        // table.
        if (!d || shell::check_right(u(kRightYearDelivery)))
            grid()->refresh();
    } else if (caption == QStringLiteral("处理")) {
        if (!shell::check_right(u(d ? kRightYearDelivery : kRightYearBillingBuild)))
            return;
        const QDate picked = m_date->date();
        // Always false in the delivery window, which has no such box.
        const bool deliveredOnly = m_delivered && m_delivered->isChecked();
        // The build gets the whole date and the read only the year: with 2024-05-17 picked,
        // build_month receives that day and the grid then shows the rows of 2024.
        run_build([&](db::Connection &c) { return build_month(c, m_table, picked, deliveredOnly); });
        grid()->refresh();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    } else if (caption == QStringLiteral("图表") && d) {
        if (!shell::check_right(u(kRightYearDelivery)))
            return;
        // The chart dialog takes its year from this text in its constructor, so it must be set
        // before the form is opened: 2024-05-17 charts 2024.
        shell::app().dateParam = m_date->date().toString(Qt::ISODate);
        shell::FormRegistry::instance().open(QStringLiteral("crm_j_cp"), shell::OpenMode::Modeless);
    }
}

} // namespace analysis
