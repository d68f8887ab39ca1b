/*
 * Checks how the program's own default printer is chosen, through set_printer_as_default directly
 * and through the buttons of the qm_printer dialog, and that the dialog is registered as modal.
 * The outcome is read from printing::chosen_printer(), which stays empty until an installed
 * printer has been accepted.
 */
#include "output/forms/qm_printer.h"
#include "output/forms/register.h"
#include "output/printerchoice.h"
#include "output_test_support.h"
#include "printing/printer.h"
#include "kit/formregistry.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

using outputtest::OutputTest;

TEST_F(OutputTest, SettingTheProgramPrinter)
{
    const QStringList installed{QStringLiteral("Office"), QStringLiteral("票据 LQ")};
    EXPECT_EQ(printing::chosen_printer(), QString());
    // A name outside the installed list and an empty name are both refused, and a refusal leaves
    // the choice as it was.
    EXPECT_FALSE(output::set_printer_as_default(QStringLiteral("Elsewhere"), installed));
    EXPECT_FALSE(output::set_printer_as_default(QString(), installed));
    EXPECT_EQ(printing::chosen_printer(), QString());
    EXPECT_TRUE(output::set_printer_as_default(QStringLiteral("票据 LQ"), installed));
    EXPECT_EQ(printing::chosen_printer(), QStringLiteral("票据 LQ"));
}

TEST_F(OutputTest, PrinterDialogListsPrintersAndAnswersTheDefaultButton)
{
    output::qm_printer dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("打印机设置"));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("List"));
    auto *makeDefault = dialog.findChild<QPushButton *>(QStringLiteral("Command5"));
    ASSERT_TRUE(list && makeDefault);
    ASSERT_EQ(list->count(), printing::list_printers().names.size());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->text(), printing::list_printers().names.at(i));

    // Nothing selected (an empty list on a system without printers).
    QTest::mouseClick(makeDefault, Qt::LeftButton);
    // Exactly one message: without a selection the click stops at the hint and does not go on to
    // try setting a printer.
    ASSERT_EQ(shown().shown.size(), 1);
    EXPECT_EQ(shown().lastMessage(), QStringLiteral("Please select a printer from the list."));
    EXPECT_EQ(shown().shown.last().icon, platform::Icon::Information);
    EXPECT_EQ(shown().shown.last().title, QString());

    // An entry that is no installed printer cannot become the default.
    list->addItem(QStringLiteral("Gone"));
    // The added entry is the last row, so count() - 1 selects it. Being in the list widget is not
    // enough; the name must belong to an installed printer.
    list->setCurrentRow(list->count() - 1);
    QTest::mouseClick(makeDefault, Qt::LeftButton);
    EXPECT_EQ(shown().lastMessage(), QStringLiteral("Gone has failed to be set as the default printer."));
    EXPECT_EQ(shown().shown.last().icon, platform::Icon::Warning);
    EXPECT_EQ(printing::chosen_printer(), QString());

    // The upper "ok" shows the print setup and keeps nothing.
    shown().expectPrinter(QStringLiteral("Office"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Command3")), Qt::LeftButton);
    // The setup was answered with Office, yet the choice below must still be empty.
    EXPECT_EQ(shown().shown.last().kind, ScriptedPrompt::Shown::Printer);
    EXPECT_EQ(printing::chosen_printer(), QString());
}

TEST(OutputForms, PrinterSettingsAreRegisteredModal)
{
    auto &registry = shell::FormRegistry::instance();
    // The registry is a single shared instance, so it is emptied before the test, to count only
    // what register_output_forms adds, and again afterwards, to leave no forms to later tests.
    registry.clear();
    output::register_output_forms();
    ASSERT_TRUE(registry.has(QStringLiteral("qm_printer")));
    EXPECT_EQ(registry.defaultMode(QStringLiteral("qm_printer")), shell::OpenMode::Modal);
    registry.clear();
}
