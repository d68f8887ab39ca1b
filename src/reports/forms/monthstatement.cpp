/*
 * Shows a month's statement of received goods or confirmed sales and rebuilds it on request.
 * Creating the window loads no statement; the first showEvent checks the right, sets the month to
 * today and calls showMonth(). From then on the toolbar drives it, with 查询 reading what is stored
 * and 处理 rebuilding it before reading. The purchase side adds a range query with a different
 * column layout, so each query sets its layout before refreshing the same grid.
 */
#include "reports/forms/monthstatement.h"

#include "reports/forms/reportskit.h"
#include "reports/texts.h"

#include "common/dates.h"
#include "db/like.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"

#include <QToolBar>
#include <QLabel>
#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>

namespace reports {

using namespace shell::kit;

namespace {

// Both sides have six columns in the same order, and only headings, widths and rights depend on
// the side. The query is empty because showMonth() and rangeQuery() pass theirs to refresh.
output::ReportSpec statement_spec(Side side)
{
    const bool purchase = side == Side::Purchase;
    return {.query = {},
            .columns = {column(purchase ? "供应商" : "用户", 1400), column(purchase ? "入库日期" : "报表日期", 1000),
                        column("摘要", purchase ? 2100 : 2400), column("数量", 1100, true),
                        column(purchase ? "实收数量" : "实发数量", 1100, true), column("金额", purchase ? 1600 : 1100, true)},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(purchase ? kRightPurchaseStatementMenu : kRightSalesStatementMenu),
                       .exportData = u(purchase ? kRightPurchaseStatementExport : kRightSalesStatementExport)}};
}

// Takes totals and rights from the purchase statement and replaces the columns alone.
output::ReportSpec statement_range_spec()
{
    output::ReportSpec spec = statement_spec(Side::Purchase);
    spec.columns = {column("供应商", 1400), column("输入日期", 1000), column("入库日期", 2100), column("数量", 1100, true),
                    column("入库数量", 1100, true), column("入库金额", 1600, true)};
    return spec;
}

} // namespace

MonthStatement::MonthStatement(Side side, QWidget *parent)
    : output::ReportWindow(parent, side == Side::Purchase ? QStringLiteral("qm_month_jh_bb") : QStringLiteral("qm_month_xs_bb"),
                           side == Side::Purchase ? QStringLiteral("进货月报") : QStringLiteral("销售月报"),
                           statement_spec(side)),
      m_side(side), m_monthSpec(statement_spec(side)), m_rangeSpec(statement_range_spec())
{
    without_minimise(this);
    QWidget *frame = filterFrame();
    QGridLayout *f = filters();
    m_month = make_date(frame, QStringLiteral("DTPicker1"));
    m_month->setDate(QDate());
    f->addWidget(make_label(frame, QStringLiteral("月份")), 0, 0);
    f->addWidget(m_month, 0, 1);
    // Only purchases get the range filters. For sales m_from, m_to and m_supplier stay null, and
    // there is no Toolbar2 to start rangeQuery().
    if (side == Side::Purchase) {
        m_from = date_box(frame, QStringLiteral("DTPicker2"), common::today());
        m_to = date_box(frame, QStringLiteral("DTPicker3"), common::today());
        m_supplier = make_text(frame, QStringLiteral("Text"));
        limit_typing(m_supplier, db::kSearchMaxLength);
        counterparty_search(m_supplier, QStringLiteral("List"), QStringLiteral("上"));
        f->addWidget(make_label(frame, QStringLiteral("起始时间")), 1, 0);
        f->addWidget(m_from, 1, 1);
        f->addWidget(make_label(frame, QStringLiteral("终止时间")), 1, 2);
        f->addWidget(m_to, 1, 3);
        // The supplier takes the row under the dates: beside them a name
        // had room for two characters.
        keep_room_for(m_supplier, Holds::Name);
        f->addWidget(make_label(frame, QStringLiteral("供应商")), 2, 0);
        f->addWidget(m_supplier, 2, 1, 1, 3);
        // The caption is ignored because this toolbar has a single button.
        f->addWidget(make_toolbar(frame, QStringLiteral("Toolbar2"),
                                  tools({"查询"}),
                                  [this](const QString &) { rangeQuery(); }),
                     2, 4);
    }
    addToolbar(tools({"查询", "处理", "导出", "退出"}),
               [this](const QString &caption) { toolbarClick(caption); });
    resize(twips(0, 0, side == Side::Purchase ? 9510 : 8610, 5130).size());
}

// One right per side covers the first load, 查询 and 处理, so a change here affects all three.
QString MonthStatement::right() const
{
    return u(m_side == Side::Purchase ? kRightPurchaseStatement : kRightSalesStatement);
}

// A window can receive more than one show event, and m_opened limits the first load to one. It is
// set before the right is tested, so a refusal is not followed by another check when the window is
// shown again.
void MonthStatement::showEvent(QShowEvent *event)
{
    output::ReportWindow::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    // Without the right the window stays open, empty, its month unset.
    if (!shell::check_right(right()))
        return;
    // The date has to be set first, because showMonth() reads the month from this field.
    m_month->setDate(common::today());
    showMonth();
}

// Puts the month layout back before loading, since rangeQuery() may have replaced it. The grid
// gets a copy, so m_monthSpec can be reused.
void MonthStatement::showMonth()
{
    grid()->spec() = m_monthSpec;
    grid()->refresh(output::list_pages(month_statement_query(m_side, m_month->date(), shell::app().mainConnection().backend())));
}

void MonthStatement::toolbarClick(const QString &caption)
{
    if (caption == QStringLiteral("查询")) {
        if (shell::check_right(right()))
            showMonth();
    } else if (caption == QStringLiteral("处理")) {
        if (!shell::check_right(right()))
            return;
        // The month is fixed before the rebuild starts, and the lambda refers to this local, so it
        // must not be kept beyond this block. showMonth() then reads the rebuilt statement.
        const QDate month = m_month->date();
        run_rebuild([&](db::Connection &c) { return rebuild_month_statement(c, m_side, month); });
        showMonth();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    } else if (caption == QStringLiteral("退出")) {
        close();
    }
}

// May be called on the purchase side only, as it uses the three filter fields without a null test.
// The grid keeps the range layout until showMonth() sets the other one.
void MonthStatement::rangeQuery()
{
    grid()->spec() = m_rangeSpec;
    grid()->refresh(output::list_pages(statement_range_query(m_supplier->text(), m_from->date(), m_to->date())));
}

} // namespace reports
