/*
 * Lets the user compose a condition and tick columns, and hands both back through the program-wide
 * filter. The constructor reads filter.mode to pick the registered columns, and done() writes the
 * condition into that same field. A caller therefore has to set the mode again before creating
 * each dialog. The condition is passed on as text and is not parsed here.
 */
#include "querytools/forms/b_tiaojie.h"

#include "querytools/forms/choosers.h"
#include "querytools/registry.h"

#include "shell/appstate.h"
#include "kit/formkit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace querytools {

using namespace shell::kit;

b_tiaojie::b_tiaojie(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("b_tiaojie"));
    setWindowTitle(QStringLiteral("过滤条件"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

    m_condition = make_memo(this, QStringLiteral("tiaojian"));
    m_condition->setAccessibleName(QStringLiteral("条件"));
    auto *choosers = new ConditionChoosers(
        this, m_condition,
        {QStringLiteral("T3"),
         {QStringLiteral("="), QStringLiteral(">="), QStringLiteral(">"), QStringLiteral("<="), QStringLiteral("<"),
          QStringLiteral("<>"), QStringLiteral("like")},
         {QStringLiteral("and"), QStringLiteral("or")},
         false});
    m_header = new QListWidget(this);
    m_header->setObjectName(QStringLiteral("L_header"));
    m_header->hide();

    const QString mode = shell::app().filter.mode;
    // With any other mode the number stays 0, no lookup is made, and both the column chooser and
    // the check list remain empty.
    const int number = mode == QLatin1String("1") ? 1 : mode == QLatin1String("2") ? 2 : 0;
    QStringList columns;
    if (number > 0)
        guarded([&] { columns = registered_columns(shell::app().mainConnection(), number); });
    choosers->column()->addItems(columns);
    // Filling an empty combo box selects its first item. Without this reset, passing through the
    // chooser would add that column to the condition.
    choosers->column()->setCurrentIndex(-1);
    for (const QString &c : std::as_const(columns)) {
        auto *item = new QListWidgetItem(c, m_header);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows a check box only once it has a check state, so the initial state must
        // be set as well as the flag.
        item->setCheckState(Qt::Unchecked);
    }

    QPushButton *toggle = make_button(this, QStringLiteral("Command1"), QStringLiteral("..."));
    connect(toggle, &QPushButton::clicked, this, [this] {
        m_header->setVisible(!m_header->isVisible());
        // The list shares grid cells with the choosers and has to be brought above them to be
        // usable.
        m_header->raise();
    });
    QPushButton *ok = make_button(this, QStringLiteral("Command2"), QStringLiteral("确认"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QGridLayout(this);
    layout->addWidget(make_label(this, QStringLiteral("项目"), {}, QStringLiteral("Label1")), 0, 0);
    layout->addWidget(toggle, 0, 1);
    layout->addWidget(choosers->column(), 1, 0);
    layout->addWidget(choosers->op(), 1, 1);
    layout->addWidget(choosers->value(), 1, 2);
    layout->addWidget(choosers->connector(), 1, 3);
    // The check list lies over the choosers when it is shown.
    layout->addWidget(m_header, 1, 0, 2, 4);
    layout->addWidget(m_condition, 2, 0, 1, 4);
    layout->addWidget(ok, 3, 3);
    resize(twips(0, 0, 7000, 4000).size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Runs for every way the dialog ends. Ticks count only on accept, so any other result empties
// filter.columns, while the condition is stored in either case. Names follow the list's order, not
// the order of ticking: "a , b".
void b_tiaojie::done(int result)
{
    QStringList ticked;
    if (result == QDialog::Accepted)
        for (int i = 0; i < m_header->count(); ++i)
            if (m_header->item(i)->checkState() == Qt::Checked)
                ticked << m_header->item(i)->text();
    auto &filter = shell::app().filter;
    filter.columns = ticked.join(QStringLiteral(" , "));
    filter.mode = m_condition->toPlainText().trimmed();
    QDialog::done(result);
}

} // namespace querytools
