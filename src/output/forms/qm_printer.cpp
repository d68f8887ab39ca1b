/*
 * Builds a fixed-size dialog that lists the installed printers and acts on the one selected. The
 * constructor lays out the controls first, then fetches the printer names and the default name
 * once and keeps both. Setting the default and opening the print setup both work from that kept
 * list, so a printer added while the dialog is open does not appear until a new dialog is built.
 */
#include "output/forms/qm_printer.h"

#include "output/printerchoice.h"
#include "printing/printer.h"
#include "platform/prompt.h"
#include "kit/background.h"
#include "kit/formkit.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>

namespace output {

using namespace shell::kit;

qm_printer::qm_printer(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("qm_printer"));
    setWindowTitle(QStringLiteral("打印机设置"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(twips(0, 0, 6090, 3345).size());

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setGeometry(twips(0, 0, 6090, 420));
    QAction *quit = toolbar->addAction(QStringLiteral("退出"));
    // Leaving undoes nothing: setDefault acts as soon as its button is clicked.
    connect(quit, &QAction::triggered, this, &QDialog::reject);

    auto *printers = new QGroupBox(QStringLiteral("系统打印机"), this);
    printers->setGeometry(twips(120, 480, 2880, 2040));
    m_list = new QListWidget(printers);
    m_list->setObjectName(QStringLiteral("List"));
    m_list->setGeometry(twips(120, 300, 2640, 1620));

    auto *makeDefault = make_button(this, QStringLiteral("Command5"), QStringLiteral("设置为默认"),
                                    twips(120, 2640, 2880, 420), AutoDefault::Qt);
    connect(makeDefault, &QPushButton::clicked, this, &qm_printer::setDefault);

    make_button(this, QStringLiteral("Command1"), QStringLiteral("票据打印机"), twips(3120, 600, 1200, 360),
                AutoDefault::Qt);
    // The button beside the field is its only caption, so the accessible name repeats that text
    // for screen readers.
    make_text(this, QStringLiteral("Text1(0)"), twips(4380, 600, 1080, 360))->setAccessibleName(QStringLiteral("票据打印机"));
    auto *setup = make_button(this, QStringLiteral("Command3"), QStringLiteral("ok"), twips(5520, 600, 480, 360),
                              AutoDefault::Qt);
    connect(setup, &QPushButton::clicked, this, &qm_printer::printSetup);
    make_button(this, QStringLiteral("Command2"), QStringLiteral("报表打印机"), twips(3120, 1080, 1200, 360),
                AutoDefault::Qt);
    make_text(this, QStringLiteral("Text1(1)"), twips(4380, 1080, 1080, 360))->setAccessibleName(QStringLiteral("报表打印机"));
    make_button(this, QStringLiteral("Command4"), QStringLiteral("ok"), twips(5520, 1080, 480, 360), AutoDefault::Qt);

    auto *hint = new QGroupBox(QStringLiteral(" 提示"), this);
    hint->setGeometry(twips(3120, 1560, 2880, 1500));
    auto *label = make_label(hint,
                             QStringLiteral("本系统需要设置两个系统打印，以便完票据打印和报表打印的不同页面设置要求。"),
                             twips(120, 300, 2640, 1080), QStringLiteral("Label1"));
    label->setWordWrap(true);

    // The print server is asked off the window's thread, behind the wait
    // window once it takes a moment: one that does not answer leaves the
    // list empty and says so.
    printing::PrinterList installed;
    db::Wait asking;
    // The lambda fills installed by reference, so the lines below count on the call returning only
    // when the listing is over.
    shell::wait_behind_window([&] { installed = printing::list_printers(); }, asking);
    m_installed = installed.names;
    m_serverDefault = installed.defaultName;
    // The item texts are the plain printer names, which lets setDefault take a name straight from
    // the selected row.
    m_list->addItems(m_installed);
    if (!installed.why.isEmpty())
        platform::msgbox(installed.why, {}, platform::Icon::Warning);
}

void qm_printer::setDefault()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // With an empty list or no row selected the size is 0, and first() on an empty list is
    // invalid, so this test has to come before it.
    if (selected.size() != 1) {
        platform::msgbox(QStringLiteral("Please select a printer from the list."), {}, platform::Icon::Information);
        return;
    }
    const QString name = selected.first()->text();
    if (set_printer_as_default(name, m_installed))
        platform::msgbox(name + QStringLiteral(" has successfully been set as the default printer."), {},
                         platform::Icon::Warning);
    else
        platform::msgbox(name + QStringLiteral(" has failed to be set as the default printer."), {},
                         platform::Icon::Warning);
}

void qm_printer::printSetup()
{
    // The dialog is only shown, over the printers the window found; nothing
    // chosen there is read back.
    const QString chosen = printing::chosen_printer();
    // The server's default stands in when the program has no printer chosen: with chosen empty and
    // a default of "Laser", "Laser" is passed; with chosen "Till", "Till" is.
    platform::prompt().choosePrinter(m_installed, chosen.isEmpty() ? m_serverDefault : chosen);
}

} // namespace output
