// The main program's run, driven as a user would: sign in with the user and
// password given on the command line, then 退出 on the main window's toolbar,
// or, with a third argument "term", ask the program to end from outside.
// The exit status is the program's own. A message box that nobody expects
// ends the run with status 70 and its text on stderr.
// With "term-at WHERE [FILE]" the program is asked to end from outside while
// a modal window is up: "signin" (the first sign-in, while it checks the
// password), "box" (a message box), "form" (a modal entry window), "lock"
// (the lock screen, while it checks), "switch" (the lock screen after the
// options switched to FILE, while it checks) or "wait" (work behind a wait
// window).
// With the one argument "start", the run is a start that is expected to
// fail before the sign-in: each message box is answered with OK and its
// text written to stderr, and the status is the program's own.
#include "program.h"

#include "platform/prompt.h"
#include "shell/forms/background.h"
#include "shell/forms/formregistry.h"
#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"
#include "shell/forms/waitwindows.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

bool g_answerBoxes = false;
// Boxes the run itself opens or answers: not a failure.
bool g_boxesExpected = false;

void askToEnd()
{
    std::raise(SIGTERM);
}

// Runs `act` once, when the window the program has up is `name`.
void whenModal(const QString &name, std::function<void(QWidget &)> act)
{
    auto *watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [watch, name, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != name)
            return;
        watch->stop();
        watch->deleteLater();
        act(*modal);
    });
    watch->start(20);
}

void signInAndAskToEnd(QWidget &login, const QString &user, const QString &password)
{
    QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtUserName")), user);
    QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtPassword")), password);
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    // The password is being checked off the window's thread now.
    askToEnd();
}

// The modal point where the run is asked to end, from the main window.
void endAt(const QString &where, const QString &file, shell::frmmain &window, const QString &user,
           const QString &password)
{
    g_boxesExpected = true;
    if (where == QLatin1String("box")) {
        auto *box = new QTimer(QCoreApplication::instance());
        QObject::connect(box, &QTimer::timeout, [box] {
            if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                box->stop();
                askToEnd();
            }
        });
        box->start(20);
        platform::msgbox(QStringLiteral("确定要删除吗？"), QStringLiteral("系统提示！"), platform::Icon::Question,
                         platform::Buttons::YesNo);
    } else if (where == QLatin1String("form")) {
        whenModal(QStringLiteral("c_cgd"), [](QWidget &) { askToEnd(); });
        shell::FormRegistry::instance().open(QStringLiteral("c_cgd"));
    } else if (where == QLatin1String("lock")) {
        whenModal(QStringLiteral("frmLogin"),
                  [user, password](QWidget &login) { signInAndAskToEnd(login, user, password); });
        // The menu rights, as the window's activation applies them.
        window.activate();
        QAction *lock = window.menuAction(QStringLiteral("yxtsd"));
        if (!lock || !lock->isEnabled()) {
            std::fputs("no enabled 系统锁定 in the menu\n", stderr);
            std::_Exit(71);
        }
        lock->trigger();
    } else if (where == QLatin1String("switch")) {
        whenModal(QStringLiteral("qm_option"), [file, user, password](QWidget &options) {
            // "新帐套已选择，请重新登录！！", then the lock screen.
            auto *told = new QTimer(QCoreApplication::instance());
            QObject::connect(told, &QTimer::timeout, [told] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    told->stop();
                    std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                    box->accept();
                }
            });
            told->start(20);
            whenModal(QStringLiteral("frmLogin"),
                      [user, password](QWidget &login) { signInAndAskToEnd(login, user, password); });
            options.findChild<QLineEdit *>(QStringLiteral("Text"))->setText(file);
            options.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
        });
        shell::FormRegistry::instance().open(QStringLiteral("qm_option"));
    } else if (where == QLatin1String("wait")) {
        shell::load_ts wait;
        wait.show();
        shell::run_in_background([] {
            askToEnd();
            QThread::msleep(300);
        });
    } else {
        std::fprintf(stderr, "unknown place to end at: %s\n", qPrintable(where));
        std::_Exit(64);
    }
}

// From the application object's birth, before the program shows anything.
void answerBoxes()
{
    if (!g_answerBoxes)
        return;
    auto *watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
            box->accept();
        }
    });
    watch->start(100);
}
Q_COREAPP_STARTUP_FUNCTION(answerBoxes)

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "start") {
        g_answerBoxes = true;
        app::ProgramSteps steps;
        steps.signIn = [](shell::frmLogin &) {
            std::fputs("the sign-in was shown\n", stderr);
            std::_Exit(72);
        };
        return app::run_program(argc, argv, steps);
    }
    if (argc < 3) {
        std::fputs("usage: trevanta_probe USER PASSWORD [term | term-at WHERE [FILE]] | trevanta_probe start\n", stderr);
        return 64;
    }
    const QString user = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    const bool fromOutside = argc > 3 && QByteArray(argv[3]) == "term";
    const bool endAtModal = argc > 4 && QByteArray(argv[3]) == "term-at";
    const QString where = endAtModal ? QString::fromLocal8Bit(argv[4]) : QString();
    const QString file = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();

    app::ProgramSteps steps;
    steps.signIn = [&](shell::frmLogin &login) {
        // Anything modal that is not the sign-in dialog is a failure of the run.
        auto *watch = new QTimer(&login);
        QObject::connect(watch, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && !g_boxesExpected) {
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                std::_Exit(70);
            }
        });
        watch->start(100);
        if (where == QLatin1String("signin")) {
            signInAndAskToEnd(login, user, password);
            return;
        }
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtUserName")), user);
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtPassword")), password);
        QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    };
    steps.mainShown = [&](shell::frmmain &window) {
        if (endAtModal) {
            endAt(where, file, window, user, password);
            return;
        }
        if (fromOutside) {
            std::raise(SIGTERM);
            return;
        }
        QAction *exit = window.toolAction(QStringLiteral("exit"));
        if (!exit || !exit->isEnabled()) {
            std::fputs("no enabled 退出 on the toolbar\n", stderr);
            std::_Exit(71);
        }
        exit->trigger();
    };
    return app::run_program(argc, argv, steps);
}
