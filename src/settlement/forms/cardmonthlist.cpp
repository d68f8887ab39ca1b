/*
 * Builds the month-list window for purchase or sales cards from a single CardKind, which picks the
 * form names, the summed columns, the rights and the drill-down target. The constructor hands the
 * base window a report spec whose query reads the whole view, and the toolbar's month query
 * replaces that query for one refresh. The first show and a return from another window both run
 * activate(). Two flags, m_shown and m_left, decide when that reload happens.
 */
#include "settlement/forms/cardmonthlist.h"

#include "settlement/cardlists.h"
#include "settlement/texts.h"

#include "common/dates.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/background.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace settlement {

using namespace shell::kit;

namespace {

// The query lambda holds its own copy of kind because the spec outlives this call. The column
// names must match the captions of the kind's view, so purchase and sales need separate lists.
output::ReportSpec month_list_spec(CardKind kind)
{
    const bool purchase = kind == CardKind::Purchase;
    // The fifth, sixth, eighth and ninth columns of the card views.
    const QStringList summed = purchase ? QStringList{QStringLiteral("入库数量"), QStringLiteral("入库金额"),
                                                      QStringLiteral("入库件数"), QStringLiteral("发票总金额")}
                                        : QStringList{QStringLiteral("实发数量"), QStringLiteral("总金额"),
                                                      QStringLiteral("实发件数"), QStringLiteral("发票金额")};
    output::ReportSpec spec{.query = [kind](db::Connection &c) { return card_view_rows(c, kind); },
                            .fixedTwips = 2,
                            .totals = output::ReportTotals{},
                            .rights = {.menu = u(purchase ? kRightPurchaseList : kRightSalesList),
                                       .exportData = u(purchase ? kRightPurchaseList : kRightSalesList)},
                            .drillDown = {.form = purchase ? QStringLiteral("qm_pz") : QStringLiteral("qm_xs_jsd"),
                                          .mode = shell::OpenMode::Modeless}};
    for (const QString &name : summed)
        spec.columns.append({name, {}, 0, {}, true});
    return spec;
}

} // namespace

// The spec is built from the kind parameter, not m_kind, because the base class is constructed
// before the member is set.
CardMonthList::CardMonthList(CardKind kind, QWidget *parent)
    : output::ReportWindow(parent, kind == CardKind::Purchase ? QStringLiteral("qm_jh_jsd_cx") : QStringLiteral("qm_xs_jsd_cx"),
                           kind == CardKind::Purchase ? QStringLiteral("进货结算单") : QStringLiteral("销售结算单"),
                           month_list_spec(kind)),
      m_kind(kind)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setStyleSheet(QStringLiteral("QDialog, QLabel { background-color: rgb(255, 224, 192); }"));
    QWidget *frame = filterFrame();
    m_heading = make_label(frame, QString(), {}, QStringLiteral("Label2"));
    m_heading->setFont(QFont(QStringLiteral("华文行楷"), 12));
    m_month = make_date(frame, QStringLiteral("DTPicker1"));
    filters()->addWidget(m_heading, 0, 0, 1, 2);
    filters()->addWidget(make_label(frame, QStringLiteral("月份"), {}, QStringLiteral("Label1")), 1, 0);
    filters()->addWidget(m_month, 1, 1);
    addToolbar({{QStringLiteral("查询"), QStyle::SP_FileDialogContentsView},
                {QStringLiteral("结算发票"), QStyle::SP_BrowserReload},
                {QStringLiteral("导出"), QStyle::SP_DialogSaveButton},
                {QStringLiteral("退出"), QStyle::SP_DialogCloseButton}},
               [this](const QString &caption) { toolbarClick(caption); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this] { grid()->drillDown(); });
    resize(twips(0, 0, 12000, 7200).size());
}

void CardMonthList::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("查询")) {
        const QDate month = m_month->date();
        // The date is read from the picker beforehand and copied into the lambda, so the query
        // itself touches no widget.
        grid()->refresh([this, month](db::Connection &c) { return card_view_month(c, m_kind, month); });
    } else if (caption == QStringLiteral("结算发票")) {
        copyInvoiceNumbers();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    } else if (caption == QStringLiteral("退出")) {
        close();
    }
}

void CardMonthList::activate()
{
    // Without an argument the grid runs the spec's own query, so a month chosen earlier is
    // dropped. Setting the picker to today does not filter the rows.
    grid()->refresh();
    m_heading->setText(shell::app().login.orgName.trimmed());
    m_month->setDate(common::today());
}

void CardMonthList::copyInvoiceNumbers()
{
    const CardKind kind = m_kind;
    // A failed outcome ends the method after show_outcome has dealt with it. The closing message
    // is for sales cards; a purchase run ends without it. The grid is not reloaded here.
    const db::Outcome outcome = shell::wait_for_outcome([kind](db::Connection &c) { return copy_invoice_numbers(c, kind); });
    if (!show_outcome(outcome))
        return;
    if (m_kind == CardKind::Sales)
        platform::msgbox(u(kInvoicesCopied), {}, platform::Icon::Information);
}

void CardMonthList::showEvent(QShowEvent *event)
{
    output::ReportWindow::showEvent(event);
    // Qt sends a show event again when a hidden window reappears, so the flag limits this load to
    // the first one.
    if (!m_shown) {
        m_shown = true;
        activate();
    }
}

void CardMonthList::changeEvent(QEvent *event)
{
    output::ReportWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        // Activation alone does not reload: m_left must have been set by the deferred check below,
        // and it is cleared before activate() so one departure causes one reload.
        if (m_left) {
            m_left = false;
            activate();
        }
        return;
    }
    // A message box or dialog of this window does not count as leaving it;
    // the window that became active is known once the change has settled.
    QTimer::singleShot(0, this, [this] {
        // The walk goes up the parents of the active window. A message box parented to this window
        // reaches this and returns, leaving m_left false; an unrelated window runs out of parents.
        QWidget *now = QApplication::activeWindow();
        for (QWidget *w = now; w; w = w->parentWidget())
            if (w == this)
                return;
        // activeWindow() is null when another application has the focus, so switching programs and
        // back keeps the rows and the chosen month.
        if (now)
            m_left = true;
    });
}

} // namespace settlement
