// The main program's run, driven as a user would: sign in with the user and
// password given on the command line, then 退出 on the main window's toolbar,
// or, with a third argument "term", ask the program to end from outside.
// The exit status is the program's own. A message box that nobody expects
// ends the run with status 70 and its text on stderr.
// With the one argument "start", the run is a start that is expected to
// fail before the sign-in: each message box is answered with OK and its
// text written to stderr, and the status is the program's own.
#include "program.h"

#include "shell/forms/frmLogin.h"
#include "shell/forms/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

bool g_answerBoxes = false;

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
        std::fputs("usage: trevanta_probe USER PASSWORD [term] | trevanta_probe start\n", stderr);
        return 64;
    }
    const QString user = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    const bool fromOutside = argc > 3 && QByteArray(argv[3]) == "term";

    app::ProgramSteps steps;
    steps.signIn = [&](shell::frmLogin &login) {
        // Anything modal that is not the sign-in dialog is a failure of the run.
        auto *watch = new QTimer(&login);
        QObject::connect(watch, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                std::fprintf(stderr, "message box: %s\n", qPrintable(box->text()));
                std::_Exit(70);
            }
        });
        watch->start(100);
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtUserName")), user);
        QTest::keyClicks(login.findChild<QLineEdit *>(QStringLiteral("txtPassword")), password);
        QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    };
    steps.mainShown = [fromOutside](shell::frmmain &window) {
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
