/*
 * Shows fund balances of counterparties in a grid and recalculates them for one unit at a cut-off
 * date. Picking a unit loads its counterparties; 处理 rebuilds the balance table for that unit and
 * then lists it, while 显示 lists what is already there. 汇总 puts totals per unit into the same grid.
 * Since the views share one grid spec, each sets the totals setting it needs before it refreshes.
 */
#include "funds/forms/kh_zj.h"

#include "funds/forms/fundskit.h"
#include "funds/ledger.h"

#include "common/dates.h"
#include "output/forms/reportgrid.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace funds {

using namespace shell::kit;
using shell::check_right;

namespace {

const ErrorBox kSystemBox{QStringLiteral("系统"), platform::Icon::Information};

QString right()
{
    return QString::fromLatin1(kRightBalance);
}

} // namespace

kh_zj::kh_zj(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("kh_zj"));
    setWindowTitle(u(kBalanceCaption));
    m_units = new QListWidget(this);
    m_units->setObjectName(QStringLiteral("List"));
    m_counterparties = new QListWidget(this);
    m_counterparties->setObjectName(QStringLiteral("List1"));
    m_cutoff = make_date(this, QStringLiteral("DTPicker2"));
    m_cutoff->setDate(common::today());
    m_oneUnit = new QRadioButton(u("分公司"), this);
    m_oneUnit->setObjectName(QStringLiteral("Option1"));
    m_allUnits = new QRadioButton(u("全部"), this);
    m_allUnits->setObjectName(QStringLiteral("Option2"));
    // Both radio buttons have the same parent, so checking one clears the other. With 全部 as the
    // start value, list asks for all units until the user switches to 分公司.
    m_allUnits->setChecked(true);
    view_choice(m_oneUnit);
    view_choice(m_allUnits);
    auto *process = make_button(this, QStringLiteral("Command2"), u("处理"));
    auto *totals = make_button(this, QStringLiteral("Command5"), u("汇总"));
    auto *show = make_button(this, QStringLiteral("Command3"), u("显示"));
    auto *exportButton = make_button(this, QStringLiteral("Command8"), u("导出"));
    // The opening-balance check has no way in, as in the window it copies.
    auto *check = make_button(this, QStringLiteral("Command7"), u("检查用户初始资金"));
    check->hide();
    auto *org = make_label(this, shell::app().login.orgName.trimmed(), {}, QStringLiteral("Label3"));
    auto *note = make_label(this, u(kBalanceNote), {}, QStringLiteral("Label4"));

    m_grid = new output::ReportGrid(
        this, {.columns = {{QStringLiteral("用户"), {}, 3000},
                           {QStringLiteral("余额"), {}, 1500, {}, true},
                           {QStringLiteral("截至日期"), {}, 1000},
                           {QStringLiteral("分公司"), {}, 1600},
                           {QStringLiteral("公司"), {}, 2000}},
               .fixedTwips = 2,
               .totals = output::ReportTotals{.format = QStringLiteral("#0.00")},
               .errors = kSystemBox,
               .rights = {.menu = QString::fromLatin1(kRightBalanceMenu)},
               .drillDown = {.form = QStringLiteral("zj_cx"), .mode = shell::OpenMode::Modeless, .dataRowsOnly = true}});
    // No query runs for the grid while the window is built; rows first appear after 处理, 显示 or 汇总.
    m_grid->clearGrid();

    auto *controls = new QGridLayout;
    controls->addWidget(m_units, 0, 0, 4, 1);
    controls->addWidget(m_counterparties, 0, 1, 4, 1);
    controls->addWidget(make_label(this, u("截至日期")), 0, 2);
    controls->addWidget(m_cutoff, 0, 3);
    controls->addWidget(m_oneUnit, 1, 2);
    controls->addWidget(m_allUnits, 1, 3);
    controls->addWidget(process, 2, 2);
    controls->addWidget(totals, 2, 3);
    controls->addWidget(show, 3, 2);
    controls->addWidget(exportButton, 3, 3);
    controls->addWidget(check, 4, 2);
    controls->addWidget(org, 4, 0);
    controls->addWidget(note, 4, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_grid, 1);
    resize(twips(0, 0, 8220, 5355).size());

    // A failed lookup leaves the unit list empty but does not keep the window from opening. With
    // no unit to pick, rebuild then stops at its own check.
    guarded([&] { m_units->addItems(balance_units(shell::app().mainConnection())); });
    connect(m_units, &QListWidget::itemClicked, this, &kh_zj::unitPicked);
    connect(process, &QPushButton::clicked, this, &kh_zj::rebuild);
    connect(show, &QPushButton::clicked, this, [this] {
        if (check_right(right()))
            list();
    });
    connect(totals, &QPushButton::clicked, this, &kh_zj::unitTotals);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (check_right(right()))
            m_grid->exportGrid();
    });
    connect(check, &QPushButton::clicked, this, &kh_zj::checkOpenings);
    connect(m_grid, &platform::FlexGrid::cellDoubleClicked, m_grid, &output::ReportGrid::drillDown);
}

QString kh_zj::unit() const
{
    // An empty string stands for "no unit picked". The null check matters because the list has no
    // current item until the user picks one, and rebuild relies on the empty result to refuse.
    return m_units->currentItem() ? m_units->currentItem()->text().trimmed() : QString();
}

void kh_zj::unitPicked()
{
    // Cleared before the lookup, so that a failure leaves an empty list and not the names of the
    // unit picked before.
    m_counterparties->clear();
    QStringList names;
    if (guarded([&] { names = unit_counterparties(shell::app().mainConnection(), unit()); }))
        m_counterparties->addItems(names);
}

void kh_zj::rebuild()
{
    if (!check_right(right()))
        return;
    // A rebuild covers exactly one unit, even when 全部 is chosen; that option affects only what
    // list shows afterwards. Without a unit the method stops before the wait window opens.
    if (unit().isEmpty()) {
        show_outcome(db::Outcome::refused(u(kBalanceNoUnit), QStringLiteral("系统提示")));
        return;
    }
    const shell::LoginContext &login = shell::app().login;
    const QString picked = unit();
    const QDate cutoff = m_cutoff->date();
    if (rebuild_with_wait(this, [&](db::Connection &c) {
            return rebuild_balance_table(c, picked, cutoff, login.userName, login.orgName);
        }))
        list();
}

void kh_zj::list()
{
    const bool all = !m_oneUnit->isChecked();
    // This local hides the text helper u() for the rest of the method, so a call such as u("...")
    // would not compile below it. The unit is passed on even when all is true.
    const QString u = unit();
    // unitTotals may have removed the totals from the shared spec, so they are put back before
    // each listing. Without this line, 显示 after 汇总 would list balances with no total.
    m_grid->spec().totals = output::ReportTotals{.format = QStringLiteral("#0.00")};
    m_grid->refresh([all, u](db::Connection &c) { return balance_table(c, u, all); });
}

void kh_zj::unitTotals()
{
    if (!check_right(right()))
        return;
    // The rows are already sums per unit, so the grid's own totals are switched off. The change
    // stays in the spec until list sets them again.
    m_grid->spec().totals.reset();
    m_grid->refresh([](db::Connection &c) { return balance_unit_totals(c); });
}

void kh_zj::checkOpenings()
{
    QStringList names;
    // The names come from the list on screen, so the check covers the counterparties of the unit
    // last loaded and not the whole database.
    for (int i = 0; i < m_counterparties->count(); ++i)
        names << m_counterparties->item(i)->text();
    QString missing;
    if (!guarded([&] { missing = first_without_opening(shell::app().mainConnection(), names); }))
        return;
    // An empty result means that no name lacks an opening balance. Otherwise a single name is
    // reported, so several gaps take several runs to find.
    if (missing.isEmpty())
        platform::msgbox(QStringLiteral("ok"), {}, platform::Icon::Information);
    else
        platform::msgbox(u(kBalanceCheckMissing) + missing, u("提示！"), platform::Icon::Information);
}

} // namespace funds
