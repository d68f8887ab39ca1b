#include "program.h"

#include "catalogues.h"
#include "admin/backup.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/stop.h"
#include "db/storedtexts.h"
#include "shell/upgradenotes.h"
#include "platform/endrequest.h"
#include "platform/gui/fonts.h"
#include "platform/gui/language.h"
#include "platform/gui/qt_prompt.h"
#include "platform/prompt.h"
#include "shell/appstate.h"
#include "shell/forms/background.h"
#include "shell/forms/formkit.h"
#include "shell/forms/formregistry.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/guardedapp.h"
#include "shell/forms/qm_splash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QSocketNotifier>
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

// A request to end from outside (the session ending, an interrupt, a hang-up)
// closes the account set as 退出 does, whatever window is up: the exit
// record, both connections, the placement. The signal handler only notes the
// request and writes a byte. Noted, it stops long work and asks the user
// nothing more (platform/endrequest.h, db/stop.h); the byte is acted on by
// whichever event loop runs next, the sign-in's, a message box's, a modal
// window's or the lock screen's. Closing the windows instead would leave it
// to each of them, and a modal one may refuse (the sign-in while it checks a
// password) or be gone.
class EndRequests {
public:
    // First thing in the run, so that no request can kill the program.
    static void catchSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_fds) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = [](int) {
            platform::note_end_request();
            const char byte = 1;
            [[maybe_unused]] const auto n = ::write(s_fds[1], &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }

    // Once the application object exists; `end` closes the set.
    void listen(std::function<void()> end)
    {
        m_end = std::move(end);
        if (s_fds[0] < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(s_fds[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char byte;
            [[maybe_unused]] const auto n = ::read(s_fds[0], &byte, 1);
            if (m_requested)
                return;
            m_requested = true;
            endWhenNoWriteIsUnderWay();
        });
    }
    bool requested() const { return m_requested; }

private:
    // Work under way ends first, told to stop: the set is closed under
    // nobody's feet, and the exit record waits for no work's lock. A write
    // on the main connection (a loop of a wait window inside its
    // transaction) ends as it would, or is given up on a server that does
    // not answer (db/stop.h).
    void endWhenNoWriteIsUnderWay()
    {
        if (shell::work_under_way() || shell::app().mainConnection().inTransaction()) {
            QTimer::singleShot(20, m_notifier.get(), [this] { endWhenNoWriteIsUnderWay(); });
            return;
        }
        if (m_end)
            m_end();
        // Every event loop returns, and one begun from here on returns at once.
        QCoreApplication::exit(0);
    }

    static inline int s_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_end;
    bool m_requested = false;
};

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
    EndRequests::catchSignals();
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
    EndRequests ending;
    ending.listen([&state] {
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
        for (const db::UpgradeNotes &notes : shell::untold_upgrade_notes(shell::app().mainConnection())) {
            shell::kit::show_outcome(
                db::Outcome::done(db::upgrade_notes_text(notes), QStringLiteral("系统提示"), platform::Icon::Information));
            if (ending.requested())
                return 0;
            shell::note_upgrade_told(notes.id);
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
    if (steps.mainShown)
        QTimer::singleShot(0, state.window.get(), [&] { steps.mainShown(*state.window); });
    // Ends when the main window unloads, or at once from the lock screen.
    return QApplication::exec();
}

} // namespace app
