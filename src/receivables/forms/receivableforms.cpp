/*
 * Builds the receivables and payables windows from report specs, filter widgets and toolbar
 * handlers. A processing button reads the filters, runs a rebuild through process() and, in the
 * statement and invoicing windows, lists the grid again when that succeeds. The partner reaches a
 * detail window through shell::app().currentDocKey: the window copies it while it is being
 * constructed and clears it on closing. The account overview stands apart as a plain dialog that
 * drives two grids itself and works out its net amount from the totals they show.
 */
#include "receivables/forms/receivableforms.h"

#include "common/dates.h"
#include "common/money.h"
#include "common/numbers.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace receivables {

using namespace shell::kit;
using shell::check_right;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

output::ReportColumn money(const char *name, int twips = 1300)
{
    return {u(name), {}, twips, {}, true};
}

QLabel *org_label(QWidget *parent)
{
    auto *org = make_label(parent, shell::app().login.orgName.trimmed(), {}, QStringLiteral("Label2"));
    org->setStyleSheet(QStringLiteral("color: #C00000;"));
    return org;
}

// The current document key as the opener left it, trimmed.
QString handed_over()
{
    return shell::app().currentDocKey.trimmed();
}

// The query is part of this spec, so refresh() can be called without an argument. The overview and
// invoicing specs leave it out, and their windows pass a query with each refresh. The drill-down
// names its target by the form name that StatementWindow gives its customer variant.
output::ReportSpec receivables_spec()
{
    return {.query = [](db::Connection &c) { return receivables_list(c); },
            .columns = {{u("用户名称"), {}, 2000}, money("期初余额"), money("本期借方"), money("本期贷方"), money("期末余额")},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(kRightReceivablesMenu), .exportData = u(kRightReceivablesDetail)},
            .drillDown = {.form = QStringLiteral("qm_cw_yszk_mx"), .keyColumn = 2, .mode = shell::OpenMode::Modeless,
                          .dataRowsOnly = true}};
}

} // namespace

qm_cw_yszk::qm_cw_yszk(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("qm_cw_yszk"), u(kReceivablesCaption), receivables_spec())
{
    m_byReportDate = make_check(filterFrame(), QStringLiteral("Check1"), u("实际出库"));
    m_byReportDate->setChecked(true);
    filters()->addWidget(m_byReportDate, 0, 0);
    filters()->addWidget(make_label(filterFrame(), u("单位名称："), {}, QStringLiteral("Label1")), 0, 1);
    filters()->addWidget(org_label(filterFrame()), 0, 2);
    addToolbar({{u("应收处理"), QStyle::SP_MediaPlay}, {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) {
                   if (b == u("应收处理")) {
                       // Read at the click and captured as a plain bool, so the rebuild does not
                       // touch the widget.
                       const bool byReportDate = m_byReportDate->isChecked();
                       process(u(kRightReceivables),
                               [=](db::Connection &c) { return receivables_rebuild(c, byReportDate); });
                   } else if (b == u("导出")) {
                       grid()->exportGrid();
                   }
               });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this] {
        // The right is asked for before the statement opens; it is the same one the spec names for
        // exporting.
        if (check_right(u(kRightReceivablesDetail)))
            grid()->drillDown();
    });
    resize(twips(0, 0, 9000, 5000).size());
    grid()->refresh();
}

namespace {

// Shared by both overview grids, which differ in the label of the totals row and in the detail
// form they open. The name stays empty here because each grid needs its own; the constructor fills
// in M1 and M.
output::ReportSpec overview_spec(const char *label, const char *detailForm)
{
    return {.name = QString(),
            .columns = {{u("用户名称"), {}, 2000}, money("本期借方", 1500), money("本期贷方", 1500), money("期末余额", 1500)},
            .fixedTwips = 2,
            .totals = output::ReportTotals{.label = u(label)},
            .drillDown = {.form = QString::fromLatin1(detailForm), .keyColumn = 2, .mode = shell::OpenMode::Modeless,
                          .dataRowsOnly = true}};
}

} // namespace

// Lays out the amounts on top, the two grids at the left and the partner tree at the right. The
// grids stay unfilled until a tree item is clicked and showPartner runs.
qm_ks_zhangmu::qm_ks_zhangmu(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("qm_ks_zhangmu"));
    setWindowTitle(u(kOverviewCaption));
    setFont(QFont(u("宋体"), 9));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    m_payable = make_text(this, QStringLiteral("Text1"));
    m_receivable = make_text(this, QStringLiteral("Text2"));
    m_net = make_label(this, {}, {}, QStringLiteral("Label1"));
    m_net->setStyleSheet(QStringLiteral("color: #800000; font-weight: bold; font-size: 15pt;"));
    m_name = make_label(this, {}, {}, QStringLiteral("Label4"));
    m_name->setStyleSheet(QStringLiteral("color: green;"));
    auto *hint = make_label(this, u("必须先做应收应付处理..."), {}, QStringLiteral("Label3"));
    hint->setStyleSheet(QStringLiteral("color: green;"));
    top->addWidget(make_label(this, u("应付金额"), {}, QStringLiteral("Label2(0)")), 0, 0);
    top->addWidget(m_payable, 0, 1);
    top->addWidget(make_label(this, u("应收金额"), {}, QStringLiteral("Label2(1)")), 0, 2);
    top->addWidget(m_receivable, 0, 3);
    top->addWidget(make_label(this, u("合并金额"), {}, QStringLiteral("Label2(2)")), 0, 4);
    top->addWidget(m_net, 0, 5);
    top->addWidget(m_name, 1, 0, 1, 2);
    top->addWidget(hint, 1, 2, 1, 4);
    layout->addLayout(top);

    auto *outer = new QSplitter(Qt::Horizontal, this);
    outer->setObjectName(QStringLiteral("Resizer1"));
    auto *grids = new QSplitter(Qt::Vertical, outer);
    grids->setObjectName(QStringLiteral("Resizer2"));
    output::ReportSpec receivable = overview_spec("应收合计:", "qm_cw_yszk_mx");
    receivable.name = QStringLiteral("M1");
    m_receivables = new output::ReportGrid(grids, receivable);
    output::ReportSpec payable = overview_spec("应付合计:", "qm_cw_yfzk_mx");
    payable.name = QStringLiteral("M");
    m_payables = new output::ReportGrid(grids, payable);
    m_tree = new QTreeWidget(outer);
    m_tree->setObjectName(QStringLiteral("tv"));
    m_tree->setHeaderHidden(true);
    layout->addWidget(outer, 1);
    // QSplitter treats these as relative weights when they do not match its real width, so the
    // grids get about 59% (5000 of 8500) and the tree the rest.
    outer->setSizes({5000, 3500});

    // The inner lambda captures the grid and the right by value because it runs long after this
    // constructor has returned. The grid is also the context object, so the connection ends with
    // it.
    const auto opener = [](output::ReportGrid *g, const char *right) {
        connect(g, &platform::FlexGrid::cellDoubleClicked, g, [g, right] {
            if (!check_right(u(right)))
                return;
            // Empties the shared key first, so a partner left there by an earlier window is gone
            // before drillDown runs.
            shell::app().currentDocKey.clear();
            g->drillDown();
        });
    };
    opener(m_payables, kRightOverviewPayables);
    opener(m_receivables, kRightOverviewReceivables);
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { showPartner(item->text(0).trimmed()); });

    // The items belong to their parent item and the root to the tree, so Qt deletes them together
    // with the dialog.
    auto *root = new QTreeWidgetItem(m_tree, {u("客商")});
    guarded([&] {
        for (const QString &name : partner_names(shell::app().mainConnection()))
            new QTreeWidgetItem(root, {name});
    });
    root->setExpanded(true);
    resize(twips(0, 0, 11000, 6500).size());
}

// Fills both grids for one partner and then derives the net amount from the two boxes. The boxes
// are cleared first, so a grid that fails to refresh leaves its box empty instead of showing the
// previous partner's total.
void qm_ks_zhangmu::showPartner(const QString &name)
{
    m_payable->clear();
    m_receivable->clear();
    const auto show = [&](output::ReportGrid *g, Side side, QLineEdit *total) {
        // The total is taken from the last grid row, which is the totals row, under the heading
        // 期末余额. The heading text must stay the same as in overview_spec, or the column is not
        // found.
        if (g->refresh([=](db::Connection &c) { return partner_rows(c, name, side); }))
            total->setText(g->textMatrix(g->rows() - 1, g->columnOf(u("期末余额"))));
    };
    show(m_payables, Side::Supplier, m_payable);
    show(m_receivables, Side::Customer, m_receivable);
    // Net is receivable minus payable: 1500 and 600 give 900, and the other way round -900,
    // meaning more is owed than is due. Both texts become Money before the subtraction, so no
    // binary fraction error gets into the result.
    const common::Money net = common::Money::fromDouble(common::leading_number(m_receivable->text()), common::Rounding::HalfEven)
                              - common::Money::fromDouble(common::leading_number(m_payable->text()), common::Rounding::HalfEven);
    m_net->setText(net.toPlainText() + u("元"));
    m_name->setText(name);
}

namespace {

output::ReportSpec statement_spec(Side side)
{
    // Copied now and held by the query lambda, so later refreshes keep to this partner even after
    // another window has changed the shared key.
    const QString partner = handed_over();
    return {.query = [=](db::Connection &c) { return statement_rows(c, side, partner); },
            .columns = {{u("单据"), {}, 1600},
                        {u("日期"), {}, 1000},
                        {u("摘要"), {}, 2400},
                        money("本期借方", 1500),
                        money("本期贷方", 1500),
                        {u("期末余额"), {}, 1500}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{}};
}

} // namespace

// The shared key is read twice during construction, in statement_spec for the query and again for
// m_partner. It must not change in between, or the grid would list one partner and the rebuild
// would work on another.
StatementWindow::StatementWindow(QWidget *parent, Side side)
    : ReportWindow(parent, side == Side::Customer ? QStringLiteral("qm_cw_yszk_mx") : QStringLiteral("qm_cw_yfzk_mx"),
                   side == Side::Customer ? u("应收帐款明细（客户档案）") : u("应付帐款明细（供应商档案）"),
                   statement_spec(side)),
      m_side(side), m_partner(handed_over())
{
    // Keeps the bare title, so retitle can put a fresh suffix on it each time instead of adding
    // one suffix to another.
    m_caption = windowTitle();
    m_secondDate = make_check(filterFrame(), QStringLiteral("Check1"),
                              side == Side::Customer ? u("实际出库") : u("实收之后的应付"));
    filters()->addWidget(make_label(filterFrame(), side == Side::Customer ? u("用户名称") : u("供应商名称"), {},
                                    QStringLiteral("Label1")),
                         0, 0);
    filters()->addWidget(make_label(filterFrame(), m_partner, {}, QStringLiteral("Label2")), 0, 1);
    filters()->addWidget(m_secondDate, 0, 2);
    addToolbar({{u("处理"), QStyle::SP_MediaPlay}, {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) {
                   if (b == u("处理")) {
                       const bool second = m_secondDate->isChecked();
                       // The rebuild uses the partner and start date fixed at opening, and the
                       // grid is listed again only when process reports success.
                       if (process({}, [=, this](db::Connection &c) {
                               return rebuild_statement(c, m_side, m_partner, m_start, second);
                           }))
                           list();
                   } else if (b == u("导出")) {
                       grid()->exportGrid();
                   }
               });
    // Only the customer window names the chosen date in its title; the supplier window keeps its
    // caption unchanged.
    if (side == Side::Customer)
        connect(m_secondDate, &QCheckBox::toggled, this, &StatementWindow::retitle);
    resize(twips(0, 0, 9500, 5500).size());
    list();
    // Has to come after the connect above and after m_caption is set: ticking the box emits
    // toggled, which gives a customer window its first suffix, ---报表日期.
    m_secondDate->setChecked(true);
    guarded([&] { m_start = statement_start(shell::app().mainConnection(), m_side, m_partner); });
    // A missing start date brings up a notice only; the window stays open with the rows already
    // listed.
    if (!m_start.found)
        platform::msgbox(u(kNoStartDate), {}, platform::Icon::Information);
}

void StatementWindow::retitle()
{
    setWindowTitle(m_caption + u("---") + (m_secondDate->isChecked() ? u("报表日期") : u("开单日期")));
}

// Every refresh has to go through here, since it fills the totals row anew and the balance must
// then be written again.
void StatementWindow::list()
{
    if (grid()->refresh())
        showBalance();
}

void StatementWindow::showBalance()
{
    if (grid()->isEmptyGrid())
        return;
    // The totals row carries the balance under 期末余额.
    const int total = grid()->rows() - 1;
    // The balance is worked out from the debit and credit totals as the grid shows them, and the
    // side is passed along because customers and suppliers are told apart in the calculation.
    const QString balance = statement_balance(m_side, grid()->textMatrix(total, grid()->columnOf(u("本期借方"))),
                                              grid()->textMatrix(total, grid()->columnOf(u("本期贷方"))));
    // The cell receives the text together with the number parsed from that same text, so what is
    // shown and what is stored agree.
    grid()->setNumberMatrix(total, grid()->columnOf(u("期末余额")), balance, common::Money::fromText(balance).toDouble());
}

void StatementWindow::closeEvent(QCloseEvent *e)
{
    // Keeps the next window from taking over this partner. This window is not affected, since it
    // works on its own copy in m_partner.
    shell::app().currentDocKey.clear();
    ReportWindow::closeEvent(e);
}

namespace {

// What differs between the purchase and the sales side: form names, captions and right codes. The
// members are filled by position and share one type, so a swapped pair would compile unnoticed;
// keep their order in step with invoicing_texts.
struct InvoicingTexts {
    const char *form, *caption, *check, *partnerHeading, *detail, *carry, *process, *query, *firstBasis, *secondBasis;
};

InvoicingTexts invoicing_texts(Side side)
{
    if (side == Side::Supplier)
        return {"qm_cw_kp", "采购开票情况查询", "实际入库", "供应商", "qm_cw_kp_mx", "1016O", "1016M", "1016N",
                "以输入采购单日期统计", "以入库日期统计"};
    return {"qm_cw_kp_", "销售开票情况查询", "实际出库", "用户名称", "qm_cw_kp_mx_", "1016R", "1016P", "1016Q",
            "以开单日期统计", "以出库日期统计"};
}

output::ReportSpec invoicing_spec(Side side)
{
    const InvoicingTexts t = invoicing_texts(side);
    return {.columns = {{u(t.partnerHeading), {}, 2000},
                        money("上年结余", 2500),
                        money("应开票金额", 1400),
                        money("已开票金额", 1400),
                        money("未开票金额", 1400)},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(side == Side::Supplier ? kRightPurchaseInvoicingMenu : kRightSalesInvoicingMenu),
                       .exportData = u(t.query)},
            .drillDown = {.form = QString::fromLatin1(t.detail), .keyColumn = 1, .mode = shell::OpenMode::Modeless}};
}

// The year picker on today, the date-column choice and the basis of the
// last run, over the organisation name.
struct YearControls {
    QDateEdit *picked;
    QCheckBox *secondDate;
    QLabel *basis;
};

// Used by both the summary and the detail window, so their filter rows stay alike. The widgets
// belong to the frame; the returned struct merely passes on the pointers for the window to keep.
YearControls add_year_controls(QWidget *frame, QGridLayout *filters, const QString &check)
{
    const YearControls c{make_date(frame, QStringLiteral("DTPicker1")), make_check(frame, QStringLiteral("Check1"), check),
                         make_label(frame, {}, {}, QStringLiteral("Label3"))};
    // Today's date makes the first list() in the constructors show the current year.
    c.picked->setDate(common::today());
    filters->addWidget(make_label(frame, u("年度：")), 0, 0);
    filters->addWidget(c.picked, 0, 1);
    filters->addWidget(c.secondDate, 0, 2);
    filters->addWidget(make_label(frame, u("单位名称："), {}, QStringLiteral("Label1")), 1, 0);
    filters->addWidget(org_label(frame), 1, 1);
    filters->addWidget(c.basis, 1, 2);
    return c;
}

QString basis(Side side, bool secondDate)
{
    const InvoicingTexts t = invoicing_texts(side);
    return u(secondDate ? t.secondBasis : t.firstBasis);
}

} // namespace

InvoicingWindow::InvoicingWindow(QWidget *parent, Side side)
    : ReportWindow(parent, QString::fromLatin1(invoicing_texts(side).form), u(invoicing_texts(side).caption),
                   invoicing_spec(side)),
      m_side(side)
{
    // The controls must exist before list() runs below, because it reads the year from m_picked.
    const YearControls c = add_year_controls(filterFrame(), filters(), u(invoicing_texts(side).check));
    m_picked = c.picked;
    m_secondDate = c.secondDate;
    m_basis = c.basis;
    addToolbar({{u("年结转"), QStyle::SP_ArrowForward},
                {u("处理"), QStyle::SP_MediaPlay},
                {u("查询"), QStyle::SP_FileDialogContentsView},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) { toolbar(b); });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, [this] {
        // Opening the detail asks for the right of 处理, not for that of 查询.
        if (check_right(u(invoicing_texts(m_side).process)))
            grid()->drillDown();
    });
    resize(twips(0, 0, 8880, 4710).size());
    list();
    // Nothing is connected to this box in this window; ticking it just sets the default for the
    // next 处理.
    m_secondDate->setChecked(true);
}

void InvoicingWindow::list()
{
    const int year = m_picked->date().year();
    const Side side = m_side;
    // Remembers the listed year, because the picker can move on without a new listing. With 2023
    // in the grid and the picker since moved to 2024, 年结转 still carries 2023 forward.
    m_year = year;
    grid()->refresh([=](db::Connection &c) { return invoicing_summary(c, side, year); });
}

void InvoicingWindow::toolbar(const QString &button)
{
    const InvoicingTexts t = invoicing_texts(m_side);
    const Side side = m_side;
    if (button == u("年结转")) {
        // The year the grid shows, from its stored rows.
        const int year = m_year;
        process(u(t.carry), [=](db::Connection &c) { return carry_forward(c, side, year); });
    } else if (button == u("处理")) {
        const QDate picked = m_picked->date();
        const bool second = m_secondDate->isChecked();
        int dueRows = 0;
        // The lambda captures by reference and leaves the row count in dueRows, which is read as
        // soon as process returns. This relies on process running the lambda before it returns.
        if (process(u(t.process), [&](db::Connection &c) {
                db::Outcome r = rebuild_invoicing(c, side, picked, second);
                dueRows = r.value.toInt();
                return r;
            })) {
            // When the run found no due rows, the label keeps the basis of the earlier run; the
            // grid is listed again either way.
            if (dueRows > 0)
                m_basis->setText(basis(side, second));
            list();
        }
    } else if (button == u("查询")) {
        if (check_right(u(t.query)))
            list();
    } else if (button == u("导出")) {
        grid()->exportGrid();
    }
}

namespace {

output::ReportSpec invoicing_detail_spec()
{
    return {.columns = {{u("用户名称"), {}, 2000},
                        {u("摘要"), {}, 2500},
                        money("应开票金额", 1400),
                        money("已开票金额", 1400),
                        money("未开票金额", 1400)},
            .fixedTwips = 2,
            .totals = output::ReportTotals{}};
}

} // namespace

// The spec holds no partner here, unlike that of the statement window; list() and the rebuild pass
// m_partner themselves.
InvoicingDetail::InvoicingDetail(QWidget *parent, Side side)
    : ReportWindow(parent, side == Side::Supplier ? QStringLiteral("qm_cw_kp_mx") : QStringLiteral("qm_cw_kp_mx_"),
                   side == Side::Supplier ? u("采购开票情况明细查询") : u("销售开票情况明细查询"),
                   invoicing_detail_spec()),
      m_side(side), m_partner(handed_over())
{
    const YearControls c = add_year_controls(filterFrame(), filters(), u(invoicing_texts(side).check));
    m_picked = c.picked;
    m_secondDate = c.secondDate;
    m_basis = c.basis;
    addToolbar({{u("处理"), QStyle::SP_MediaPlay},
                {u("查询"), QStyle::SP_FileDialogContentsView},
                {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) { toolbar(b); });
    resize(twips(0, 0, 9000, 5000).size());
    list();
    m_secondDate->setChecked(true);
}

void InvoicingDetail::list()
{
    const int year = m_picked->date().year();
    // The members are copied into locals so that the query holds plain values and no pointer to
    // the window.
    const Side side = m_side;
    const QString partner = m_partner;
    grid()->refresh([=](db::Connection &c) { return invoicing_detail(c, side, partner, year); });
}

void InvoicingDetail::toolbar(const QString &button)
{
    if (button == u("处理")) {
        // Only the year of the picked date counts here, so 2024-03-15 is passed on as 2024,
        // whereas the summary window hands its rebuild the whole date.
        const int year = m_picked->date().year();
        const bool second = m_secondDate->isChecked();
        const Side side = m_side;
        const QString partner = m_partner;
        int dueRows = 0;
        if (process({}, [&](db::Connection &c) {
                db::Outcome r = rebuild_invoicing_detail(c, side, partner, year, second);
                dueRows = r.value.toInt();
                return r;
            })) {
            // As in the summary window, the label changes only when rows were due, and the listing
            // follows every successful run.
            if (dueRows > 0)
                m_basis->setText(basis(side, second));
            list();
        }
    } else if (button == u("查询")) {
        list();
    } else if (button == u("导出")) {
        grid()->exportGrid();
    }
}

void InvoicingDetail::closeEvent(QCloseEvent *e)
{
    // Leaves no partner behind for the next detail or statement window, which would read the same
    // key on opening.
    shell::app().currentDocKey.clear();
    ReportWindow::closeEvent(e);
}

} // namespace receivables
