/*
 * Runs ad-hoc queries against registered tables. A click in the table list goes to chooseTable,
 * which stores the table number in the program-wide filter and offers that table's columns; the
 * choosers then help to write the condition. query() combines the stored number with the condition
 * text, and puts the rows and their column widths into the result grid, which exportGrid() hands
 * on for export.
 */
#include "querytools/forms/g_cx_pro.h"

#include "querytools/forms/choosers.h"
#include "querytools/queries.h"
#include "querytools/registry.h"
#include "querytools/texts.h"

#include "common/numbers.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace querytools {

using namespace shell::kit;

g_cx_pro::g_cx_pro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("g_cx_pro"));
    setWindowTitle(QStringLiteral("高级查询"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);

    m_tables = new output::ReportGrid(this, {.name = QStringLiteral("M1"),
                                             .query = query_tables,
                                             .columns = {{QStringLiteral("序号"), {}, 600}, {QStringLiteral("名称"), {}, 1700}},
                                             .fixedTwips = 2,
                                             .whenEmpty = output::WhenEmpty::Keep});
    m_tables->clearGrid();
    connect(m_tables, &platform::FlexGrid::cellClicked, this, [this](int row, int) { chooseTable(row); });

    m_condition = make_text(this, QStringLiteral("tiaojian"));
    m_condition->setAccessibleName(QStringLiteral("条件"));
    // No member is needed for the helper, as it is owned by m_condition. "order by" is offered in
    // lower case, the form parse_condition insists on when a condition is an ordering alone.
    const auto *choosers = new ConditionChoosers(
        this, m_condition,
        {QStringLiteral("t3"),
         {QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="),
          QStringLiteral("<>"), QStringLiteral("like")},
         {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("order by")},
         true});
    choosers->column()->setAccessibleName(QStringLiteral("字段"));
    m_column = choosers->column();

    m_title = make_label(this, QString(), {}, QStringLiteral("Label1"));
    QFont titleFont(QStringLiteral("华文行楷"));
    titleFont.setPointSize(12);
    m_title->setFont(titleFont);
    QPushButton *find = make_button(this, QStringLiteral("Command1"), QStringLiteral("查询"));
    QPushButton *save = make_button(this, QStringLiteral("Command2"), QStringLiteral("导出"));
    connect(find, &QPushButton::clicked, this, &g_cx_pro::query);
    connect(save, &QPushButton::clicked, this, &g_cx_pro::exportGrid);
    m_finance = make_check(this, QStringLiteral("Check1"), QStringLiteral("财务系统"));
    m_finance->hide();

    // The export right is given to the grid here, and exportGrid() relies on that; query() tests
    // the same right on its own.
    m_grid = new output::ReportGrid(this, {.fixedTwips = 2,
                                           .errors = {},
                                           .rights = {.menu = QStringLiteral("2613"),
                                                      .exportData = QString::fromLatin1(kRightAdhoc)}});
    m_grid->clearGrid();
    m_grid->setColWidthTwips(0, 2);

    auto *boxes = new QGridLayout;
    boxes->addWidget(choosers->column(), 0, 0);
    boxes->addWidget(choosers->op(), 0, 1);
    boxes->addWidget(choosers->value(), 0, 2);
    boxes->addWidget(choosers->connector(), 0, 3);
    boxes->addWidget(m_condition, 1, 0, 1, 4);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_title, 1);
    buttons->addWidget(m_finance);
    buttons->addWidget(find);
    buttons->addWidget(save);
    boxes->addLayout(buttons, 2, 0, 1, 4);
    auto *top = new QHBoxLayout;
    top->addWidget(m_tables);
    top->addLayout(boxes, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    m_tables->setMaximumWidth(twips(0, 0, 2600, 0).width());
    m_tables->setMaximumHeight(twips(0, 0, 0, 1800).height());
    resize(twips(0, 0, 11000, 7500).size());
    // Centring uses the dialog's own rectangle, so it has to follow the resize.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Fills the table list only; the column chooser and the title stay empty until a row is
    // clicked.
    m_tables->refresh();
}

void g_cx_pro::chooseTable(int row)
{
    // Cleared before the row is checked, so a click outside the data rows leaves no columns on
    // offer, while the stored table number and the title keep their values.
    m_column->clear();
    if (m_tables->isEmptyGrid() || !m_tables->isDataRow(row))
        return;
    // The cell is found by its heading, so the number is read correctly even if the list's columns
    // are rearranged.
    const int number = int(common::leading_number(m_tables->textMatrix(row, m_tables->columnOf(QStringLiteral("序号")))));
    shell::app().filter.table = qint16(number);
    QStringList columns;
    if (guarded([&] { columns = registered_columns(shell::app().mainConnection(), number); }))
        m_column->addItems(columns);
    // Adding items to the emptied combo box selects the first one; the reset keeps it from
    // slipping into the condition when the focus passes through.
    m_column->setCurrentIndex(-1);
    m_title->setText(m_tables->textMatrix(row, m_tables->columnOf(QStringLiteral("名称"))).trimmed()
                     + QString::fromUtf8(kAdhocTitleSuffix));
}

// Checks the right before anything is read or sent. The table comes from the shared filter, not
// from the list's current row, so it is the one chooseTable stored last.
void g_cx_pro::query()
{
    if (!shell::check_right(QString::fromLatin1(kRightAdhoc)))
        return;
    const QueryOutcome outcome =
        adhoc_query(shell::app().mainConnection(), shell::app().filter.table, m_condition->text().trimmed());
    if (!outcome.ok()) {
        show_outcome(outcome); // the grid keeps what it showed
        return;
    }
    if (m_grid->showRows(outcome.rows)) {
        // The k-th width goes to the k-th column, as the registry lists them.
        for (int k = 1; k <= outcome.widths.size() && k < m_grid->cols(); ++k)
            m_grid->setColWidthTwips(k, outcome.widths.at(k - 1));
    }
    // Reached whether or not showRows succeeded, so a query that ran is reported in both cases.
    show_outcome(outcome);
}

// The right to export is not tested here; it travels with the settings m_grid received in the
// constructor.
void g_cx_pro::exportGrid()
{
    m_grid->exportGrid();
}

} // namespace querytools
