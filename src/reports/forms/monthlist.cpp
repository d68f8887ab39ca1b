/*
 * Shows a month's purchase or sales list, rebuilds it, and finds, opens or deletes single
 * documents from it. One grid serves two layouts, so each query first puts m_monthSpec or
 * m_rangeSpec into it and then refreshes. A click stores the row's number in m_number, which 删除
 * uses later; a double click works the number out afresh and passes it to the document window
 * through shell::app().currentDocKey. The Side given at construction selects the texts, rights and
 * queries, and which filter widgets exist.
 */
#include "reports/forms/monthlist.h"

#include "reports/forms/reportskit.h"
#include "reports/texts.h"

#include "common/dates.h"
#include "db/like.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QToolBar>
#include <QLabel>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace reports {

using namespace shell::kit;

namespace {

// Both sides keep the same six columns in the same order; only headings, widths and rights differ.
// The query is empty because each refresh brings its own.
output::ReportSpec month_spec(Side side)
{
    const bool purchase = side == Side::Purchase;
    return {.query = {},
            .columns = {column(purchase ? "供应商" : "用户", 1400), column("输入日期", 1000),
                        column("摘要", purchase ? 2100 : 2400), column("数量", 1100, true),
                        column(purchase ? "实收数量" : "实发数量", 1100, true), column("金额", purchase ? 1600 : 1100, true)},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(purchase ? kRightPurchaseListMenu : kRightSalesListMenu),
                       .exportData = u(purchase ? kRightPurchaseListExport : kRightSalesListExport)}};
}

// Starts from the month layout and replaces only the columns, so the totals setting and the rights
// stay the same for both layouts.
output::ReportSpec range_spec(Side side)
{
    output::ReportSpec spec = month_spec(side);
    if (side == Side::Purchase) {
        spec.columns = {column("进货号", 1600), column("供应商", 1000), column("输入日期", 1000), column("原进货合同", 1100),
                        column("产品名称", 1100), column("产品编码", 1600), summed("数量"), summed("入库数量"),
                        summed("入库金额")};
    } else {
        spec.columns = {column("分录id", 800), summed("调拨数量"), summed("实发数量"), summed("总金额"), summed("运费"),
                        summed("吊费")};
    }
    return spec;
}

} // namespace

MonthList::MonthList(Side side, QWidget *parent)
    : output::ReportWindow(parent, side == Side::Purchase ? QStringLiteral("qm_month_jh") : QStringLiteral("qm_month_xs"),
                           side == Side::Purchase ? QStringLiteral("月进货清单") : QStringLiteral("月销售清单"),
                           month_spec(side)),
      m_side(side), m_monthSpec(month_spec(side)), m_rangeSpec(range_spec(side))
{
    without_minimise(this);
    const bool purchase = side == Side::Purchase;
    QWidget *frame = filterFrame();
    QGridLayout *f = filters();
    m_month = date_box(frame, QStringLiteral("DTPicker1"), common::today());
    f->addWidget(make_label(frame, QStringLiteral("月份"), {}, QStringLiteral("Label1")), 0, 0);
    f->addWidget(m_month, 0, 1);
    // The index equals the box number that filterClick receives, so element 0 is never filled and
    // stays null.
    m_check[1] = make_check(frame, QStringLiteral("Check1"), purchase ? QStringLiteral("没实收显示") : QStringLiteral("没实发显示"));
    m_check[2] = make_check(frame, QStringLiteral("Check2"), purchase ? QStringLiteral("实收显示") : QStringLiteral("实发显示"));
    f->addWidget(m_check[1], 0, 2);
    f->addWidget(m_check[2], 0, 3);
    // The clicked signal comes from the user's action and not from setChecked, so code may change
    // a box without starting a query. The box number is captured by value because the loop
    // variable is gone when the click arrives.
    for (int box : {1, 2})
        connect(m_check[box], &QCheckBox::clicked, this, [this, box] { filterClick(box); });
    // On the sales side m_supplier, m_order and m_receipt stay null, so code that uses them must
    // run for purchases only.
    if (purchase) {
        m_supplier = make_text(frame, QStringLiteral("Text"));
        limit_typing(m_supplier, db::kSearchMaxLength);
        keep_room_for(m_supplier, Holds::Name);
        f->addWidget(make_label(frame, QStringLiteral("供应商"), {}, QStringLiteral("Label2")), 0, 4);
        f->addWidget(m_supplier, 0, 5);
        // Picking a name from the search list runs the supplier query directly, without a toolbar
        // click.
        connect(counterparty_search(m_supplier, QStringLiteral("List"), QStringLiteral("上")),
                &shell::kit::PickField::picked, this, [this](const QString &name) { showSupplier(name); });
        m_order = new QRadioButton(QStringLiteral("采购单"), frame);
        m_order->setObjectName(QStringLiteral("Option1"));
        m_receipt = new QRadioButton(QStringLiteral("入库单"), frame);
        m_receipt->setObjectName(QStringLiteral("Option2"));
        // The two buttons share a parent, so Qt lets only one be checked. The choice takes effect
        // in open(), where it decides between c_cgd and c_rkd.
        m_order->setChecked(true);
        f->addWidget(m_order, 1, 0);
        f->addWidget(m_receipt, 1, 1);
    }
    m_from = date_box(frame, QStringLiteral("DTPicker2"), QDate(2002, 11, 16));
    m_to = date_box(frame, QStringLiteral("DTPicker3"), common::today());
    f->addWidget(make_label(frame, QStringLiteral("起始日期"), {}, QStringLiteral("Label3(0)")), 1, 2);
    f->addWidget(m_from, 1, 3);
    f->addWidget(make_label(frame, QStringLiteral("终止日期"), {}, QStringLiteral("Label3(1)")), 1, 4);
    f->addWidget(m_to, 1, 5);
    f->addWidget(make_toolbar(frame, QStringLiteral("Toolbar2"),
                              tools({"查询", "删除"}),
                              [this](const QString &caption) { rangeClick(caption); }),
                 1, 6);
    // Both sides need this field, because pick() writes to it and deleteLine() reads it. For
    // purchases it is hidden and only carries the clicked number; for sales it is visible in the
    // filter row.
    m_number = make_text(frame, purchase ? QStringLiteral("Text1") : QStringLiteral("Text1(0)"));
    if (purchase) {
        m_number->hide();
    } else {
        keep_room_for(m_number, Holds::Document);
        f->addWidget(make_label(frame, QStringLiteral("销售单"), {}), 1, 0);
        f->addWidget(m_number, 1, 1);
    }
    addToolbar(tools({"查询", "处理", "导出", "退出"}),
               [this](const QString &caption) { toolbarClick(caption); });
    connect(grid(), &platform::FlexGrid::cellClicked, this, [this](int row) { pick(row); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this](int row) { open(row); });
    resize(twips(0, 0, 11000, 7000).size());
    // Comes last because showMonth() reads m_month and refreshes the grid.
    showMonth();
}

// The layout is set again each time, since a range query may have left its own in the grid. The
// assignment copies, so m_monthSpec itself stays unchanged for the next call.
void MonthList::showMonth(Delivered filter)
{
    grid()->spec() = m_monthSpec;
    const QDate month = m_month->date();
    grid()->refresh(output::list_pages(month_list_query(m_side, month, shell::app().mainConnection().backend(), filter)));
}

void MonthList::toolbarClick(const QString &caption)
{
    const bool purchase = m_side == Side::Purchase;
    if (caption == QStringLiteral("查询")) {
        // Only the purchase side asks for a right here.
        if (purchase && !shell::check_right(u(kRightPurchaseListQuery)))
            return;
        showMonth();
    } else if (caption == QStringLiteral("处理")) {
        if (!shell::check_right(u(purchase ? kRightPurchaseListBuild : kRightSalesListBuild)))
            return;
        const QDate month = m_month->date();
        // The month is read once, before the rebuild, and the lambda refers to that local. The
        // list is then read again with the default filter, Delivered::All.
        run_rebuild([&](db::Connection &c) { return rebuild_month_list(c, m_side, month); });
        showMonth();
    } else if (caption == QStringLiteral("导出")) {
        grid()->exportGrid();
    } else if (caption == QStringLiteral("退出")) {
        close();
    }
}

// Only the box just clicked counts. Ticking box 1 shows Delivered::Nothing, ticking box 2 shows
// Delivered::Something, and clearing either one returns to the unfiltered month.
void MonthList::filterClick(int box)
{
    if (!m_check[box]->isChecked())
        showMonth();
    else
        showMonth(box == 1 ? Delivered::Nothing : Delivered::Something);
}

// Uses the month layout, but the query is given the name alone, so the month picked in m_month
// plays no part.
void MonthList::showSupplier(const QString &name)
{
    grid()->spec() = m_monthSpec;
    grid()->refresh(output::list_pages(supplier_list_query(name)));
}

void MonthList::rangeClick(const QString &caption)
{
    if (caption == QStringLiteral("查询")) {
        grid()->spec() = m_rangeSpec;
        grid()->refresh(output::list_pages(list_range_query(m_side, m_from->date(), m_to->date())));
    } else if (caption == QStringLiteral("删除")) {
        deleteLine();
    }
}

// The grid may hold the month list or the range query, whose layouts differ. The texts of columns
// 3 and 1 therefore both go to picked_number along with the side, and pick() and open() share the
// result.
QString MonthList::numberOf(int row) const
{
    return picked_number(m_side, grid()->textMatrix(row, 3), grid()->textMatrix(row, 1));
}

void MonthList::pick(int row)
{
    // Row 0 and below carry no document, and an empty grid has no number to take; m_number then
    // keeps its earlier value.
    if (grid()->isEmptyGrid() || row < 1)
        return;
    m_number->setText(numberOf(row));
}

void MonthList::open(int row)
{
    if (grid()->isEmptyGrid() || row < 1)
        return;
    const QString number = numberOf(row);
    if (m_side == Side::Sales) {
        shell::app().currentDocKey = number;
        shell::FormRegistry::instance().open(QStringLiteral("c_xs"), shell::OpenMode::Modeless);
        return;
    }
    // The key must be set before the window is opened. Purchase documents get a T in front, so the
    // number 1024 is passed as T1024, while the sales branch above passes the number unchanged.
    shell::app().currentDocKey = QStringLiteral("T") + number;
    if (m_order->isChecked()) {
        // The order opens at once; the receipt opens only after a Yes to the question.
        shell::FormRegistry::instance().open(QStringLiteral("c_cgd"), shell::OpenMode::Modeless);
    } else if (platform::msgbox(u(kReceiptQuestion), u(kTitleSystem), platform::Icon::Question, platform::Buttons::YesNo)
               == platform::Answer::Yes) {
        shell::FormRegistry::instance().open(QStringLiteral("c_rkd"), shell::OpenMode::Modeless);
    }
}

// Works on the number in m_number, not on the grid's current row. The purchase path goes through
// the right, an empty number and the confirmation in that order, and each can end it before the
// database is touched.
void MonthList::deleteLine()
{
    const QString number = m_number->text().trimmed();
    if (m_side == Side::Sales) {
        // The sales list never deletes.
        if (platform::msgbox(u(kSalesDeleteAsk) + number, u(kTitleSystem), platform::Icon::Question,
                             platform::Buttons::YesNo)
            != platform::Answer::Yes)
            return;
        platform::msgbox(u(kSalesDeleteNever), {}, platform::Icon::Information);
        m_number->clear();
        return;
    }
    if (!shell::check_right(u(kRightPurchaseLineDelete)))
        return;
    if (number.isEmpty()) {
        platform::msgbox(u(kDeletePick), {}, platform::Icon::Information);
        return;
    }
    if (platform::msgbox(u(kDeleteLineAsk).arg(number), u(kTitleSystem), platform::Icon::Question,
                         platform::Buttons::YesNo)
        != platform::Answer::Yes)
        return;
    const db::Outcome outcome = delete_purchase_line(shell::app().mainConnection(), number);
    // The success text names the number; any other outcome is left to show_outcome.
    if (outcome.ok())
        platform::msgbox(u(kDeleted).arg(number), {}, platform::Icon::Information);
    else
        show_outcome(outcome);
}

} // namespace reports
