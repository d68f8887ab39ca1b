/*
 * Builds three report windows that work alike: a spec function describes the grid's columns,
 * rights and totals, and the constructor lays out the filters and buttons. Listing hands the grid
 * a query to run on a connection, either passed to refresh at the call or stored in the spec.
 * Processing first rebuilds the figures under the wait window and lists again only when that
 * rebuild reports success, so a failed rebuild leaves the shown rows alone. The list and process
 * methods ask for no right themselves; the buttons, menus and constructors that call them do that
 * where a right applies.
 */
#include "funds/forms/fundsummaries.h"

#include "funds/forms/fundskit.h"
#include "funds/fundreports.h"

#include "common/dates.h"
#include "platform/gui/droplist.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace funds {

using namespace shell::kit;
using shell::check_right;

namespace {

// The spec carries no query, unlike those of the other two windows, because the rows come from
// whichever lambda listSummary or listDocuments passes to refresh. A column changed here therefore
// changes for both views, and both queries have to fit it.
output::ReportSpec summary_spec()
{
    // Both views share the grid: the monthly summary and the documents.
    return {.columns = {{QStringLiteral("用户名称"), {}, 2700},
                        {QStringLiteral("日期"), {}, 1000},
                        {QStringLiteral("摘要"), {}, 1700},
                        {QStringLiteral("（收款）"), {}, 1700, {}, true},
                        {QStringLiteral("（付款）"), {}, 1600, {}, true},
                        {QStringLiteral("余额"), {}, 0, {}, true},
                        {QStringLiteral("付款单位名称"), {}, 2000},
                        {QStringLiteral("金额"), {}, 0, {}, true}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(kRightSummaryMenu), .exportData = u(kRightSummaryExport)}};
}

} // namespace

zj_jzcx::zj_jzcx(QWidget *parent) : ReportWindow(parent, QStringLiteral("zj_jzcx"), u(kSummaryCaption), summary_spec())
{
    QWidget *f = filterFrame();
    m_name = make_text(f, QStringLiteral("Text"));
    m_name->setStyleSheet(QStringLiteral("color: blue;"));
    m_month = make_check(f, QStringLiteral("Check1"), u("月份"));
    m_picked = make_date(f, QStringLiteral("DTPicker1"));
    filters()->addWidget(make_label(f, u("用户")), 0, 0);
    filters()->addWidget(m_name, 0, 1);
    filters()->addWidget(m_month, 0, 2);
    filters()->addWidget(m_picked, 0, 3);

    auto *documents = new QGroupBox(u("原始单据查询"), f);
    documents->setObjectName(QStringLiteral("Frame1"));
    auto *docLayout = new QGridLayout(documents);
    m_byName = make_check(documents, QStringLiteral("Check2"), u("客户"));
    m_kind = make_combo(documents, QStringLiteral("Combo1"));
    // Editable, so the user can type a kind that is not among the two entries; listDocuments
    // passes on the text as it stands, not an index.
    m_kind->setEditable(true);
    m_kind->addItems({u("收款"), u("付款")});
    // Adding entries to an empty combo box selects the first one. Without clearing the index and
    // the text, the first document query would already be limited to 收款 although the user chose
    // nothing.
    m_kind->setCurrentIndex(-1);
    m_kind->setEditText({});
    m_from = make_date(documents, QStringLiteral("DTPicker2"));
    m_to = make_date(documents, QStringLiteral("DTPicker3"));
    docLayout->addWidget(m_byName, 0, 0);
    docLayout->addWidget(make_label(documents, u("属性")), 0, 1);
    docLayout->addWidget(m_kind, 0, 2);
    docLayout->addWidget(make_label(documents, u("起始日期")), 0, 3);
    docLayout->addWidget(m_from, 0, 4);
    docLayout->addWidget(make_label(documents, u("终止日期")), 0, 5);
    docLayout->addWidget(m_to, 0, 6);
    docLayout->addWidget(make_toolbar(documents, QStringLiteral("Toolbar2"),
                                      {{u("查询"), QStyle::SP_FileDialogContentsView},
                                       {u("导出"), QStyle::SP_DialogSaveButton}},
                                      [this](const QString &b) {
                                          if (b == u("查询")) {
                                              if (check_right(u(kRightSummary)))
                                                  listDocuments();
                                          } else {
                                              // Any button other than 查询 ends up here, which is
                                              // right while the bar has just two. A third button
                                              // needs its own branch, or it would export.
                                              grid()->exportGrid();
                                          }
                                      }),
                         0, 7);
    filters()->addWidget(documents, 1, 0, 1, 4);
    addToolbar({{u("查询"), QStyle::SP_FileDialogContentsView},
                {u("处理"), QStyle::SP_MediaPlay},
                {u("导出"), QStyle::SP_DialogSaveButton},
                {u("退出"), QStyle::SP_DialogCloseButton}},
               [this](const QString &b) { toolbar(b); });

    m_names = new platform::DropList(this);
    m_names->setObjectName(QStringLiteral("List"));
    // The handler fills the box and hides the list but starts no query. The grid keeps its rows
    // until 查询 or 处理 is pressed.
    connect(m_names, &platform::DropList::picked, this, [this](const QString &name) {
        m_name->setText(name.trimmed());
        m_names->hide();
    });
    on_enter(m_name, [this] { search(); });
    resize(twips(0, 0, 9975, 5910).size());

    // Without the right the window still opens, with its controls in place but no rows; the month
    // box and the three dates then keep what they got when they were made.
    if (!check_right(u(kRightSummary)))
        return;
    // The filters are set before the first listing because listSummary reads the widgets at the
    // moment it is called. The first list thus runs with today's date and the month flag on.
    m_month->setChecked(true);
    for (QDateEdit *d : {m_picked, m_from, m_to})
        d->setDate(common::today());
    listSummary();
}

void zj_jzcx::search()
{
    QStringList names;
    // The lookup writes into a variable outside the lambda, since guarded returns only whether the
    // call succeeded. After a failure nothing is dropped under the box.
    if (guarded([&] { names = summary_counterparties(shell::app().mainConnection(), m_name->text()); }))
        m_names->drop(m_name, names, true);
}

void zj_jzcx::toolbar(const QString &button)
{
    // Buttons are told apart by caption, so these strings must match the ones given to addToolbar;
    // a caption changed in one place alone makes its button do nothing. Export goes straight to
    // the grid, whose spec holds the export right.
    if (button == u("查询")) {
        if (check_right(u(kRightSummary)))
            listSummary();
    } else if (button == u("处理")) {
        if (check_right(u(kRightSummary)))
            process();
    } else if (button == u("导出")) {
        grid()->exportGrid();
    } else if (button == u("退出")) {
        close();
    }
}

void zj_jzcx::listSummary()
{
    const QDate picked = m_picked->date();
    const bool month = m_month->isChecked();
    const QString name = m_name->text().trimmed();
    // The lambda copies the three filter values and refers to no widget, so it stays usable
    // however long the grid holds it. Later changes to the filters count only after another call.
    grid()->refresh([=](db::Connection &c) { return receipts_summary(c, picked, month, name); });
}

void zj_jzcx::listDocuments()
{
    // The name box of the upper row serves this view too. Its text goes into the query together
    // with the state of 客户 as a separate flag, and an unchosen kind goes in as an empty string.
    const DocumentQuery q{m_from->date(), m_to->date(), m_byName->isChecked(), m_name->text(), m_kind->currentText()};
    grid()->refresh([q](db::Connection &c) { return receipts_documents(c, q); });
}

void zj_jzcx::process()
{
    const QDate picked = m_picked->date();
    const bool month = m_month->isChecked();
    // The rebuild gets the date and the month flag but no name, so the box does not narrow it; the
    // name comes in afterwards, when listSummary reads the filters. Capturing by reference works
    // because the outcome is known before rebuild_with_wait returns.
    if (rebuild_with_wait(this, [&](db::Connection &c) { return rebuild_receipts_summary(c, picked, month); }))
        listSummary();
}

namespace {

output::ReportSpec capital_spec()
{
    // With the query stored in the spec, refresh can be called without arguments. Rows and total
    // differ in format: 1234567.5 shows as 1,234,567.50 in a row and as 1234567.50 in the total.
    return {.query = [](db::Connection &c) { return working_capital(c); },
            .columns = {{QStringLiteral("项目"), {}, 2000},
                        {QStringLiteral("余额"), {}, 1500, QStringLiteral("#,##0.00"), true}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{.format = QStringLiteral("#0.00")},
            .rights = {.menu = u(kRightCapitalMenu)}};
}

} // namespace

qm_ld_zjcx::qm_ld_zjcx(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("qm_ld_zjcx"), u(kCapitalCaption), capital_spec())
{
    auto *heading = make_label(filterFrame(), u("流动资产"), {}, QStringLiteral("Label1"));
    heading->setFont(QFont(QStringLiteral("华文行楷"), 14));
    auto *org = make_label(filterFrame(), {}, {}, QStringLiteral("Label2"));
    filters()->addWidget(heading, 0, 0);
    filters()->addWidget(org, 0, 1);
    auto *bar = new QToolBar(filterFrame());
    bar->setObjectName(QStringLiteral("Toolbar2"));
    auto *button = new QToolButton(bar);
    button->setText(u("操作"));
    // A click opens the menu at once; the button has no action of its own, so everything it offers
    // must be a menu entry.
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    menu->addAction(u("查询"), this, [this] {
            if (check_right(u(kRightCapital)))
                grid()->refresh();
        })->setObjectName(u("查询"));
    menu->addAction(u("处理"), this, [this] {
            if (check_right(u(kRightCapital)))
                process();
        })->setObjectName(u("处理"));
    button->setMenu(menu);
    bar->addWidget(button);
    filterFrame()->layout()->addWidget(bar);
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, &qm_ld_zjcx::openLine);
    resize(twips(0, 0, 5000, 3600).size());
    // The organisation label is created empty and filled only here, so without the right both the
    // grid and the label stay blank.
    if (check_right(u(kRightCapital))) {
        grid()->refresh();
        org->setText(shell::app().login.orgName.trimmed());
    }
}

void qm_ld_zjcx::process()
{
    if (rebuild_with_wait(this, [](db::Connection &c) { return rebuild_working_capital(c); }))
        grid()->refresh();
}

void qm_ld_zjcx::openLine()
{
    const int row = grid()->currentRow();
    if (!grid()->isDataRow(row))
        return;
    // The text in column 1 decides which window opens. A line named kCapitalBank opens qm_bank,
    // for example, while a name that matches none of the three constants leaves the pointer null
    // and opens nothing.
    const QString item = grid()->textMatrix(row, 1).trimmed();
    const char *form = item == u(kCapitalStock)        ? "kc_zgs"
                       : item == u(kCapitalBank)       ? "qm_bank"
                       : item == u(kCapitalReceivable) ? "qm_cw_yszk"
                                                       : nullptr;
    if (form)
        shell::FormRegistry::instance().open(QString::fromLatin1(form), shell::OpenMode::Modeless);
}

namespace {

output::ReportSpec payables_spec()
{
    return {.query = [](db::Connection &c) { return payables_list(c); },
            .columns = {{QStringLiteral("用户名称"), {}, 2000},
                        {QStringLiteral("期初余额"), {}, 1300, {}, true},
                        {QStringLiteral("本期借方"), {}, 1300, {}, true},
                        {QStringLiteral("本期贷方"), {}, 1300, {}, true},
                        {QStringLiteral("期末余额"), {}, 1300, {}, true}},
            .fixedTwips = 2,
            .totals = output::ReportTotals{},
            .rights = {.menu = u(kRightPayablesMenu), .exportData = u(kRightPayablesDetail)},
            .drillDown = {.form = QStringLiteral("qm_cw_yfzk_mx"), .keyColumn = 2,
                          .mode = shell::OpenMode::Modeless, .dataRowsOnly = true}};
}

} // namespace

qm_cw_yfzk::qm_cw_yfzk(QWidget *parent)
    : ReportWindow(parent, QStringLiteral("qm_cw_yfzk"), u(kPayablesCaption), payables_spec())
{
    m_byReceipt = make_check(filterFrame(), QStringLiteral("Check1"), u("实收之后的应付"));
    // Ticked from the start, so process passes true unless the user clears the box. No handler is
    // attached to it: a change shows in the figures only after the next 应付处理.
    m_byReceipt->setChecked(true);
    filters()->addWidget(m_byReceipt, 0, 0);
    filters()->addWidget(make_label(filterFrame(), u("单位名称：")), 0, 1);
    filters()->addWidget(make_label(filterFrame(), shell::app().login.orgName.trimmed(), {}, QStringLiteral("Label2")),
                         0, 2);
    addToolbar({{u("应付处理"), QStyle::SP_MediaPlay}, {u("导出"), QStyle::SP_DialogSaveButton}},
               [this](const QString &b) {
                   if (b == u("应付处理")) {
                       if (check_right(u(kRightPayables)))
                           process();
                   } else {
                       grid()->exportGrid();
                   }
               });
    connect(grid(), &platform::FlexGrid::cellDoubleClicked, this, &qm_cw_yfzk::openSupplier);
    resize(twips(0, 0, 9000, 5000).size());
    grid()->refresh();
}

void qm_cw_yfzk::process()
{
    const bool byReceipt = m_byReceipt->isChecked();
    if (rebuild_with_wait(this, [&](db::Connection &c) { return recompute_payables(c, byReceipt); }))
        grid()->refresh();
}

void qm_cw_yfzk::openSupplier()
{
    // The target window and its key column come from drillDown in payables_spec; this method only
    // puts the right in front. Connecting the double click directly to the grid would skip that
    // question.
    if (check_right(u(kRightPayablesDetail)))
        grid()->drillDown();
}

} // namespace funds
