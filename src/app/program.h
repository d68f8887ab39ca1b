#pragma once
// The main program's run, from the application object to the exit status:
// open the account set, the splash window, the sign-in, the main window.
// The program-wide state is closed in order before the application object
// and the database drivers go.
#include <functional>

namespace shell {
class frmLogin;
class frmmain;
} // namespace shell

namespace app {

// Steps a test drives the windows by; the program itself sets none.
struct ProgramSteps {
    std::function<void(shell::frmLogin &)> signIn;    // the sign-in dialog is up
    std::function<void(shell::frmmain &)> mainShown;  // the main window is up
};

int run_program(int &argc, char **argv, const ProgramSteps &steps = {});

} // namespace app
