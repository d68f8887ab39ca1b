// What the program writes itself reads the same whatever the machine's
// locale: Qt's own texts in Chinese, dates as yyyy-MM-dd. ctest runs this
// suite under C.UTF-8 and en_US.UTF-8 as well as under the caller's locale.
#include "account_set_fixture.h"

#include "platform/gui/language.h"
#include "printprogram/report.h"
#include "kit/formregistry.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/register.h"
#include "shell/startup.h"
#include "test_clock.h"

#include <QAbstractButton>
#include <QAction>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTime>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The locale the environment asks for is the one Qt sees: otherwise this
// suite would prove nothing about it.
void expect_machine_locale()
{
    const QString asked = qEnvironmentVariable("LC_ALL");
    if (asked.startsWith(QLatin1String("en_US"))) {
        EXPECT_EQ(QLocale::system().name(), QStringLiteral("en_US"));
    } else if (asked.startsWith(QLatin1String("C"))) {
        EXPECT_EQ(QLocale::system().language(), QLocale::C);
    }
}

// A text shown to the user with Latin words in it; accelerators "(&O)" and
// format marks such as "%1" are not words.
bool has_english(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|%\\d|\\.\\.\\.|Ctrl|Shift|Del|Ins|Home|End")));
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

TEST(ChineseLanguage, QtsOwnButtonsDialogsAndMenusSpeakChinese)
{
    expect_machine_locale();
    ASSERT_TRUE(platform::use_chinese_language());

    QStringList english;
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No
                           | QMessageBox::Retry | QMessageBox::Abort | QMessageBox::Ignore);
    for (QAbstractButton *b : box.buttons())
        if (has_english(b->text()))
            english << b->text();
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

    QLineEdit edit;
    edit.setText(QStringLiteral("x"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && has_english(a->text()))
            english << a->text();

    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    for (QLabel *l : files.findChildren<QLabel *>())
        if (has_english(l->text()))
            english << l->text();
    for (QAbstractButton *b : files.findChildren<QAbstractButton *>())
        if (!b->text().isEmpty() && has_english(b->text()))
            english << b->text();
    EXPECT_EQ(english.join(QLatin1String(" | ")).toStdString(), "");
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
}

class ProgramDates : public testsupport::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        shell::FormRegistry::instance().clear();
        shell::register_shell_forms();
        shell::create_settings_key();
        platform::use_chinese_language();
    }
    void TearDown() override
    {
        shell::FormRegistry::instance().clear();
        AccountSetTest::TearDown();
    }
};

TEST_F(ProgramDates, WrittenYearMonthDayWhateverTheLocale)
{
    expect_machine_locale();
    const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The windows read the run's day (tests/support/test_clock.h).
    const QString today = testsupport::test_today_iso();

    shell::frmLogin login;
    shell::frmmain main;
    const QString loginDate = login.windowTitle().mid(2);
    const struct {
        const char *what;
        QString text;
    } dates[] = {
        {"sign-in title", loginDate},
        {"status bar", main.statusPanel(3)->text()},
        {"print program's short date", docjet::format_value(QDate(2026, 3, 5), QStringLiteral("[shortdate]"))},
    };
    EXPECT_TRUE(login.windowTitle().startsWith(QStringLiteral("登录")));
    for (const auto &d : dates) {
        SCOPED_TRACE(d.what);
        EXPECT_TRUE(date.match(d.text).hasMatch()) << d.text.toStdString();
    }
    EXPECT_EQ(loginDate, today);
    EXPECT_EQ(dates[2].text, QStringLiteral("2026-03-05"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{2}:\\d{2}$")).match(main.statusPanel(4)->text()).hasMatch())
        << main.statusPanel(4)->text().toStdString();
}

} // namespace
