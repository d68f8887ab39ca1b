/*
 * Draws one year's monthly gross profit without VAT as a bar chart in a fixed-size dialog. The
 * constructor settles the year and lays out an empty chart view; the data is read at the first
 * show, and the heading is filled only once there are bars to show.
 */
#include "analysis/forms/crm_j_cp.h"

#include "analysis/profit.h"
#include "analysis/texts.h"

#include "common/dates.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QValueAxis>
#include <QVBoxLayout>

namespace analysis {

using namespace shell::kit;

crm_j_cp::crm_j_cp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("crm_j_cp"));
    setWindowTitle(QStringLiteral("公司按月去税毛利"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Ten characters are enough for the date part: 2024-03-01 00:00:00 is cut to 2024-03-01 and
    // gives 2024. Empty or unreadable text falls back to today's year.
    const QDate handed = QDate::fromString(shell::app().dateParam.trimmed().left(10), Qt::ISODate);
    m_year = handed.isValid() ? handed.year() : common::today().year();
    m_heading = make_label(this, {}, {}, QStringLiteral("Label1"));
    m_heading->setFont(QFont(QStringLiteral("华文行楷"), 14));
    m_heading->setAlignment(Qt::AlignCenter);
    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("MSChart1"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_chart, 1);
    setFixedSize(twips(0, 0, 9300, 4935).size());
}

void crm_j_cp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_built) {
        // Set before building, so a later show neither repeats the message after a failure or an
        // empty year nor draws the chart again.
        m_built = true;
        build();
    }
}

void crm_j_cp::build()
{
    QList<ChartPoint> points;
    if (!guarded([&] { points = chart_points(shell::app().mainConnection(), m_year); }))
        return;
    if (points.isEmpty()) {
        platform::msgbox(u(kNoChartData), {}, platform::Icon::Critical);
        return;
    }
    auto *bars = new QBarSet(QStringLiteral("去税毛利"));
    QStringList months;
    // Bars and labels are matched by position, so both lists grow together. Rows for months 1 and
    // 3 give two adjacent bars labelled 1 and 3, with no gap for month 2.
    for (const ChartPoint &p : points) {
        *bars << p.value;
        months << QString::number(p.month);
    }
    auto *series = new QBarSeries;
    series->append(bars);
    auto *chart = new QChart;
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(months);
    // An axis has to belong to the chart before the series can be attached to it, and so does the
    // series.
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->hide();
    m_chart->setChart(chart);
    m_heading->setText(shell::app().login.orgName + QString::number(m_year) + QStringLiteral("毛利状况"));
}

} // namespace analysis
