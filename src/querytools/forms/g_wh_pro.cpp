/*
 * Builds a column list for one registered table and saves it under the table's number. A click in
 * the grid sets m_number and fills List1 with the columns read from the table itself; the buttons
 * copy names from there to List2, and save sends List2 in its order. A table therefore has to be
 * clicked before a save does anything. List1 is only a source to choose from, while List2 and
 * m_number together are what gets stored.
 */
#include "querytools/forms/g_wh_pro.h"

#include "querytools/registry.h"

#include "common/numbers.h"
#include "output/forms/reportgrid.h"
#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace querytools {

using namespace shell::kit;

g_wh_pro::g_wh_pro(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("g_wh_pro"));
    setWindowTitle(QStringLiteral("维护界面"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_grid = new output::ReportGrid(this, {.query = table_registry_listing,
                                           .columns = {{QStringLiteral("序号"), {}, 400}, {QStringLiteral("名称"), {}, 1200}},
                                           .fixedTwips = 200,
                                           .whenEmpty = output::WhenEmpty::Keep});
    connect(m_grid, &platform::FlexGrid::cellClicked, this, [this](int row, int) { chooseTable(row); });
    m_all = make_check(this, QStringLiteral("Check1"), QStringLiteral("全选"));
    // clicked is sent for the user's own clicks and not when code sets the box, so tickAll runs
    // only on request.
    connect(m_all, &QCheckBox::clicked, this, &g_wh_pro::tickAll);
    m_columns = new QListWidget(this);
    m_columns->setObjectName(QStringLiteral("List1"));
    m_chosen = new QListWidget(this);
    m_chosen->setObjectName(QStringLiteral("List2"));

    // Pairs each button with a member function pointer, so one loop can build and connect them
    // all. The order of the array is the order on screen from top to bottom.
    struct Button {
        const char *name, *caption;
        void (g_wh_pro::*click)();
    };
    const Button buttons[] = {{"Command1", ">>", &g_wh_pro::moveTicked},
                              {"Command4", ">", &g_wh_pro::moveCurrent},
                              {"Command2", "<<", &g_wh_pro::clearChosen},
                              {"Command3", "save", &g_wh_pro::save}};
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (const Button &b : buttons) {
        QPushButton *p = make_button(this, QString::fromLatin1(b.name), QString::fromLatin1(b.caption));
        connect(p, &QPushButton::clicked, this, b.click);
        middle->addWidget(p);
    }
    middle->addStretch();

    // Part of the window's face; they act on nothing.
    auto *options = new QHBoxLayout;
    const char *kinds[] = {"采购合同", "销售合同", "进货卡", "入库单", "调拨单"};
    for (int i = 0; i < 5; ++i) {
        auto *o = new QRadioButton(QString::fromUtf8(kinds[i]), this);
        o->setObjectName(QStringLiteral("Option(%1)").arg(i));
        options->addWidget(o);
    }
    options->addWidget(make_label(this, QStringLiteral("其他"), {}, QStringLiteral("Label1")));
    options->addStretch();

    auto *lists = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(m_all);
    left->addWidget(m_columns, 1);
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addWidget(m_chosen, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(options);
    layout->addLayout(lists, 1);
    resize(twips(0, 0, 8000, 7000).size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_grid->refresh();
}

void g_wh_pro::chooseTable(int row)
{
    if (!m_grid->isDataRow(row))
        return;
    // The cells are found by heading, not by position, so the headings 序号 and 代号 must stay as the
    // listing query names them. Renaming one there breaks this lookup.
    m_number = qint16(common::leading_number(m_grid->textMatrix(row, m_grid->columnOf(QStringLiteral("序号")))));
    const QString table = m_grid->textMatrix(row, m_grid->columnOf(QStringLiteral("代号"))).trimmed();
    // Emptied before the read, so that a failed read leaves List1 blank instead of showing the
    // columns of the table clicked earlier.
    m_columns->clear();
    QList<SourceColumn> columns;
    // The table's own columns, read on the main connection.
    if (!guarded([&] { columns = source_columns(shell::app().mainConnection(), table); }))
        return;
    for (const SourceColumn &c : columns) {
        auto *item = new QListWidgetItem(c.name, m_columns);
        // Qt draws a tick box only once an item has a check state, so the state is set explicitly
        // even though it starts as unticked.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void g_wh_pro::tickAll(bool ticked)
{
    // With no table's columns loaded there is nothing to tick, and List2 is left alone. Otherwise
    // List2 is emptied both when ticking and when unticking.
    if (m_columns->count() == 0)
        return;
    m_chosen->clear();
    for (int i = 0; i < m_columns->count(); ++i)
        m_columns->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // Gives the list a current row, which moveCurrent needs in order to copy anything.
    m_columns->setCurrentRow(0);
}

void g_wh_pro::moveTicked()
{
    // List2 is replaced, not extended: with the first and third columns ticked it ends up holding
    // just those two, in List1's order. The ticks are removed on the way, so a second press
    // without new ticks leaves List2 empty.
    m_chosen->clear();
    for (int i = 0; i < m_columns->count(); ++i) {
        QListWidgetItem *item = m_columns->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        m_chosen->addItem(item->text().trimmed());
        item->setCheckState(Qt::Unchecked);
    }
}

void g_wh_pro::moveCurrent()
{
    // Appends the highlighted column, ticked or not, after the names already chosen. This is the
    // way to set an order other than that of List1. With no current item nothing happens.
    if (QListWidgetItem *item = m_columns->currentItem())
        m_chosen->addItem(item->text().trimmed());
}

void g_wh_pro::clearChosen()
{
    m_chosen->clear();
}

void g_wh_pro::save()
{
    QStringList columns;
    for (int i = 0; i < m_chosen->count(); ++i)
        columns << m_chosen->item(i)->text();
    // m_number stays 0 until a data row has been clicked. Without a table or without chosen
    // columns the button does nothing and shows no message.
    if (columns.isEmpty() || m_number <= 0)
        return;
    const db::Outcome outcome = save_columns(shell::app().mainConnection(), m_number, columns);
    // List2 is emptied only after a successful save; after a refusal or a failure the choice stays
    // for another try.
    if (outcome.ok())
        m_chosen->clear();
    show_outcome(outcome);
}

} // namespace querytools
