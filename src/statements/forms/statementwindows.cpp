/*
 * Builds the two kinds of statement window on ReportWindow: one that generates, lists and exports
 * a month, and one that lists a month per supplier. Both take a Table value that decides columns,
 * rights and the table read. In the first, generating uses the two upper date boxes while a query
 * uses the separate month box, and a finished generation does not reload the grid. The work on the
 * database is left to the functions of generation and views, which the handlers call directly or
 * through the grid's refresh.
 */
#include "statements/forms/statementwindows.h"

#include "common/dates.h"
#include "statements/texts.h"
#include "statements/views.h"

#include "reports/forms/reportskit.h"
#include "shell/appstate.h"
#include "kit/formkit.h"
#include "platform/prompt.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLabel>
#include <QPushButton>

namespace statements {

using namespace shell::kit;

namespace {

output::ReportColumn col(const char *name, int twips, bool summed = false)
{
    return {QString::fromUtf8(name), {}, twips, {}, summed};
}

output::ReportSpec statement_spec(Table table)
{
    // The column order here is the order in which statement_columns selects, for either table; a
    // column added or moved has to change in both places.
    const bool cur = table == Table::Current;
    QList<output::ReportColumn> columns{col("物资名称", 2000), col("规格", 1200), col("材质", 700), col("等级", 700)};
    if (cur)
        columns << col("颜色", 700) << col("分公司", 1100);
    else
        columns << col("分公司", 1600);
    for (const char *c : {"年初数", "期初数", "本期进货数", "累计进货数", "本期销售数", "累计销售数"})
        columns << col(c, 1100);
    if (cur)
        for (const char *c : {"调整数", "累计调整数", "加工数", "累计加工数"})
            columns << col(c, 1100);
    columns << col("库存数", 1100) << col("供货单位名称", 1100);
    return {.columns = columns,
            .fixedTwips = 16,
            .listStyle = true,
            .rights = {.menu = u(kRightStatementMenu), .exportData = cur ? QString() : u(kRightOlderQuery)},
            .exportEmptyMessage = u("请先执行查询！")};
}

output::ReportSpec supplier_spec(Table table)
{
    // Columns stand in the order supplier_statement selects them. Its rows leave out the stored
    // subtotals and the stored total, so the summed columns count a quantity once: rows of 30 and
    // 50 give 80 and nothing is added twice.
    const bool cur = table == Table::Current;
    QList<output::ReportColumn> columns{col("供货单位名称", 1600), col("物资名称", 1100), col("规格", 1100),
                                        col("材质", 1100),         col("等级", 1100)};
    if (cur)
        columns << col("颜色", 1100);
    // The older statement sums its opening figures too.
    columns << col("分公司", 1100) << col("年初数", 1100, !cur) << col("期初数", 1100, !cur);
    for (const char *c : {"本期进货数", "累计进货数", "本期销售数", "累计销售数"})
        columns << col(c, 1100, true);
    if (cur)
        for (const char *c : {"调整数", "累计调整数", "加工数", "累计加工数"})
            columns << col(c, 1100, true);
    columns << col("库存数", 1100, true);
    return {.columns = columns,
            .fixedTwips = 2,
            .listStyle = true,
            .totals = output::ReportTotals{},
            .errors = {u("系统提示"), platform::Icon::Information},
            .rights = {.menu = cur ? u(kRightSupplierMenu) : QString(), .exportData = u(kRightOlderQuery)}};
}

} // namespace

StatementWindow::StatementWindow(Table table, const QString &formName, QWidget *parent)
    : output::ReportWindow(parent, formName, u("进销存报表"), statement_spec(table)), m_table(table)
{
    QWidget *frame = filterFrame();
    QGridLayout *f = filters();
    const QDate today = common::today();
    // The defaults already agree with check_dates: the first of this month and today share a
    // month, so a generation can start without touching the boxes.
    m_data = reports::date_box(frame, QStringLiteral("PVD1"), QDate(today.year(), today.month(), 1));
    m_rowDate = reports::date_box(frame, QStringLiteral("PVD4"), today);
    m_month = reports::date_box(frame, QStringLiteral("DTPicker1"), today);
    m_month->setAccessibleName(QStringLiteral("月份"));
    f->addWidget(make_label(frame, u("报表条件")), 0, 0);
    f->addWidget(make_label(frame, u("销售/入库日期"), {}, QStringLiteral("Label(0)")), 0, 1);
    f->addWidget(m_data, 0, 2);
    f->addWidget(make_label(frame, u("至"), {}, QStringLiteral("Label(2)")), 0, 3);
    f->addWidget(m_rowDate, 0, 4);
    QPushButton *build = make_button(frame, QStringLiteral("Command1"), u("报表 "));
    f->addWidget(build, 0, 5);
    f->addWidget(m_month, 1, 2);
    QPushButton *find = make_button(frame, QStringLiteral("Command3"), u("查询"));
    QPushButton *out = make_button(frame, QStringLiteral("Command4"), u("数据导出"));
    QPushButton *printButton = make_button(frame, QStringLiteral("Command2"), QStringLiteral("print"));
    // The button is neither shown nor placed in the layout, but it stays connected to print.
    printButton->setVisible(false);
    f->addWidget(out, 1, 3);
    f->addWidget(find, 1, 4);
    connect(build, &QPushButton::clicked, this, &StatementWindow::generate);
    connect(find, &QPushButton::clicked, this, &StatementWindow::query);
    connect(out, &QPushButton::clicked, this, &StatementWindow::exportRows);
    connect(printButton, &QPushButton::clicked, this, &StatementWindow::print);
    resize(twips(0, 0, 10080, 5790).size());
}

bool StatementWindow::allowed(const char *right) const
{
    // For the current table this passes without asking for a right; the right given is checked for
    // the older table alone.
    return m_table == Table::Current || shell::check_right(u(right));
}

void StatementWindow::generate()
{
    if (!allowed(kRightOlderGenerate))
        return;
    // The first date names the month to be summed, the second is the date written on the rows.
    const QDate data = m_data->date(), rowDate = m_rowDate->date();
    const db::Outcome dates = check_dates(data, rowDate);
    if (!dates.ok()) {
        show_outcome(dates);
        return;
    }
    // Both questions come before anything is written.
    bool generated = false;
    // If the check itself fails, the method stops here, because generated would still be false and
    // the rebuild question would be skipped.
    if (!guarded([&] { generated = month_generated(shell::app().mainConnection(), m_table, data); }))
        return;
    if (generated && platform::msgbox(u(kRebuildQuestion), {}, platform::Icon::None, platform::Buttons::YesNo)
                         == platform::Answer::No) {
        // Answering No leaves the table alone and lists what the month already holds, year-start
        // rows included.
        grid()->refresh([this, data](db::Connection &c) { return stored_rows(c, m_table, data); });
        return;
    }
    if (data.month() == 1
        && platform::msgbox(u(kJanuaryQuestion), {}, platform::Icon::None, platform::Buttons::YesNo) == platform::Answer::No)
        return;
    // The grid keeps the statement it shows, whole: its rest is read before
    // the month is generated again.
    grid()->fetchAll();
    db::Outcome outcome;
    // run_rebuild gives back only a bool here, so the lambda also copies the result into outcome,
    // whose message is shown when that bool is true.
    if (reports::run_rebuild([&](db::Connection &c) { return outcome = statements::generate(c, m_table, data, rowDate); }))
        show_outcome(outcome);
}

void StatementWindow::query()
{
    if (!allowed(kRightOlderQuery))
        return;
    const QDate month = m_month->date();
    const Table table = m_table;
    // The rows come in pages, so the count of the month is supplied by a query of its own. Table
    // and month are captured by value, as the grid may call the function after this method has
    // returned.
    output::ReportPages pages = output::list_pages(statement_month_query(table, month));
    pages.totals = [table, month](db::Connection &c) { return statement_month_count(c, table, month); };
    // The pages must be in the spec before refresh is called, and the closing column is painted
    // only after a refresh that succeeded.
    grid()->spec().pages = pages;
    if (grid()->refresh())
        paintClosing();
}

void StatementWindow::paintClosing()
{
    // The column is looked up by its heading because its place depends on the table: it is the
    // 17th statement column for the current table and the 12th for the older one.
    const int closing = grid()->columnOf(u("库存数"));
    QFont bold = grid()->font();
    bold.setBold(true);
    grid()->setCellRule([closing, bold](int row, int col, int role) -> QVariant {
        // Row 0 and the other columns get an empty QVariant, so the rule sets nothing for them.
        if (row < 1 || col != closing)
            return {};
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(192, 192, 255));
        if (role == Qt::FontRole)
            return bold;
        return {};
    });
}

void StatementWindow::exportRows()
{
    if (allowed(kRightOlderQuery))
        grid()->exportGrid();
}

void StatementWindow::print()
{
    // Without data rows the method ends with a message, before the title is changed.
    if (grid()->isEmptyGrid() || grid()->dataRowCount() == 0) {
        platform::msgbox(u("请先查询！再打印。"), u("提示！"), platform::Icon::Information);
        return;
    }
    grid()->spec().title = u("进销存报表  日期：") + common::iso_date(m_month->date());
    grid()->printGrid();
}

SupplierStatement::SupplierStatement(Table table, const QString &formName, QWidget *parent)
    : output::ReportWindow(parent, formName, u("供货进销存"), supplier_spec(table)), m_table(table)
{
    QWidget *frame = filterFrame();
    m_month = reports::date_box(frame, QStringLiteral("DTPicker1"), common::today());
    m_month->setAccessibleName(QStringLiteral("月份"));
    filters()->addWidget(make_label(frame, u("月份"), {}, QStringLiteral("Label1")), 0, 0);
    filters()->addWidget(m_month, 0, 1);
    addToolbar(reports::tools({"查询", "导出"}), [this](const QString &caption) { toolbarClick(caption); });
    resize(twips(0, 0, table == Table::Current ? 9480 : 9390, 5070).size());
}

// When activation_due reports true, a month picked earlier is overwritten by today's date. The
// rows in the grid are not reloaded by this. The event goes on to the base class in either case,
// so the normal handling of the window is kept.
bool SupplierStatement::event(QEvent *e)
{
    // Coming back to the window brings the current month back.
    if (activation_due(e, m_leftForBox))
        m_month->setDate(common::today());
    return output::ReportWindow::event(e);
}

void SupplierStatement::toolbarClick(const QString &caption)
{
    // Buttons are told apart by caption, so these texts must equal the ones given to
    // reports::tools in the constructor; another caption does nothing.
    if (caption == u("查询")) {
        if (!shell::check_right(u(kRightOlderQuery)))
            return;
        // The date is copied before the query, so the rows belong to the month that stood in the
        // box at the click.
        const QDate month = m_month->date();
        grid()->refresh([this, month](db::Connection &c) { return supplier_statement(c, m_table, month); });
    } else if (caption == u("导出")) {
        grid()->exportGrid();
    }
}

} // namespace statements
