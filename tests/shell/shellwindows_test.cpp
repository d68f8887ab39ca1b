/*
 * Drives the shell's small windows and the form registry as real Qt widgets, finding child widgets
 * by object name, so those names are part of what is checked. The tests of the wait windows, the
 * About box and the pictures build their windows as locals and read back labels, bars and pixmaps.
 * The form registry is one shared instance, so its fixture empties it before and after a test and
 * lends it a main window and an MDI area. What the About box writes through platform::reg_* lands
 * in a temporary home that lasts for one pass of the loop.
 */
#include "account_set_fixture.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "kit/formregistry.h"
#include "shell/forms/frmAbout.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/qm_splash.h"
#include "kit/waitwindows.h"

#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "build_version.h"

using namespace shell;

namespace {

TEST(WaitWindows, LoadTsShowsAndCountsRows)
{
    load_ts wait;
    wait.show();
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(wait.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("VQ系统正在处理，请稍后..."));
    wait.setMaximum(3);
    // The passes send 1, 2 and 3, so the last value equals the maximum: a count of finished rows,
    // not a zero-based index.
    for (int i = 0; i < 3; ++i)
        wait.setValue(i + 1);
    QProgressBar *bar = wait.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 3);
    wait.close();
    EXPECT_FALSE(wait.isVisible());

    // The search for a bar below gives no name, so a progress bar at whatever depth in this window
    // would fail the test.
    load_show loading;
    EXPECT_EQ(loading.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("VQ系统装载..."));
    EXPECT_EQ(loading.findChild<QProgressBar *>(), nullptr);
}

TEST(About, HiddenOdbcButtonRegistersTheTestDataSource)
{
    // One pass with the list key made beforehand and one without it; the last check expects the
    // list entry in the first pass only.
    for (bool listKeyExists : {true, false}) {
        SCOPED_TRACE(listKeyExists);
        // Made anew inside the loop: the list key of the first pass would otherwise still be there
        // in the second, which needs it absent.
        testsupport::TempHome home;
        const QString odbcIni = QStringLiteral("HKEY_USERS\\.DEFAULT\\Software\\ODBC\\ODBC.INI");
        if (listKeyExists)
            platform::reg_create_key_path(odbcIni + QStringLiteral("\\ODBC Data Sources"));
        frmAbout about;
        QPushButton *odbc = about.findChild<QPushButton *>(QStringLiteral("Command1"));
        ASSERT_NE(odbc, nullptr);
        // The dialog is never shown, so isVisible() would be false for an ordinary button too;
        // isHidden() is true only for one hidden explicitly.
        EXPECT_TRUE(odbc->isHidden());
        // click() works on a hidden button as long as it is enabled.
        odbc->click();

        // reg_get_setting takes the root key as a separate argument, so this path leaves out
        // HKEY_USERS, which the paths for reg_raw_value include.
        const QString below = QStringLiteral(".DEFAULT\\Software\\ODBC\\ODBC.INI\\ex1");
        EXPECT_EQ(platform::reg_get_setting(platform::HKEY_USERS, below, QStringLiteral("DBQ")).toString(),
                  platform::program_folder() + QStringLiteral("/Rirudaz.mdb"));
        EXPECT_EQ(platform::reg_get_setting(platform::HKEY_USERS, below, QStringLiteral("DriverID")).toInt(), 25);
        // Tests that the value is missing, not what it holds.
        EXPECT_FALSE(platform::reg_raw_value(odbcIni + QStringLiteral("\\ex1"), QStringLiteral("systemdb")));
        EXPECT_FALSE(platform::reg_key_exists(QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI\\ex1")));
        // The list entry goes only into a list key that is already there.
        EXPECT_EQ(platform::reg_raw_value(odbcIni + QStringLiteral("\\ODBC Data Sources"), QStringLiteral("ex1"))
                      .has_value(),
                  listKeyExists);
    }
}

TEST(About, CaptionAndTexts)
{
    frmAbout about;
    EXPECT_TRUE(about.windowTitle().startsWith(QStringLiteral("关于 ")));
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Version 2.60"));
    // The build's version, as `--version` and the package give it.
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("lblBuild"))->text(),
              QStringLiteral("程序版本 ") + QLatin1String(trevanta::kBuildVersion));
    EXPECT_EQ(about.findChild<QLabel *>(QStringLiteral("Label1"))->toolTip(), QStringLiteral("有问题可以发信交流。"));
}

// The pictures of the splash, the login dialog, the wait window, the About
// box and the main window's toolbar are made for the screen's scale: each
// label shows its designed size in a pixmap of the screen's device pixel
// ratio, and each toolbar picture has a source of its own at the button's
// ratio and at 125, 150 and 200 %, never one enlarged from 16 px.
// tests/CMakeLists.txt runs it again at 150 % and 200 %.
TEST(ProgramPictures, AreMadeForTheScreensScale)
{
    qm_splash splash;
    frmLogin login;
    load_ts wait;
    frmAbout about;
    // label is the object name and size the longer side in device-independent pixels.
    const struct {
        QWidget *window;
        const char *label;
        int size;
    } pictures[] = {{&splash, "Image1", 32}, {&splash, "Image2", 32}, {&login, "Image1(0)", 32},
                    {&wait, "Image1", 24},   {&about, "Image2", 48}};
    for (const auto &p : pictures) {
        // Names the window as well, since "Image1" occurs in more than one of them.
        SCOPED_TRACE(QString(p.window->objectName() + QLatin1Char(' ') + QLatin1String(p.label)).toStdString());
        // Shown before measuring, so that the label's ratio is that of the screen the window is
        // on.
        p.window->show();
        const auto *label = p.window->findChild<QLabel *>(QLatin1String(p.label));
        ASSERT_NE(label, nullptr);
        const QPixmap shown = label->pixmap();
        ASSERT_FALSE(shown.isNull());
        // The 0.01 leaves room for rounding in fractional ratios.
        EXPECT_GE(shown.devicePixelRatio(), label->devicePixelRatioF() - 0.01)
            << shown.width() << "x" << shown.height() << " device pixels";
        // Device pixels divided by the pixmap's ratio: 48 pixels at 1.5 give 32. The longer side
        // is compared, so a picture need not be square.
        const QSize designed = shown.deviceIndependentSize().toSize();
        EXPECT_EQ(std::max(designed.width(), designed.height()), p.size);
        p.window->hide();
    }

    frmmain main;
    main.show();
    const auto *bar = main.findChild<QToolBar *>(QStringLiteral("tbToolBar"));
    ASSERT_NE(bar, nullptr);
    for (QAction *action : bar->actions()) {
        // A separator's widget is no QToolButton, so the cast gives null and the action is
        // skipped, as is one without an icon.
        const auto *button = qobject_cast<const QToolButton *>(bar->widgetForAction(action));
        if (!button || action->icon().isNull())
            continue;
        for (const qreal ratio : {button->devicePixelRatioF(), 1.25, 1.5, 2.0}) {
            // QIcon does not enlarge a source that is too small but lowers the ratio of the
            // result: a 16-pixel source asked for at size 16 and ratio 2.0 comes back with ratio
            // 1, which fails the check.
            const QPixmap drawn = action->icon().pixmap(button->iconSize(), ratio);
            EXPECT_GE(drawn.devicePixelRatio(), ratio - 0.01)
                << action->text().toStdString() << " at " << ratio << ": " << drawn.width() << " px for "
                << button->iconSize().width();
        }
    }
}

class FormRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormRegistry::instance().clear();
        FormRegistry::instance().setMainWindow(&main, &mdi);
    }
    // The factories added by the tests capture locals by reference, so they must not be called
    // after the test body ends. This also runs while main and mdi still exist.
    void TearDown() override { FormRegistry::instance().clear(); }
    // Declared before mdi, so it is destroyed after it. mdi then leaves its parent first; in the
    // other order main would delete a child that is a member, not a heap object.
    QWidget main;
    QMdiArea mdi{&main};
};

TEST_F(FormRegistryTest, ModalWidgetRunsItsLoopAndIsGoneAfterwards)
{
    int made = 0;
    bool wasModal = false;
    FormRegistry::instance().add(
        QStringLiteral("plain"),
        [&](QWidget *parent) -> QWidget * {
            ++made;
            auto *w = new QWidget(parent);
            // The timer fires only in a running event loop, here the one open() starts for the
            // modal widget. Closing the widget from it lets open() return; without it the test
            // would hang. The modal state is noted here because the widget is gone afterwards.
            QTimer::singleShot(0, w, [w, &wasModal] {
                wasModal = w->isModal();
                w->close();
            });
            return w;
        },
        OpenMode::Modal);
    // A modal form has already ended when open() returns, so there is no instance to hand back.
    EXPECT_EQ(FormRegistry::instance().open(QStringLiteral("plain")), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(FormRegistry::instance().openInstance(QStringLiteral("plain")), nullptr);
    EXPECT_EQ(FormRegistry::instance().open(QStringLiteral("plain")), nullptr);
    EXPECT_EQ(made, 2); // a new instance each time it is opened again
}

TEST_F(FormRegistryTest, ModalRequestForAnOpenModelessFormBringsItForward)
{
    int made = 0;
    FormRegistry::instance().add(
        QStringLiteral("c_cgd"),
        [&](QWidget *parent) -> QWidget * {
            ++made;
            return new QWidget(parent);
        },
        OpenMode::Modal);
    // The mode given here overrides the Modal one the form was registered with.
    QWidget *open = FormRegistry::instance().open(QStringLiteral("c_cgd"), OpenMode::Modeless);
    ASSERT_NE(open, nullptr);
    // The factory makes a plain child of its parent; being a window is the registry's doing.
    EXPECT_TRUE(open->isWindow());
    // Returns the same widget without a modal loop. Nothing here would close the form, so such a
    // loop would never end.
    EXPECT_EQ(FormRegistry::instance().open(QStringLiteral("c_cgd"), OpenMode::Modal), open);
    EXPECT_EQ(made, 1);
    FormRegistry::instance().closeAll();
    EXPECT_EQ(FormRegistry::instance().openInstance(QStringLiteral("c_cgd")), nullptr);
}

} // namespace
