/*
 * Lets the user look up sales lines by date range, delivery state and customer. The constructor
 * builds the filters and describes the grid, but leaves the query empty, so the window opens
 * without loading lines. 查询 reads the filters once and gives the grid a query that calls
 * sales_enquiry with those values; 导出 hands over to the grid's own export.
 */
#include "reports/forms/qm_xs_cx.h"

#include "reports/forms/reportskit.h"
#include "reports/salesreports.h"
#include "reports/texts.h"

#include "common/dates.h"
#include "db/like.h"
#include "kit/formkit.h"

#include <QLabel>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>

namespace reports {

using namespace shell::kit;

qm_xs_cx::qm_xs_cx(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("qm_xs_cx"), QStringLiteral("销售查询"),
                           {.query = {},
                            .columns = {column("销售调拨单号", 1500), column("分录id", 500), summed("调拨数量"),
                                        summed("实发数量"), summed("实发件数"), summed("总金额"), summed("运费"),
                                        summed("吊费")},
                            .fixedTwips = 2,
                            .totals = output::ReportTotals{},
                            .rights = {.menu = u(kRightEnquiryMenu), .exportData = u(kRightEnquiryExport)}})
{
    without_minimise(this);
    QWidget *frame = filterFrame();
    QGridLayout *f = filters();
    // Both ends start at today, so the first enquiry covers one day unless the user changes it.
    m_from = date_box(frame, QStringLiteral("DTPicker1"), common::today());
    m_to = date_box(frame, QStringLiteral("DTPicker2"), common::today());
    m_delivered = make_check(frame, QStringLiteral("Check1"), QStringLiteral("实际出库"));
    m_oneCustomer = make_check(frame, QStringLiteral("Check2"), QStringLiteral("用户"));
    m_customer = make_text(frame, QStringLiteral("Text"));
    limit_typing(m_customer, db::kSearchMaxLength);
    counterparty_search(m_customer, QStringLiteral("List"), QStringLiteral("外"));
    f->addWidget(make_label(frame, QStringLiteral("起始")), 0, 0);
    f->addWidget(m_from, 0, 1);
    f->addWidget(make_label(frame, QStringLiteral("终止")), 0, 2);
    f->addWidget(m_to, 0, 3);
    f->addWidget(m_delivered, 0, 4);
    // The check box stands where a label would, in front of the customer field, and its state is
    // passed to the enquiry separately from the text.
    f->addWidget(m_oneCustomer, 1, 0);
    f->addWidget(m_customer, 1, 1, 1, 3);
    addToolbar(tools({"查询", "导出", "退出"}),
               [this](const QString &caption) { toolbarClick(caption); });
    resize(twips(0, 0, 11000, 6500).size());
}

void qm_xs_cx::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("查询")) {
        const QDate first = m_from->date(), last = m_to->date();
        const bool delivered = m_delivered->isChecked(), one = m_oneCustomer->isChecked();
        const QString customer = m_customer->text();
        // The values are captured by copy, so the query neither reads the widgets nor depends on
        // these locals once this function has returned. Later changes to the filters take effect
        // only with the next 查询. The customer text is passed even when the box is clear, and
        // sales_enquiry receives the flag to tell the two cases apart.
        grid()->refresh([=](db::Connection &c) { return sales_enquiry(c, first, last, delivered, one, customer); });
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    } else if (caption == QStringLiteral("退出")) {
        close();
    }
}

} // namespace reports
