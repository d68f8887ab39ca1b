/*
 * Shows purchase or sales invoice lines in one window class whose differences all come from an
 * InvoiceReportSpec. A query checks the right, lets the modal filter dialog fill the application's
 * shared filter, and passes that filter to invoice_report. The result then goes to the grid
 * inherited from ReportWindow. The filter is shared state, so it is reset just before the dialog
 * opens and read straight after it closes.
 */
#include "querytools/forms/invoicereport.h"

#include "querytools/texts.h"

#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMdiSubWindow>
#include <QMenuBar>

namespace querytools {

using namespace shell::kit;

// The two flags at the end mean no banner and a title that stands from the first show.
const InvoiceReportSpec kPurchaseReport{"g_cg_fp", "采购发票查询", ReportSource::Purchases, kRightPurchaseReport,
                                        "2504", 21.75, "navy", false, false};
// Here the banner space is shown and the title stays blank until a query has put rows in the grid.
const InvoiceReportSpec kSalesReport{"g_cx_pro_v20", "销售发票查询", ReportSource::Sales, kRightSalesReport,
                                     "2503", 27.75, "maroon", true, true};

// The export right given to the base window is the same spec.right that query() checks, so both
// actions depend on one right.
InvoiceReport::InvoiceReport(QWidget *parent, const InvoiceReportSpec &spec)
    : output::ReportWindow(parent, QString::fromLatin1(spec.form), QString::fromUtf8(spec.caption),
                           {.fixedTwips = 200,
                            .rights = {.menu = QString::fromLatin1(spec.menuRight),
                                       .exportData = QString::fromLatin1(spec.right)}}),
      m_spec(spec)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);

    auto *bar = new QMenuBar(this);
    const struct {
        const char *name, *caption;
        std::function<void()> run;
    } items[] = {{"rcx", "查询", [this] { query(); }},
                 {"rdc", "导出", [this] { grid()->exportGrid(); }},
                 {"rexit", "退出", [this] { close(); }}};
    for (const auto &item : items) {
        QAction *a = bar->addAction(QString::fromUtf8(item.caption));
        a->setObjectName(QString::fromLatin1(item.name));
        // connect keeps its own copy of the function, so the local array may go away when the
        // constructor ends.
        connect(a, &QAction::triggered, this, item.run);
    }
    layout()->setMenuBar(bar);

    // The banner picture of the sales window; no picture of its own is shipped.
    auto *banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Picture1"));
    banner->setMinimumHeight(spec.banner ? twips(0, 0, 0, 800).height() : 0);
    banner->setVisible(spec.banner);
    m_title = make_label(filterFrame(), spec.titleAfterQuery ? QString() : QString::fromUtf8(spec.caption), {},
                         QStringLiteral("Label1"));
    QFont titleFont(QStringLiteral("华文行楷"));
    titleFont.setPointSizeF(spec.titlePoints);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(spec.titleColour)));
    m_title->setAlignment(Qt::AlignCenter);
    filters()->addWidget(banner, 0, 0);
    filters()->addWidget(m_title, 1, 0);
}

void InvoiceReport::showEvent(QShowEvent *event)
{
    output::ReportWindow::showEvent(event);
    // The parent is a QMdiSubWindow only when the window was opened as an MDI child; otherwise the
    // cast gives null and the step is skipped.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !sub->isMaximized())
        sub->showMaximized();
    if (!m_spec.titleAfterQuery) {
        m_title->setText(QString::fromUtf8(m_spec.caption));
        grid()->setColWidthTwips(0, 2);
    }
}

void InvoiceReport::query()
{
    if (!shell::check_right(QString::fromLatin1(m_spec.right)))
        return;
    auto &filter = shell::app().filter;
    // filter.mode serves both ways: it goes in as the source number, "1" for purchases or "2" for
    // sales, and is passed on below as the condition. Clearing the columns keeps a choice made for
    // the other report from carrying over.
    filter.mode = QString::number(int(m_spec.source));
    filter.columns.clear();
    // It has to be modal, because the next statement reads the filter as soon as this call
    // returns.
    shell::FormRegistry::instance().open(QStringLiteral("b_tiaojie"), shell::OpenMode::Modal);
    const QueryOutcome outcome =
        invoice_report(shell::app().mainConnection(), m_spec.source, filter.mode, filter.columns);
    if (!outcome.ok()) {
        show_outcome(outcome); // the grid keeps what it showed
        return;
    }
    // Row 0 is the heading; its height and the late title are set only when showRows reports
    // success.
    if (grid()->showRows(outcome.rows)) {
        grid()->setRowHeight(0, twips(0, 0, 0, 500).height());
        if (m_spec.titleAfterQuery)
            m_title->setText(QString::fromUtf8(m_spec.caption));
    }
    // Shown after the grid is filled, since a finished query may also carry a text, such as the
    // note that rows were cut.
    show_outcome(outcome);
}

} // namespace querytools
