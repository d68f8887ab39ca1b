/*
 * Signs a user in through a modal dialog, with the slow password hash kept off the window thread.
 * 确认 looks the user up on the main connection, hands the stored value and the typed password to a
 * pool thread, and finishes the sign-in back on the window thread once the watcher reports.
 * signedIn() then keeps the dialog open, ends the program or accepts. 退出, Esc and closing meet in
 * endProgram(). m_checking spans the wait and blocks input, so m_candidate still belongs to the
 * password being checked.
 */
#include "shell/forms/frmLogin.h"

#include "common/dates.h"
#include "db/error.h"
#include "platform/prompt.h"
#include "db/connection.h"
#include "shell/appstate.h"
#include "kit/pictures.h"
#include "shell/signin.h"
#include "shell/startup.h"
#include "shell/writes.h"
#include "kit/keys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtConcurrent/QtConcurrentRun>

namespace shell {

namespace {

// Created on first use and handed out by reference, so setProgramExit() can overwrite it in place.
// Until then the default asks the application's event loop to exit with the code.
frmLogin::ExitAction &sharedExit()
{
    static frmLogin::ExitAction action = [](int code) { QCoreApplication::exit(code); };
    return action;
}

QLabel *makeLabel(const QString &name, const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9.75);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(pal);
    label->setAutoFillBackground(false);
    return label;
}

} // namespace

// Reaches only dialogs and main windows built afterwards: both take a copy of the action in their
// constructors.
void frmLogin::setProgramExit(ExitAction exitAction)
{
    sharedExit() = std::move(exitAction);
}

frmLogin::ExitAction frmLogin::programExit()
{
    return sharedExit();
}

// Blocks until the dialog is left and returns no result. The caller learns the outcome from
// app().login or from its exit action having run.
void frmLogin::showLockScreen(QWidget *parent, ExitAction exitAction)
{
    frmLogin dialog(parent, std::move(exitAction));
    dialog.exec();
}

// An empty exitAction falls back to the program-wide one, so m_exit is normally callable.
frmLogin::frmLogin(QWidget *parent, ExitAction exitAction)
    : QDialog(parent), m_exit(exitAction ? std::move(exitAction) : programExit())
{
    setObjectName(QStringLiteral("frmLogin"));
    // No control box: the dialog is left through 确认 or 退出 only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setWindowTitle(QStringLiteral("登录") + common::iso_date(common::today()));
    // Twips at 15 to the pixel: 4200 by 1650 becomes 280 by 110 pixels.
    setFixedSize(4200 / 15, 1650 / 15);

    auto *image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1(0)"));
    kit::show_picture(image1, kit::picture(style(), QStyle::SP_DialogApplyButton), QSize(32, 32));
    auto *image3 = new QLabel(this);
    image3->setObjectName(QStringLiteral("Image3"));

    QLabel *userLabel = makeLabel(QStringLiteral("lblLabels(0)"), QStringLiteral("&U用户:"), this);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("txtUserName"));
    // The buddy is what makes the &U in the caption work: Alt+U moves the focus to this box.
    userLabel->setBuddy(m_user);
    QLabel *passwordLabel = makeLabel(QStringLiteral("lblLabels(1)"), QStringLiteral("&P口令:"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // Character code 42 is the asterisk, shown in place of the style's own mask character.
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    passwordLabel->setBuddy(m_password);

    auto *ok = m_ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto *cancel = m_cancel = new QPushButton(QStringLiteral("退出"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Without this the button would become the default when focused, and Enter would leave the
    // program instead of confirming.
    cancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_user, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *side = new QHBoxLayout;
    side->addWidget(image1);
    side->addLayout(grid, 1);
    side->addWidget(image3);
    auto *layout = new QGridLayout(this);
    layout->addLayout(side, 0, 0);
    layout->addLayout(buttons, 1, 0);

    // Esc is 退出, as the window gives it, whatever was typed.
    kit::keep_escape(this);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, ok);
    setTabOrder(ok, cancel);
    m_user->setFocus();

    connect(ok, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    // The watcher lives on the window thread, so passwordChecked() runs there and may use widgets
    // and the main connection.
    connect(&m_check, &QFutureWatcher<PasswordCheck>::finished, this, &frmLogin::passwordChecked);
}

// The override cursor is application-wide and stacked. A dialog destroyed during a check has to
// take its own entry off, or the wait cursor would stay over the remaining windows.
frmLogin::~frmLogin()
{
    // A check still running only holds its own copies; its answer is dropped.
    if (m_checking)
        QApplication::restoreOverrideCursor();
}

void frmLogin::reject()
{
    // Esc and closing wait for the password check like the buttons do.
    if (!m_checking)
        cmdCancel_Click();
}

void frmLogin::setChecking(bool checking)
{
    // Each push of the override cursor needs exactly one pop; a repeated call with the same state
    // must not touch the stack.
    if (checking == m_checking)
        return;
    m_checking = checking;
    for (QWidget *w : {static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password),
                       static_cast<QWidget *>(m_ok), static_cast<QWidget *>(m_cancel)})
        w->setEnabled(!checking);
    if (checking)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmLogin::cmdOK_Click()
{
    if (m_checking)
        return;
    try {
        // Kept in a member because the sign-in is finished in a later call, passwordChecked(),
        // after this one has returned.
        m_candidate = find_sign_in(app().mainConnection(), m_user->text());
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), QStringLiteral("提示!"), platform::Icon::Warning);
        return;
    }
    // With no single matching user there is no password to hash, so the sign-in is finished at
    // once with an empty check and signedIn() tells the reason.
    if (m_candidate.outcome != SignInOutcome::SignedIn) {
        signedIn(finish_sign_in(app().mainConnection(), m_candidate, {}));
        return;
    }
    // The hash takes a good part of a second on a loaded machine: the window
    // keeps painting and shows that it is busy meanwhile.
    setChecking(true);
    // The arguments are copied into the task, and the text is read here, so the worker touches
    // neither the widgets nor the connection.
    m_check.setFuture(QtConcurrent::run(check_password, m_candidate.stored, m_password->text()));
}

void frmLogin::passwordChecked()
{
    // Comes first so that the boxes are enabled again on every path; signedIn() could not put the
    // focus into a disabled password box.
    setChecking(false);
    SignInResult result;
    try {
        result = finish_sign_in(app().mainConnection(), m_candidate, m_check.result());
    } catch (const db::Error &e) {
        platform::msgbox(e.text(), QStringLiteral("提示!"), platform::Icon::Warning);
        return;
    }
    signedIn(result);
}

// The first three outcomes return with the dialog still open for another try. The others go on
// with the new login context and either end the program or accept.
void frmLogin::signedIn(const SignInResult &result)
{
    switch (result.outcome) {
    case SignInOutcome::UnknownUser:
        platform::msgbox(QStringLiteral("系统没有此用户,请与管理员联系!"), QStringLiteral("提示!"));
        return;
    case SignInOutcome::DuplicateUser:
        platform::msgbox(QStringLiteral("系统有重复用户,请与管理员联系!"), QStringLiteral("提示!"));
        return;
    case SignInOutcome::WrongPassword:
        platform::msgbox(QStringLiteral("Invalid Password, try again!"), QStringLiteral("Login"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    default:
        break;
    }

    // The context is replaced before the right list counts; without one the
    // program ends, so no window sees it half replaced.
    m_succeeded = true;
    app().login = result.login;
    hide();
    if (result.outcome == SignInOutcome::NoRights) {
        platform::msgbox(QStringLiteral("你还没有权限，请与系统管理员联系！"), QStringLiteral("提示！"),
                         platform::Icon::Information);
        endProgram();
        return;
    }
    if (result.outcome == SignInOutcome::RightsReadFailed) {
        platform::msgbox(QStringLiteral("系统尝试运行，但是失败！"), QStringLiteral("系统提示"),
                         platform::Icon::Information);
        endProgram();
        return;
    }
    try {
        complete_sign_in(app().mainConnection(), result.login);
    } catch (const db::Error &e) {
        // The sign-in stands: the record's cause is said, never a lost save.
        platform::msgbox(unrecorded_sign_in_text(app().mainConnection(), e), QStringLiteral("系统提示"),
                         platform::Icon::Information);
    }
    // Reached even when recording the sign-in failed: that error is only reported.
    accept();
}

void frmLogin::cmdCancel_Click()
{
    m_succeeded = false;
    close_main_connection();
    endProgram();
}

void frmLogin::endProgram()
{
    // signedIn() has already set this to true when the right list turns out missing or unreadable,
    // so it is taken back here.
    m_succeeded = false;
    m_exitRequested = true;
    if (m_exit)
        m_exit(0);
    // The exit action may return, as the default one does, so the dialog still has to leave its
    // own loop. Calling reject() instead would come back here through cmdCancel_Click() without
    // end.
    QDialog::done(QDialog::Rejected);
}

} // namespace shell
