/*
 * Lists available stock, adjustment notes and processing orders in read-only report windows.
 * c_rkd_cx searches by two texts and reads its rows in pages, so it builds new page queries for
 * each search. The two period lists differ only in the Kind they pass to StockPeriodList, which
 * supplies the captions, the columns and the query for the picked day. The toolbar is the same for
 * all, and dispatch handles its captions except for the 查询 of c_rkd_cx.
 */
#include "inventory/forms/stocklists.h"

#include "inventory/adjustments.h"
#include "inventory/availablestock.h"
#include "inventory/processing.h"
#include "inventory/texts.h"

#include "db/like.h"
#include "kit/formkit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace inventory {

using namespace shell::kit;

namespace {

// Shared by all the lists. dispatch compares these captions as text, so a caption changed here has
// to be changed there too.
const QList<shell::kit::Tool> kTools{{QStringLiteral("查询"), QStyle::SP_FileDialogContentsView},
                                     {QStringLiteral("导出"), QStyle::SP_DialogSaveButton},
                                     {QStringLiteral("退出"), QStyle::SP_DialogCloseButton}};

// The buttons every one of these lists has.
void dispatch(output::ReportWindow &w, const QString &caption)
{
    if (caption == u("查询"))
        w.grid()->refresh();
    else if (caption == u("导出"))
        w.grid()->exportGrid();
    else if (caption == u("退出"))
        w.close();
}

// Takes the address of the window's date box pointer, because the spec is built before the box
// exists; the pointer is followed only when the query runs. kind.query is copied into the lambda,
// since the Kind passed by a subclass is a temporary that is gone once construction ends.
output::ReportSpec period_spec(const StockPeriodList::Kind &kind, const QDateEdit *const *day)
{
    output::ReportSpec spec{.query = [query = kind.query, day](db::Connection &c) { return query(c, (*day)->date()); },
                            .columns = {{u(kind.firstColumn), {}, 1500}, {u(kind.secondColumn), {}, 1600}},
                            .fixedTwips = 2,
                            .totals = output::ReportTotals{},
                            .rights = {.exportData = u(kRightListExport)}};
    // Adds the columns to be totalled after the two fixed ones: one for zj_tzd_nb, three for
    // qm_jg_yb.
    for (const QString &name : kind.summed)
        spec.columns.append(output::ReportColumn{name, {}, 0, {}, true});
    return spec;
}

} // namespace

c_rkd_cx::c_rkd_cx(QWidget *parent)
    : output::ReportWindow(parent, QStringLiteral("c_rkd_cx"), u("可供资源明细表"),
                           {.columns = {{QStringLiteral("进货号"), {}, 2000},
                                        {QStringLiteral("数量"), {}, 0, {}, true},
                                        {QStringLiteral("当前库存"), {}, 0, {}, true},
                                        {QStringLiteral("开平数"), {}, 0, {}, true}},
                            .fixedTwips = 10,
                            .listStyle = true,
                            .totals = output::ReportTotals{},
                            .rights = {.exportData = u(kRightListExport)}})
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    m_product = make_text(filterFrame(), QStringLiteral("Text1"));
    m_spec = make_text(filterFrame(), QStringLiteral("Text2"));
    filters()->addWidget(make_label(filterFrame(), u("产品")), 0, 0);
    filters()->addWidget(m_product, 0, 1);
    filters()->addWidget(make_label(filterFrame(), u("规格")), 0, 2);
    filters()->addWidget(m_spec, 0, 3);
    for (QLineEdit *box : {m_product, m_spec})
        limit_typing(box, db::kSearchMaxLength);
    addToolbar(kTools, [this](const QString &caption) { toolbarClick(caption); });
    resize(1000, 600);
    // The spec given to the base class has no query. This call supplies the first page queries and
    // needs both boxes to exist.
    query();
}

void c_rkd_cx::query()
{
    // Both texts are copied into the lambdas, so pages fetched later and the totals belong to the
    // same search even if the user has typed on in the meantime.
    const QString product = m_product->text(), spec = m_spec->text();
    // The query is made as each page is read, so a refused text is told in the grid's box.
    grid()->spec().pages = output::ReportPages{
        .list = [product, spec] { return available_stock_query(product, spec); },
        .totals = [product, spec](db::Connection &c) { return available_stock_totals(c, product, spec); }};
    grid()->refresh();
}

void c_rkd_cx::toolbarClick(const QString &caption)
{
    // A bare refresh through dispatch would repeat the earlier texts, so 查询 has to go through
    // query() here.
    if (caption == u("查询"))
        query();
    else
        dispatch(*this, caption);
}

StockPeriodList::StockPeriodList(QWidget *parent, const Kind &kind)
    : output::ReportWindow(parent, QString::fromLatin1(kind.form), u(kind.caption), period_spec(kind, &m_day))
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    // This fills the pointer whose address period_spec was given, so it must come before the first
    // refresh.
    m_day = make_date(filterFrame(), QStringLiteral("DTPicker1"));
    // A fixed starting day; opening does not change it.
    m_day->setDate(QDate(2002, 12, 19));
    filters()->addWidget(make_label(filterFrame(), u(kind.pickerLabel)), 0, 0);
    filters()->addWidget(m_day, 0, 1);
    addToolbar(kTools, [this](const QString &caption) { toolbarClick(caption); });
    resize(1000, 560);
    // With the starting day 2002-12-19 the yearly list opens on 2002 and the monthly one on
    // December 2002. A later 查询 reads the date box afresh and needs no new spec.
    grid()->refresh();
}

void StockPeriodList::toolbarClick(const QString &caption)
{
    dispatch(*this, caption);
}

// Only the year of the picked day is used, so any day from 2002-01-01 to 2002-12-31 gives the same
// list.
zj_tzd_nb::zj_tzd_nb(QWidget *parent)
    : StockPeriodList(parent, {"zj_tzd_nb", "库存物资调整年报", "年度：", "进货号", "调整日期", {QStringLiteral("数量")},
                               [](db::Connection &c, const QDate &day) { return adjustments_of_year(c, day.year()); }})
{
}

qm_jg_yb::qm_jg_yb(QWidget *parent)
    : StockPeriodList(parent, {"qm_jg_yb", "物资加工月报", "月度：", "加工单号", "进货号",
                               {QStringLiteral("数量"), QStringLiteral("件数"), QStringLiteral("加工费用")},
                               [](db::Connection &c, const QDate &day) {
                                   // The day of the month is dropped: 2002-12-19 is passed on as
                                   // 2002 and 12.
                                   return processing_of_month(c, day.year(), day.month());
                               }})
{
}

} // namespace inventory
