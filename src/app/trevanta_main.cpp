// trevanta: opens the current account set through data source vq, shows the
// splash window and the login dialog, then the main window. When the start
// fails it sets the data source up for the default account set and asks to
// be started again (scripts/run does so).
#include "db/error.h"
#include "funds/forms/register.h"
#include "masterdata/forms/register.h"
#include "output/forms/register.h"
#include "purchasing/forms/register.h"
#include "platform/gui/fonts.h"
#include "platform/gui/qt_prompt.h"
#include "platform/prompt.h"
#include "admin/forms/register.h"
#include "shell/appstate.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/qm_splash.h"
#include "shell/forms/register.h"
#include "shell/startup.h"

#include <QApplication>
#include <memory>

namespace {

// Each subsystem puts its windows into the form registry in one function.
void register_forms()
{
    shell::register_shell_forms();
    output::register_output_forms();
    shell::register_admin_forms();
    masterdata::register_masterdata_forms();
    purchasing::register_purchasing_forms();
    funds::register_funds_forms();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(platform::kAppTitle));
    platform::setPrompt(std::make_unique<platform::QtPrompt>());
    platform::use_chinese_faces();

    // Before anything else: the OS family flag can only be stored in it.
    shell::create_settings_key();
    register_forms();

    shell::AppState &state = shell::app();
    state.osFamily = shell::os_family_setting();

    std::unique_ptr<shell::frmmain> window;
    try {
        shell::open_main_connection();

        shell::qm_splash splash;
        splash.show();
        QApplication::processEvents();

        // At start-up, ending the program is returning from here.
        shell::frmLogin login(nullptr, [](int) {});
        login.exec();
        if (!login.LoginSucceeded() || login.exitRequested())
            return 0;
        splash.close();

        window = std::make_unique<shell::frmmain>();
        window->load();
        window->show();
    } catch (const db::Error &) {
        window.reset();
        return shell::repair_after_failed_start();
    }
    // Ends when the main window unloads, or at once from the lock screen.
    return QApplication::exec();
}
