#include "program.h"

#include "catalogues.h"
#include "admin/backup.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/stop.h"
#include "db/upgrade/renamenotes.h"
#include "shell/sets/upgradenotes.h"
#include "platform/endrequest.h"
#include "platform/gui/fonts.h"
#include "platform/gui/language.h"
#include "printing/printer.h"
#include "platform/gui/qt_prompt.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "kit/background.h"
#include "kit/formkit.h"
#include "kit/formregistry.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/guardedapp.h"
#include "shell/forms/handin.h"
#include "shell/forms/qm_splash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace app {

namespace {

// Each subsystem declares its windows in one catalogue.
void register_forms()
{
    for (const shell::FormCatalogue &catalogue : kFormCatalogues)
        shell::FormRegistry::instance().add(catalogue.forms());
}

// Closes what lives for the whole run while the application object and the
// database drivers still exist: windows, shared recordsets, connections.
class ProgramState {
public:
    ProgramState() = default;
    ProgramState(const ProgramState &) = delete;
    ProgramState &operator=(const ProgramState &) = delete;
    ~ProgramState()
    {
        window.reset();
        shell::FormRegistry::instance().closeAll();
        shell::app().reset();
    }
    std::unique_ptr<shell::frmmain> window;
};

} // namespace


int run_program(int &argc, char **argv, const ProgramSteps &steps)
{
    platform::EndRequests::catchSignals();
    shell::GuardedApplication application(argc, argv);
    // The program's title is the application's name, which Qt also gives the
    // windows as their X11 class (the desktop entry's StartupWMClass); the
    // entry itself is named for a Wayland desktop's application id.
    QApplication::setApplicationName(QString::fromLatin1(platform::kAppTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("trevanta"));
    platform::use_chinese_faces();
    platform::use_chinese_language();
    shell::kit::use_program_icon();
    platform::setPrompt(std::make_unique<platform::QtPrompt>());
    ProgramState state;
    // Asked to end from outside, the set is closed as 退出 closes it once work
    // under way has ended, told to stop; a write on the main connection (a
    // loop of a wait window inside its transaction) ends as it would, or is
    // given up on a server that does not answer (db/stop.h).
    platform::EndRequests ending;
    ending.listen([] { return shell::work_under_way() || shell::app().mainConnection().inTransaction(); }, [&state] {
        if (state.window) {
            state.window->closeSet();
            return;
        }
        // Before the main window: as the sign-in's 退出.
        shell::AppState &program = shell::app();
        if (program.mainConnection().isOpen())
            program.mainConnection().close();
        if (program.hasSecondConnection() && program.secondConnection().isOpen())
            program.secondConnection().close();
    });

    // Before anything else: the OS family flag can only be stored in it.
    shell::create_settings_key();
    shell::hand_in_to_kit();
    register_forms();
    // A statement that waits for another desk, and the look-up of a lost
    // COMMIT, keep the windows painting behind the wait window; asked to
    // end, the program waits for no server that does not answer.
    db::set_wait_runner(shell::wait_behind_window);
    db::give_up_sessions_when_asked_to_end();
    shell::app().osFamily = shell::os_family_setting();
    // Copies left by a backup or restore that was killed.
    admin::remove_abandoned_copies_at_start();

    // An older account set is brought up to date in view, and stops when asked to.
    shell::set_upgrade_runner(shell::run_upgrade_in_view);

    try {
        shell::open_main_connection();

        shell::qm_splash splash;
        splash.show();
        QApplication::processEvents();
        if (ending.requested())
            return 0;
        // Before the sign-in: a login the upgrade renamed is told before it is typed,
        // at every desk once; told only once the box is closed.
        if (const shell::UntoldNotes untold = shell::untold_upgrade_notes(shell::app().mainConnection());
            !untold.lines.isEmpty()) {
            shell::kit::show_outcome(
                db::Outcome::done(db::upgrade_notes_text(untold.lines), QStringLiteral("系统提示"), platform::Icon::Information));
            if (ending.requested())
                return 0;
            shell::note_upgrade_told(untold.upgrades);
        }

        // At start-up, ending the program is returning from here.
        shell::frmLogin login(nullptr, [](int) {});
        if (steps.signIn)
            QTimer::singleShot(0, &login, [&] { steps.signIn(login); });
        login.exec();
        if (!login.LoginSucceeded() || login.exitRequested() || ending.requested())
            return 0;
        splash.close();

        state.window = std::make_unique<shell::frmmain>();
        state.window->load();
        state.window->show();
    } catch (const db::Error &failure) {
        state.window.reset();
        // Stopped by the request to end (an upgrade rolled back its step): nothing to tell.
        if (platform::end_requested())
            return 0;
        const shell::FailedStart failed = shell::handle_failed_start(&failure);
        for (const db::Outcome &outcome : failed.said)
            shell::kit::show_outcome(outcome);
        return failed.status;
    }
    // Asked to end while the main window loaded: the set is closed already.
    if (ending.requested())
        return 0;
    // A print an earlier program of this user ended under is told now, and
    // the print program's as it ends.
    printing::follow_earlier_prints();
    if (steps.mainShown)
        QTimer::singleShot(0, state.window.get(), [&] { steps.mainShown(*state.window); });
    // Ends when the main window unloads, or at once from the lock screen.
    return QApplication::exec();
}

} // namespace app
