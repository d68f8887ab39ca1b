/*
 * Lists the counterparties that match a typed text and, for the one clicked, fills the summary
 * boxes and detail grids. search() only fills the name list; compute() works on that list's
 * current item, so a name has to be current before it does anything. compute() reads the opening
 * balance first, because its date starts the detail lists and its amount feeds the figures. The
 * application state's currentDocKey can hand over a name, which the constructor computes at once
 * and closeEvent() clears. exportLists() writes out what the sales and purchase grids then hold.
 */
#include "funds/forms/zj_cx.h"

#include "funds/forms/fundskit.h"
#include "funds/ledger.h"
#include "funds/picklists.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/boxroom.h"
#include "kit/formkit.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace funds {

using namespace shell::kit;
using shell::check_right;

namespace {

// Only a placeholder in the box: compute() replaces it with the date of the opening balance and
// queries from that date, not from this one.
const char *kDefaultStart = "2000-12-25";

// The detail grids share this layout and differ only in their name and in the message for an
// export without data.
output::ReportSpec list_spec(const char *name, const char *emptyExport)
{
    return {.name = QString::fromLatin1(name),
            .fixedTwips = 10,
            .listStyle = true,
            .exportEmptyMessage = u(emptyExport)};
}

// The two total rows under a list: text in column 1, column 0 empty.
void append_totals(output::ReportGrid *grid, const QString &amountText, const QString &quantityText)
{
    // Rows count from 0, so the old row count is the index of the row just added. With 5 rows
    // present, the amount goes to row 5 and the quantity to row 6.
    for (const QString &text : {amountText, quantityText}) {
        const int row = grid->rows();
        grid->setRows(row + 1);
        grid->setTextMatrix(row, 1, text);
    }
}

QString f3(double v)
{
    return common::format_number(v, u"##.000");
}

} // namespace

zj_cx::zj_cx(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("zj_cx"));
    setWindowTitle(u(kLedgerCaption));
    setFont(QFont(QStringLiteral("宋体"), 9));

    auto *info = new QGroupBox(u("信息"), this);
    auto *infoLayout = new QGridLayout(info);
    m_search = make_text(info, QStringLiteral("yh"));
    keep_room_for(m_search, Holds::Name);
    m_names = new QListWidget(info);
    m_names->setObjectName(QStringLiteral("List"));
    m_opening = make_text(info, QStringLiteral("nc"));
    m_start = make_text(info, QStringLiteral("Text"), {}, true);
    m_start->setText(QString::fromLatin1(kDefaultStart));
    m_end = make_date(info, QStringLiteral("DTPicker1"));
    m_end->setDate(common::today());
    auto *exportButton = make_button(info, QStringLiteral("Command(0)"), u("导出"));
    auto *quit = make_button(info, QStringLiteral("Command(1)"), u("退出"));
    add_field(infoLayout, make_label(info, u("用户名称")), m_search);
    infoLayout->addWidget(m_names, infoLayout->rowCount(), 0, 1, 2);
    add_field(infoLayout, make_label(info, u("年初余款")), m_opening);
    add_field(infoLayout, make_label(info, u("起始日期")), m_start);
    add_field(infoLayout, make_label(info, u("终止日期")), m_end);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addWidget(quit);
    infoLayout->addLayout(buttons, infoLayout->rowCount(), 0, 1, 2);

    auto *summary = new QGroupBox(u("汇总"), this);
    auto *sumLayout = new QGridLayout(summary);
    // Each caption belongs to the m_sum box with the same index, and compute() writes by that
    // index too, so captions may not be reordered alone.
    const char *captions[9] = {"采购合计：", "代垫运费", "销售合计：", "信用额度", "收款小计：",
                               "付款小计：", "收付合计：", "应收货款：", "可用资金"};
    // Display order only. The first entry, 2, puts 销售合计 with Text1(2) at the top, and the next, 0,
    // puts 采购合计 with Text1(0) below it.
    const int order[9] = {2, 0, 7, 4, 5, 6, 1, 3, 8};
    for (int i = 0; i < 9; ++i)
        m_sum[i] = make_text(summary, QStringLiteral("Text1(%1)").arg(i));
    for (int i : order) {
        // The row is read once, before anything is added, because the first widget in a new row
        // raises rowCount(). An empty QGridLayout already counts 1 row, so the nine boxes take
        // rows 1 to 9.
        const int row = sumLayout->rowCount();
        sumLayout->addWidget(make_label(summary, u(captions[i])), row, 0);
        sumLayout->addWidget(m_sum[i], row, 1);
        if (i == 0 || i == 2)
            sumLayout->addWidget(make_label(summary, u("元")), row, 2);
    }
    m_sum[8]->setStyleSheet(QStringLiteral("color: red;"));
    m_final = make_label(summary, {}, {}, QStringLiteral("Label2(12)"));
    m_final->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    sumLayout->addWidget(make_label(summary, u("最终余款")), sumLayout->rowCount(), 0);
    // The label just added has raised the row count, so the value's row is one less: the label
    // went to row 10, rowCount() is now 11, and 11 - 1 is 10 again.
    sumLayout->addWidget(m_final, sumLayout->rowCount() - 1, 1);

    auto *detail = new QGroupBox(u("明细"), this);
    auto *tabs = new QTabWidget(detail);
    tabs->setObjectName(QStringLiteral("SSTab1"));
    m_sales = new output::ReportGrid(tabs, list_spec("M", "没有销售数据！"));
    m_purchases = new output::ReportGrid(tabs, list_spec("M1", "没有采购数据！"));
    m_documents = new output::ReportGrid(tabs, list_spec("M2", "没有数据！"));
    tabs->addTab(m_sales, u("销售明细"));
    tabs->addTab(m_purchases, u("进货明细"));
    tabs->addTab(m_documents, u("资金收付明细"));
    (new QVBoxLayout(detail))->addWidget(tabs);
    for (output::ReportGrid *g : {m_sales, m_purchases, m_documents}) {
        g->clearGrid();
        g->setColWidthTwips(0, 200);
    }

    auto *top = new QHBoxLayout;
    top->addWidget(info);
    top->addWidget(summary, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(detail, 1);
    // Tall enough for the detail tabs to show a page of lines.
    resize(twips(0, 0, 11000, 10500).size());

    on_enter(m_search, [this] { search(); });
    // itemClicked comes from the mouse alone, so moving through the names with the arrow keys does
    // not run the ledger queries.
    connect(m_names, &QListWidget::itemClicked, this, &zj_cx::compute);
    connect(exportButton, &QPushButton::clicked, this, &zj_cx::exportLists);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);

    // Opened for a counterparty handed over: its ledger at once.
    const QString handed = shell::app().currentDocKey.trimmed();
    if (!handed.isEmpty()) {
        m_names->addItem(handed);
        // compute() reads the current item, so the row must be selected first. Selecting it in
        // code emits no itemClicked, hence the direct call that follows.
        m_names->setCurrentRow(0);
        compute();
    }
}

void zj_cx::closeEvent(QCloseEvent *e)
{
    // Without this the next ledger window would start with the same counterparty again.
    shell::app().currentDocKey.clear();
    QDialog::closeEvent(e);
}

void zj_cx::search()
{
    m_names->clear();
    QStringList names;
    // The list was emptied beforehand, so a failed look-up leaves no names from an earlier search
    // to click on.
    if (guarded([&] { names = counterparty_pick_list(shell::app().mainConnection(), m_search->text()); }))
        m_names->addItems(names);
    m_names->setFocus();
}

void zj_cx::compute()
{
    // The constructor's direct call passes this check as well. The test for a current item
    // protects the dereference in the next step.
    if (!check_right(QString::fromLatin1(kRightLedger)) || !m_names->currentItem())
        return;
    const QString name = m_names->currentItem()->text().trimmed();
    db::Connection &conn = shell::app().mainConnection();
    guarded([&] {
        const Opening opening = opening_balance(conn, name);
        // Without an opening record there is neither a start date nor an amount to work from, so
        // no figures are computed. The return leaves only the lambda.
        if (!opening.found) {
            m_opening->clear();
            tell_failure(u(kLedgerNoOpening));
            return;
        }
        m_opening->setText(common::Money::fromDouble(opening.amount).toPlainText());
        m_start->setText(opening.date);
        // Read once, so that the terms and all three lists end on the same day.
        const QDate end = m_end->date();
        const LedgerTerms terms = ledger_terms(conn, {.name = name}, end).value(name);
        // Box 3, the credit limit, is the one summary box that is read here and not written. A
        // changed limit counts from the next computation on.
        const LedgerFigures f = ledger_figures(terms, opening.amount, common::leading_number(m_sum[3]->text()));

        const db::QueryRows sales = ledger_sales(conn, name, opening.date, end);
        if (m_sales->showRows(sales)) {
            m_sales->setColWidthTwips(1, 2500);
            m_sales->setColWidthTwips(2, 900);
            // The amount comes from the ledger terms, while the quantity is worked out from the
            // rows just listed.
            append_totals(m_sales, u("销售金额 合 计 ") + f3(terms.sales.toDouble()) + u(" 元"),
                          u("销售数量 合 计 ") + f3(listed_quantity(sales, u("实发数量"), u("调拨数量"))) + u(" 吨"));
        }
        const db::QueryRows purchases = ledger_purchases(conn, name, opening.date, end);
        if (m_purchases->showRows(purchases)) {
            m_purchases->setColWidthTwips(1, 2500);
            m_purchases->setColWidthTwips(2, 2000);
            append_totals(m_purchases, u("进货金额 合 计 ") + f3(terms.purchases.toDouble()) + u(" 元"),
                          u("进货数量 合 计 ") + f3(listed_quantity(purchases, u("数量"), u("入库数量"))) + u(" 吨"));
        }
        // With no rows listed the box stays blank instead of showing a formatted figure; the
        // purchase total follows the same rule.
        m_sum[2]->setText(sales.empty() ? QString() : f.sales);
        m_sum[0]->setText(purchases.empty() ? QString() : f.purchases);
        m_sum[4]->setText(f.receipts);
        m_sum[5]->setText(f.payments);
        m_sum[6]->setText(f.net);
        m_sum[7]->setText(f.receivable);
        m_sum[1]->setText(f.freight);
        m_sum[8]->setText(f.available);
        m_final->setText(f.finalBalance);

        if (m_documents->showRows(ledger_documents(conn, name, opening.date, end))) {
            const int widths[][2] = {{0, 200}, {1, 1200}, {9, 1200}, {10, 2800}};
            // Widths are set only for columns the result has. With 10 columns the last index is 9,
            // so the entry for column 10 is skipped.
            for (const auto &[column, twipsWide] : widths)
                if (column < m_documents->cols())
                    m_documents->setColWidthTwips(column, twipsWide);
        }
    });
}

void zj_cx::exportLists()
{
    if (!check_right(QString::fromLatin1(kRightLedger)))
        return;
    m_sales->exportGrid();
    m_purchases->exportGrid();
}

} // namespace funds
