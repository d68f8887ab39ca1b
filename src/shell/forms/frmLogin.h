#pragma once
// The login dialog: at start-up, as the lock screen and after an account-set
// switch. 退出 and a missing right list end the program through an exit
// action, which the start-up, the main window and tests choose.
#include "shell/signin.h"

#include <QDialog>
#include <QFutureWatcher>
#include <functional>

class QLineEdit;
class QPushButton;

namespace shell {

class frmLogin : public QDialog {
    Q_OBJECT
public:
    using ExitAction = std::function<void(int code)>;

    explicit frmLogin(QWidget *parent = nullptr, ExitAction exitAction = {});
    ~frmLogin() override;

    bool LoginSucceeded() const { return m_succeeded; }
    // True once the dialog asked the program to end.
    bool exitRequested() const { return m_exitRequested; }
    // True while the typed password is being checked off the window thread:
    // the boxes and buttons are disabled and the cursor shows the wait.
    bool checking() const { return m_checking; }

    // The program's way of ending at once from inside a window: every event
    // loop returns, so no window's close handling runs. Main installs it.
    static void setProgramExit(ExitAction exitAction);
    static ExitAction programExit();

    // The modal dialog over the main window (lock screen, account-set switch);
    // the login context changes only when a sign-in succeeds.
    static void showLockScreen(QWidget *parent, ExitAction exitAction = programExit());

public Q_SLOTS:
    void reject() override; // Esc runs 退出

private:
    void cmdOK_Click();
    void passwordChecked();
    void signedIn(const SignInResult &result);
    void cmdCancel_Click();
    void endProgram();
    void setChecking(bool checking);

    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QFutureWatcher<PasswordCheck> m_check;
    SignInCandidate m_candidate;
    bool m_checking = false;
    ExitAction m_exit;
    bool m_succeeded = false;
    bool m_exitRequested = false;
};

} // namespace shell
