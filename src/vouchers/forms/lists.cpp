/*
 * Shows the package's vouchers, estimates the VAT due from purchase and sales invoices, and lays
 * out a bare voucher grid for typing. The VAT window comes in two variants from one class, told
 * apart by m_older, which decides the columns, the queries and the order of the subtraction. Its
 * constructor builds both report grids and then calls form_ini for the first figures; query later
 * replaces them with one month's. In both, the grids are refreshed first, the tax boxes are read
 * from their totals rows, and the difference is taken last.
 */
#include "vouchers/forms/lists.h"

#include "vouchers/forms/voucherkit.h"
#include "vouchers/package.h"
#include "vouchers/texts.h"
#include "vouchers/vatestimate.h"

#include "common/dates.h"
#include "output/forms/reportgrid.h"
#include "platform/gui/flexgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"
#include "kit/formkit.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace vouchers {

using shell::kit::u;

cw_cx::cw_cx(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(u("财务台帐查询"));
    auto *outer = new QVBoxLayout(this);
    m_grid = shell::kit::list_grid(this, QStringLiteral("M"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(m_grid);
    resize(shell::kit::twips(0, 0, 11000, 6500).size());
    m_grid->setCols(5);
    m_grid->setColWidthTwips(1, 2000);
    // The vouchers live in the package, so they are read through its connection.
    shell::AppState &state = shell::app();
    // Without the package the window still opens, with an empty grid after the message.
    if (!kit::package_open()) {
        platform::prompt().message(u(kNoConnect), {}, platform::Icon::Information);
        return;
    }
    shell::kit::guarded([&] {
        // Column 0 is narrowed only when show_rows reports success.
        if (shell::kit::show_rows(*m_grid, package_vouchers(state.secondConnection())))
            m_grid->setColWidthTwips(0, 200);
    });
}

VatEstimate::VatEstimate(bool older, QWidget *parent) : QDialog(parent), m_older(older)
{
    setWindowTitle(u("进项/销项税额估计"));
    auto *outer = new QVBoxLayout(this);
    QList<shell::kit::Tool> tools = {{u("查询"), QStyle::SP_FileDialogContentsView},
                                     {u("导出"), QStyle::SP_DialogSaveButton}};
    // The caption is also the key toolbarClick compares, so the two must stay the same.
    if (!older)
        tools.append({u("导出1"), QStyle::SP_DialogSaveButton});
    outer->addWidget(shell::kit::make_toolbar(this, QStringLiteral("Toolbar1"), tools,
                                              [this](const QString &c) { toolbarClick(c); }));
    auto *row = new QHBoxLayout;
    m_date = shell::kit::make_date(this, QStringLiteral("DTPicker1"));
    m_date->setAccessibleName(QStringLiteral("月份"));
    row->addWidget(m_date);
    for (int i = 0; i < 3; ++i) {
        m_text[i] = shell::kit::make_text(this, QStringLiteral("Text(%1)").arg(i), {}, true);
        shell::kit::keep_room_for(m_text[i], shell::kit::Holds::Amount);
    }
    // In both variants Text(0) holds the purchase tax, Text(1) the sales tax and Text(2) the
    // difference; only the layout differs. The newer one reads as a sum, sales tax － purchase tax
    // = tax due, so Text(1) is placed first.
    if (older) {
        const char *captions[] = {"进项税：", "销项税：", "差额税："};
        for (int i = 0; i < 3; ++i) {
            row->addWidget(shell::kit::make_label(this, u(captions[i])));
            row->addWidget(m_text[i]);
        }
    } else {
        row->addWidget(shell::kit::make_label(this, shell::app().login.orgName.trimmed(), {}, QStringLiteral("Label2")));
        // Made for the newer variant only; form_ini and query test the pointer before they set its
        // text.
        m_period = shell::kit::make_label(this, QString(), {}, QStringLiteral("Label1(3)"));
        row->addWidget(m_period);
        row->addWidget(shell::kit::make_label(this, u("销项税")));
        row->addWidget(m_text[1]);
        row->addWidget(shell::kit::make_label(this, u("－进项税")));
        row->addWidget(m_text[0]);
        row->addWidget(shell::kit::make_label(this, u("=应交额税")));
        row->addWidget(m_text[2]);
        m_text[2]->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    }
    outer->addLayout(row);

    // Both specs are completed before the grids are made from them further down. Column captions
    // matter beyond display: the tax totals are looked up by them.
    output::ReportSpec purchase{.name = QStringLiteral("M"), .fixedTwips = 2};
    output::ReportSpec sales{.name = QStringLiteral("M1"), .fixedTwips = 2};
    purchase.columns = {{u("供应商"), {}, 2000}};
    sales.columns = {{u("用户名"), {}, 2000}};
    const char *summed[] = {"开票数量", "开票总金额", "进项税"};
    if (older) {
        // The older purchase list has a single amount column, 税额, where the newer one has three
        // ending in 进项税. form_ini and query choose the caption accordingly.
        purchase.columns.append({u("税额"), {}, 0, {}, true});
        purchase.totals = output::ReportTotals{};
        sales.totals = output::ReportTotals{};
    } else {
        for (const char *c : summed)
            purchase.columns.append({u(c), {}, 0, {}, true});
        purchase.totals = output::ReportTotals{.label = u("进项合计:")};
        sales.totals = output::ReportTotals{.label = u("销项合计:")};
        purchase.rights.exportData = u(kRightVat);
        sales.rights.exportData = u(kRightVat);
        purchase.drillDown = {.form = QStringLiteral("qm_jhfp"), .keyColumn = 2, .mode = shell::OpenMode::Modeless};
        sales.drillDown = {.form = QStringLiteral("qm_xsfp"), .keyColumn = 2, .mode = shell::OpenMode::Modeless};
    }
    // The sales columns are the same in both variants.
    for (const char *c : {"开票数量", "开票总金额", "销项税"})
        sales.columns.append({u(c), {}, 0, {}, true});
    m_purchases = new output::ReportGrid(this, purchase);
    m_sales = new output::ReportGrid(this, sales);
    outer->addWidget(m_purchases, 1);
    outer->addWidget(m_sales, 2);
    if (!older) {
        // Does nothing on an empty grid. The organisation name is put into secondDocKey before the
        // drill-down starts, so it is in place when the invoice form opens. The slots take a copy
        // of this lambda because they outlive the constructor.
        auto drill = [](output::ReportGrid *g) {
            if (g->isEmptyGrid())
                return;
            shell::app().secondDocKey = shell::app().login.orgName.trimmed();
            g->drillDown();
        };
        connect(m_purchases, &platform::FlexGrid::cellDoubleClicked, this, [this, drill] { drill(m_purchases); });
        connect(m_sales, &platform::FlexGrid::cellDoubleClicked, this, [this, drill] { drill(m_sales); });
    }
    resize(shell::kit::twips(0, 0, 11000, 8000).size());
    // Last, since it fills the grids and boxes created above.
    form_ini();
}

// The tax total of a grid's totals row (the column is the last summed one).
static QString total_of(const output::ReportGrid &g, const QString &column)
{
    // An empty grid has no totals row to read; otherwise the totals row is the last one.
    if (g.isEmptyGrid())
        return QString();
    return g.textMatrix(g.rows() - 1, g.columnOf(column));
}

// The older variant passes purchase tax first, the newer sales tax first. With 100 of purchase tax
// and 130 of sales tax the calls get (100, 130) and (130, 100).
void VatEstimate::showDifference()
{
    m_text[2]->setText(m_older ? tax_difference(m_text[0]->text(), m_text[1]->text())
                               : tax_difference(m_text[1]->text(), m_text[0]->text()));
}

// First figures: the newer variant covers the year of today's date, the older one all invoices
// whatever the date box says.
void VatEstimate::form_ini()
{
    if (!m_older)
        m_date->setDate(common::today());
    const Period year = year_of(m_date->date());
    m_sales->refresh([this, year](db::Connection &c) {
        return m_older ? all_sales_invoices(c) : sales_invoices(c, year);
    });
    // The null period asks for the purchase lines without a limit in time; query passes a month
    // here.
    m_purchases->refresh([this, year](db::Connection &c) {
        return m_older ? invoiced_purchase_lines(c, nullptr) : purchase_invoices(c, year);
    });
    m_text[0]->setText(total_of(*m_purchases, m_older ? u("税额") : u("进项税")));
    m_text[1]->setText(total_of(*m_sales, u("销项税")));
    // The older variant shows 0 for an empty purchase list, where total_of gives an empty text. It
    // must be set before the difference is taken.
    if (m_older && m_purchases->isEmptyGrid())
        m_text[0]->setText(QStringLiteral("0"));
    showDifference();
    if (m_period)
        m_period->setText(u("年度统计："));
}

// Narrows both grids to the month of the chosen date. The right is asked for in the newer variant
// only, and before anything is cleared, so a refusal leaves the figures standing.
void VatEstimate::query()
{
    if (!m_older && !shell::check_right(u(kRightVat)))
        return;
    for (QLineEdit *t : m_text)
        t->clear();
    const Period month = month_of(m_date->date());
    m_sales->refresh([month](db::Connection &c) { return sales_invoices(c, month); });
    // The month is captured by value, so the address handed on points at the lambda's own copy and
    // holds for the whole call.
    m_purchases->refresh([this, month](db::Connection &c) {
        return m_older ? invoiced_purchase_lines(c, &month) : purchase_invoices(c, month);
    });
    m_text[0]->setText(total_of(*m_purchases, m_older ? u("税额") : u("进项税")));
    // An empty sales month counts as 0 in both variants.
    m_text[1]->setText(m_sales->isEmptyGrid() ? QStringLiteral("0") : total_of(*m_sales, u("销项税")));
    if (m_older && m_purchases->isEmptyGrid())
        m_text[0]->setText(QStringLiteral("0"));
    showDifference();
    if (m_period)
        m_period->setText(u("月度统计："));
}

// 导出 writes out the purchases and 导出1 the sales. The older toolbar has no 导出1, so that branch is
// reached from the newer window only.
void VatEstimate::toolbarClick(const QString &caption)
{
    if (caption == u("查询"))
        query();
    else if (caption == u("导出"))
        m_purchases->exportGrid();
    else if (caption == u("导出1"))
        m_sales->exportGrid();
}

cw_pz_plus::cw_pz_plus(QWidget *parent) : QDialog(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->addSpacing(shell::kit::twips(0, 0, 0, 240).height());
    auto *grid = new platform::FlexGrid(this);
    grid->setObjectName(QStringLiteral("M"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Six text columns, then eleven narrow ones each for debit and credit: 6 + 11 + 11 = 28.
    // Columns 6 to 16 are headed 借方 and 17 to 27 贷方, and the spans below join each group's
    // heading.
    grid->setCols(28);
    grid->setRows(5);
    const int widths[] = {50, 2300, 1500, 500, 1200, 1200};
    const char *headings[] = {"", "摘要", "科目", "编码", "单价", "数量"};
    for (int c = 0; c < 28; ++c) {
        grid->setColWidthTwips(c, c < 6 ? widths[c] : 160);
        grid->setTextMatrix(0, c, c < 6 ? u(headings[c]) : c < 17 ? u("借方") : u("贷方"));
        grid->item(0, c)->setTextAlignment(Qt::AlignCenter);
    }
    grid->setSpan(0, 6, 1, 11);
    grid->setSpan(0, 17, 1, 11);
    const int px600 = shell::kit::twips(0, 0, 0, 600).height();
    // Row 1 is a thin line under the headings; the lower bound of 1 keeps it from vanishing when
    // 30 twips round down to no pixels.
    for (int r = 0; r < 5; ++r)
        grid->setRowHeight(r, r == 1 ? std::max(1, shell::kit::twips(0, 0, 0, 30).height()) : px600);
    outer->addWidget(grid);
    auto *box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("Text1"));
    box->setStyleSheet(QStringLiteral("background-color: rgb(192, 192, 255); color: black;"));
    // Nothing is connected to the editor's entered signal here, so this grid has none of the
    // totals, account lookup or added lines of cw_pz.
    new kit::CellEditor(grid, box);
    resize(shell::kit::twips(0, 0, 9060, 6375).size());
}

} // namespace vouchers
