/*
 * Runs one of two line reports, purchase receipts or sales, over a date range and an optional
 * counterparty. The LineReport value given to the constructor decides the texts, column, rights
 * and query, so both reports share one code path. Nothing is loaded on opening: 查询 leads to
 * query(), which fetches the rows, gives them to the grid and writes the summary from the same
 * rows.
 */
#include "reports/forms/linereport.h"

#include "reports/forms/reportskit.h"
#include "reports/texts.h"

#include "common/dates.h"
#include "db/like.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace reports {

using namespace shell::kit;

namespace {

// The query stays empty because query() fetches the rows itself and hands them over with showRows.
// No totals row is set either; the sums appear in m_summary.
output::ReportSpec line_spec(LineReport report)
{
    const bool receipts = report == LineReport::Receipts;
    return {.query = {},
            .columns = {column(receipts ? "进货号" : "销售调拨单号", receipts ? 1800 : 2000)},
            .fixedTwips = 2,
            .rights = {.exportData = u(receipts ? kRightReceiptsExport : kRightSalesExport)}};
}

} // namespace

LineReportWindow::LineReportWindow(LineReport report, QWidget *parent)
    : output::ReportWindow(parent, report == LineReport::Receipts ? QStringLiteral("rep_jh") : QStringLiteral("rep_xs"),
                           report == LineReport::Receipts ? QStringLiteral("进货") : QStringLiteral("销售"),
                           line_spec(report)),
      m_report(report)
{
    without_minimise(this);
    const bool receipts = report == LineReport::Receipts;
    QWidget *frame = filterFrame();
    QGridLayout *f = filters();
    // Both dates start at today, so an untouched range covers a single day.
    m_from = date_box(frame, QStringLiteral("DTPicker1"), common::today());
    m_to = date_box(frame, QStringLiteral("DTPicker2"), common::today());
    // A name that date_box has already given is kept; these are only the fallback.
    if (m_from->accessibleName().isEmpty())
        m_from->setAccessibleName(QStringLiteral("起始日期"));
    if (m_to->accessibleName().isEmpty())
        m_to->setAccessibleName(QStringLiteral("截止日期"));
    m_partner = make_text(frame, QStringLiteral("Text1"));
    limit_typing(m_partner, db::kSearchMaxLength);
    counterparty_search(m_partner, QStringLiteral("List"), {});
    f->addWidget(m_from, 0, 0);
    f->addWidget(m_to, 0, 1);
    f->addWidget(make_label(frame, receipts ? QStringLiteral("供应商") : QStringLiteral("用户")), 0, 2);
    f->addWidget(m_partner, 0, 3);
    // Only the sales report has this box. For receipts m_delivered stays null, which query() has
    // to allow for.
    if (!receipts) {
        m_delivered = make_check(frame, QStringLiteral("Check1"), QStringLiteral("实发"));
        f->addWidget(m_delivered, 0, 4);
    }
    m_summary = make_label(frame, {}, {}, QStringLiteral("Label1"));
    m_summary->setStyleSheet(QStringLiteral("color: red;"));
    f->addWidget(m_summary, 1, 0, 1, 5);
    addToolbar(tools({"查询", "导出", "退出"}),
               [this](const QString &caption) { toolbarClick(caption); });
    resize(twips(0, 0, 11000, 6500).size());
}

void LineReportWindow::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("查询"))
        query();
    else if (caption == QStringLiteral("导出"))
        grid()->exportGrid();
    else if (caption == QStringLiteral("退出"))
        close();
}

void LineReportWindow::query()
{
    const bool receipts = m_report == LineReport::Receipts;
    // Each report has its own query right, and without it the grid and summary stay as they were.
    if (!shell::check_right(u(receipts ? kRightReceiptsQuery : kRightSalesQuery)))
        return;
    const QDate first = m_from->date(), last = m_to->date();
    const QString partner = m_partner->text();
    // The null test comes first, so receipts yield false without touching a box that does not
    // exist.
    const bool delivered = m_delivered && m_delivered->isChecked();
    db::QueryRows rows;
    // When guarded reports failure, the return leaves the previous rows and their summary standing
    // together. The lambda fills rows by reference, so rows is declared outside it.
    if (!guarded([&] {
            rows = receipts ? received_lines(shell::app().mainConnection(), first, last, partner)
                            : sales_lines(shell::app().mainConnection(), first, last, delivered, partner);
        }))
        return;
    grid()->showRows(rows);
    m_summary->setText(line_summary(m_report, rows, delivered));
}

} // namespace reports
